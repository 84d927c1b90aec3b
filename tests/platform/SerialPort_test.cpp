/*
 * Exercises a serial port class against pseudo-terminals, so reads, writes, line settings and
 * failures pass through the kernel's terminal code without hardware. A peer object holds the
 * device end and the port opens the path it reports. A test then either moves bytes directly
 * through the peer, or queues a script on it, runs that with Start and collects the verdict with
 * Finish. Tests that destroy or hang up the device build their own pair instead of using the
 * shared fixture. The later tests cover which device nodes count as serial, how COM names become
 * paths, and which descriptors Close may touch.
 */
#include "platform/SerialPort.h"

#include "platform/RegistryStore.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// Yields 0x00 to 0xFF in order, which takes in the values a terminal may act on: 0x03 (interrupt),
// 0x0D (carriage return), 0x11 and 0x13 (XON and XOFF).
QByteArray EveryByteValue()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Trims the buffer to the count the port reported, so a read that timed out shows as a shorter
// array. The port's own result goes to ok, because an empty array alone can't tell a time-out from
// a failure.
QByteArray ReadPort(CSerialPort& port, DWORD size, bool* ok = nullptr)
{
    QByteArray bytes(size, 0);
    DWORD read = 0;
    const bool result = port.Read(reinterpret_cast<BYTE*>(bytes.data()), size, read);
    if (ok)
        *ok = result;
    bytes.resize(read);
    return bytes;
}

// Polls until exactly count bytes are queued and gives up after 5 seconds. Bytes the peer wrote
// may reach the port's queue a little later, so a test that looked at once could see too few. If
// more than count are queued, the wait also ends in failure.
bool WaitForBytesWaiting(CSerialPort& port, DWORD count)
{
    const auto deadline = Clock::now() + 5s;
    while (port.BytesWaiting() != count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

qint64 MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

// Gives each test a new peer and a port opened on it at 38400 baud, with no time-outs set. The
// asserts in SetUp are fatal, so no test body runs on a port that failed to open. port is declared
// after peer and is therefore destroyed first, while the device end still exists.
class SerialPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_EQ(port.OpenPath(peer.DevicePath()), ERROR_SUCCESS);
        ASSERT_TRUE(port.SetLine(38400));
    }

    CPtyPeer peer;
    CSerialPort port;
};

TEST_F(SerialPort, EveryByteValuePassesUnchangedBothWays)
{
    const QByteArray bytes = EveryByteValue();
    ASSERT_TRUE(port.Write(bytes));
    EXPECT_EQ(peer.Read(bytes.size()), bytes) << "no output processing in raw mode";

    // The first two values are the read limits in milliseconds, per byte and constant; the fourth
    // is a constant limit for writes. Here the read may wait up to 5 seconds for bytes still on
    // their way.
    port.SetTimeouts({0, 5000, 0, 0});
    ASSERT_TRUE(peer.Write(bytes));
    EXPECT_EQ(ReadPort(port, DWORD(bytes.size())), bytes) << "no echo, line editing, signals or XON/XOFF";
}

// The settings are taken from the peer, not from the port under test. Flow control alternates
// between the rows, so going from 9600 to 19200 also checks that CRTSCTS is cleared again once it
// was set.
TEST_F(SerialPort, LineSettingsReachTheDevice)
{
    struct Case {
        DWORD baud;
        speed_t speed;
        CSerialPort::FlowControl flow;
    };
    const Case cases[] = {{4800, B4800, CSerialPort::FlowControl::None},
                          {9600, B9600, CSerialPort::FlowControl::RtsCts},
                          {19200, B19200, CSerialPort::FlowControl::None},
                          {57600, B57600, CSerialPort::FlowControl::RtsCts}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(port.SetLine(c.baud, c.flow));
        const termios settings = peer.Settings();
        EXPECT_EQ(cfgetospeed(&settings), c.speed);
        EXPECT_EQ(cfgetispeed(&settings), c.speed);
        // CSIZE covers more than one bit, so the masked value is compared whole; a test for
        // non-zero would also accept CS6 or CS7.
        EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
        // CLOCAL ignores the carrier line and CREAD turns the receiver on. Both are needed, hence
        // the comparison with the pair.
        EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, c.flow == CSerialPort::FlowControl::RtsCts);
        EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(settings.c_oflag & OPOST, 0u);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    }
}

