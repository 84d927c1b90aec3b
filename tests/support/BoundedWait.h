#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// Waits of tests on threads of their own. A wait past its limit is a deadlock the test cannot undo (the
// thread still uses the test's objects), so the process ends at once with a message naming the wait, rather
// than hanging until the test runner's time-out.

inline constexpr std::chrono::milliseconds kBoundedWaitLimit{20000};

[[noreturn]] void EndOnOverdueWait(const char* pszWhat);

// Polls until done() holds; false when the limit passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kBoundedWaitLimit);

// A thread whose join has a limit.
class CBoundedThread
{
public:
    CBoundedThread() = default;
    explicit CBoundedThread(std::function<void()> run);
    CBoundedThread(CBoundedThread&&) = default;
    CBoundedThread& operator=(CBoundedThread&&) = default;
    ~CBoundedThread();

    void Join(const char* pszWhat, std::chrono::milliseconds limit = kBoundedWaitLimit);

private:
    std::future<void> m_ended;
    std::thread m_thread;
};

// Waits for a future (plain or shared) within the limit or ends the process.
template <class Future>
void AwaitOrEnd(const Future& future, const char* pszWhat, std::chrono::milliseconds limit = kBoundedWaitLimit)
{
    if (future.wait_for(limit) != std::future_status::ready)
        EndOnOverdueWait(pszWhat);
}
