#pragma once
// Timer descriptors (timerfd) on a real-time clock, armed at an absolute instant of the wall clock.
#include <QtGlobal>

// Arms fd to run out once at utcSeconds since 1970; extraFlags are added to TFD_TIMER_ABSTIME.
bool ArmTimerFdAt(int fd, qint64 utcSeconds, int extraFlags = 0);
// When the armed fd runs out, seconds since 1970 UTC rounded to the nearest second; 0 when it is not armed.
qint64 TimerFdArmedAt(int fd);
