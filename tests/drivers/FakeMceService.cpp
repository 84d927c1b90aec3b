/*
 * Answers HTTP requests on a loopback port from scripted replies. One thread accepts connections
 * and gives each its own thread, which reads a request, picks the reply for its command, records
 * the request and then sends, delays or drops the answer. Replies and the request record are
 * shared with the test's thread under one mutex. Socket waits are cut into short polls, so the
 * stop flag set by the destructor ends the threads without the client's help.
 */
#include "FakeMceService.h"

#include <QList>
#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kPollMs = 20;

int BoundLoopbackSocket(quint16& port)
{
    // The port in addr stays 0, so the system picks a free one and getsockname tells which. On
    // failure port is left unchanged, and the result is -1 if no socket could be made.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fd;
    port = ntohs(addr.sin_port);
    return fd;
}

QString LoopbackUrl(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

bool WaitReadable(int fd, const std::atomic<bool>& stop)
{
    pollfd p{fd, POLLIN, 0};
    while (!stop) {
        // A time-out gives 0 and loops to look at the stop flag again. A peer that hung up also
        // counts as readable, and the caller's recv then reports the end.
        const int n = poll(&p, 1, kPollMs);
        if (n > 0)
            return true;
        if (n < 0)
            return false;
    }
    return false;
}

// The name must be given in lower case, since the header's own is lowered before comparing.
// Trimming also removes the CR left by splitting at LF; a missing header gives an empty value.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

CFakeMceService::CFakeMceService()
{
    m_listen = BoundLoopbackSocket(m_port);
    listen(m_listen, 8);
    SetReply("FindDongle", {Word(0) + QByteArray("eHome Receiver", 15)});
    SetReply("OpenDongle", {Word(0)});
    QByteArray caps;
    for (quint32 k = 1; k <= 10; ++k)
        caps += Word(k * 11);
    SetReply("GetDevCaps", {caps + Word(0)});
    SetReply("CloseDongle", {});
    SetReply("SendIR", {Word(0)});
    SetReply("LearnIR", {LearnAnswer(997)});
    SetReply("ExitLearnIR", {});
    // Started last, so the socket listens and the default replies are set before a request can be
    // served.
    m_thread = std::thread([this] { Serve(); });
}

CFakeMceService::~CFakeMceService()
{
    // The accepting thread is joined first because it alone adds to m_connections; after that the
    // list can be walked without a lock. The listening socket is closed last, as that thread polls
    // it.
    m_bStop = true;
    m_thread.join();
    for (std::thread& connection : m_connections)
        connection.join();
    close(m_listen);
}

QString CFakeMceService::BaseUrl() const
{
    return LoopbackUrl(m_port);
}

void CFakeMceService::SetReply(const QByteArray& command, const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[command] = reply;
}

void CFakeMceService::QueueReply(const QByteArray& command, const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_queued[command].push_back(reply);
}

std::vector<CFakeMceService::Request> CFakeMceService::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<QByteArray> CFakeMceService::Commands() const
{
    std::vector<QByteArray> commands;
    for (const Request& r : Requests())
        commands.push_back(r.command);
    return commands;
}

int CFakeMceService::Count(const QByteArray& command) const
{
    int n = 0;
    for (const Request& r : Requests())
        n += r.command == command ? 1 : 0;
    return n;
}

// A request counts as soon as it is recorded, which is before its delay has passed, so the answer
// may still be outstanding when this returns.
bool CFakeMceService::WaitForCount(const QByteArray& command, int n, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Count(command) < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QByteArray CFakeMceService::Word(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The header takes 32 bytes and each run 4: two runs, 900 and -450, give a count of 2 and a length
// of 40. Count and length are written after the runs are appended, because the length must include
// them and appending may move the buffer. A negative run keeps its two's complement bits.
QByteArray CFakeMceService::LearnAnswer(quint32 status, quint64 carrier, const std::vector<qint32>& runs)
{
    QByteArray answer(32, '\0');
    qToLittleEndian(carrier, answer.data());
    for (const qint32 run : runs)
        answer += Word(quint32(run));
    qToLittleEndian(quint32(runs.size()), answer.data() + 16);
    qToLittleEndian(quint32(answer.size()), answer.data() + 20);
    qToLittleEndian(status, answer.data() + 24);
    return answer;
}

void CFakeMceService::Serve()
{
    while (WaitReadable(m_listen, m_bStop)) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A connection the client gave up on may still be waiting to answer: each has its own thread.
        m_connections.emplace_back([this, fd] {
            ServeConnection(fd);
            close(fd);
        });
    }
}

void CFakeMceService::ServeConnection(int fd)
{
    QByteArray pending;
    Request request;
    while (ReadRequest(fd, pending, request)) {
        // The reply is fixed before the request is recorded, so a test that sees the request and
        // then sets a new reply does not change this answer.
        const Reply reply = NextReply(request.command);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (reply.bDrop)
            return;
        std::this_thread::sleep_for(reply.delay);
        // The connection stays open for further requests, so Content-Length is what tells the
        // client where the body ends.
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                  QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        // Without MSG_NOSIGNAL, sending to a client that has closed the connection would raise
        // SIGPIPE and could end the test process.
        if (send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) != answer.size())
            return;
    }
}

// Bytes past the end of a request stay in pending, so the next call starts with them and may
// return without reading from the socket.
bool CFakeMceService::ReadRequest(int fd, QByteArray& pending, Request& request)
{
    qsizetype headEnd = -1;
    qsizetype length = -1;
    char chunk[4096];
    for (;;) {
        if (headEnd < 0 && (headEnd = pending.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = pending.left(headEnd);
            const QList<QByteArray> words = head.left(head.indexOf('\r')).split(' ');
            request = {};
            request.verb = words.value(0);
            // The text after the question mark is the command: /QVN4MCE/?SendIR gives SendIR.
            // Without one indexOf gives -1, and the whole target is taken.
            request.command = words.value(1).mid(words.value(1).indexOf('?') + 1);
            request.contentType = HeaderValue(head, "content-type");
            request.expect = HeaderValue(head, "expect");
            // A missing Content-Length converts to 0, so such a request is complete once its head
            // is in.
            length = HeaderValue(head, "content-length").toLongLong();
            headEnd += 4;
        }
        if (headEnd >= 0 && pending.size() >= headEnd + length) {
            request.body = pending.mid(headEnd, length);
            pending.remove(0, headEnd + length);
            return true;
        }
        if (!WaitReadable(fd, m_bStop))
            return false;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        pending.append(chunk, n);
    }
}

CFakeMceService::Reply CFakeMceService::NextReply(const QByteArray& command)
{
    std::lock_guard lock(m_mutex);
    std::deque<Reply>& queued = m_queued[command];
    // A command with neither a queued nor a set reply gets a default one from the map: an empty
    // body, no delay, not dropped.
    if (queued.empty())
        return m_replies[command];
    Reply reply = queued.front();
    queued.pop_front();
    return reply;
}

CClosedPort::CClosedPort() : m_fd(BoundLoopbackSocket(m_port)) {}

CClosedPort::~CClosedPort()
{
    close(m_fd);
}

QString CClosedPort::BaseUrl() const
{
    return LoopbackUrl(m_port);
}
