#include "remote/HangupWatch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>

namespace
{
// The wake-up's event carries this in place of an id; request ids start at 1.
constexpr quint64 kWakeId = 0;
} // namespace

CHangupWatch::CHangupWatch() : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    if (m_epoll >= 0 && m_wake >= 0)
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
}

CHangupWatch::~CHangupWatch()
{
    Stop();
    for (const int fd : {m_epoll, m_wake}) {
        if (fd >= 0)
            close(fd);
    }
}

bool CHangupWatch::Start(Notice notice)
{
    Stop();
    if (m_epoll < 0 || m_wake < 0)
        return false;
    m_notice = std::move(notice);
    m_thread = std::thread(&CHangupWatch::Run, this);
    return true;
}

void CHangupWatch::Stop()
{
    if (!m_thread.joinable())
        return;
    quint64 count = 1;
    [[maybe_unused]] ssize_t cb = write(m_wake, &count, sizeof(count));
    m_thread.join();
    cb = read(m_wake, &count, sizeof(count)); // ready for the next Start
    m_notice = nullptr;
}

// Data the client sends meanwhile is not looked at: only its end of the connection going.
void CHangupWatch::Watch(int fd, quint64 qwId)
{
    epoll_event event{};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.u64 = qwId;
    if (m_epoll >= 0)
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
}

void CHangupWatch::Forget(int fd)
{
    if (m_epoll >= 0)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

void CHangupWatch::Run()
{
    std::array<epoll_event, 64> events;
    for (;;) {
        const int n = epoll_wait(m_epoll, events.data(), int(events.size()), -1);
        for (int i = 0; i < n; ++i) {
            if (events[size_t(i)].data.u64 == kWakeId)
                return;
            m_notice(events[size_t(i)].data.u64);
        }
    }
}
