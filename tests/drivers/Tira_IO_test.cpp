/*
 * Runs the Tira-2 driver over a serial slot whose far end the test holds, and checks the commands
 * that arrive there and what the driver makes of the bytes sent back. A scripted device on that
 * end answers the commands, while captures are written to the peer directly. Sends and captures go
 * through the driver's worker, so the tests wait on a condition before checking results. A capture
 * may be written only once receiving has begun, which the probe subclass counts.
 */
#include "drivers/Tira_IO.h"

#include "DriverTestUtil.h"
#include "FakeTira.h"
#include "SendQueueTestUtil.h"
#include "SerialSlotFixture.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// Enters only the expected values, through EncodedBytes and DecodedTiming, so it has to equal the
// driver's own time base or the comparisons fail.
constexpr int kTimeBase = 125000;
const QByteArray kCapture = Hex("0100"
                                "0080"
                                "0100"
                                "0200"
                                "0100"
                                "0000"
                                "41b2");

// The driver with its port steps open to the test.
class ProbeTira2_IO : public CTira2_IO
{
public:
    using CTira2_IO::CTira2_IO;
    using CTira2_IO::OpenPort;
    using CTira2_IO::ReadPort;
    using CTira2_IO::SetTransmitParams;
    using CTira2_IO::Transmit;
    PORT_HANDLE SerialPortHandleForTest() { return SerialPortHandle(); }
    // Receiving (learning) was started and its reply taken: what the device sends now is capture.
    int Armed() const { return m_nArmed; }
    int ArmedToLearn() const { return m_nArmedToLearn; }

protected:
    // Counting after the base call makes the counters usable: once one has risen, the reply to the
    // start is consumed and bytes written next cannot be mistaken for it.
    void StartReceive(BOOL bHighBand) override
    {
        CTira2_IO::StartReceive(bHighBand);
        ++(m_nState == STATE_LEARN ? m_nArmedToLearn : m_nArmed);
    }

private:
    std::atomic<int> m_nArmed{0};
    std::atomic<int> m_nArmedToLearn{0};
};

class Tira2Driver : public CSerialSlotFixture
{
protected:
    Tira2Driver() : CSerialSlotFixture(DTYPE_TIRA2, 5) {}
    void TearDown() override
    {
        driver.Close();
        CSerialSlotFixture::TearDown();
    }

    // The driver comes last so that it is destroyed first, while the clock it was given still
    // exists.
    CFakeTira device{peer};
    SkippingClock clock{1000}; // replies are awaited in real time
    ProbeTira2_IO driver{clock};
};

TEST_F(Tira2Driver, OpenIdentifiesATira2At9600Baud)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    EXPECT_EQ(device.Commands(), (std::vector<QByteArray>{"IR", "IP", "IR"}));
    const termios settings = peer.Settings();
    EXPECT_EQ(cfgetospeed(&settings), speed_t(B9600));
}

TEST_F(Tira2Driver, RepliesArrivingInPiecesAreFound)
{
    device.SplitReplies(true);
    ASSERT_EQ(driver.Open(&slot), 0u);
    // One IP means the first try succeeded: a reply cut in pieces must not cost a retry.
    EXPECT_EQ(device.Count("IP"), 1);
}

TEST_F(Tira2Driver, OnlyTheSecondModelIsTaken)
{
    // The model byte as the device sends it: 0x73 would pass if bit 7 were set before the test.
    const std::pair<char, DWORD> cases[] = {
        {char(0xE3), IOSTATUS_NOT_RECOGNIZED}, {char(0x73), IOSTATUS_NOT_RECOGNIZED}, {char(0xF0), 0}};
    for (const auto& [model, status] : cases) {
        SCOPED_TRACE(int(BYTE(model)));
        device.SetModelByte(model);
        // The device's command count runs on through the cases, so each is measured as a
        // difference.
        const int before = device.Count("IP");
        EXPECT_EQ(driver.Open(&slot), status);
        EXPECT_EQ(device.Count("IP") - before, status ? 8 : 1) << "two tries in each of four attempts";
        driver.Close();
    }
}

TEST_F(Tira2Driver, ASendIsResetThenTheIXDataConfirmedByOIX)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    CSignalProbe sig;
    sig.SetTiming(Runs({560, 560, 560, 1690, 560, 20000}));
    FakeDevice dev;
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    const std::vector<QByteArray> commands = device.Commands();
    // Open accounts for the first three, IR, IP, IR, which leaves indexes 3 and 4 to the send.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[3], "IR");
    EXPECT_EQ(commands[4], EncodedBytes(sig, DTYPE_TIRA2, kTimeBase, int(slot.TXLoBand), 0, -1));

    // Without the confirmation the same bytes must fail. Transmit is called directly for its
    // result, which the pending count would not show.
    device.AnswerSends(false);
    const QByteArray data = commands[4];
    EXPECT_FALSE(driver.Transmit(driver.SerialPortHandleForTest(), reinterpret_cast<const BYTE*>(data.constData()),
                                 DWORD(data.size())));
}

TEST_F(Tira2Driver, ATrailerAtTheEndOfAReadEndsTheFrame)
{
    // The port alone, without a worker that would read or drop the bytes.
    ASSERT_EQ(driver.OpenPort(slot.Port), driver.SerialPortHandleForTest());
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        DWORD state;
    };
    const Case cases[] = {
        {"trailer last", {Hex("1234000041b2")}, 6},
        {"trailer then more", {Hex("000041b210")}, 0},
        {"trailer across reads", {Hex("120000"), Hex("41b2")}, 6},
        {"b2 too early", {Hex("0000b2")}, 3},
        {"zeros after data", {Hex("120000")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Carries the trailer match from one read to the next, so it is cleared per case and not
        // per read: 12 00 00 leaves 2, and 41 b2 in the next read takes that to 6. A byte after
        // the trailer drops it to 0.
        DWORD state = 0;
        for (const QByteArray& bytes : c.reads) {
            ASSERT_TRUE(peer.Write(bytes));
            QByteArray buffer(bytes.size(), '\0');
            DWORD read = 0;
            ASSERT_TRUE(driver.ReadPort(driver.SerialPortHandleForTest(), reinterpret_cast<BYTE*>(buffer.data()),
                                        DWORD(buffer.size()), &read, &state));
            ASSERT_EQ(read, DWORD(bytes.size()));
        }
        EXPECT_EQ(state, c.state);
    }
}

TEST_F(Tira2Driver, CapturesBecomeTimingOrTheDevicesOwnCode)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    CMessageRecorder window;
    driver.SetReceiveWindow(&window);
    ASSERT_TRUE(PumpUntil([&] { return driver.Armed() >= 1; }));
    ASSERT_TRUE(peer.Write(kCapture));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    const std::unique_ptr<CIRSignal> received(driver.GetReceivedSignal());
    ASSERT_TRUE(received);
    EXPECT_EQ(TimingOf(*received), DecodedTiming(kCapture, slot, kTimeBase, int(slot.TXLoBand)));
    // Two empty timings would be equal too, so the match alone proves little.
    EXPECT_FALSE(TimingOf(*received).isEmpty());
    driver.SetReceiveWindow(nullptr);

    CSignalProbe learned;
    driver.StartLearn(&learned, 0);
    ASSERT_TRUE(PumpUntil([&] { return driver.ArmedToLearn() == 1; }));
    ASSERT_TRUE(peer.Write(Hex("010203040506")));
    // Ending sooner could cut the code short. The six bytes come back behind a leading 04.
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 6; }));
    driver.EndLearn();
    EXPECT_EQ(learned.Verbatim(), Hex("04010203040506"));
}

} // namespace
