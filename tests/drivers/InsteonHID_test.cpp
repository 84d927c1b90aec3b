#include "drivers/InsteonHID.h"

#include "DriverTestUtil.h"
#include "support/FakeHidPort.h"
#include "support/QtPrinters.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The machine's clock, which a test can move on at once.
class SteppedClock : public IClock
{
public:
    DWORD GetTickCount() override { return SystemClock().GetTickCount() + m_offset; }
    void Sleep(DWORD ms) override { SystemClock().Sleep(ms); }
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override { return SystemClock().WaitFor(ms, pWake); }
    void Advance(DWORD ms) { m_offset += ms; }

private:
    std::atomic<DWORD> m_offset{0};
};

const QString kPath = QStringLiteral("HID#VID_10BF&PID_0004#1-2");
// An X10 byte received, as the modem reports it.
const QByteArray kReceived = Hex("024a0162");

class InsteonLink : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(link.Open()); }

    // The next message, waiting for it a few seconds at most.
    QByteArray Take()
    {
        QByteArray msg;
        link.TakeMessage(&msg, 30);
        return msg;
    }

    CFakeHidPort modem{CInsteonHID::kVendor, CInsteonHID::kProduct, kPath};
    SteppedClock clock;
    CInsteonHID link{&modem, clock};
};

} // namespace

TEST(InsteonLinkOpen, OnlyTheModemOpens)
{
    CFakeHidPort other(0x10BF, 0x0005, kPath);
    CInsteonHID link(&other);
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.IsOpen());
    const BYTE start = 0x02;
    EXPECT_EQ(link.Write(&start, 1), -1);
}

// Each kind of message is complete after the length its kind gives; the message after it is taken next, also
// when the two are split over reports anywhere.
TEST_F(InsteonLink, MessagesEndWhereTheirKindSays)
{
    struct Case {
        const char* what;
        QByteArray message;
    };
    const QByteArray settings26 = Hex("024f0102030405060710") + QByteArray(16, '\x33');
    const Case cases[] = {
        {"download echo", Hex("02400165000106")},
        {"0x41: byte 2 + 3", Hex("0241020a0b")},
        {"upload answer of one byte, over two reports", Hex("02420166000180ff1706")},
        {"0x43: up to 0x03", Hex("0243110203")},
        {"0x44: 9", Hex("024401020304050607")},
        {"0x45: 3", Hex("024506")},
        {"0x46: 7", Hex("02460166880f06")},
        {"0x47: more than 4 bytes, ending in 0x06", Hex("0247060106")},
        {"0x48: 9", Hex("024801020304050607")},
        {"0x49: 4", Hex("02490102")},
        {"X10 received", Hex("024a0066")},
        {"0x4F: 12", Hex("024f01020304050607000a0b")},
        {"0x4F with byte 9 bit 4: 26", settings26},
        {"unknown kind: at once", Hex("024c")},
        {"outside the range: at once", Hex("0255")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem.QueueMessage(c.message + kReceived);
        EXPECT_EQ(Take(), c.message);
        EXPECT_EQ(link.TakeMessage(nullptr, 30), kReceived.size()) << "only looked at";
        EXPECT_EQ(Take(), kReceived);
    }
}

// Bytes before a message's start are not taken for one; the rest of their report goes with them.
TEST_F(InsteonLink, BytesOutsideAMessageAreIgnored)
{
    modem.QueueReport(Hex("0083061102"));
    modem.QueueReport(Hex("0086"
                          "0606024a0066"));
    modem.QueueMessage(kReceived);
    EXPECT_EQ(Take(), kReceived);
    EXPECT_EQ(link.TakeMessage(nullptr, 0), 0);
}

// Byte 1 counts up to 127, a report carries 7 data bytes: what is beyond them is no data.
TEST_F(InsteonLink, TheCountIsHeldToTheReportsData)
{
    struct Case {
        const char* what;
        QByteArray report;
    };
    const Case cases[] = {
        {"a longer report than the modem's", Hex("00ff"
                                                 "024a0066"
                                                 "024a01"
                                                 "62024a0067")},
        {"count 15 in a report of 9", Hex("008f"
                                          "024a0066"
                                          "024a01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem.QueueReport(c.report);
        modem.QueueReport(Hex("0081"
                              "63"));
        EXPECT_EQ(Take(), Hex("024a0066"));
        EXPECT_EQ(Take(), Hex("024a0163")) << "the second message ends in the next report";
    }
}

// A message that cannot complete is given up, so the ones after it still come through.
TEST_F(InsteonLink, AMessageThatCannotCompleteIsGivenUp)
{
    struct Case {
        const char* what;
        QByteArray start;
    };
    const Case cases[] = {
        {"0x43 without its end", Hex("0243") + QByteArray(CInsteonHID::kMaxMessage - 2, '\x11')},
        {"0x47 without its end", Hex("0247") + QByteArray(CInsteonHID::kMaxMessage - 2, '\x07')},
        {"0x42 with a count beyond the buffer", Hex("02420166ffff")},
        {"0x41 with a count beyond the buffer", Hex("0241ff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem.QueueMessage(c.start);
        modem.QueueMessage(kReceived);
        EXPECT_EQ(Take(), kReceived);
    }
}

TEST_F(InsteonLink, AMessageLeftUnfinishedIsGivenUpAfterAWhile)
{
    modem.QueueMessage(Hex("02431102"));
    ASSERT_TRUE(PumpUntil([&] { return link.AssemblingLength() == 4; }));
    clock.Advance(CInsteonHID::kMessageTimeoutMs + 1);
    modem.QueueMessage(kReceived);
    EXPECT_EQ(Take(), kReceived);
}

TEST_F(InsteonLink, WritesGoInReportsOfSevenDataBytes)
{
    const QByteArray download = Hex("024001650001ff3366");
    EXPECT_EQ(link.Write(reinterpret_cast<const BYTE*>(download.constData()), int(download.size())), 9);
    EXPECT_EQ(modem.WrittenReports(), (QList<QByteArray>{Hex("0007024001650001ff"), Hex("000233660000000000")}));
    modem.QueueReport(Hex("0080")); // clear to send, no data
    modem.FailNextWrite();
    EXPECT_EQ(link.Write(reinterpret_cast<const BYTE*>(download.constData()), int(download.size())), -1);
}

// The reader holds a second message back until the first is taken; closing ends it all the same.
TEST_F(InsteonLink, ClosingWithMessagesUntakenEndsTheReader)
{
    for (int k = 0; k < 3; ++k)
        modem.QueueMessage(kReceived);
    ASSERT_EQ(link.TakeMessage(nullptr, 30), kReceived.size());
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.TakeMessage(nullptr, 0), 0) << "a message waiting is dropped";
    EXPECT_EQ(link.DevicePath(), kPath) << "kept for the modem's arrival";
}

// An unplugged modem fails the reads; plugged in and opened again, it is read as before.
TEST_F(InsteonLink, ReopensAfterTheModemCameBack)
{
    modem.Unplug();
    EXPECT_FALSE(link.IsOpen());
    modem.PlugIn();
    ASSERT_TRUE(link.Open());
    modem.QueueMessage(kReceived);
    EXPECT_EQ(Take(), kReceived);
}