TEST_F(SerialPort, AnUnsupportedSpeedIsRefusedAndChangesNothing)
{
    EXPECT_FALSE(port.SetLine(12345));
    EXPECT_EQ(port.LastError(), ERROR_INVALID_PARAMETER);
    const termios settings = peer.Settings();
    // 38400 is the speed SetUp applied, so the refused call must have left the device alone.
    EXPECT_EQ(cfgetospeed(&settings), speed_t(B38400));
}

TEST_F(SerialPort, AReadReturnsWhatArrivedWhenItsTimeOutRunsOut)
{
    struct Case {
        const char* name;
        SerialTimeouts timeouts;
        qint64 totalMs; // for a read of 10 bytes
    };
    // Both rows allow a read of 10 bytes 1500 ms: the first as the constant, the second as 10
    // times 150.
    const Case cases[] = {{"constant", {0, 1500, 0, 0}, 1500}, {"per byte", {150, 0, 0, 0}, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own pair, so no script steps or bytes carry over from the row before.
        CPtyPeer device;
        CSerialPort line;
        ASSERT_EQ(line.OpenPath(device.DevicePath()), ERROR_SUCCESS);
        ASSERT_TRUE(line.SetLine(9600));
        line.SetTimeouts(c.timeouts);
        device.Send("ab");
        // The gap splits the four bytes into two lots; a read that returned after the first would
        // yield only "ab".
        device.Pause(50ms);
        device.Send("cd");
        device.Start();
        const auto start = Clock::now();
        bool ok = false;
        EXPECT_EQ(ReadPort(line, 10, &ok), QByteArray("abcd")) << "bytes coming later are still taken";
        EXPECT_TRUE(ok) << "a time-out is no failure";
        // The 20 ms of slack lets 1480 ms pass. There is no upper bound, since a busy machine may
        // wake the read late.
        EXPECT_GE(MsSince(start), c.totalMs - 20) << "returned before the time-out";
        EXPECT_TRUE(device.Finish());
    }
}

TEST_F(SerialPort, AReadReturnsAsSoonAsEveryByteAskedForCame)
{
    // The limit of 60 seconds and the bound of 30 below lie far apart, so a slow machine still
    // passes while a read that waits out its time-out fails.
    port.SetTimeouts({0, 60000, 0, 0});
    const auto start = Clock::now();
    ASSERT_TRUE(peer.Write("wxyz"));
    EXPECT_EQ(ReadPort(port, 4), QByteArray("wxyz"));
    EXPECT_LT(MsSince(start), 30000) << "waited for the time-out";
}

// No time-outs are set here, and a read then takes just what is queued; finding nothing still
// counts as success. The wait for three bytes comes before the second read because that read would
// not wait for them itself.
TEST_F(SerialPort, WithoutReadTimeOutsAReadTakesOnlyWhatIsWaiting)
{
    bool ok = false;
    EXPECT_EQ(ReadPort(port, 10, &ok), QByteArray());
    EXPECT_TRUE(ok);
    ASSERT_TRUE(peer.Write("abc"));
    ASSERT_TRUE(WaitForBytesWaiting(port, 3));
    EXPECT_EQ(ReadPort(port, 10), QByteArray("abc"));
}

// The peer reads nothing, so the kernel's buffer fills before the whole 1048576 bytes fit and the
// write ends at its 200 ms limit. As with reads, a time-out is a success with a short count, so
// callers have to compare written with the size they asked for.
TEST_F(SerialPort, AWriteToADeviceThatTakesNothingStopsAtItsTimeOut)
{
    port.SetTimeouts({0, 0, 0, 200});
    const QByteArray bytes(1 << 20, 'x');
    DWORD written = 0;
    EXPECT_TRUE(port.Write(reinterpret_cast<const BYTE*>(bytes.constData()), DWORD(bytes.size()), written));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, DWORD(bytes.size()));
}

TEST_F(SerialPort, BytesWaitingAreCountedAndDiscarded)
{
    ASSERT_TRUE(peer.Write("hello"));
    ASSERT_TRUE(WaitForBytesWaiting(port, 5));
    // errors starts at 1 so that the zero expected below has to come from ClearErrors.
    DWORD errors = 1, waiting = 0;
    ASSERT_TRUE(port.ClearErrors(errors, waiting));
    EXPECT_EQ(errors, 0u) << "a pseudo-terminal has no line errors";
    EXPECT_EQ(waiting, 5u);

    ASSERT_TRUE(port.Discard(CSerialPort::Input | CSerialPort::Output));
    EXPECT_EQ(port.BytesWaiting(), 0u);
    EXPECT_EQ(ReadPort(port, 10), QByteArray());
    ASSERT_TRUE(peer.Write("new"));
    port.SetTimeouts({0, 5000, 0, 0});
    EXPECT_EQ(ReadPort(port, 3), QByteArray("new")) << "only the discarded bytes are gone";
}

