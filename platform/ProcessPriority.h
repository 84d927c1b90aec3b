#pragma once
// Scheduling priority of the whole process.
#include "platform/WinTypes.h"

// Raises every thread of the process, and so the threads it starts later, to above-normal priority (a nice
// value of kAboveNormalNice, or what it already has when that is higher). Only as far as the system allows
// this user: FALSE when some thread could not be raised, which is no fault.
constexpr int kAboveNormalNice = -5;
BOOL RaiseProcessPriority();
// Raises the calling thread a step above normal where the process may; otherwise it keeps its priority.
void RaiseThreadPriority();
