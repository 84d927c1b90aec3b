/*
 * Runs the driver against a fake device at the other end of a serial line and checks the packets
 * sent, the statuses returned and the signals delivered. Two wrappers make the driver's inner
 * steps visible: a clock that logs waits, and a subclass that logs acknowledgement results and
 * counts port polls. The driver works beside the test thread, so a test first waits for a count of
 * packets, polls, messages or pending sends to change and only then checks; the logs are locked or
 * atomic for the same reason.
 */
#include "drivers/MyBlaster_IO.h"

#include "DriverTestUtil.h"
#include "FakeMyBlaster.h"
#include "SendQueueTestUtil.h"
#include "SerialSlotFixture.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/RegistryStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

constexpr int kTimeBase = 500000;
const QByteArray kOpenFirst = Hex("0601");
const QByteArray kOpenSecond = Hex("08");
const QByteArray kStartReceive = Hex("0c0000");
const QByteArray kFetch = Hex("0d0000");

// The machine's clock, with the driver's own waits (those no wake-up ends) written down.
class RecordingClock : public IClock
{
public:
    DWORD GetTickCount() override { return SystemClock().GetTickCount(); }
    void Sleep(DWORD ms) override { SystemClock().Sleep(ms); }
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override
    {
        // A wait without a wake event is a fixed pause and is logged before it begins, so a test
        // that sees what follows the pause also finds its entry.
        if (!pWake) {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(ms);
        }
        return SystemClock().WaitFor(ms, pWake);
    }
    std::vector<DWORD> Waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    std::vector<DWORD> m_waits;
};

// The driver with the outcome of each acknowledgement wait written down.
class ProbeMyBlaster_IO : public CMyBlaster_IO
{
public:
    using CMyBlaster_IO::CMyBlaster_IO;
    // Closing here, not in a base destructor, matters because the overrides below use this class's
    // mutex and counters, which are destroyed before the base destructor runs.
    ~ProbeMyBlaster_IO() override { Close(); }

    std::vector<bool> Acks()
    {
        std::lock_guard lock(m_mutex);
        return m_acks;
    }

    int Polls() const { return m_nPolls; }

protected:
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override
    {
        const DWORD n = CMyBlaster_IO::GetBytesWaiting(hPort);
        // Counted after the base call returns, so a higher count means that a look at the port has
        // been completed, not merely begun.
        ++m_nPolls;
        return n;
    }
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override
    {
        const BOOL bDone = CMyBlaster_IO::WaitTransmitDone(hPort);
        std::lock_guard lock(m_mutex);
        m_acks.push_back(bDone != 0);
        return bDone;
    }

private:
    std::mutex m_mutex;
    std::vector<bool> m_acks;
    std::atomic<int> m_nPolls{0};
};

// A record as the device gives it and as it is sent: 00 00, its length - 3, 00, carrier, entries, the table,
// the pair count and the index nibbles.
QByteArray Record(int carrier, std::initializer_list<int> words, int pairs, const QByteArray& nibbles)
{
    QByteArray record = Hex("0000");
    record += char(0);
    record += char(0);
    record += char(carrier);
    // A table entry is a mark word and a space word, so the entry count is half the number of
    // words: {300, 600, 300, 1800} makes 2 entries.
    record += char(words.size() / 2);
    for (const int w : words) {
        record += char(w >> 8);
        record += char(w & 0xFF);
    }
    record += char(pairs);
    record += nibbles;
    // The length is filled in last, when the size is known. Carrier 206 with 4 words, 3 pairs and
    // 2 nibble bytes gives 6 + 8 + 1 + 2 = 17 bytes, so the length byte is 14. A record must stay
    // within 258 bytes for the length to fit its byte.
    record[2] = char(record.size() - 3);
    return record;
}

class MyBlasterDriver : public CSerialSlotFixture
{
protected:
    MyBlasterDriver() : CSerialSlotFixture(DTYPE_MYBLASTER, 3) {}
    void TearDown() override
    {
        // The driver has to let go of the port before the base fixture takes the serial line down.
        driver.Close();
        CSerialSlotFixture::TearDown();
    }

    void Listen()
    {
        ASSERT_EQ(driver.Open(&slot), 0u);
        driver.SetReceiveWindow(&window);
        // Waiting for the start-receive packet makes sure the driver is listening before a test
        // lets the device report a signal.
        ASSERT_TRUE(device.WaitCount(kStartReceive, 1));
    }
    // The packets that came after the first n.
    std::vector<QByteArray> PacketsAfter(size_t n)
    {
        const std::vector<QByteArray> packets = device.Packets();
        // The clamp keeps the start iterator within the vector when fewer than n packets have
        // arrived; the result is then empty.
        return std::vector<QByteArray>(packets.begin() + qsizetype(std::min(n, packets.size())), packets.end());
    }
    QByteArray Decoded(const QByteArray& data)
    {
        // The expected timing comes from decoding the same record directly, with the 01 00 head
        // put in front that marks learned records in native data.
        return DecodedTiming(Hex("0100") + data, slot, kTimeBase, int(slot.TXLoBand));
    }

