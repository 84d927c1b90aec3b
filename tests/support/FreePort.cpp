/*
 * Finds a port by trying random numbers from 10000 up to the start of the kernel's ephemeral
 * range, testing each with a real bind, and gives up after 200 tries.
 */
#include "support/FreePort.h"

#include <QFile>
#include <QRandomGenerator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kLowestPort = 10000;
constexpr int kTries = 200;

int EphemeralRangeStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool ok = false;
    const int start = range.open(QIODevice::ReadOnly) ? range.readAll().simplified().split(' ').value(0).toInt(&ok) : 0;
    // An unreadable file or a start not above 10000 gives 32768 instead, which keeps the range to
    // draw from non-empty.
    return ok && start > kLowestPort ? start : 32768;
}

bool IsFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The socket is closed right away, so the answer holds for this moment and reserves nothing.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

} // namespace

quint16 FreePortBelowEphemeralRange()
{
    const int end = EphemeralRangeStart();
    for (int i = 0; i < kTries; ++i) {
        const auto port = quint16(QRandomGenerator::global()->bounded(kLowestPort, end));
        if (IsFree(port))
            return port;
    }
    return 0;
}
