/*
 * Talks to the gateway over one non-blocking socket whose waits all go through poll with a time
 * limit. Connecting opens the socket, asks version, devices and connector modes in that order, and
 * publishes the table under its lock. Received bytes collect in m_received, TakeLine moves one
 * line at a time into m_line, and ReadLine hands it out; WaitResponse keeps such a line in
 * m_pending until Examine has found its answers. A send that fails in SendCommand leads back
 * through Connect, so the opening commands use Exchange, which does not reconnect.
 */
#include "drivers/GCITACH_NET.h"

#include "drivers/TextTokens.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnswerTimeoutMs = 1000;
constexpr int kSendTimeoutMs = 1000;
constexpr int kResponsePollMs = 10;
constexpr int kReceiveBufferBytes = 2048;
constexpr int kShortestAnswer = 7; // shorter lines cannot be an answer to "sendir"

// A line came, whole or cut to the caller's buffer.
bool LineTaken(int status)
{
    return status == ITACH_LINE_READ || status == ITACH_LINE_CUT;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// True when ready; false on a time-out (errno ETIMEDOUT) or a failed wait.
bool WaitSocket(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int n;
    // A signal starts the wait again with the full time, so the limit is per poll and not for the
    // whole call.
    do {
        n = ::poll(&entry, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        errno = ETIMEDOUT;
    // poll also reports an error or a hang-up as ready; the send, recv or getsockopt that follows
    // finds out which.
    return n > 0;
}

bool ConnectWithin(int fd, const sockaddr_in& address, int timeoutMs)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // On a non-blocking socket EINPROGRESS is the normal start of a connection, and the socket
    // turns writable when the attempt has ended, well or badly.
    if (errno != EINPROGRESS || !WaitSocket(fd, POLLOUT, timeoutMs))
        return false;
    // Writable does not yet mean connected: SO_ERROR holds the outcome of the attempt, 0 for
    // success.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return false;
    // Put into errno because OpenSocket builds its failure text from there.
    errno = error;
    return error == 0;
}

// "version,0,710-1001-05" gives {710, 1001, 5}. Without the prefix the numbers are taken from the
// start of the answer, and missing ones stay 0.
std::array<int, 3> ParseVersion(const QByteArray& answer)
{
    static const QByteArray kPrefix = "version,0,";
    const qsizetype at = answer.indexOf(kPrefix);
    const QList<QByteArray> tokens = SplitTokens(at < 0 ? answer : answer.mid(at + kPrefix.size()), ",-\r\n");
    std::array<int, 3> version{};
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
        version[i] = std::atoi(tokens[i].constData());
    return version;
}

// A tri-port connector stands for the module's three outputs: they take its place in the table, moving
// the rest down, and whatever then lies past the last entry drops off.
void ExpandTriPort(QList<ITACH_CONNECTOR>& table, qsizetype at, int module, int lastMode)
{
    table[at] = {module, 1, ITACH_MODE_IR};
    table.insert(at + 1, {module, 2, ITACH_MODE_IR});
    table.insert(at + 2, {module, 3, lastMode});
    // With 12 entries and the tri-port last, the two inserts make 14 and the cut leaves its first
    // output alone.
    if (table.size() > kItachMaxConnectors)
        table.resize(kItachMaxConnectors);
}

int ModeOf(const QByteArray& mode)
{
    // "IR_BLASTER" contains "IR" too, so the longer word has to be tested first.
    if (mode.contains("IR_BLASTER"))
        return ITACH_MODE_BLASTER;
    return mode.contains("IR") ? ITACH_MODE_IR : ITACH_MODE_NOT_IR;
}

} // namespace

CGCITACH_NET::CGCITACH_NET() = default;

CGCITACH_NET::~CGCITACH_NET()
{
    Disconnect();
}

int CGCITACH_NET::Connect(const QString& address)
{
    Disconnect();
    m_strFailure.clear();
    const int opened = OpenSocket(address);
    if (opened != ITACH_CONNECTED)
        return opened;
    // The link is open here but may belong to some other device that listens on this port, so it
    // counts as connected once the opening commands have been answered.
    if (ReadGateway() != ITACH_CONNECTED) {
        Disconnect();
        m_strFailure = QStringLiteral("Address %1, port %2: no IR gateway with an IR output answered there")
                           .arg(address)
                           .arg(kItachTcpPort);
        return ITACH_NOT_USABLE;
    }
    // Set on success alone, so a failed attempt leaves the earlier address in place for Reconnect.
    m_strHost = address;
    return ITACH_CONNECTED;
}

int CGCITACH_NET::FailOpen(const QString& address, const QString& reason)
{
    m_strFailure = QStringLiteral("Address %1, port %2: %3").arg(address).arg(kItachTcpPort).arg(reason);
    return ITACH_NO_CONNECTION;
}

int CGCITACH_NET::OpenSocket(const QString& address)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kItachTcpPort);
    // A literal address only: a host name would need a lookup that can block for long.
    errno = EINVAL;
    if (address.isEmpty())
        return ITACH_NO_CONNECTION; // told as a slot without a port
    // The gateway's own port may be typed with the address; it listens on no other.
    const QString host = address.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon must be exactly the port: ":4998" passes, while ":80" or a
    // second colon is refused.
    if (host != address && address.section(QLatin1Char(':'), 1) != QString::number(kItachTcpPort))
        return FailOpen(
            address, QStringLiteral("the gateway listens on port %1 only: type the address alone").arg(kItachTcpPort));
    if (::inet_aton(host.toLatin1().constData(), &peer.sin_addr) == 0) {
        return FailOpen(address, QStringLiteral("not an IPv4 address (host names are not looked up)"));
    }
    // Non-blocking, so that connect, send and recv return at once and WaitSocket sets the time
    // limits; close-on-exec keeps the socket out of started programs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailOpen(address, QString::fromLocal8Bit(std::strerror(errno)));
    if (!ConnectWithin(fd, peer, kConnectTimeoutMs)) {
        // close may change errno, so the reason is saved first and put back for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return FailOpen(address, QString::fromLocal8Bit(std::strerror(error)));
    }
    // TCP_NODELAY sends a short command at once instead of holding it back until earlier data is
    // acknowledged.
    const int on = 1;
    const int receiveBytes = kReceiveBufferBytes;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    m_hSocket = fd;
    return ITACH_CONNECTED;
}