TEST_F(SerialPort, DrainReturnsOnceWrittenBytesAreSent)
{
    ASSERT_TRUE(port.Write("IR"));
    // The peer reads only after this returns, so Drain must not wait for the other end to consume
    // the bytes.
    EXPECT_TRUE(port.Drain());
    EXPECT_EQ(peer.Read(2), QByteArray("IR"));
}

// A pseudo-terminal has no modem control lines, yet each of these calls must succeed, leave no
// error behind and not disturb the traffic that follows.
TEST_F(SerialPort, ModemLinesAndBreakOfAPseudoTerminalAreNotFatal)
{
    EXPECT_TRUE(port.SetDtr(true));
    EXPECT_TRUE(port.SetDtr(false));
    EXPECT_TRUE(port.SetRts(true));
    EXPECT_TRUE(port.SetRts(false));
    EXPECT_TRUE(port.ClearBreak());
    EXPECT_EQ(port.LastError(), ERROR_SUCCESS);
    ASSERT_TRUE(port.Write("ok"));
    EXPECT_EQ(peer.Read(2), QByteArray("ok"));
}

// Each Expect pairs the bytes to receive with the reply to send, and the pairs are used in the
// order queued. The script is complete before Start, and Finish tells whether the whole exchange
// went as scripted.
TEST_F(SerialPort, AScriptedDeviceAnswersEachRequest)
{
    peer.Expect("IR", "OK");
    peer.Expect("IP", QByteArray("OIP\x01\xF3", 5));
    peer.Start();
    port.SetTimeouts({0, 5000, 0, 0});
    ASSERT_TRUE(port.Write("IR"));
    EXPECT_EQ(ReadPort(port, 2), QByteArray("OK"));
    ASSERT_TRUE(port.Write("IP"));
    EXPECT_EQ(ReadPort(port, 5), QByteArray("OIP\x01\xF3", 5));
    EXPECT_TRUE(peer.Finish()) << peer.Error().toStdString();
}

TEST_F(SerialPort, AScriptedDeviceReportsAnUnexpectedRequest)
{
    peer.Expect("IR", "OK");
    peer.Start();
    ASSERT_TRUE(port.Write("IX"));
    EXPECT_FALSE(peer.Finish());
    // The error shows bytes in hex: "IR" is 49 52 and "IX" is 49 58, so it must name both the
    // expected request and the one that came.
    EXPECT_TRUE(peer.Error().contains("49 52")) << peer.Error().toStdString();
    EXPECT_TRUE(peer.Error().contains("49 58")) << peer.Error().toStdString();
}

