/*
 * Plays the satellite side of the protocol over real local sockets: endpoints are set up first,
 * then one thread polls the stop descriptor, the search socket and the TCP listeners together. A
 * search datagram stores the requester's address before the handler runs, so the handler can reply
 * at once. A connection is served to its end and its session stored under the mutex, where
 * Sessions waits for it. Endpoints have to be added before Start, because the thread builds its
 * poll list once and reads m_endpoints without a lock.
 */
#include "FakeSatellites.h"

#include "remote/SatelliteMaster.h"

#include <QHostAddress>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Port 0 lets the system pick a free port, which LocalPort reads back. A failed socket or bind
// throws with the errno text, so a caller that gets a descriptor has a bound one.
int BoundSocket(int type, quint32 address, quint16 port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in sa = Ipv4Endpoint(address, port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error(std::string("fake satellite: bind: ") + std::strerror(errno));
    return fd;
}

quint16 LocalPort(int fd)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    return ntohs(sa.sin_port);
}

} // namespace

CFakeSatellites::CFakeSatellites(quint16 discoveryPort)
    : m_hub(BoundSocket(SOCK_DGRAM, INADDR_ANY, discoveryPort)), m_stopFd(::eventfd(0, EFD_CLOEXEC))
{
}

CFakeSatellites::~CFakeSatellites()
{
    // The flag is set before the event is written, so the woken thread finds it and leaves its
    // loop. Both threads are joined before the descriptors are closed, as they use them until
    // then.
    m_bStop = true;
    ::eventfd_write(m_stopFd, 1);
    if (m_thread.joinable())
        m_thread.join();
    if (m_flood.joinable())
        m_flood.join();
    for (const Endpoint& endpoint : std::as_const(m_endpoints)) {
        ::close(endpoint.udp);
        if (endpoint.tcp >= 0)
            ::close(endpoint.tcp);
    }
    ::close(m_hub);
    ::close(m_stopFd);
}

int CFakeSatellites::AddEndpoint(const QString& address, Behaviour behaviour)
{
    Endpoint endpoint;
    const quint32 ip = QHostAddress(address).toIPv4Address();
    endpoint.behaviour = behaviour;
    // The TCP port comes first so that the UDP socket can take the same number.
    const int tcp = BoundSocket(SOCK_STREAM, ip, 0);
    endpoint.port = LocalPort(tcp);
    endpoint.udp = BoundSocket(SOCK_DGRAM, ip, endpoint.port);
    if (behaviour.bListen) {
        ::listen(tcp, 4);
        endpoint.tcp = tcp;
    } else {
        ::close(tcp);
    }
    m_endpoints.append(endpoint);
    return int(m_endpoints.size() - 1);
}

quint16 CFakeSatellites::Port(int endpoint) const
{
    return m_endpoints.at(endpoint).port;
}

void CFakeSatellites::OnRequest(std::function<void(int)> handler)
{
    m_onRequest = std::move(handler);
}

void CFakeSatellites::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void CFakeSatellites::Reply(int endpoint, const QByteArray& text)
{
    ::sendto(m_endpoints.at(endpoint).udp, text.constData(), size_t(text.size()), 0,
             reinterpret_cast<const sockaddr*>(m_lastRequester.constData()), socklen_t(m_lastRequester.size()));
}

void CFakeSatellites::Flood(int endpoint, const QByteArray& text)
{
    // Copied for the thread, since a later search changes m_lastRequester while the flood goes on.
    const QByteArray to = m_lastRequester;
    const int fd = m_endpoints.at(endpoint).udp;
    m_flood = std::thread([this, to, fd, text] {
        while (!m_bStop) {
            ::sendto(fd, text.constData(), size_t(text.size()), 0, reinterpret_cast<const sockaddr*>(to.constData()),
                     socklen_t(to.size()));
            ::usleep(1000);
        }
    });
}

QList<CFakeSatellites::Session> CFakeSatellites::Sessions(int count) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested under the lock before waiting, so a session that ended earlier is
    // not missed; a count of 0 returns at once.
    m_sessionEnded.wait_for(lock, std::chrono::seconds(10), [&] { return m_sessions.size() >= count; });
    return m_sessions;
}

void CFakeSatellites::Run()
{
    QList<pollfd> fds{{m_stopFd, POLLIN, 0}, {m_hub, POLLIN, 0}};
    // A refusing endpoint has tcp -1, and poll skips negative descriptors, so endpoint i stays at
    // index i + 2 whether it listens or not.
    for (const Endpoint& endpoint : std::as_const(m_endpoints))
        fds.append({endpoint.tcp, POLLIN, 0});
    while (!m_bStop) {
        // The stop event is never read back, so it stays readable and leads the loop back to its
        // condition.
        if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0 || fds[0].revents)
            continue;
        if (fds[1].revents) {
            char buffer[64];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(m_hub, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // The length is compared first: a longer text with this start, such as the 12 bytes of
            // "QVN4Master,1", is no search.
            if (n == 10 && std::memcmp(buffer, "QVN4Master", 10) == 0) {
                m_lastRequester = QByteArray(reinterpret_cast<const char*>(&from), int(length));
                const int nRequest = ++m_nRequests;
                if (m_onRequest)
                    m_onRequest(nRequest);
            }
        }
        for (int i = 0; i < m_endpoints.size(); ++i) {
            if (fds[i + 2].revents) {
                const int connection = ::accept4(m_endpoints[i].tcp, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    Serve(i, connection);
                    ::close(connection);
                }
            }
        }
    }
}

// Each message of the master is one send and arrives here as one piece over the local connection.
void CFakeSatellites::Serve(int endpoint, int connection)
{
    // The limit holds for each recv, so a silent master delays the other endpoints by 10 s at a
    // time, not for good.
    const timeval timeout{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Session session;
    session.nEndpoint = endpoint;
    char buffer[4096];
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n > 0) {
        session.request = QByteArray(buffer, int(n));
        if (session.request == "QVN4Master,10") {
            ::send(connection, "OK", 2, MSG_NOSIGNAL);
        } else if (session.request == "QVN4Master,1") {
            ::send(connection, "Ready", 5, MSG_NOSIGNAL);
            const int nAck = m_endpoints[endpoint].behaviour.nAckPieces;
            while ((n = ::recv(connection, buffer, sizeof buffer, 0)) > 0) {
                session.pieces.append(int(n));
                session.data.append(buffer, int(n));
                // With nAck 2 the first two pieces are acknowledged; the third is recorded without
                // an answer, and the loop reads on until the master closes or the time limit
                // passes.
                if (nAck < 0 || session.pieces.size() <= nAck)
                    ::send(connection, "ACK", 3, MSG_NOSIGNAL);
            }
        }
    }
    while (n > 0) // the master closes when it is done
        n = ::recv(connection, buffer, sizeof buffer, 0);
    std::lock_guard lock(m_mutex);
    m_sessions.append(session);
    m_sessionEnded.notify_all();
}
