#pragma once
// One thread that runs one-shot callbacks at their deadlines (steady clock), earliest first; callbacks
// with the same deadline run in the order they were added.
#include "platform/TimerService.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

class CTimerQueue final : public ITimerService
{
public:
    CTimerQueue();
    // Stops the thread; callbacks not yet run never run. A callback running now is waited for.
    ~CTimerQueue() override;
    CTimerQueue(const CTimerQueue&) = delete;
    CTimerQueue& operator=(const CTimerQueue&) = delete;

    // Runs the callback on the queue's thread once delay has passed. Never returns 0.
    TimerId Add(std::chrono::milliseconds delay, Callback callback) override;

    // True when the callback was removed before it started. When it is running on another thread, waits
    // until it has returned (from the callback itself it returns at once), so nothing it uses is freed
    // under it. False for an id that already ran or is unknown.
    bool Cancel(TimerId id) override;

private:
    using Clock = std::chrono::steady_clock;
    using Deadlines = std::multimap<Clock::time_point, std::pair<TimerId, Callback>>;

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_callbackDone;
    Deadlines m_deadlines;
    std::unordered_map<TimerId, Deadlines::iterator> m_byId;
    TimerId m_nextId = 1;
    TimerId m_running = 0;
    bool m_stop = false;
    std::thread m_thread;
};