TEST_F(SerialPort, ASecondOpenIsRefusedWhileThePortIsHeld)
{
    EXPECT_TRUE(peer.IsExclusive());
    CSerialPort second;
    EXPECT_EQ(second.OpenPath(peer.DevicePath()), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(second.IsOpen());

    // On Linux exclusive mode belongs to the terminal, not to one descriptor, and the peer keeps
    // the terminal open. Close therefore has to lift it explicitly, or the retry below would be
    // refused. That retry also shows that a failed open leaves the object usable.
    port.Close();
    EXPECT_FALSE(peer.IsExclusive()) << "exclusive mode outlived the port on a device still open elsewhere";
    EXPECT_EQ(second.OpenPath(peer.DevicePath()), ERROR_SUCCESS);
}

TEST(SerialPortLine, ADeviceThatGoesAwayFailsReadsAndWrites)
{
    CSerialPort line;
    {
        // The peer is destroyed at the end of this block, which takes the device away from under
        // the open port.
        CPtyPeer device;
        ASSERT_EQ(line.OpenPath(device.DevicePath()), ERROR_SUCCESS);
        ASSERT_TRUE(line.SetLine(9600));
    }
    line.SetTimeouts({0, 5000, 0, 0});
    // Starts as the opposite of the expected result, so the check below passes only if the read
    // reported failure.
    bool ok = true;
    EXPECT_EQ(ReadPort(line, 4, &ok), QByteArray());
    EXPECT_FALSE(ok);
    EXPECT_EQ(line.LastError(), ERROR_GEN_FAILURE);
    EXPECT_FALSE(line.Write("x"));
}

// Whichever call meets a device that went away marks the port lost, to be closed and opened again; a read that
// only times out does not, and closing clears it.
TEST(SerialPortLine, ACallThatMeetsTheDeviceGoneMarksThePortLost)
{
    // Each entry is tried as the first call to meet the loss. The loop builds a new port for every
    // entry, so a mark set by one call can't hide that the next one fails to set it.
    const std::pair<const char*, std::function<void(CSerialPort&)>> calls[] = {
        {"read", [](CSerialPort& p) { ReadPort(p, 1); }},
        {"write", [](CSerialPort& p) { p.Write("x"); }},
        {"bytes waiting", [](CSerialPort& p) { p.BytesWaiting(); }},
        {"discard", [](CSerialPort& p) { p.Discard(CSerialPort::Input); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        CSerialPort line;
        {
            CPtyPeer device;
            ASSERT_EQ(line.OpenPath(device.DevicePath()), ERROR_SUCCESS);
            ASSERT_TRUE(line.SetLine(9600));
            line.SetTimeouts({0, 20, 0, 0});
            ReadPort(line, 1);
            EXPECT_FALSE(line.IsLost()) << "a read that timed out";
        }
        call(line);
        EXPECT_TRUE(line.IsLost());
        line.Close();
        EXPECT_FALSE(line.IsLost());
    }
}

TEST(SerialPortLine, AnUnpluggedAdapterFailsTheReadAtOnce)
{
    CPtyPeer device;
    CSerialPort line;
    ASSERT_EQ(line.OpenPath(device.DevicePath()), ERROR_SUCCESS);
    ASSERT_TRUE(line.SetLine(9600));
    // Unlike in the tests above, the peer object stays alive, so the hang-up itself has to end the
    // read. It needs a privilege, and the test is skipped where that is missing.
    if (!device.HangUp())
        GTEST_SKIP() << "hanging up a terminal needs CAP_SYS_ADMIN";
    line.SetTimeouts({0, 60000, 0, 0});
    const auto start = Clock::now();
    bool ok = true;
    EXPECT_EQ(ReadPort(line, 4, &ok), QByteArray());
    EXPECT_FALSE(ok);
    EXPECT_EQ(line.LastError(), ERROR_GEN_FAILURE);
    EXPECT_LT(MsSince(start), 30000) << "kept polling a hung-up line until the time-out";
    EXPECT_TRUE(line.IsLost());
}

TEST(SerialPortNodes, OnlySerialDeviceNodesAreOpened)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    const QString fifo = dir.filePath("fifo");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The list mixes plain files, a directory, character devices that are no terminals, and
    // /dev/tty and /dev/ptmx, which are terminal nodes but still refused. Nobody writes to the
    // fifo, so a blocking read-only open of it would hang the test.
    const QString paths[] = {
        file, dir.path(), fifo, "/dev/null", "/dev/zero", "/dev/tty", "/dev/ptmx", dir.filePath("missing"), ""};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        CSerialPort port;
        EXPECT_EQ(port.OpenPath(path), ERROR_FILE_NOT_FOUND);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.LastError(), ERROR_FILE_NOT_FOUND);
    }
}

TEST(SerialPortNodes, TheKernelTtyDriverTableDecidesWhatIsSerial)
{
    // The lines follow /proc/tty/drivers: driver name, node path, major number, one minor or an
    // inclusive range, and type. The last line lacks these columns and must not upset the lookup.
    const QByteArray table = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                             "/dev/ptmx            /dev/ptmx       5       2 system\n"
                             "serial               /dev/ttyS       4 64-95 serial\n"
                             "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                             "acm                  /dev/ttyACM   166       3 serial\n"
                             "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                             "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                             "unknown              /dev/tty        4 1-63 console\n"
                             "broken line\n";
    struct Case {
        unsigned major, minor;
        bool serial;
    };
    // A node counts when its major matches a row, its minor lies within that row and the type is
    // serial or pty:slave. So 188:511 is in 0-511 and 188:512 is not, while 4:64 belongs to the
    // serial row and 4:63 to the console row of the same major. Accepting pty:slave is what lets
    // the tests here open pseudo-terminals.
    const Case cases[] = {{188, 0, true}, {188, 511, true}, {188, 512, false}, {4, 64, true},
                          {4, 63, false}, {4, 1, false},    {166, 3, true},    {166, 4, false},
                          {136, 7, true}, {128, 7, false},  {5, 0, false},     {5, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSerialTtyNode(table, c.major, c.minor), c.serial) << c.major << ':' << c.minor;
}

// Keeps the stored port names in a file inside a temporary directory, so each test starts without
// entries. dir must stay declared before key, whose initializer needs its path; it is also
// destroyed after key.
class SerialPortNames : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CRegistryKey key{dir.filePath("Quilvane2.ini")};
};

