#pragma once
// A one-shot timer of a send queue (a zone hold or a device's delay after a send). Its handle is guarded by
// a lock it shares with its sibling timers, together with an optional count of the siblings that run.
// The expiry callback takes only that lock; cancelling waits for a running callback without holding it.
#include "platform/TimerService.h"

#include <functional>
#include <mutex>

class COneShotTimer
{
public:
    // pRunning, when given, counts this timer while it runs; it is changed only under csTimers. onExpired,
    // when given, is called without the lock after the timer has run out (not when cancelled), on the
    // service's thread; what it uses must outlive the callbacks of the timer service.
    COneShotTimer(ITimerService& service, std::mutex& csTimers, int* pRunning = nullptr,
                  std::function<void()> onExpired = {});
    // Cancels with waiting, so the callback never runs on a freed timer.
    ~COneShotTimer();
    COneShotTimer(const COneShotTimer&) = delete;
    COneShotTimer& operator=(const COneShotTimer&) = delete;

    // Cancels a running timer (waiting for its callback) and starts a new one of ms milliseconds.
    void Arm(int ms);
    void CancelWait();
    // The caller holds csTimers.
    bool IsRunningLocked() const { return m_hTimer != 0; }
    bool IsRunning() const;

private:
    ITimerService::TimerId TakeLocked();
    void OnExpiry(unsigned nGeneration);

    ITimerService& m_service;
    std::mutex& m_csTimers;
    int* m_pRunning;
    std::function<void()> m_onExpired;
    ITimerService::TimerId m_hTimer = 0;
    unsigned m_nGeneration = 0; // tells a stale callback from the timer's current one
};
