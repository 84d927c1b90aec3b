/*
 * Puts a time limit on joining a thread and on polling for a condition: the thread's body runs in
 * a packaged task, whose future shows when the body has ended.
 */
#include "support/BoundedWait.h"

#include <cstdio>
#include <cstdlib>

void EndOnOverdueWait(const char* pszWhat)
{
    std::fprintf(stderr, "FAILED: waited too long for %s; ending the test program\n", pszWhat);
    std::fflush(stderr);
    std::_Exit(1);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto tEnd = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

CBoundedThread::CBoundedThread(std::function<void()> run)
{
    std::packaged_task<void()> task(std::move(run));
    m_ended = task.get_future();
    m_thread = std::thread(std::move(task));
}

CBoundedThread::~CBoundedThread()
{
    if (m_thread.joinable())
        Join("a thread left running at the end of its test");
}

void CBoundedThread::Join(const char* pszWhat, std::chrono::milliseconds limit)
{
    // The future is ready once the body has returned or thrown, so the untimed join below is
    // short. An exception from the body stays in the future and is not rethrown here.
    AwaitOrEnd(m_ended, pszWhat, limit);
    m_thread.join();
}