int CGCITACH_NET::ReadGateway()
{
    const QByteArray version = Exchange("getversion\r");
    if (version.isEmpty())
        return ITACH_NOT_USABLE;
    m_anVersion = ParseVersion(version);
    const QByteArray devices = Exchange("getdevices\r");
    if (devices.isEmpty())
        return ITACH_NOT_USABLE;
    QList<ITACH_CONNECTOR> table = ReadDevices(devices);
    const bool usable = ReadModes(table);
    // Published even when no IR output was found. When the version or device list got no answer,
    // this is not reached and the previous table stays.
    PublishTable(table);
    return usable ? ITACH_CONNECTED : ITACH_NOT_USABLE;
}

// Uses SendAll and not SendCommand: this runs inside Connect, and SendCommand's reconnect would
// call Connect again from within. A line cut to the buffer still counts as an answer.
QByteArray CGCITACH_NET::Exchange(const QByteArray& text)
{
    char answer[kItachLineSize];
    int length = 0;
    if (!SendAll(text) || !LineTaken(ReadLine(answer, sizeof answer, &length, kAnswerTimeoutMs)))
        return QByteArray();
    return QByteArray(answer, length);
}

QList<ITACH_CONNECTOR> CGCITACH_NET::ReadDevices(const QByteArray& firstLine)
{
    QList<ITACH_CONNECTOR> table;
    QByteArray line = firstLine;
    // The list ends at its closing line or when no further line comes in time; connectors listed
    // up to then are kept.
    while (!line.contains("endlistdevices")) {
        const QList<QByteArray> tokens = SplitTokens(line, ", ");
        // "device,1,3 IR" splits into device, 1, 3 and IR, and adds connectors 1 to 3 of module 1.
        // Modules of another kind add nothing.
        if (tokens.size() >= 4 && tokens[0] == "device" && tokens[3].contains("IR")) {
            const int module = std::atoi(tokens[1].constData());
            const int count = std::atoi(tokens[2].constData());
            // The count comes from the gateway, so the table's limit bounds the loop as well.
            for (int connector = 1; connector <= count && table.size() < kItachMaxConnectors; ++connector)
                table.append({module, connector, ITACH_MODE_UNKNOWN});
        }
        char next[kItachLineSize];
        int length = 0;
        if (!LineTaken(ReadLine(next, sizeof next, &length, kAnswerTimeoutMs)))
            break;
        line = QByteArray(next, length);
    }
    return table;
}