TEST_F(SerialPortNames, ComNamesMapToTheRegistryOrToUsbAdapters)
{
    key.SetString("ComPort3", "/dev/pts/42");
    key.SetString("ComPort4", "");
    key.SetDword("ComPort5", 7);
    // A non-empty string stored for the port wins, whatever the case of the name asked for.
    // Otherwise COMn becomes /dev/ttyUSB(n-1), so COM12 gives ttyUSB11; the empty string of COM4
    // and the number stored for COM5 both end there. An absolute path passes through unchanged.
    // Zero, a leading zero, a trailing space or another prefix gives an empty path.
    const std::pair<QString, QString> cases[] = {{"COM3", "/dev/pts/42"},
                                                 {"com3", "/dev/pts/42"},
                                                 {"COM4", "/dev/ttyUSB3"},
                                                 {"COM5", "/dev/ttyUSB4"},
                                                 {"COM1", "/dev/ttyUSB0"},
                                                 {"COM12", "/dev/ttyUSB11"},
                                                 {"/dev/ttyS0", "/dev/ttyS0"},
                                                 {"COM0", ""},
                                                 {"COM", ""},
                                                 {"COM03", ""},
                                                 {"COM3 ", ""},
                                                 {"LPT1", ""},
                                                 {"3", ""},
                                                 {"dev/ttyS0", ""},
                                                 {"", ""}};
    for (const auto& [name, path] : cases)
        EXPECT_EQ(CSerialPort::DevicePath(name, key), path) << name.toStdString();
}

TEST_F(SerialPortNames, APortOpensByItsComName)
{
    CPtyPeer peer;
    key.SetString("ComPort7", peer.DevicePath());
    CSerialPort port;
    ASSERT_EQ(port.Open("COM7", key), ERROR_SUCCESS);
    ASSERT_TRUE(port.SetLine(4800));
    // 0x8B has its top bit set; a line cut to seven bits would deliver 0x0B.
    ASSERT_TRUE(port.Write("\x8B"));
    EXPECT_EQ(peer.Read(1), QByteArray("\x8B"));

    EXPECT_EQ(port.Open("COM0", key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(port.IsOpen()) << "opening again closes first";
    EXPECT_EQ(port.Open("COM250", key), ERROR_FILE_NOT_FOUND) << "no /dev/ttyUSB249 here";
}

// Drivers keep fixed numbers such as 255 and 65535 as port handles; the port must never close a descriptor
// that it did not open itself, whatever its number.
TEST(SerialPortDescriptors, ClosingNeverTouchesADescriptorItDidNotOpen)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> foreign;
    // A descriptor number must lie below the process limit. With a limit of 1024, 255 is taken and
    // 65535 is skipped; the test needs at least one of them.
    for (int number : {255, 65535}) {
        if (rlim_t(number) < limit.rlim_cur && ::dup2(STDERR_FILENO, number) == number)
            foreign.push_back(number);
    }
    ASSERT_FALSE(foreign.empty());
    auto allOpen = [&] {
        for (int fd : foreign) {
            // F_GETFD only queries the descriptor flags, so it detects a closed number without
            // changing an open one.
            if (::fcntl(fd, F_GETFD) == -1)
                return false;
        }
        return true;
    };

    {
        // Close and calls on a port that was never opened must fail cleanly, without reaching a
        // descriptor. The second object covers Close after a refused open.
        CSerialPort never;
        never.Close();
        DWORD read = 0;
        BYTE byte = 0;
        EXPECT_FALSE(never.Read(&byte, 1, read));
        EXPECT_EQ(never.LastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(never.Write("x"));
        EXPECT_FALSE(never.SetDtr(true));
        CSerialPort failed;
        EXPECT_NE(failed.OpenPath("/dev/null"), ERROR_SUCCESS);
        failed.Close();
    }
    EXPECT_TRUE(allOpen());

    // A descriptor number freed by Close and taken by someone else is not closed a second time.
    CPtyPeer peer;
    auto port = std::make_unique<CSerialPort>();
    ASSERT_EQ(port->OpenPath(peer.DevicePath()), ERROR_SUCCESS);
    port->Close();
    // open returns the lowest free number, which is likely the one the port just gave up. A port
    // that still remembered it would close this file in the second Close or in its destructor, and
    // the F_GETFD check below would see it.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    port->Close();
    port.reset();
    EXPECT_NE(::fcntl(other, F_GETFD), -1);
    EXPECT_TRUE(allOpen());
    ::close(other);
    for (int fd : foreign)
        ::close(fd);
}
