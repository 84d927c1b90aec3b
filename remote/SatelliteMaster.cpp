/*
 * Finds satellites on the local IPv4 network by UDP broadcast, then sends each an exported
 * configuration over TCP, or just a short match request. A send has its own thread: it searches,
 * writes the export, visits the satellites in turn and removes the export. The search also chooses
 * the interface that later connections bind to, so it must run first. Stop and cancel each pair a
 * flag with an eventfd that wakes a blocked WaitFor; stop ends all of these waits, cancel only
 * those of the search. WaitSendEnd or Stop must join a finished send before StartSend accepts
 * another.
 */
#include "remote/SatelliteMaster.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kReplyFields = 8;
constexpr int kMaxDisplaySize = 65535;

// Closes a socket when it goes out of scope.
class CSocket
{
public:
    explicit CSocket(int fd) : m_fd(fd) {}
    ~CSocket()
    {
        // A failed ::socket() may be wrapped too: the negative descriptor is kept for Get() to
        // show and is not closed.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // socket.
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Printable text without control characters, valid UTF-8; nullopt otherwise.
std::optional<QString> CheckedText(const QByteArray& field)
{
    for (const char c : field) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and count as control characters.
        if (uchar(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(field);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A display size: decimal digits within the range a display can have.
std::optional<int> CheckedSize(const QByteArray& field)
{
    // Five digits keep the value at 99999 or less, so the sum below cannot overflow; "65535"
    // passes, "65536" fails the range check and "100000" fails here.
    if (field.isEmpty() || field.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxDisplaySize)
        return std::nullopt;
    return value;
}

} // namespace

// Takes address and port in host byte order and converts both; port 0 in a bind lets the system
// choose a free one.
sockaddr_in Ipv4Endpoint(quint32 address, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

// With a /24 mask this accepts last bytes 1 to 254 except the interface's own; 0 is the network
// itself and 255 the broadcast address.
bool CLocalInterface::IsNeighbour(quint32 address) const
{
    return IsValid() && (address & nMask) == (nAddress & nMask) && address != nAddress &&
           address != (nAddress & nMask) && address != Broadcast();
}

// Returns the first IPv4 entry that fits, in the system's order. An empty name accepts any
// interface, but a named one must still be up, able to broadcast and not loopback. With no match
// the result is a default CLocalInterface, which callers test with IsValid().
CLocalInterface GetLocalInterface(const QString& name)
{
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::CanBroadcast;
    for (const QNetworkInterface& candidate : QNetworkInterface::allInterfaces()) {
        if (!name.isEmpty() && candidate.name() != name)
            continue;
        if ((candidate.flags() & wanted) != wanted || (candidate.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : candidate.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() < 1 ||
                entry.prefixLength() > 30) // a subnet without room for a neighbour cannot be searched
                continue;
            return CLocalInterface{candidate.name(), entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()};
        }
    }
    return {};
}

CQVN4Master::CQVN4Master(CSatelliteSettings settings, StatusSink status, ExportWriter writer, QString exportPath)
    : m_settings(std::move(settings)), m_status(std::move(status)), m_writer(std::move(writer)),
      m_strExportPath(std::move(exportPath)), m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CQVN4Master::~CQVN4Master()
{
    // The send thread uses both descriptors and this object, so it must be joined before they go.
    Stop();
    ::close(m_cancelFd);
    ::close(m_stopFd);
}

// The sink is called on the send thread for progress and on the caller's thread from CancelSend,
// so it must cope with both.
void CQVN4Master::Post(UINT id, int count, const SatelliteInfo* satellite) const
{
    if (m_status)
        m_status(id, count, satellite);
}

int CQVN4Master::StartSend()
{
    // A thread that has finished but was not joined still counts as joinable, so this refuses
    // until WaitSendEnd or Stop has run.
    if (m_thread.joinable() || m_cancelFd < 0 || m_stopFd < 0)
        return -1;
    ClearCancel();
    // Set before the thread exists, so that CancelSend works from its first moment; it stays set
    // until the thread is joined, not merely until it ends.
    m_bSending = true;
    try {
        m_thread = std::thread([this] { SendThreadProc(); });
    } catch (const std::system_error&) {
        m_bSending = false;
        return -1;
    }
    return 0;
}

int CQVN4Master::CancelSend()
{
    if (!m_bSending)
        return -1;
    // Posted before the flag is set, so that this message comes ahead of the IDS_SAT_ABORTED that
    // the send thread posts once it sees the flag.
    Post(IDS_SAT_CANCELLING);
    m_bCancel = true;
    ::eventfd_write(m_cancelFd, 1);
    return 0;
}

// Blocks until the send has run its course; it does not ask the thread to end, as Stop does.
int CQVN4Master::WaitSendEnd()
{
    if (!m_thread.joinable())
        return -1;
    m_thread.join();
    m_bSending = false;
    ClearCancel();
    return 0;
}

// Must not run on the send thread, for instance from the status sink, as a thread cannot join
// itself.
void CQVN4Master::Stop()
{
    m_bStop = true;
    ::eventfd_write(m_stopFd, 1);
    if (m_thread.joinable())
        m_thread.join();
    m_bSending = false;
    // Ready for another send.
    eventfd_t drained;
    ::eventfd_read(m_stopFd, &drained);
    ClearCancel();
    // Cleared only after the join; earlier, the send thread could miss the stop and carry on.
    m_bStop = false;
}

// A cancel of an earlier send must not end the waits of the next search.
void CQVN4Master::ClearCancel()
{
    m_bCancel = false;
    // The eventfd is non-blocking, so this returns at once when no cancel was written; a count
    // left in it would keep the descriptor readable for every later poll.
    eventfd_t drained;
    ::eventfd_read(m_cancelFd, &drained);
}

// Waits for events on fd, a stop, the timeout or, with bCancelWakes, a cancel. Ready also covers
// error and hang-up, which poll reports unasked, so the caller's next socket call must tell
// success from failure.
CQVN4Master::Wait CQVN4Master::WaitFor(int fd, short events, int timeoutMs, bool bCancelWakes) const
{
    // The cancel descriptor comes last so that a count of 2 leaves it out. A negative fd is
    // skipped by poll, which turns the call into a pause that a stop can end.
    pollfd fds[3] = {{fd, events, 0}, {m_stopFd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (m_bStop)
            return Wait::Stopped;
        if (bCancelWakes && m_bCancel)
            return Wait::Cancelled;
        // Worked out anew on each pass, so that a signal interrupting poll does not start the full
        // timeout again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int n = ::poll(fds, bCancelWakes ? 3 : 2, int(std::max<qint64>(left, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Wait::TimedOut;
        if (fds[0].revents)
            return Wait::Ready;
        if (fds[1].revents)
            return Wait::Stopped;
        if (bCancelWakes && fds[2].revents)
            return Wait::Cancelled;
        if (left <= 0)
            return Wait::TimedOut;
    }
}

// Reads the sender's address and port from info and overwrites info only on success. A reply may
// end early, leaving the remaining members at their defaults; fields past the eighth are ignored.
bool CQVN4Master::ParseReply(const QByteArray& datagram, SatelliteInfo* info)
{
    QList<QByteArray> fields = datagram.left(kReplyBufferBytes - 1).split(',');
    // Positions are counted after empty fields are gone: a tag followed by "A,,B" gives A as the
    // first text and B as the second.
    fields.removeIf([](const QByteArray& field) { return field.isEmpty(); });
    if (fields.isEmpty() || fields.first() != kReplyTag)
        return false;
    SatelliteInfo parsed;
    // Indexed by field number less one; the two null entries mark fields 6 and 7, the width and
    // height, which are parsed as numbers.
    QString* texts[kReplyFields] = {
        &parsed.m_strName, &parsed.m_strField2, &parsed.m_strId, &parsed.m_strField4, &parsed.m_strField5, nullptr,
        nullptr,           &parsed.m_strField8};
    for (int i = 1; i <= kReplyFields && i < fields.size(); ++i) {
        if (QString* text = texts[i - 1]) {
            const auto checked = CheckedText(fields[i]);
            if (!checked)
                return false;
            *text = *checked;
        } else {
            const auto size = CheckedSize(fields[i]);
            if (!size)
                return false;
            (i == 6 ? parsed.m_nWidth : parsed.m_nHeight) = *size;
        }
    }
    parsed.m_strAddress = info->m_strAddress;
    parsed.m_nPort = info->m_nPort;
    *info = parsed;
    return true;
}

// Returns the number of satellites in list, or -1 when the search could not start. A cancel or
// stop ends it early but keeps what was found so far.
int CQVN4Master::DiscoverSatellites(int timeoutMs, QList<SatelliteInfo>* list)
{
    if (!list)
        return -1;
    list->clear();
    m_interface = GetLocalInterface(m_settings.strInterface);
    if (!m_interface.IsValid()) {
        std::fprintf(stderr, "Quilvane2: satellites: no usable network interface%s%s\n",
                     m_settings.strInterface.isEmpty() ? "" : " named ", qUtf8Printable(m_settings.strInterface));
        return -1;
    }
    // One socket sends the broadcast and takes the answers, which come back to its port.
    CSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    const sockaddr_in local = Ipv4Endpoint(m_interface.nAddress, 0);
    if (socket.Get() < 0 || ::setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "Quilvane2: satellites: cannot open a broadcast socket on %s: %s\n",
                     qUtf8Printable(m_interface.strName), std::strerror(errno));
        return -1;
    }
    const sockaddr_in broadcast = Ipv4Endpoint(m_interface.Broadcast(), m_settings.nDiscoveryPort);
    // Only empty waits use up the budget, so this overall limit is what ends the search when
    // datagrams keep arriving.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.nDiscoveryLimitMs);
    int count = 0;
    // Two empty waits end the search. If one satellite answers the first request, the next wait
    // runs empty and leaves 1, the request is repeated, and a second empty wait leaves 0: two
    // requests in all.
    int budget = 2;
    bool bLastWaitEmpty = true;
    while (budget > 0 && !m_bCancel && !m_bStop) {
        // After a satellite was just heard, the loop keeps listening without asking again, to
        // collect the other answers to the same request.
        if (count == 0 || bLastWaitEmpty) {
            ::sendto(socket.Get(), kDiscoveryRequest, std::strlen(kDiscoveryRequest), 0,
                     reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast);
            ++m_nRequests;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const Wait wait = WaitFor(socket.Get(), POLLIN, int(std::min<qint64>(left, timeoutMs)), true);
        if (wait == Wait::Cancelled || wait == Wait::Stopped)
            break;
        char buffer[kReplyBufferBytes];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT because the socket is blocking, and a datagram poll announced may be gone
        // by the time it is read. A failed read counts as an empty wait.
        const ssize_t n = wait == Wait::Ready ? ::recvfrom(socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                                           reinterpret_cast<sockaddr*>(&from), &fromLength)
                                              : -1;
        bLastWaitEmpty = n < 0;
        if (bLastWaitEmpty) {
            --budget;
            continue;
        }
        const quint32 sender = ntohl(from.sin_addr.s_addr);
        if (!m_interface.IsNeighbour(sender) || from.sin_port == 0)
            continue;
        SatelliteInfo info;
        info.m_strAddress = QHostAddress(sender).toString();
        // The port the answer came from is also the TCP port that ConnectSatellite will use.
        info.m_nPort = ntohs(from.sin_port);
        if (!ParseReply(QByteArray(buffer, int(n)), &info))
            continue;
        const auto known = std::find_if(list->begin(), list->end(), [&](const SatelliteInfo& satellite) {
            return satellite.m_strAddress == info.m_strAddress;
        });
        if (known != list->end()) {
            // A repeated request brings repeated answers, so satellites are told apart by address;
            // a later answer renews only the port.
            known->m_nPort = info.m_nPort;
        } else {
            list->append(info);
            ++count;
        }
    }
    // A pause of nSettleMs before the caller goes on; a stop cuts it short, a cancel does not.
    WaitFor(-1, 0, m_settings.nSettleMs, false);
    return count;
}

// Returns a connected non-blocking socket that the caller must close, or -1. It binds to
// m_interface, which DiscoverSatellites sets.
int CQVN4Master::ConnectSatellite(const SatelliteInfo& satellite)
{
    QHostAddress address;
    if (!address.setAddress(satellite.m_strAddress) || satellite.m_nPort <= 0 || satellite.m_nPort > 0xffff)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in local = Ipv4Endpoint(m_interface.nAddress, 0);
    // The cast is lossless, as ports outside 1 to 65535 were refused above.
    const sockaddr_in remote = Ipv4Endpoint(address.toIPv4Address(), quint16(satellite.m_nPort));
    int error = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        error = errno;
    else if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)
        error = errno;
    else if (WaitFor(fd, POLLOUT, m_settings.nIoTimeoutMs, false) != Wait::Ready)
        error = ETIMEDOUT;
    else {
        // Writability only says that the connection attempt is over; SO_ERROR tells how it ended,
        // with 0 for success.
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
        std::fprintf(stderr, "Quilvane2: satellite %s port %d: cannot connect: %s\n",
                     qUtf8Printable(satellite.m_strAddress), satellite.m_nPort, std::strerror(error));
        ::close(fd);
        return -1;
    }
    return fd;
}

// The timeout applies to each wait, not the whole transfer, so a slow peer that keeps taking data
// is not cut off.
bool CQVN4Master::SendAll(int fd, const char* data, int size)
{
    while (size > 0) {
        if (WaitFor(fd, POLLOUT, m_settings.nIoTimeoutMs, false) != Wait::Ready)
            return false;
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        // send may take only part of the data: with 1000 bytes to go and 600 taken, the next pass
        // offers the last 400.
        data += n;
        size -= int(n);
    }
    return true;
}

// An answer must come as one piece of exactly the expected text.
bool CQVN4Master::ExpectReply(int fd, const char* expected)
{
    if (WaitFor(fd, POLLIN, m_settings.nIoTimeoutMs, false) != Wait::Ready)
        return false;
    // Room for more than the expected text, so that extra bytes show up as a wrong length; a
    // closed connection gives 0 and fails too.
    char answer[32];
    const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    const auto length = std::strlen(expected);
    return n == ssize_t(length) && std::memcmp(answer, expected, length) == 0;
}

// Works in lockstep: the request must be answered with kTransferReady, and each chunk with
// kChunkAck before the next is read. A cancel does not interrupt it.
bool CQVN4Master::SendFile(int fd, QFile& file)
{
    if (!SendAll(fd, kTransferRequest, int(std::strlen(kTransferRequest))) || !ExpectReply(fd, kTransferReady))
        return false;
    char chunk[kChunkBytes];
    for (qint64 n = file.read(chunk, sizeof chunk); n > 0; n = file.read(chunk, sizeof chunk)) {
        if (!SendAll(fd, chunk, int(n)) || !ExpectReply(fd, kChunkAck))
            return false;
    }
    // read gives no more data both at the end and on failure; only the file's error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError)
        return false;
    // The end of the stream is the connection's close.
    ::send(fd, chunk, 0, MSG_NOSIGNAL);
    return true;
}

void CQVN4Master::SendMatchRequest(int fd)
{
    if (SendAll(fd, kMatchRequest, int(std::strlen(kMatchRequest))))
        ExpectReply(fd, kMatchAnswer);
}

void CQVN4Master::SendToSatellites(const QList<SatelliteInfo>& satellites, QFile& file, int* pCompleted)
{
    for (const SatelliteInfo& satellite : satellites) {
        if (m_bStop)
            return;
        const int fd = ConnectSatellite(satellite);
        if (fd < 0) {
            // One satellite out of reach does not keep the configuration from the others.
            Post(IDS_SAT_SEND_FAILED, 0, &satellite);
            continue;
        }
        CSocket connection(fd);
        // After a cancel the satellites still to come get a match request instead of the file; a
        // transfer already under way is finished and counted.
        if (m_bCancel) {
            SendMatchRequest(fd);
            continue;
        }
        Post(IDS_SAT_SENDING_TO, 0, &satellite);
        // All satellites share one open file, so each transfer has to rewind it first.
        if (file.seek(0) && SendFile(fd, file))
            ++*pCompleted;
        else
            Post(IDS_SAT_SEND_FAILED, 0, &satellite);
    }
}

void CQVN4Master::SendThreadProc()
{
    Post(IDS_SAT_SENDING);
    QList<SatelliteInfo> satellites;
    const int found = DiscoverSatellites(m_settings.nDiscoveryWaitMs, &satellites);
    bool bWritten = false;
    int completed = 0;
    // Covers both an empty search and one that could not start, which returns -1.
    if (found <= 0) {
        Post(IDS_SAT_NONE_FOUND);
    } else {
        Post(IDS_SAT_FOUND, found);
        QString error;
        // The writer gets the stop flag but not the cancel flag. Without a writer nothing is
        // written and no satellite is visited.
        bWritten = m_writer && m_writer(m_strExportPath, &m_bStop, &error);
        if (!bWritten && !error.isEmpty())
            std::fprintf(stderr, "Quilvane2: satellites: %s\n", qUtf8Printable(error));
    }
    if (bWritten) {
        QFile file(m_strExportPath);
        if (file.open(QIODevice::ReadOnly))
            SendToSatellites(satellites, file, &completed);
        else
            std::fprintf(stderr, "Quilvane2: satellites: cannot read %s: %s\n", qUtf8Printable(m_strExportPath),
                         qUtf8Printable(file.errorString()));
    }
    if (m_bCancel)
        Post(IDS_SAT_ABORTED);
    // Posted at the end of every send, even a cancelled or fruitless one, with the number of
    // complete transfers.
    Post(IDS_SAT_UPDATED, completed);
    if (bWritten)
        QFile::remove(m_strExportPath);
}

// Runs on the caller's thread and must not overlap a send, since it clears the cancel state and
// resets m_interface. The result counts satellites that could be connected to, whether or not they
// answered, so it can be smaller than the list.
int CQVN4Master::MatchSatellites(QList<SatelliteInfo>* list)
{
    if (!list)
        return -1;
    ClearCancel();
    if (DiscoverSatellites(m_settings.nDiscoveryWaitMs, list) <= 0)
        return 0;
    int count = 0;
    for (const SatelliteInfo& satellite : std::as_const(*list)) {
        const int fd = ConnectSatellite(satellite);
        if (fd < 0)
            continue;
        CSocket connection(fd);
        SendMatchRequest(fd);
        ++count;
    }
    return count;
}
