#pragma once
// The calling thread's last error: an operation that can only return a handle or a flag leaves its error
// code here for its caller, as drivers do when opening a port.
#include "platform/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD dwError);
