/*
 * Drives a serial line through non-blocking calls on one descriptor, with poll supplying the
 * waits. Opening checks the node against the kernel's driver table, opens it, checks that it got
 * the same node and locks it; only then does the port count as open. Line settings and time-outs
 * are set separately, and reads and writes then run against a deadline computed once per call.
 * Failures end in a few helpers that store a Win32 code, and errors that mean a vanished device
 * also mark the port lost until it is closed.
 */
#include "platform/SerialPort.h"

#include "platform/RegistryStore.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr qint64 kNoDeadline = -1;

qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Multiplier × bytes + constant from now; no deadline for a total of 0.
qint64 DeadlineAfter(DWORD multiplierMs, DWORD constantMs, DWORD size)
{
    // Widened before multiplying, so the product is not cut to 32 bits: 10 ms × 20 bytes + 50 ms
    // gives 250 ms.
    const qint64 total = qint64(multiplierMs) * size + constantMs;
    return total == 0 ? kNoDeadline : NowMs() + total;
}

// EBUSY is what open answers for a port in exclusive mode, EWOULDBLOCK what flock answers while
// another holds the lock; both read as access denied.
DWORD Win32Error(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

speed_t SpeedOf(DWORD baud)
{
    static const std::pair<DWORD, speed_t> kSpeeds[] = {
        {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},    {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate == baud)
            return speed;
    }
    // B0 means hang up to termios, so it can mark an unlisted speed and must not be set on the
    // line.
    return B0;
}

QByteArray ReadDriverTable()
{
    // A /proc file reports no size, so read it to its end in pieces.
    QFile file(QStringLiteral("/proc/tty/drivers"));
    QByteArray table;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return table;
    char chunk[4096];
    qint64 n = 0;
    while ((n = file.read(chunk, sizeof chunk)) > 0)
        table.append(chunk, n);
    return table;
}

// The path may lead to another device by the time it is opened, so the descriptor itself is
// compared with the node that was checked.
bool IsSameSerialNode(int fd, const struct stat& expected)
{
    struct stat opened {
    };
    return ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && opened.st_rdev == expected.st_rdev &&
           ::isatty(fd) == 1;
}

} // namespace

// A line such as "usbserial /dev/ttyUSB 188 0-511 serial" matches 188:3. Fields are counted from
// the end, and other types, such as "system:...", are passed over.
bool IsSerialTtyNode(const QByteArray& driverTable, unsigned major, unsigned minor)
{
    // Lines end in: major, first minor or "first-last", type ("serial", "pty:slave", "system:...", ...).
    for (const QByteArray& line : driverTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray& type = fields.last();
        if (!type.startsWith("serial") && type != "pty:slave")
            continue;
        const QList<QByteArray> range = fields.at(fields.size() - 2).split('-');
        bool majorOk = false, firstOk = false, lastOk = false;
        const unsigned driverMajor = fields.at(fields.size() - 3).toUInt(&majorOk);
        const unsigned first = range.first().toUInt(&firstOk);
        const unsigned last = range.last().toUInt(&lastOk);
        if (majorOk && firstOk && lastOk && range.size() <= 2 && driverMajor == major && minor >= first &&
            minor <= last)
            return true;
    }
    return false;
}

CSerialPort::~CSerialPort()
{
    Close();
}

