/*
 * Turns end-of-session signals into a Qt signal by way of a socket pair. The handler sets a flag
 * and writes the signal's number; a notifier on the watcher's thread reads it and emits Ending.
 * The pair, the flag and the saved actions are global because a handler gets no object, so one
 * watcher lives at a time.
 */
#include "platform/SessionEnd.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read on the watcher's thread. -1 while no watcher lives.
int g_aSignalPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> g_aPreviousActions;
// Lock-free, so the handler may set it.
std::atomic<bool> g_bSignalled = false;
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls here; a full pipe drops the notice, one pending is enough to end.
void OnSignal(int signalNumber)
{
    // The interrupted code may be about to look at errno, which write can change.
    const int savedErrno = errno;
    g_bSignalled = true;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_aSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool OpenPipe()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_aSignalPipe) != 0)
        return false;
    // The handler must not stall on a full pair, and ReadPending's loop ends when the empty pair
    // fails to read.
    for (int fd : g_aSignalPipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void ClosePipe()
{
    for (int& fd : g_aSignalPipe) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

CSessionEndWatcher::CSessionEndWatcher(QObject* parent) : QObject(parent)
{
    if (g_aSignalPipe[0] >= 0 || !OpenPipe())
        return;
    // Cleared before the handlers go in, so an early signal is not wiped out.
    g_bSignalled = false;
    m_notifier = new QSocketNotifier(g_aSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSessionEndWatcher::ReadPending);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_aPreviousActions[i]);
}

CSessionEndWatcher::~CSessionEndWatcher()
{
    if (!m_notifier)
        return;
    // Handlers go back first; otherwise a signal could write to a closed descriptor.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_aPreviousActions[i], nullptr);
    delete m_notifier;
    ClosePipe();
}

bool CSessionEndWatcher::EndSignalled()
{
    return g_bSignalled;
}

void CSessionEndWatcher::ReadPending()
{
    unsigned char byte = 0;
    while (::read(g_aSignalPipe[0], &byte, 1) == 1)
        emit Ending(byte);
}