    CFakeMyBlaster device{peer};
    CMessageRecorder window;
    RecordingClock clock;
    // Declared after the clock it is built with, so it is destroyed first and the clock is still
    // there while the destructor closes the driver.
    ProbeMyBlaster_IO driver{clock};
};

TEST_F(MyBlasterDriver, OpensWithTheHandshakeAt19200)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    // The whole packet list is compared, so an extra, missing or reordered packet during opening
    // fails the test too.
    EXPECT_EQ(device.Packets(),
              (std::vector<QByteArray>{CFakeMyBlaster::Packet(kOpenFirst), CFakeMyBlaster::Packet(kOpenSecond)}));
    const termios settings = peer.Settings();
    EXPECT_EQ(cfgetospeed(&settings), B19200);
    EXPECT_EQ(driver.GetTimeBase(), kTimeBase);
    EXPECT_EQ(driver.StartLearn(nullptr, 0), 250);
    driver.EndLearn();
}

// One way for opening to fail: bPort false swaps in a path that does not exist, bFirst and bSecond
// tell the device which handshake packets to answer, and status is what Open must return.
struct OpenCase {
    const char* name;
    bool bPort;
    bool bFirst;
    bool bSecond;
    DWORD status;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class MyBlasterOpening : public MyBlasterDriver, public testing::WithParamInterface<OpenCase>
{
};

TEST_P(MyBlasterOpening, EachFailureHasItsStatus)
{
    const OpenCase& c = GetParam();
    if (!c.bPort)
        slot.Port = QStringLiteral("/nonexistent/ttyS9");
    device.AnswerHandshake(c.bFirst, c.bSecond);
    EXPECT_EQ(driver.Open(&slot), c.status);
    // A failed open must leave nothing held: the exclusive lock on the line is gone, and a Close
    // that follows still reports success.
    EXPECT_FALSE(peer.IsExclusive()) << "the port was closed";
    EXPECT_EQ(driver.Close(), 0u);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, MyBlasterOpening,
                         testing::Values(OpenCase{"NoPort", false, true, true, IOSTATUS_PORT_OPEN_FAILED},
                                         OpenCase{"NoFirstAnswer", true, false, true, IOSTATUS_NOT_RECOGNIZED},
                                         OpenCase{"NoSecondAnswer", true, true, false, IOSTATUS_INIT_FAILED}),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(MyBlasterDriver, EachSignalKindGoesOutInItsPackets)
{
    const QByteArray first = Record(206, {300, 600, 300, 1800}, 3, Hex("0110"));
    const QByteArray second = Record(144, {500, 500}, 2, Hex("00"));
    CSignalProbe encoded;
    encoded.SetTiming(Runs({300, 300, 600, 900}));
    // The encoder puts two zero bytes before its record. The third case cuts them off with mid(2),
    // because the packet carries the 0b000010 command followed by the record alone.
    const QByteArray encoderOutput = EncodedBytes(encoded, DTYPE_MYBLASTER, kTimeBase, 206, 0, -2);
    ASSERT_GT(encoderOutput.size(), 8);
    struct Case {
        const char* name;
        QByteArray native; // empty: the timing's record
        std::vector<QByteArray> bodies;
    };
    // The head of the native data chooses the packets: 02 00 is sent as command 01 with the code
    // and two zero bytes, while 01 00 is followed by records with 00 00 between them, each sent in
    // a packet of its own. Empty native data makes the driver encode the timing.
    const Case cases[] = {
        {"UEI code",
         Hex("0200123456"),
         {Hex("01123456"
              "0000")}},
        {"records as learned",
         Hex("0100") + first + Hex("0000") + second,
         {Hex("0b000010") + first, Hex("0b000010") + second}},
        {"encoded record", QByteArray(), {Hex("0b000010") + encoderOutput.mid(2)}},
    };
    ASSERT_EQ(driver.Open(&slot), 0u);
    FakeDevice dev;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSignalProbe sig;
        sig.SetTiming(encoded.Timing());
        sig.SetNative(c.native);
        // Taken before the send, so that the handshake and the packets of earlier cases stay out
        // of the comparison.
        const size_t nBefore = device.Packets().size();
        ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
        std::vector<QByteArray> expected;
        for (const QByteArray& body : c.bodies)
            expected.push_back(CFakeMyBlaster::Packet(body));
        EXPECT_EQ(PacketsAfter(nBefore), expected);
        EXPECT_TRUE(driver.Acks().back());
    }
    EXPECT_EQ(CFakeMyBlaster::Packet(cases[0].bodies[0]).size(), 11);
    for (const int zeros : device.ZerosBefore())
        EXPECT_GE(zeros, 50) << "a flush before every command";
}

TEST_F(MyBlasterDriver, AMissingAcknowledgementFailsTheSendAndFreesTheEntry)
{
    device.AcknowledgeSends(false);
    ASSERT_EQ(driver.Open(&slot), 0u);
    CSignalProbe sig;
    sig.SetNative(Hex("0200010203"));
    FakeDevice dev;
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 3, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    // Exactly one wait is on record when the entry is released, so the unacknowledged packet was
    // not sent again in the meantime.
    EXPECT_EQ(driver.Acks(), std::vector<bool>{false});

    // The device answers again: the next send goes through.
    device.AcknowledgeSends(true);
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    EXPECT_EQ(driver.Acks(), (std::vector<bool>{false, true}));
}

TEST_F(MyBlasterDriver, AFetchedSignalReachesTheWindow)
{
    const QByteArray data = Record(206, {300, 600, 300, 1800}, 3, Hex("0110"));
    Listen();
    device.Receive(data);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    EXPECT_EQ(device.Count(kFetch), 1);
    const std::unique_ptr<CIRSignal> sig(driver.GetReceivedSignal());
    ASSERT_TRUE(sig);
    // Checked first because two empty timings would also compare equal in the next line.
    EXPECT_FALSE(TimingOf(*sig).isEmpty());
    EXPECT_EQ(TimingOf(*sig), Decoded(data));
}

TEST_F(MyBlasterDriver, BadLengthBytesAreHarmless)
{
    struct Case {
        const char* name;
        int nLengthByte;
        QByteArray data;
        bool bNoSignal; // it announces no data, so nothing may be decoded from it
    };
    const Case cases[] = {
        {"length 0", 0, QByteArray(), true},
        {"length 1", 1, QByteArray(), true},
        {"more than a frame holds", 255, QByteArray(254, '\x11'), false},
    };
    const QByteArray good = Record(206, {300, 600}, 1, Hex("00"));
    Listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nFetches = device.Count(kFetch);
        device.Receive(c.data, c.nLengthByte);
        ASSERT_TRUE(device.WaitCount(kFetch, nFetches + 1));
        // The worker has dealt with the frame once it has looked at the port again.
        const int nPolls = driver.Polls();
        // Two more polls are needed, not one: a poll already under way when nPolls was read may
        // have started before the frame was handled, but the one after it cannot have.
        ASSERT_TRUE(PumpUntil([&] { return driver.Polls() >= nPolls + 2; }));
        device.Receive(good);
        std::vector<std::unique_ptr<CIRSignal>> received;
        // The oversized frame may yield a signal of its own, so all waiting signals are drained
        // and only the latest has to match the good frame.
        ASSERT_TRUE(PumpUntil([&] {
            while (std::unique_ptr<CIRSignal> next{driver.GetReceivedSignal()})
                received.push_back(std::move(next));
            return !received.empty() && TimingOf(*received.back()) == Decoded(good);
        })) << "the next frame comes whole";
        if (c.bNoSignal) {
            EXPECT_EQ(received.size(), 1u) << "the bad frame brought no signal of its own";
        }
    }
}

TEST_F(MyBlasterDriver, LearningRestartsTheReceiverAfterEachFrame)
{
    const QByteArray data = Record(206, {300, 600, 300, 1800}, 3, Hex("0110"));
    ASSERT_EQ(driver.Open(&slot), 0u);
    CIRSignal target;
    driver.StartLearn(&target, 0);
    ASSERT_TRUE(device.WaitCount(kStartReceive, 1));
    device.Receive(data);
    ASSERT_TRUE(device.WaitCount(kStartReceive, 2));
    const std::vector<QByteArray> packets = device.Packets();
    // The last packet is the second start-receive, so the one before it must be the fetch: the
    // frame is collected before the receiver is started again.
    EXPECT_EQ(packets[packets.size() - 2], CFakeMyBlaster::Packet(kFetch));
    const std::vector<DWORD> waits = clock.Waits();
    EXPECT_NE(std::find(waits.begin(), waits.end(), 120u), waits.end()) << "a pause before restarting";
    EXPECT_EQ(driver.GetLearnProgress(), int(data.size()) + 2);
    // Learning is ended before the target is read, so the driver is no longer adding to it.
    driver.EndLearn();
    EXPECT_EQ(TimingOf(target), Decoded(data));
}

} // namespace