QString CSerialPort::DevicePath(const QString& portName, const CRegistryKey& key)
{
    if (portName.startsWith('/'))
        return portName;
    // At most nine digits fit an unsigned int, and a first digit from 1 keeps number - 1 from
    // wrapping.
    static const QRegularExpression kComName(QStringLiteral("^COM([1-9][0-9]{0,8})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kComName.match(portName);
    if (!match.hasMatch())
        return QString();
    const uint number = match.captured(1).toUInt();
    const auto configured = key.QueryString(QStringLiteral("ComPort%1").arg(number));
    if (configured && !configured->isEmpty())
        return *configured;
    // COM3 without a usable ComPort3 becomes /dev/ttyUSB2.
    return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
}

DWORD CSerialPort::Open(const QString& portName, const CRegistryKey& key)
{
    const QString path = DevicePath(portName, key);
    if (path.isEmpty()) {
        Close();
        return Refuse(ERROR_FILE_NOT_FOUND);
    }
    return OpenPath(path);
}

DWORD CSerialPort::OpenPath(const QString& path)
{
    // Must come first: the lock and exclusive mode of the old descriptor would also refuse this
    // object when it reopens the same device.
    Close();
    const QByteArray native = QFile::encodeName(path);
    struct stat node {
    };
    if (native.isEmpty() || ::stat(native.constData(), &node) != 0)
        return RefuseErrno(native.isEmpty() ? ENOENT : errno);
    // Decided before opening: opening some other device nodes already does something.
    if (!S_ISCHR(node.st_mode) || !IsSerialTtyNode(ReadDriverTable(), major(node.st_rdev), minor(node.st_rdev)))
        return Refuse(ERROR_FILE_NOT_FOUND);

    // O_NONBLOCK keeps open from waiting for a carrier and leaves later waits to poll; O_CLOEXEC
    // keeps child programs from holding the port and its lock.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return RefuseErrno(errno);
    DWORD error = ERROR_SUCCESS;
    if (!IsSameSerialNode(fd, node))
        error = ERROR_FILE_NOT_FOUND;
    // The lock keeps out other users that run as root, whom exclusive mode lets in.
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
        error = Win32Error(errno);
    if (error != ERROR_SUCCESS) {
        ::close(fd);
        return Refuse(error);
    }
    // Set before the counters are read, since that call uses m_fd. The counts become the baseline,
    // so errors from before this opening are not reported.
    m_fd = fd;
    m_errorCounts = ReadErrorCounts();
    return Refuse(ERROR_SUCCESS);
}

void CSerialPort::Close()
{
    if (m_fd < 0)
        return;
    // Exclusive mode stays on the device while someone else keeps it open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_bLost = false;
    m_errorCounts = {};
}

bool CSerialPort::SetLine(DWORD baud, FlowControl flow)
{
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    const speed_t speed = SpeedOf(baud);
    if (speed == B0)
        return Fail(ERROR_INVALID_PARAMETER);
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        return FailErrno();
    ::cfmakeraw(&settings);
    // cfmakeraw gives 8 bits without parity and clears IXON, but leaves these flags, the stop bits
    // and the handshake as the last user had them.
    settings.c_iflag &= ~(IXOFF | IXANY | INPCK);
    settings.c_cflag &= ~(CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | (flow == FlowControl::RtsCts ? CRTSCTS : 0);
    // Reads never block (the port is non-blocking); one byte makes an empty read report "try again".
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &settings) != 0)
        return FailErrno();
    return true;
}

bool CSerialPort::Read(BYTE* buffer, DWORD size, DWORD& read)
{
    read = 0;
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    // With both values 0 the deadline is kNoDeadline, which WaitReady takes as endless, so the
    // loop has to leave before it gets there.
    const bool wait = m_timeouts.readMultiplierMs != 0 || m_timeouts.readConstantMs != 0;
    // One deadline covers the whole read; bytes that trickle in do not extend it.
    const qint64 deadline = DeadlineAfter(m_timeouts.readMultiplierMs, m_timeouts.readConstantMs, size);
    bool polledReadable = false;
    while (read < size) {
        const ssize_t n = ::read(m_fd, buffer + read, size - read);
        if (n > 0) {
            read += DWORD(n);
            polledReadable = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 goes on like EAGAIN: an empty read counts as a hang-up once poll has
        // reported data.
        if (n < 0 && errno != EAGAIN)
            return FailErrno();
        // Nothing to read although poll said there was: the line has hung up.
        if (polledReadable)
            return FailLost();
        if (!wait)
            break;
        const Wait result = WaitReady(POLLIN, deadline);
        if (result == Wait::TimedOut)
            break;
        if (result == Wait::HungUp)
            return FailLost();
        polledReadable = true;
    }
    return true;
}

bool CSerialPort::Write(const BYTE* data, DWORD size, DWORD& written)
{
    written = 0;
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    // Unlike in Read, a total of 0 is passed on as no deadline, so a line held by handshake can
    // keep this call waiting.
    const qint64 deadline = DeadlineAfter(m_timeouts.writeMultiplierMs, m_timeouts.writeConstantMs, size);
    while (written < size) {
        const ssize_t n = ::write(m_fd, data + written, size - written);
        if (n > 0) {
            written += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return FailErrno();
        const Wait result = WaitReady(POLLOUT, deadline);
        if (result == Wait::TimedOut)
            break;
        if (result == Wait::HungUp)
            return FailLost();
    }
    return true;
}

bool CSerialPort::Write(const QByteArray& data)
{
    // A time-out gives false here but leaves LastError as it was.
    DWORD written = 0;
    return Write(reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size()), written) &&
           written == DWORD(data.size());
}

DWORD CSerialPort::BytesWaiting()
{
    DWORD errors = 0, waiting = 0;
    // This also moves the error baseline, so line errors up to now do not show in a later
    // ClearErrors. A failure gives 0.
    ClearErrors(errors, waiting);
    return waiting;
}

bool CSerialPort::ClearErrors(DWORD& errors, DWORD& waiting)
{
    errors = 0;
    waiting = 0;
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    int count = 0;
    if (::ioctl(m_fd, FIONREAD, &count) != 0)
        return FailErrno();
    waiting = DWORD(std::max(count, 0));
    // Same order as the array from ReadErrorCounts. A parity count going from 2 to 5 sets
    // CE_RXPARITY once; the number of errors is not passed on.
    static constexpr DWORD kBits[] = {CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK};
    const ErrorCounts now = ReadErrorCounts();
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != m_errorCounts[i])
            errors |= kBits[i];
    }
    m_errorCounts = now;
    return true;
}

