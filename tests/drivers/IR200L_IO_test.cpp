/*
 * Runs the IR200L driver over a serial port whose far end is a fake device that records the
 * commands it is sent. A background thread keeps the fake clock moving so that the driver's timed
 * waits end, while the tests wait for recorded commands, for receiver armings or for a window
 * message. The device tests open the driver, then listen, send or learn, and compare exact command
 * bytes. Where an effect is awaited, the count or list it shows up in is read before the action
 * that causes it. The arithmetic test needs no device.
 */
#include "drivers/IR200L_IO.h"

#include "DriverTestUtil.h"
#include "FakeIR200L.h"
#include "SendQueueTestUtil.h"
#include "SerialSlotFixture.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeClock.h"
#include "platform/RegistryStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

const QByteArray kProbe = Hex("08d1c0d008f0");
// The receive configuration is spread over this command one hex digit at a time, lowest first: a4,
// b5 and, near the end, 85 give 0x554.
const QByteArray kSetup = Hex("2536475866708390a4b5d10f142034405085d00911");
const QByteArray kSampling = Hex("080b0a09");
const QByteArray kStop = Hex("0909");
const QByteArray kRestart = Hex("09090b0b");
// Here each byte goes out twice, with the digits placed as in kSetup: a4, b5 and 85 give 0x554; in
// kReceiveHigh ac, b3 and 83 give 0x33C.
const QByteArray kReceiveLow = Hex("a4a4b5b5d1d18585d0d00b0b");
const QByteArray kReceiveHigh = Hex("acacb3b3d1d18383d0d00b0b");
// The carrier byte is split the same way, low digit first: ad and b5 give 0x5D, or 93, the byte
// for divider 206.
const QByteArray kCarrierLow = Hex("0909adadb5b5");

// Moves a fake clock on about as fast as real time, so that the worker's passes come while the driver's own
// waits take no real time.
class Ticker
{
public:
    explicit Ticker(CFakeClock& clock)
        : m_thread([this, &clock] {
              while (!m_bStop) {
                  clock.Advance(1);
                  std::this_thread::sleep_for(1ms);
              }
          })
    {
    }
    ~Ticker()
    {
        // The flag has to be set before the join, which would otherwise wait for a loop that does
        // not end. The join itself is needed because destroying a joinable std::thread terminates
        // the program.
        m_bStop = true;
        m_thread.join();
    }

private:
    // Declared ahead of m_thread: members are built in this order, and the thread reads the flag
    // as soon as it starts.
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// The driver with each arming of its receiver counted.
class ProbeIR200L_IO : public CIR200L_IO
{
public:
    using CIR200L_IO::CIR200L_IO;
    // Closes here, while the override and its counter still exist; once the base destructor runs,
    // a virtual call no longer reaches this class.
    ~ProbeIR200L_IO() override { Close(); }

    int Armings() const { return m_nArmings; }

protected:
    void StartReceive(BOOL bHighBand) override
    {
        CIR200L_IO::StartReceive(bHighBand);
        // Counted after the base call has returned, so a test that sees the number rise can look
        // up what the arming sent.
        ++m_nArmings;
    }

private:
    std::atomic<int> m_nArmings{0};
};

class IR200LDriver : public CSerialSlotFixture
{
protected:
    IR200LDriver() : CSerialSlotFixture(DTYPE_IR200L, 600) {}
    void TearDown() override
    {
        driver.Close();
        CSerialSlotFixture::TearDown();
    }

    // Opens the driver and waits for the worker's first pass, which stops the receiver.
    void Open()
    {
        ASSERT_EQ(driver.Open(&slot), 0u);
        // Without this wait the worker's kStop could turn up among the commands a test is about to
        // check.
        ASSERT_TRUE(device.WaitAttempts([](const auto& a) { return !a.empty() && a.back() == kStop; }));
    }
    // Listens with the window and waits until the receiver was armed once more.
    void Listen()
    {
        // Read before the window is set. Read afterwards, it could already include the new arming,
        // and the wait below would see no further rise.
        const int nArmed = driver.Armings();
        driver.SetReceiveWindow(&window);
        ASSERT_TRUE(PumpUntil([&] { return driver.Armings() > nArmed; }));
    }

