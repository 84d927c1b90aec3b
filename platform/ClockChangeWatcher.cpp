#include "platform/ClockChangeWatcher.h"

#include "platform/RealTimeTimer.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace
{
// Far enough ahead never to run out while the program runs.
constexpr qint64 kWatchAheadSeconds = qint64(100) * 366 * 24 * 3600;
} // namespace

CClockChangeWatcher::CClockChangeWatcher(QObject* parent) : QObject(parent)
{
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_fd < 0)
        return;
    m_pNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CClockChangeWatcher::OnReadable);
    ArmAt(QDateTime::currentSecsSinceEpoch() + kWatchAheadSeconds);
}

CClockChangeWatcher::~CClockChangeWatcher()
{
    delete m_pNotifier; // before its descriptor goes
    if (m_fd >= 0)
        close(m_fd);
}

qint64 CClockChangeWatcher::ArmedAt() const
{
    return TimerFdArmedAt(m_fd);
}

bool CClockChangeWatcher::ArmAt(qint64 utcSeconds)
{
    return m_fd >= 0 && ArmTimerFdAt(m_fd, utcSeconds, TFD_TIMER_CANCEL_ON_SET);
}

int CClockChangeWatcher::ReadTimer()
{
    quint64 expirations = 0;
    return read(m_fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations) ? 0 : errno;
}

// A timer that ran out (it never should) is armed again too, or the watch would end silently.
void CClockChangeWatcher::OnReadable()
{
    const int error = ReadTimer();
    if (error == EAGAIN || error == EINTR)
        return;
    ArmAt(QDateTime::currentSecsSinceEpoch() + kWatchAheadSeconds);
    if (error == ECANCELED)
        emit ClockChanged();
}