bool CGCITACH_NET::ReadModes(QList<ITACH_CONNECTOR>& table)
{
    bool usable = false;
    qsizetype i = 0;
    // The table changes while it is walked: a removal keeps i, since the next entry moves into its
    // place, and a tri-port moves i past its three outputs.
    while (i < table.size()) {
        const ITACH_CONNECTOR entry = table[i];
        const QByteArray answer = Exchange(QByteArray("get_IR,") + QByteArray::number(entry.nModule) + ':' +
                                           QByteArray::number(entry.nConnector) + '\r');
        // One missing answer ends the questions, which saves a time-out for each remaining
        // connector. Those stay in the table with ITACH_MODE_UNKNOWN, and outputs found before
        // still make the gateway usable.
        if (answer.isEmpty())
            break;
        // Another first word, such as an error, means that the gateway has no such connector to
        // offer, so the entry goes.
        if (SplitTokens(answer, ", ").value(0) != "IR") {
            table.removeAt(i);
            continue;
        }
        // "IR,1:2,IR_BLASTER" splits into IR, 1, 2 and IR_BLASTER, so the mode is the fourth
        // token; a shorter answer gives an empty mode, which ModeOf takes as not IR.
        const QByteArray mode = SplitTokens(answer, ",:").value(3);
        if (mode.contains("IRTRIPORT")) {
            ExpandTriPort(table, i, entry.nModule,
                          mode.contains("IRTRIPORT_BLASTER") ? ITACH_MODE_BLASTER : ITACH_MODE_IR);
            usable = true;
            // After the cut to 12 entries this may step past the end, which the loop's condition
            // allows for.
            i += 3;
            continue;
        }
        table[i].nMode = ModeOf(mode);
        usable = usable || table[i].nMode != ITACH_MODE_NOT_IR;
        ++i;
    }
    return usable;
}

void CGCITACH_NET::PublishTable(const QList<ITACH_CONNECTOR>& table)
{
    // The table was built before the lock is taken, so readers on other threads do not wait for
    // the network.
    std::lock_guard lock(m_csTable);
    // The default entries have module -1, which ends a table shorter than 12. A full one has no
    // end mark, and ConnectorCount then gets 12 from the end of the array.
    m_aConnectors.fill(ITACH_CONNECTOR{});
    // Never past the table, whatever the lists before it let through.
    std::copy_n(table.begin(), std::min<qsizetype>(table.size(), kItachMaxConnectors), m_aConnectors.begin());
}

ITACH_CONNECTOR_TABLE CGCITACH_NET::Connectors() const
{
    std::lock_guard lock(m_csTable);
    return m_aConnectors;
}

int CGCITACH_NET::ConnectorCount() const
{
    // Counting on a copy keeps the result consistent while the worker publishes a new table.
    const ITACH_CONNECTOR_TABLE table = Connectors();
    return int(std::find_if(table.begin(), table.end(), [](const auto& c) { return c.nModule == -1; }) - table.begin());
}

void CGCITACH_NET::Disconnect()
{
    if (m_hSocket >= 0)
        ::close(m_hSocket);
    // Text of the old link must go with it, or its unfinished line would be joined to the first
    // answer of the next link. The address, table and version stay, and Reconnect needs the
    // address.
    m_hSocket = -1;
    m_bLinkDown = false;
    m_bLineReady = false;
    m_received.clear();
    m_line.clear();
    m_pending.clear();
}

bool CGCITACH_NET::Reconnect()
{
    const QString host = m_strHost;
    return !host.isEmpty() && Connect(host) == ITACH_CONNECTED;
}

int CGCITACH_NET::SendCommand(const QByteArray& text, char* pAnswer, int nSize)
{
    m_bGotReply = false;
    // The text that found the link down goes out on the new link, so the gateway's coming back loses nothing.
    if (!SendAll(text) && !(Reconnect() && SendAll(text)))
        return ITACH_SEND_FAILED;
    // Without a buffer the answer is left unread, for ReadLine or WaitResponse to take later.
    if (!pAnswer)
        return 0;
    int length = 0;
    if (LineTaken(ReadLine(pAnswer, nSize, &length, kAnswerTimeoutMs)) && length > 0)
        m_bGotReply = true;
    return length;
}