bool CSerialPort::Discard(unsigned queues)
{
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    const bool input = queues & Input, output = queues & Output;
    if (!input && !output)
        return true;
    if (::tcflush(m_fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) != 0)
        return FailErrno();
    return true;
}

bool CSerialPort::Drain()
{
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    // tcdrain takes no deadline, so the write time-outs do not bound this wait; an interrupted
    // wait starts again.
    while (::tcdrain(m_fd) != 0) {
        if (errno != EINTR)
            return FailErrno();
    }
    return true;
}

bool CSerialPort::SetDtr(bool on)
{
    const int line = TIOCM_DTR;
    return Control(on ? TIOCMBIS : TIOCMBIC, &line);
}

bool CSerialPort::SetRts(bool on)
{
    const int line = TIOCM_RTS;
    return Control(on ? TIOCMBIS : TIOCMBIC, &line);
}

bool CSerialPort::ClearBreak()
{
    return Control(TIOCCBRK, nullptr);
}

bool CSerialPort::Control(unsigned long request, const void* argument)
{
    if (!IsOpen())
        return Fail(ERROR_INVALID_HANDLE);
    // A pseudo-terminal has no modem lines and no break to clear: nothing to do.
    if (::ioctl(m_fd, request, argument) != 0 && errno != ENOTTY)
        return FailErrno();
    return true;
}

CSerialPort::ErrorCounts CSerialPort::ReadErrorCounts() const
{
    serial_icounter_struct counts{};
    // Without counters the stored ones come back, so ClearErrors finds no difference and reports
    // no errors.
    if (::ioctl(m_fd, TIOCGICOUNT, &counts) != 0)
        return m_errorCounts;
    return {counts.buf_overrun, counts.overrun, counts.parity, counts.frame, counts.brk};
}

CSerialPort::Wait CSerialPort::WaitReady(short events, qint64 deadlineMs) const
{
    for (;;) {
        int timeout = -1;
        // Worked out anew on each turn, so signals do not lengthen the wait. A deadline already
        // past gives 0, which still checks the port once.
        if (deadlineMs != kNoDeadline)
            timeout = int(std::clamp<qint64>(deadlineMs - NowMs(), 0, INT_MAX));
        pollfd entry{m_fd, events, 0};
        const int n = ::poll(&entry, 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return Wait::TimedOut;
        // A hang-up that comes with the asked event counts as ready, so bytes left in the queue
        // are read first; Read then sees the hang-up by an empty read.
        if (n < 0 || !(entry.revents & events))
            return Wait::HungUp;
        return Wait::Ready;
    }
}

DWORD CSerialPort::Refuse(DWORD error)
{
    m_lastError = error;
    return error;
}

DWORD CSerialPort::RefuseErrno(int error)
{
    return Refuse(Win32Error(error));
}

bool CSerialPort::Fail(DWORD error)
{
    m_lastError = error;
    return false;
}

// Must directly follow the failed call, before anything else can change errno.
bool CSerialPort::FailErrno()
{
    // What a device that was unplugged, or whose line was hung up, answers.
    if (errno == EIO || errno == ENXIO || errno == ENODEV)
        m_bLost = true;
    return Fail(Win32Error(errno));
}

bool CSerialPort::FailLost()
{
    m_bLost = true;
    return Fail(ERROR_GEN_FAILURE);
}
