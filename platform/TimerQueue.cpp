#include "platform/TimerQueue.h"

CTimerQueue::CTimerQueue() : m_thread([this] { Run(); }) {}

CTimerQueue::~CTimerQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The thread is woken only when the new deadline comes first, and once the lock is free.
CTimerQueue::TimerId CTimerQueue::Add(std::chrono::milliseconds delay, Callback callback)
{
    std::unique_lock lock(m_mutex);
    const TimerId id = m_nextId++;
    auto it = m_deadlines.emplace(Clock::now() + delay, std::make_pair(id, std::move(callback)));
    m_byId.emplace(id, it);
    const bool bFirst = it == m_deadlines.begin();
    lock.unlock();
    if (bFirst)
        m_wake.notify_all();
    return id;
}

bool CTimerQueue::Cancel(TimerId id)
{
    std::unique_lock lock(m_mutex);
    if (auto found = m_byId.find(id); found != m_byId.end()) {
        m_deadlines.erase(found->second);
        m_byId.erase(found);
        return true;
    }
    if (std::this_thread::get_id() != m_thread.get_id())
        m_callbackDone.wait(lock, [&] { return m_running != id; });
    return false;
}

void CTimerQueue::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_deadlines.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_deadlines.begin();
        if (const Clock::time_point deadline = first->first; Clock::now() < deadline) {
            // A copy: Cancel may remove the entry while the lock is released in the wait.
            m_wake.wait_until(lock, deadline);
            continue;
        }
        auto [id, callback] = std::move(first->second);
        m_byId.erase(id);
        m_deadlines.erase(first);
        m_running = id;
        lock.unlock();
        callback();
        lock.lock();
        m_running = 0;
        m_callbackDone.notify_all();
    }
}