bool CGCITACH_NET::LinkDropped()
{
    if (m_bLinkDown)
        return true;
    // The first send after the gateway closed its side can still succeed and be lost, so the
    // closing is looked for beforehand. The zero time-out makes this a glance, and no received
    // text is consumed.
    pollfd entry{m_hSocket, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool CGCITACH_NET::SendAll(const QByteArray& text)
{
    if (m_hSocket < 0 || LinkDropped())
        return false;
    qsizetype sent = 0;
    while (sent < text.size()) {
        // The kernel may take part of the text, so the loop sends the rest. MSG_NOSIGNAL turns a
        // broken link into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(m_hSocket, text.constData() + sent, size_t(text.size() - sent), MSG_NOSIGNAL);
        // An interrupted send is tried again, and a full send buffer is given 1000 ms to make room
        // each time; another error, or no room by then, fails the send.
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno != EINTR && (errno != EAGAIN || !WaitSocket(m_hSocket, POLLOUT, kSendTimeoutMs))) {
            return false;
        }
    }
    return true;
}

int CGCITACH_NET::ReadLine(char* pBuf, int nSize, int* pLength, int nTimeoutMs)
{
    *pLength = 0;
    // A line left by a call without a buffer is given at once, without touching the socket.
    if (!m_bLineReady) {
        const int status = FillLine(nTimeoutMs);
        if (status != ITACH_LINE_READ)
            return status;
    }
    if (!pBuf) {
        *pLength = int(m_line.size());
        return ITACH_LINE_READ;
    }
    // With no room even for the terminating 0 the line is not taken and stays for the next call.
    if (nSize <= 0)
        return ITACH_LINE_CUT;
    // With nSize 8 and a line of 10 characters, 7 are copied and the other 3 are dropped below,
    // not given by the next call.
    const int copied = int(qMin<qsizetype>(m_line.size(), nSize - 1));
    std::memcpy(pBuf, m_line.constData(), size_t(copied));
    pBuf[copied] = '\0';
    *pLength = copied;
    const bool cut = copied < m_line.size();
    m_line.clear();
    m_bLineReady = false;
    return cut ? ITACH_LINE_CUT : ITACH_LINE_READ;
}

bool CGCITACH_NET::TakeLine()
{
    qsizetype start = 0;
    // A taken line leaves its end behind, so the CR, the LF of a CR LF pair and empty lines are
    // removed here.
    while (start < m_received.size() && IsLineEnd(m_received[start]))
        ++start;
    m_received.remove(0, start);
    qsizetype end = 0;
    while (end < m_received.size() && !IsLineEnd(m_received[end]))
        ++end;
    // Text without an end waits until it fills the line size. Of 3000 such characters the first
    // 2047 become a line and 953 wait for more.
    if (end == m_received.size() && end < kItachLineSize - 1)
        return false;
    end = qMin<qsizetype>(end, kItachLineSize - 1);
    m_line = m_received.left(end);
    m_received.remove(0, end);
    m_bLineReady = true;
    return true;
}

int CGCITACH_NET::FillLine(int nTimeoutMs)
{
    if (m_hSocket < 0)
        return ITACH_LINE_FAILED;
    // Received text is tried before the socket and the link state, so complete lines still come
    // out after the gateway has closed the link.
    while (!TakeLine()) {
        if (m_bLinkDown)
            return ITACH_LINE_FAILED;
        // TakeLine has removed leading line ends, so what remains is the start of a real line. It
        // gets the longer wait, even when the caller polls with 10 ms.
        const bool partial = !m_received.isEmpty();
        if (!WaitSocket(m_hSocket, POLLIN, partial ? kAnswerTimeoutMs : nTimeoutMs)) {
            if (errno != ETIMEDOUT)
                return ITACH_LINE_FAILED;
            return partial ? ITACH_LINE_PARTIAL : ITACH_LINE_NONE;
        }
        char chunk[kItachLineSize];
        const ssize_t n = ::recv(m_hSocket, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_received.append(chunk, n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The next round returns the failure, and the flag also makes the next SendAll fail,
            // which lets SendCommand reconnect.
            m_bLinkDown = true;
        }
    }
    return ITACH_LINE_READ;
}

int CGCITACH_NET::WaitResponse(int nTries)
{
    while (nTries > 0) {
        if (m_pending.isEmpty()) {
            char line[kItachLineSize];
            int length = 0;
            if (!LineTaken(ReadLine(line, sizeof line, &length, kResponsePollMs))) {
                --nTries;
                continue;
            }
            // A shorter line leaves m_pending empty, so the loop reads on without using up a try.
            if (length >= kShortestAnswer)
                m_pending = QByteArray(line, length);
        }
        const int answer = Examine();
        if (answer != ITACH_ANSWER_NONE)
            return answer;
    }
    return ITACH_ANSWER_NONE;
}

// Marks what it finds as examined by overwriting its first letter, so text with several answers gives
// them one call at a time.
int CGCITACH_NET::Examine()
{
    m_pending.replace("ERR", "XRR");
    // "busyIR" is looked for first wherever it stands: text with "completeir" before "busyIR"
    // gives BUSY on the first call and COMPLETE on the second.
    for (const auto& [word, answer] : {std::pair{"busyIR", ITACH_ANSWER_BUSY}, {"completeir", ITACH_ANSWER_COMPLETE}}) {
        const qsizetype at = m_pending.indexOf(word);
        if (at >= 0) {
            m_pending[at] = 'X';
            return answer;
        }
    }
    // With neither word left the text is done; clearing it lets WaitResponse read the next line.
    m_pending.clear();
    return ITACH_ANSWER_NONE;
}

int CGCITACH_NET::CountResponses(int n)
{
    int taken = 0;
    int misses = 0;
    // Misses add up and need not follow one another: with n = 2, the sequence answer, none,
    // answer, none returns 2.
    while (misses < n) {
        if (WaitResponse(1) == ITACH_ANSWER_NONE)
            ++misses;
        else
            ++taken;
    }
    return taken;
}
