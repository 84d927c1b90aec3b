#pragma once
// Millisecond tick count and sleeping, behind an interface so that waits of seconds run at once in tests.
#include "platform/WinTypes.h"

class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count, so compare by subtraction.
    virtual DWORD GetTickCount() = 0;
    // Blocks the calling thread for about ms milliseconds.
    virtual void Sleep(DWORD ms) = 0;
};

// The steady clock of the machine; one object shared by every thread.
IClock& SystemClock();
