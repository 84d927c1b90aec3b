/*
 * Plays the device at the far end of a serial line with a pseudo-terminal: the code under test
 * opens the device path while this object reads and writes the master side. A test can call Read
 * and Write itself or list steps with Expect, Send and Pause and run them on a thread with Start.
 * Finish waits for that thread, joins it and tells whether an error was recorded. The stop flag
 * ends the waits early, and a mutex guards the error text, which both threads may set.
 */
#include "support/PtyPeer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Waits in short slices so that a stopping script notices; true when bytes are there to read.
bool WaitReadable(int fd, Clock::time_point deadline, const std::atomic_bool& stop)
{
    while (!stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        // Waits at most 20 ms at a time, so a stop is noticed soon. A deadline already past still
        // gives one poll of 0 ms, so bytes that are waiting are found even with a time-out of 0.
        const int n = ::poll(&entry, 1, int(std::clamp<long long>(left, 0, 20)));
        if (n > 0 && (entry.revents & POLLIN))
            return true;
        if (left <= 0)
            return false;
        if (n > 0) // an error or hang-up without data: do not spin on it
            ::usleep(5000);
    }
    return false;
}

} // namespace

CPtyPeer::CPtyPeer()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    char name[128] = {};
    // The device side stays open here as well, because on Linux reads from the master fail once
    // nobody holds it open. The code under test can thus close and reopen its own descriptor.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0 ||
        (m_device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_devicePath = QString::fromLocal8Bit(name);
}

CPtyPeer::~CPtyPeer()
{
    // The script thread uses the master descriptor, so it is stopped and joined before either
    // descriptor is closed.
    m_stop = true;
    if (m_script.joinable())
        m_script.join();
    if (m_device >= 0)
        ::close(m_device);
    if (m_master >= 0)
        ::close(m_master);
}

termios CPtyPeer::Settings() const
{
    termios settings{};
    ::tcgetattr(m_device, &settings);
    return settings;
}

bool CPtyPeer::IsExclusive() const
{
    int exclusive = 0;
    return ::ioctl(m_device, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

bool CPtyPeer::HangUp()
{
    return ::ioctl(m_device, TIOCVHANGUP) == 0;
}

bool CPtyPeer::Write(const QByteArray& bytes)
{
    // A device side that nobody reads takes only so much.
    const auto deadline = Clock::now() + Ms(10000);
    qsizetype done = 0;
    while (done < bytes.size() && Clock::now() < deadline && !m_stop) {
        // The master does not block, so a full queue gives EAGAIN here and the loop gets back to
        // its deadline and stop checks.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else
            ::usleep(1000);
    }
    return done == bytes.size();
}

QByteArray CPtyPeer::Read(qsizetype count, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    QByteArray bytes;
    while (bytes.size() < count && WaitReadable(m_master, deadline, m_stop)) {
        char chunk[4096];
        // Asks for no more than is still missing, so bytes beyond count stay queued for the next
        // read. On a time-out or stop the caller gets the shorter part read so far.
        const ssize_t n = ::read(m_master, chunk, size_t(std::min<qsizetype>(count - bytes.size(), sizeof chunk)));
        if (n > 0)
            bytes.append(chunk, n);
    }
    return bytes;
}

QByteArray CPtyPeer::ReadAvailable(Ms timeout)
{
    // Waits for the first byte only, then takes what has arrived by then without waiting further.
    QByteArray bytes = Read(1, timeout);
    if (bytes.isEmpty())
        return bytes;
    int waiting = 0;
    ::ioctl(m_master, FIONREAD, &waiting);
    return bytes + Read(waiting, Ms(0));
}

bool CPtyPeer::WaitUntilTaken(Ms timeout) const
{
    // Bytes reach the device side's queue from a kernel worker, which a loaded machine runs late: empty for
    // ten milliseconds in a row is taken.
    constexpr int kEmptyChecks = 10;
    const auto deadline = Clock::now() + timeout;
    int nEmpty = 0;
    while (nEmpty < kEmptyChecks && Clock::now() < deadline) {
        int waiting = 0;
        nEmpty = ::ioctl(m_master, FIONREAD, &waiting) == 0 && waiting == 0 ? nEmpty + 1 : 0;
        ::usleep(1000);
    }
    return nEmpty == kEmptyChecks;
}

void CPtyPeer::Expect(const QByteArray& request, const QByteArray& answer)
{
    // Expect, Send and Pause fill the same kind of step and leave unused parts empty or zero. The
    // script thread reads this list without a lock, so steps are added before Start.
    m_steps.push_back({request, answer, Ms(0)});
}

void CPtyPeer::Send(const QByteArray& bytes)
{
    m_steps.push_back({QByteArray(), bytes, Ms(0)});
}

void CPtyPeer::Pause(Ms delay)
{
    m_steps.push_back({QByteArray(), QByteArray(), delay});
}

void CPtyPeer::Start(Ms stepTimeout)
{
    // Cleared before the thread exists, or Finish could take the end of an earlier run for this
    // one. A previous script must have been joined by Finish, since assigning to a joinable
    // std::thread terminates the program.
    m_done = false;
    m_script = std::thread([this, stepTimeout] { RunScript(stepTimeout); });
}

bool CPtyPeer::Finish(Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!m_done && Clock::now() < deadline)
        std::this_thread::sleep_for(Ms(5));
    if (!m_done)
        SetError(QStringLiteral("the script did not finish in time"));
    m_stop = true;
    if (m_script.joinable())
        m_script.join();
    // Read and Write give up at once while the flag is set, so it is cleared for calls the test
    // makes afterwards.
    m_stop = false;
    return Error().isEmpty();
}

QString CPtyPeer::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void CPtyPeer::RunScript(Ms stepTimeout)
{
    for (size_t i = 0; i < m_steps.size() && !m_stop; ++i) {
        const Step& step = m_steps[i];
        std::this_thread::sleep_for(step.delay);
        // Reads exactly the length of the request. If 5 of 8 expected bytes arrive in time, the 5
        // are compared and reported as a mismatch. An empty request reads nothing and matches at
        // once, which lets Send and Pause go straight on.
        const QByteArray got = Read(step.request.size(), stepTimeout);
        if (got != step.request) {
            SetError(QStringLiteral("step %1: expected %2, got %3")
                         .arg(i)
                         .arg(QString::fromLatin1(step.request.toHex(' ')), QString::fromLatin1(got.toHex(' '))));
            break;
        }
        if (!Write(step.answer)) {
            SetError(QStringLiteral("step %1: the answer could not be written").arg(i));
            break;
        }
    }
    // Set after a failed step too, so that Finish need not sit out its time-out.
    m_done = true;
}

void CPtyPeer::SetError(const QString& error)
{
    std::lock_guard lock(m_mutex);
    // Keeps the first error, since later ones may only follow from it.
    if (m_error.isEmpty())
        m_error = error;
}
