#include "platform/HidPort.h"
#include "support/FakeHidPort.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The modem's download of X10 byte 0x66 (nine bytes: one report of seven and one of two).
const QByteArray kDownload = Hex("024001650001ff3466");
const QByteArray kUpload = Hex("024201660001");
} // namespace

// The system reads an unnumbered report without its id; the port's reports always start with it.
TEST(HidPort, InputReportsCarryTheReportIdFirst)
{
    const QByteArray read = Hex("8702400165000166");
    struct Case {
        const char* what;
        int nRead;
        bool bNumbered;
        int nOutSize;
        int result;
        QByteArray out;
    };
    const Case cases[] = {
        {"unnumbered: 0 in front", 8, false, 9, 9, Hex("00") + read},
        {"numbered: the id is already in front", 8, true, 9, 8, read},
        {"cut to the buffer", 8, false, 4, 4, Hex("00870240")},
        {"nothing within the time-out", 0, false, 9, 0, {}},
        {"failure", -1, false, 9, -1, {}},
        {"no room", 8, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        QByteArray out(16, '\x55');
        const int n = InputReportFromRead(reinterpret_cast<const BYTE*>(read.constData()), c.nRead, c.bNumbered,
                                          reinterpret_cast<BYTE*>(out.data()), c.nOutSize);
        EXPECT_EQ(n, c.result) << c.what;
        if (n > 0) {
            EXPECT_EQ(out.left(n), c.out) << c.what;
        }
    }
}

TEST(HidPort, AbsentDeviceDoesNotOpen)
{
    CHidapiPort port;
    EXPECT_FALSE(port.Open(0x10BF, 0x0004)); // no such modem on a test machine
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.DevicePath().isEmpty());
    BYTE report[9] = {};
    EXPECT_EQ(port.ReadReport(report, 9, 10), -1);
    EXPECT_EQ(port.WriteReport(report, 9), -1);
}

TEST(FakeHidPort, MessagesAreSplitIntoReportsAndJoinedAgain)
{
    CFakeHidPort fake(0x10BF, 0x0004, QStringLiteral("HID#VID_10BF&PID_0004#1-1.2:1.0"));
    CHidPort& port = fake;
    EXPECT_FALSE(port.Open(0x10BF, 0x0005));
    ASSERT_TRUE(port.Open(0x10BF, 0x0004));
    EXPECT_EQ(port.DevicePath(), QStringLiteral("HID#VID_10BF&PID_0004#1-1.2:1.0"));

    fake.QueueMessage(kDownload);
    BYTE report[9];
    ASSERT_EQ(port.ReadReport(report, 9, 1000), 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(report), 9), Hex("0087024001650001ff"));
    ASSERT_EQ(port.ReadReport(report, 9, 1000), 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(report), 9), Hex("008234660000000000"));

    // Written the way the device takes it: the same two reports, their padding not part of the data.
    for (const QByteArray& r : CFakeHidPort::SplitMessage(kDownload, false))
        EXPECT_EQ(port.WriteReport(reinterpret_cast<const BYTE*>(r.constData()), int(r.size())), 9);
    EXPECT_EQ(fake.WrittenReports().size(), 2);
    EXPECT_EQ(fake.WrittenData(), kDownload);
}

// The answer comes once the whole message is written, not after its first report.
TEST(FakeHidPort, ScriptAnswersWholeMessages)
{
    CFakeHidPort fake(0x10BF, 0x0004, QStringLiteral("HID#VID_10BF&PID_0004#1-1.2:1.0"));
    ASSERT_TRUE(fake.Open(0x10BF, 0x0004));
    fake.Expect(kDownload, Hex("024001650001ff346606"));
    fake.Expect(kUpload, Hex("0242016600010006"));
    const QList<QByteArray> reports = CFakeHidPort::SplitMessage(kDownload + kUpload, false);
    ASSERT_EQ(reports.size(), 3);
    BYTE in[9];
    fake.WriteReport(reinterpret_cast<const BYTE*>(reports[0].constData()), 9);
    EXPECT_EQ(fake.ReadReport(in, 9, 0), 0);
    EXPECT_EQ(fake.PendingSteps(), 2);
    fake.WriteReport(reinterpret_cast<const BYTE*>(reports[1].constData()), 9);
    EXPECT_EQ(fake.PendingSteps(), 1); // the second report ends the download and begins the upload
    fake.WriteReport(reinterpret_cast<const BYTE*>(reports[2].constData()), 9);
    EXPECT_EQ(fake.PendingSteps(), 0);
    int reportsIn = 0;
    while (fake.ReadReport(in, 9, 0) == 9)
        ++reportsIn;
    EXPECT_EQ(reportsIn, 4); // ten bytes in two reports, eight in two
}

// A reader waiting for the device is ended by its own timed reads and a stop flag: nothing is written to the
// device to wake it. Unplugging ends a read that waits without end.
TEST(FakeHidPort, ReadersEndWithoutWritingToTheDevice)
{
    CFakeHidPort fake(0x10BF, 0x0004, QStringLiteral("HID#VID_10BF&PID_0004#1-1.2:1.0"));
    ASSERT_TRUE(fake.Open(0x10BF, 0x0004));
    std::atomic_bool stop = false;
    std::atomic_int reads = 0;
    std::thread reader([&] {
        BYTE in[9];
        while (!stop && fake.ReadReport(in, 9, 20) >= 0)
            ++reads;
    });
    stop = true;
    reader.join();
    EXPECT_TRUE(fake.WrittenReports().isEmpty());

    int result = 0;
    std::thread waiting([&] {
        BYTE in[9];
        result = fake.ReadReport(in, 9, -1);
    });
    fake.Unplug();
    waiting.join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(fake.Open(0x10BF, 0x0004));
    fake.PlugIn();
    EXPECT_TRUE(fake.Open(0x10BF, 0x0004));
}
