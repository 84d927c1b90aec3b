/*
 * Plays an IR gateway on a loopback TCP port, for one client at a time. The thread in Run does the
 * socket work: it records each line ended by a carriage return and answers it from a handler or
 * the defaults. Test threads leave settings and requests under m_mutex for its next round, and
 * m_changed tells them when lines arrive or a request is done. A handler runs on that thread, so
 * it must not call a method that waits for it.
 */
#include "fakes/FakeItach.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr quint16 kGatewayPort = 4998;
constexpr int kBindTries = 50;
constexpr int kPollMs = 10;
constexpr auto kPiecePause = std::chrono::milliseconds(30);
// Far below the client's shortest wait for an answer.
constexpr auto kKeepWaitingEvery = std::chrono::milliseconds(50);

} // namespace

namespace
{

int ListenOn(in_addr_t host, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Needed to take the same address again after SetRefusing(true): connections closed a moment
    // ago may linger in the kernel and would make bind fail.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kGatewayPort);
    local.sin_addr.s_addr = host;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 && ::listen(fd, backlog) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

int ListenOnItachPort(QString& address, int backlog)
{
    std::random_device random;
    std::uniform_int_distribution<int> part(1, 254);
    for (int i = 0; i < kBindTries; ++i) {
        // The port is fixed, so the address varies to let several fakes run at once. Parts 10, 20
        // and 30 become the three bytes after 127, a range Linux treats as local throughout. A
        // taken address costs one try.
        in_addr host{htonl((127u << 24) | (unsigned(part(random)) << 16) | (unsigned(part(random)) << 8) |
                           unsigned(part(random)))};
        const int fd = ListenOn(host.s_addr, backlog);
        if (fd >= 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &host, text, sizeof text);
            address = QString::fromLatin1(text);
            return fd;
        }
    }
    return -1;
}

int ListenOnItachAddress(const QString& address, int backlog)
{
    in_addr host{};
    if (::inet_aton(address.toLatin1().constData(), &host) == 0)
        return -1;
    return ListenOn(host.s_addr, backlog);
}

CFakeItach::CFakeItach()
{
    m_listen = ListenOnItachPort(m_address, 4);
    if (m_listen >= 0)
        m_thread = std::thread([this] { Run(); });
}

CFakeItach::~CFakeItach()
{
    // The thread uses both sockets, so it must have ended before they are closed. It sees m_stop
    // when its current round is over.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    CloseClient();
    if (m_listen >= 0)
        ::close(m_listen);
}

void CFakeItach::SetVersion(const QByteArray& answer)
{
    std::lock_guard lock(m_mutex);
    m_version = answer;
}

void CFakeItach::SetDevices(const QList<QByteArray>& lines)
{
    std::lock_guard lock(m_mutex);
    m_devices = lines;
}

void CFakeItach::SetConnectorAnswer(const QByteArray& connector, const QByteArray& answer)
{
    std::lock_guard lock(m_mutex);
    m_connectorAnswers[connector] = answer;
}

void CFakeItach::SetSendirAnswer(SendirAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_sendirAnswer = answer;
}

void CFakeItach::SetLearnedLine(const QByteArray& line)
{
    std::lock_guard lock(m_mutex);
    m_learnedLine = line;
}

void CFakeItach::SetHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void CFakeItach::SetPieceSize(int bytes)
{
    std::lock_guard lock(m_mutex);
    m_pieceSize = bytes;
}

void CFakeItach::SetHangUp(HangUp when)
{
    std::lock_guard lock(m_mutex);
    m_hangUp = when;
}

bool CFakeItach::SetRefusing(bool refuse)
{
    std::unique_lock lock(m_mutex);
    m_refuse = refuse;
    // The wait releases the lock, which lets ApplyRefusing report back through m_refusing. False
    // means that did not happen within 10 seconds, for instance because the address could not be
    // taken again.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_refusing == refuse; });
}

void CFakeItach::ApplyRefusing()
{
    if (m_refuse == m_refusing)
        return;
    if (m_refuse) {
        CloseClient();
        ::close(m_listen);
        m_listen = -1;
    } else if ((m_listen = ListenOnItachAddress(m_address, 4)) < 0) {
        return; // tried again at the next round
    }
    std::lock_guard lock(m_mutex);
    m_refusing = m_refuse.load();
    m_changed.notify_all();
}

void CFakeItach::HoldAnswers(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_hold = hold;
}

void CFakeItach::ServeHeld()
{
    bool hold;
    {
        std::lock_guard lock(m_mutex);
        hold = m_hold;
    }
    if (!hold) {
        while (!m_held.isEmpty())
            Answer(m_held.takeFirst());
    } else if (m_client >= 0 && std::chrono::steady_clock::now() - m_lastKept >= kKeepWaitingEvery) {
        // An empty line keeps the client waiting instead of timing out. It goes out while holding
        // is on, even if no line is queued.
        Write("\r");
        m_lastKept = std::chrono::steady_clock::now();
    }
}

void CFakeItach::Send(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    m_outgoing += bytes;
}

void CFakeItach::DropClient()
{
    std::unique_lock lock(m_mutex);
    m_drop = true;
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_drop; });
}

QList<QByteArray> CFakeItach::Lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QList<QByteArray> CFakeItach::LinesStartingWith(const QByteArray& prefix) const
{
    QList<QByteArray> found;
    for (const QByteArray& line : Lines()) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

bool CFakeItach::WaitForLines(const QByteArray& prefix, int count, Ms timeout) const
{
    std::unique_lock lock(m_mutex);
    // Counts the lines of earlier connections too, and returns at once if enough have come. A line
    // is recorded before it is answered, so the answer may still be on its way.
    return m_changed.wait_for(lock, timeout, [&] {
        return std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.startsWith(prefix); }) >=
               count;
    });
}