    CFakeIR200L device{peer};
    CMessageRecorder window;
    CFakeClock clock;
    // Order matters here: the ticker uses the clock, so it is built after it, and the driver is
    // destroyed first, while time still moves for its waits.
    Ticker ticker{clock};
    ProbeIR200L_IO driver{clock, &clock};
};

TEST_F(IR200LDriver, OpensWithTheSetUpDialogueAndSamplesAt57600)
{
    Open();
    // The whole list is compared, so a repeated or additional command fails the test as well as a
    // missing one.
    EXPECT_EQ(device.Attempts(), (std::vector<QByteArray>{kProbe, kSetup, kSampling, kStop}));
    EXPECT_EQ(device.Data(), QByteArray()) << "nothing but commands";
    const termios settings = peer.Settings();
    EXPECT_EQ(cfgetospeed(&settings), B57600);
    EXPECT_TRUE(peer.IsExclusive());
    // 46080 is 57600 x 8 / 10, the rate of data bits when a byte takes ten bits on the line.
    EXPECT_EQ(driver.GetTimeBase(), 46080);
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_FALSE(peer.IsExclusive());
}

TEST_F(IR200LDriver, TheSlotsReceiveConfigurationsGoIntoTheSetUp)
{
    slot.RXLoCfg = 0x123;
    slot.RXHiCfg = 0x456;
    ASSERT_EQ(driver.Open(&slot), 0u);
    ASSERT_TRUE(device.WaitAttempts([](const auto& a) { return a.size() >= 3; }));
    // 0x123 goes in as a3, b2 and 81, in the places where kSetup has a4, b5 and 85.
    EXPECT_EQ(device.Attempts()[1], Hex("2536475866708390a3b2d10f142034405081d00911"));
    // Changed after Open, so the mode takes effect at the next arming: 2 picks RXHiCfg, whose
    // 0x456 is sent as a6, b5 and 84.
    slot.RXMode = 2;
    Listen();
    EXPECT_EQ(device.Attempts().back(), Hex("a6a6b5b5d1d18484d0d00b0b"));
}

struct OpenCase {
    const char* name;
    std::function<void(CFakeIR200L&, DONGLE_SLOT&)> setUp;
    DWORD status;
    std::vector<QByteArray> attempts; // how the dialogue begins
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class IR200LOpening : public IR200LDriver, public testing::WithParamInterface<OpenCase>
{
};

TEST_P(IR200LOpening, EachOutcomeHasItsStatus)
{
    const OpenCase& c = GetParam();
    c.setUp(device, slot);
    EXPECT_EQ(driver.Open(&slot), c.status);
    const std::vector<QByteArray> attempts = device.Attempts();
    // Only the beginning is compared, since after a successful Open the worker goes on to send
    // commands of its own. The size check keeps the iterator range below within the list.
    ASSERT_GE(attempts.size(), c.attempts.size());
    EXPECT_EQ(std::vector<QByteArray>(attempts.begin(), attempts.begin() + qsizetype(c.attempts.size())), c.attempts);
    if (c.status != 0) {
        EXPECT_FALSE(peer.IsExclusive()) << "the port was closed";
        EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
    }
    // Close returns 0 after a failed Open too.
    EXPECT_EQ(driver.Close(), 0u);
}

// A command without an echo is sent at most four times. One dropped kSetup echo therefore gives
// two sends, and four dropped echoes use up all the tries. After that a missing kSampling echo
// fails the opening, while a missing kSetup echo does not.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, IR200LOpening,
    testing::Values(OpenCase{"NoPort",
                             [](CFakeIR200L&, DONGLE_SLOT& slot) { slot.Port = QStringLiteral("/nonexistent/ttyS9"); },
                             IOSTATUS_PORT_OPEN_FAILED,
                             {}},
                    OpenCase{"NoEcho",
                             [](CFakeIR200L& device, DONGLE_SLOT&) { device.SetSilent(true); },
                             IOSTATUS_NOT_RECOGNIZED,
                             {kProbe}},
                    OpenCase{"SamplingNeverConfirmed",
                             [](CFakeIR200L& device, DONGLE_SLOT&) { device.DropEchoes(kSampling, 4); },
                             IOSTATUS_INIT_FAILED,
                             {kProbe, kSetup, kSampling, kSampling, kSampling, kSampling}},
                    OpenCase{"OneDroppedEchoIsRetried",
                             [](CFakeIR200L& device, DONGLE_SLOT&) { device.DropEchoes(kSetup, 1); },
                             0,
                             {kProbe, kSetup, kSetup, kSampling}},
                    OpenCase{"AnUnconfirmedSetUpStillGoesOn",
                             [](CFakeIR200L& device, DONGLE_SLOT&) { device.DropEchoes(kSetup, 4); },
                             0,
                             {kProbe, kSetup, kSetup, kSetup, kSetup, kSampling}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(IR200LArithmetic, CarrierAndReceiveConfigurationBytes)
{
    struct Case {
        int divider;
        int carrierByte;
        int receiveConfig;
    };
    // Dividers 2 and 5 end at the lowest byte, 0, while 600 is too large and gives -1. The cast in
    // the loop turns that -1 into 255, so 0x5F6 is the configuration for byte 255.
    const Case cases[] = {
        {206, 93, 0x554}, {144, 64, 0x33A}, {148, 66, 0x33C}, {210, 95, 0x556}, {2, 0, 0x0FF},
        {5, 0, 0x0FF},    {600, -1, 0x5F6}, {100, 44, 0x02B}, {113, 50, 0x130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divider);
        EXPECT_EQ(IR200LCarrierByte(c.divider), c.carrierByte);
        EXPECT_EQ(IR200LReceiveConfig(BYTE(c.carrierByte)), c.receiveConfig);
    }
}

TEST_F(IR200LDriver, TheReceiveConfigurationIsSentOncePerBandAndAgainAfterATransmit)
{
    Open();
    Listen();
    EXPECT_EQ(device.Attempts().back(), kReceiveLow);
    Listen(); // the same band: armed without a command
    EXPECT_EQ(device.Count(kReceiveLow), 1);
    slot.RXMode = 2;
    Listen();
    EXPECT_EQ(device.Attempts().back(), kReceiveHigh);

    CSignalProbe sig;
    sig.SetTiming(Runs({300, 300, 600, 900}));
    // The expected samples are worked out with divider 206, the low band's, because the send below
    // asks for band 0.
    const QByteArray samples = EncodedBytes(sig, DTYPE_IR200L, 46080, 206, 0, -2);
    ASSERT_FALSE(samples.isEmpty());
    FakeDevice dev;
    const int nArmed = driver.Armings();
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -2, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return driver.Armings() > nArmed; }));
    const std::vector<QByteArray> attempts = device.Attempts();
    // Sending displaces the receive configuration, so it is sent again although the band has not
    // changed. The carrier is the low band's even though the receiver is on the high one: RXMode
    // does not affect the send.
    EXPECT_EQ(std::vector<QByteArray>(attempts.end() - 2, attempts.end()),
              (std::vector<QByteArray>{kCarrierLow, kReceiveHigh}));
    EXPECT_EQ(device.Count(kReceiveHigh), 2);
    EXPECT_EQ(device.Data(), samples);
    EXPECT_EQ(sig.GetPendingSends(), 0);
}

TEST_F(IR200LDriver, TheTransmitCarrierFollowsTheBandOrTheSignal)
{
    struct Case {
        const char* name;
        BYTE band;
        int ownCarrier; // 0: none
        QByteArray command;
    };
    const Case cases[] = {
        {"low band", 0, 0, kCarrierLow},
        {"high band", 1, 0, Hex("0909a0a0b4b4")},
        {"no carrier: the low band's", 3, 0, kCarrierLow},
        {"the signal's own", 0, 148, Hex("0909a2a2b4b4")},
    };
    Open();
    FakeDevice dev;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSignalProbe sig;
        sig.SetTiming(Runs({300, 300, 600, 900}));
        sig.SetCarrier(c.ownCarrier);
        // Commands before this point must be left out: kProbe is also six bytes long and would
        // pass the filter below as a carrier.
        const size_t nBefore = device.Attempts().size();
        ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, c.band, false, -2, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
        // Only the send sets a carrier; an idle pass may stop the receiver meanwhile.
        const std::vector<QByteArray> attempts = device.Attempts();
        std::vector<QByteArray> carriers;
        std::copy_if(attempts.begin() + qsizetype(nBefore), attempts.end(), std::back_inserter(carriers),
                     [](const QByteArray& a) { return a.size() == 6; });
        EXPECT_EQ(carriers, std::vector<QByteArray>{c.command});
    }
}