void CFakeItach::Run()
{
    while (!m_stop) {
        if (m_drop) {
            CloseClient();
            std::lock_guard lock(m_mutex);
            m_drop = false;
            m_changed.notify_all();
        }
        ApplyRefusing();
        ServeHeld();
        QByteArray outgoing;
        {
            std::lock_guard lock(m_mutex);
            // Taken out under the lock but written after it, because Write locks m_mutex itself
            // and may pause. With no client connected, Write discards the bytes.
            outgoing.swap(m_outgoing);
        }
        if (!outgoing.isEmpty())
            Write(outgoing);
        pollfd entry{m_client >= 0 ? m_client : m_listen.load(), POLLIN, 0}; // none while refusing: a pause
        if (::poll(&entry, 1, kPollMs) <= 0)
            continue;
        if (m_client >= 0)
            ReadClient();
        else
            Accept();
    }
}

void CFakeItach::Accept()
{
    m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_client < 0)
        return;
    ++m_connections;
    std::lock_guard lock(m_mutex);
    if (m_hangUp == HangUp::OnAccept) {
        ::close(m_client);
        m_client = -1;
    }
}

// Answer calls this with m_mutex held, so it must not lock that mutex. Clearing the buffers keeps
// a half-received or held line from being taken for the next client's.
void CFakeItach::CloseClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
    m_input.clear();
    m_held.clear();
}

void CFakeItach::ReadClient()
{
    char chunk[4096];
    const ssize_t n = ::recv(m_client, chunk, sizeof chunk, 0);
    if (n <= 0) {
        if (n == 0 || errno != EINTR)
            CloseClient();
        return;
    }
    m_input.append(chunk, n);
    qsizetype end;
    // After "getver" and then "sion", a carriage return and "get", the line is "getversion" and
    // "get" stays for the next read. If Answer hangs up, the cleared m_input ends the loop.
    while ((end = m_input.indexOf('\r')) >= 0) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        bool hold;
        {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
            m_changed.notify_all();
            hold = m_hold;
        }
        if (hold || !m_held.isEmpty()) // after the held ones
            m_held.append(line);
        else
            Answer(line);
    }
}

void CFakeItach::Answer(const QByteArray& line)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the handler runs without the lock and may call Send or Lines. Returning
        // nullopt asks for the default answer, while an empty array sends nothing.
        handler = m_handler;
    }
    const std::optional<QByteArray> own = handler ? handler(line) : std::nullopt;
    Write(own ? *own : DefaultAnswer(line));
    std::lock_guard lock(m_mutex);
    if (m_hangUp == HangUp::AfterAnswer)
        CloseClient();
}

QByteArray CFakeItach::DefaultAnswer(const QByteArray& line)
{
    std::lock_guard lock(m_mutex);
    if (line == "getversion")
        return m_version + '\r';
    if (line == "getdevices") {
        QByteArray answer;
        for (const QByteArray& device : m_devices)
            answer += device + '\r';
        return answer + "endlistdevices\r";
    }
    if (line.startsWith("get_IR,")) {
        // "get_IR,1:2" gives the connector "1:2" and, unless set otherwise, the answer
        // "IR,1:2,IR". The comma in the prefix keeps "get_IRL" out of this branch.
        const QByteArray connector = line.mid(7);
        return m_connectorAnswers.value(connector, "IR," + connector + ",IR") + '\r';
    }
    if (line.startsWith("sendir,"))
        return SendirAnswerTo(line);
    // The learned line goes out exactly as set: unlike the version and the devices, it gets no
    // carriage return added.
    if (line == "get_IRL")
        return "IR Learner Enabled\r" + m_learnedLine;
    if (line == "stop_IRL")
        return "IR Learner Disabled\r";
    return "ERR_01\r";
}

QByteArray CFakeItach::SendirAnswerTo(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(',');
    // "sendir,1:2,5,38000" gives "1:2,5", so Complete answers "completeir,1:2,5". A missing field
    // reads as empty.
    const QByteArray address = fields.value(1) + ',' + fields.value(2) + '\r';
    switch (m_sendirAnswer) {
    case SendirAnswer::Complete:
        return "completeir," + address;
    case SendirAnswer::Busy:
        return "busyIR," + address;
    case SendirAnswer::Error:
        return "ERR_" + address;
    case SendirAnswer::ErrorThenComplete:
        return "ERR_" + address + "completeir," + address;
    case SendirAnswer::Silent:
        break;
    }
    return QByteArray();
}

void CFakeItach::Write(const QByteArray& bytes)
{
    if (m_client < 0 || bytes.isEmpty())
        return;
    int pieceSize;
    {
        std::lock_guard lock(m_mutex);
        // Zero or less means one piece. With a size of 4, ten bytes go out as 4, 4 and 2, with a
        // pause before the second and the third.
        pieceSize = m_pieceSize > 0 ? m_pieceSize : int(bytes.size());
    }
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        if (at > 0)
            std::this_thread::sleep_for(kPiecePause);
        const QByteArray piece = bytes.mid(at, pieceSize);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the SIGPIPE raised
        // otherwise would by default end the test process.
        if (::send(m_client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) < 0)
            return;
    }
}