TEST_F(IR200LDriver, ASilenceRestartsTheSamplerAndEndsTheFrame)
{
    Open();
    Listen();
    const QByteArray raw = QByteArray(5, '\x00') + Hex("0f00f0ff0000") + QByteArray(601, '\xFF');
    ASSERT_TRUE(peer.Write(raw));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    EXPECT_EQ(device.Count(kRestart), 1);
    // The caller owns the signal it gets, hence the unique_ptr.
    const std::unique_ptr<CIRSignal> sig(driver.GetReceivedSignal());
    ASSERT_TRUE(sig);
    // Checked first because two empty timings would also compare equal in the next line.
    EXPECT_FALSE(TimingOf(*sig).isEmpty());
    EXPECT_EQ(TimingOf(*sig), DecodedTiming(raw, slot, 46080, 206));
}

TEST_F(IR200LDriver, LearningTunesTheReceiverToTheLearnBand)
{
    struct Case {
        int band;
        QByteArray command;
    };
    // Band 1 is the high band, while 38 is taken as kHz. The dividers fit 8,000,000 over the
    // frequency with the fraction dropped: 38,000 gives 210 and 15,000 gives 533.
    const Case cases[] = {
        {1, kReceiveHigh},
        {38, Hex("a6a6b5b5d1d18585d0d00b0b")}, // 210: carrier byte 95
        {3, Hex("ababbebed1d18585d0d00b0b")},  // below 15 kHz: 15 kHz, divider 533
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        CIRSignal target;
        const int nArmed = driver.Armings();
        driver.StartLearn(&target, c.band);
        ASSERT_TRUE(PumpUntil([&] { return driver.Armings() > nArmed; }));
        EXPECT_EQ(device.Attempts().back(), c.command);
        // Learning ends before target, whose address the driver was given, goes out of scope.
        driver.EndLearn();
    }
}

} // namespace
