#include "drivers/UIRT_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/DynamicLibrary.h"
#include "support/FakeUsbBus.h"
#include "support/QtPrinters.h"
#include "support/fakeuirt/FakeUirtControl.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

const QString kStandIn = QStringLiteral(QVN4_FAKE_UUIRTDRV);
// In Pronto text the third word counts the burst pairs sent once and the fourth those of the
// repeating part. The four words after them are two pairs, so the counts are 0 and 2 here, 2 and 0
// in the code below.
const char kProntoRepeatOnly[] = "0000 006D 0000 0002 0022 0022 0022 0ACC";
const char kProntoOnce[] = "0000 006D 0002 0000 0022 0022 0022 0ACC";

// The test's handle on the stand-in library: the same file the driver loads, so both see one library.
class CFakeUirt
{
    CDynamicLibrary m_library;
    // Fn comes from decltype on the declared function, which checks the arguments against the
    // header without linking to the library; the address is looked up by name at run time.
    template <typename Fn, typename... Args> auto Call(const char* name, Args... args)
    {
        return m_library.Entry<Fn>(name)(args...);
    }

public:
    // The library's state belongs to the process, not to this object, so it is reset before a test
    // scripts anything.
    CFakeUirt()
    {
        m_library.Load(kStandIn);
        Call<decltype(&fakeuirt_reset)>("fakeuirt_reset");
    }
    bool IsLoaded() const { return m_library.IsLoaded(); }
    void SetVersion(unsigned v) { Call<decltype(&fakeuirt_set_version)>("fakeuirt_set_version", v); }
    void AddDevice(const char* name) { Call<decltype(&fakeuirt_add_device)>("fakeuirt_add_device", name); }
    void FailTransmits(int n) { Call<decltype(&fakeuirt_fail_transmits)>("fakeuirt_fail_transmits", n); }
    int TransmitCount() { return Call<decltype(&fakeuirt_transmit_count)>("fakeuirt_transmit_count"); }
    struct TRANSMIT {
        std::string device;
        std::string text;
        int format = 0;
        int repeat = 0;
    };
    // Copies the i-th transmit, counted from 0, out of the library. The buffers are zeroed and
    // passed with their sizes, and the strings are copied before they go out of scope.
    TRANSMIT Transmit(int i)
    {
        char device[64] = {}, text[4096] = {};
        TRANSMIT t;
        Call<decltype(&fakeuirt_transmit)>("fakeuirt_transmit", i, device, int(sizeof device), text, int(sizeof text),
                                           &t.format, &t.repeat);
        t.device = device;
        t.text = text;
        return t;
    }
    int Config(const char* device) { return Call<decltype(&fakeuirt_config)>("fakeuirt_config", device); }
    // The result is nonzero when the code was taken, so a test can repeat the call until the
    // driver is receiving.
    int Receive(const char* device, const char* code)
    {
        return Call<decltype(&fakeuirt_receive)>("fakeuirt_receive", device, code);
    }
    void SetLearned(const char* text) { Call<decltype(&fakeuirt_set_learned)>("fakeuirt_set_learned", text); }
    int LearnsAborted() { return Call<decltype(&fakeuirt_learns_aborted)>("fakeuirt_learns_aborted"); }
};

class ProbeUIRT_IO : public CUIRT_IO
{
public:
    using CUIRT_IO::CUIRT_IO;
    using CUIRT_IO::SetTransmitParams;
    using CUIRT_IO::Transmit;

    // The length includes the terminating NUL, hence the + 1. The driver must be open.
    BOOL Send(const char* text) { return Transmit(0, reinterpret_cast<const BYTE*>(text), DWORD(qstrlen(text) + 1)); }
};

DONGLE_SLOT SlotOf(DWORD type, const QString& port = {})
{
    DONGLE_SLOT slot;
    slot.Type = type;
    slot.Port = port;
    slot.RXMode = 1;
    slot.Debloom = slot.PrePad = 0;
    return slot;
}

TEST(UirtDeviceName, TheSlotsPortPicksTheUnit)
{
    // Ports 2, 3 and 8 give a numbered name. 1, 9, the two-digit 33 and an empty port fall back to
    // the bare name.
    const struct {
        DWORD type;
        const char* port;
        const char* name;
    } cases[] = {{DTYPE_UIRT, "3", "USB-UIRT-3"},      {DTYPE_UIRT, "8", "USB-UIRT-8"},  {DTYPE_UIRT, "1", "USB-UIRT"},
                 {DTYPE_UIRT, "9", "USB-UIRT"},        {DTYPE_UIRT, "33", "USB-UIRT"},   {DTYPE_UIRT, "", "USB-UIRT"},
                 {DTYPE_ADS, "2", "ADS IR Blaster-2"}, {DTYPE_ADS, "", "ADS IR Blaster"}};
    for (const auto& c : cases)
        EXPECT_EQ(CUIRT_IO::DeviceName(c.type, QString::fromLatin1(c.port)), QByteArray(c.name)) << c.port;
}

TEST(UirtOpen, OutcomesOfTheLibraryAndTheDevice)
{
    struct Case {
        const char* name;
        QString library;
        unsigned version;
        const char* device;
        DWORD status;
    };
    // 0xFF lies just below 0x100, the version that opens. In the "no device" case a unit is
    // present, but the slot's empty port asks for USB-UIRT and not for USB-UIRT-2.
    const Case cases[] = {
        {"no library", QStringLiteral("/nonexistent/libuuirtdrv.so"), 0x100, "USB-UIRT", IOSTATUS_PORT_OPEN_FAILED},
        {"a library without the entries", CFakeUsbBus::LibraryPath(), 0x100, "USB-UIRT", IOSTATUS_PORT_OPEN_FAILED},
        {"library too old", kStandIn, 0xFF, "USB-UIRT", IOSTATUS_NOT_RECOGNIZED},
        {"no device", kStandIn, 0x100, "USB-UIRT-2", IOSTATUS_INIT_FAILED},
        {"opens", kStandIn, 0x100, "USB-UIRT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeUirt fake;
        ASSERT_TRUE(fake.IsLoaded());
        fake.SetVersion(c.version);
        fake.AddDevice(c.device);
        SkippingClock clock;
        CUIRT_IO driver(clock, nullptr, c.library);
        DONGLE_SLOT slot = SlotOf(DTYPE_UIRT);
        EXPECT_EQ(driver.Open(&slot), c.status);
        EXPECT_EQ(fake.Config("USB-UIRT"), c.status == 0 ? 2 : -1) << "a USB-UIRT is configured once open";
        driver.Close();
    }
}

class UirtDriver : public testing::Test
{
protected:
    void Open(DWORD type, const char* device)
    {
        fake.AddDevice(device);
        slot = SlotOf(type);
        ASSERT_EQ(driver.Open(&slot), 0u);
    }
    void TearDown() override { driver.Close(); }

    // Constructed before the driver, so the library is reset before the driver can use it, and
    // destroyed after it.
    CFakeUirt fake;
    SkippingClock clock;
    DONGLE_SLOT slot;
    ProbeUIRT_IO driver{clock, nullptr, kStandIn};
};

TEST_F(UirtDriver, ASendGoesAsProntoTextWithTheZoneAndRepeat)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    struct Case {
        const char* text;
        int repeat;
        int zone;
        std::string sent;
        int sentRepeat;
    };
    // Zone 0 adds no prefix, 2 and 3 put Z2 and Z3 before the text, and 4 is out of range and sent
    // like 0. A repeat of 0 becomes 1 for the code with only a repeating part, which would
    // otherwise have nothing to send; a repeat of 4 stays 4.
    const Case cases[] = {
        {kProntoOnce, 0, 0, kProntoOnce, 0},
        {kProntoOnce, 2, 2, std::string("Z2") + kProntoOnce, 2},
        {kProntoRepeatOnly, 0, 3, std::string("Z3") + kProntoRepeatOnly, 1},
        {kProntoRepeatOnly, 4, 0, kProntoRepeatOnly, 4},
        {kProntoOnce, 0, 4, kProntoOnce, 0}, // more zones than the interface has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        driver.SetTransmitParams(0, c.repeat, c.zone);
        ASSERT_TRUE(driver.Send(c.text));
        // The library's list grows over the cases, so the latest transmit is the one at count - 1.
        const CFakeUirt::TRANSMIT sent = fake.Transmit(fake.TransmitCount() - 1);
        EXPECT_EQ(sent.text, c.sent);
        EXPECT_EQ(sent.repeat, c.sentRepeat);
        EXPECT_EQ(sent.format, uirt::kFormatPronto);
    }
}

TEST_F(UirtDriver, AnInterfaceWithoutZonesSendsToAll)
{
    Open(DTYPE_ADS, "ADS IR Blaster");
    driver.SetTransmitParams(0, 0, 2);
    ASSERT_TRUE(driver.Send(kProntoOnce));
    EXPECT_EQ(fake.Transmit(0).text, kProntoOnce);
    EXPECT_EQ(fake.Config("ADS IR Blaster"), -1);
}

TEST_F(UirtDriver, ATransmitIsTriedFiveTimes)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    driver.SetTransmitParams(0, 0, 0);
    // Failed tries are counted as well: four failures and a success make 5. Five failures then use
    // up every try of the next send, which returns false with the count at 10.
    fake.FailTransmits(4);
    EXPECT_TRUE(driver.Send(kProntoOnce));
    EXPECT_EQ(fake.TransmitCount(), 5);
    fake.FailTransmits(5);
    EXPECT_FALSE(driver.Send(kProntoOnce));
    EXPECT_EQ(fake.TransmitCount(), 10);
}

TEST_F(UirtDriver, QueuedSignalsGoOutEncodedAsPronto)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    CSignalProbe sig;
    sig.SetTiming(Runs({560, 560, 560, 1690, 560, 20000}));
    FakeDevice dev(2);
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 0, 2), 0);
    ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    ASSERT_EQ(fake.TransmitCount(), 1);
    const QByteArray encoded = EncodedBytes(sig, DTYPE_UIRT, 4145146, 0, 0, -1);
    // Building the string from constData() stops at the first NUL, so a terminator among the
    // encoded bytes does not disturb the comparison.
    EXPECT_EQ(fake.Transmit(0).text, "Z2" + std::string(encoded.constData()));
}

TEST_F(UirtDriver, ReceivedCodesBecomeTheDevicesOwnCodesWithoutCrossingDevices)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    fake.AddDevice("USB-UIRT-2");
    DONGLE_SLOT second = SlotOf(DTYPE_UIRT, QStringLiteral("2"));
    ProbeUIRT_IO other(clock, nullptr, kStandIn);
    ASSERT_EQ(other.Open(&second), 0u);
    CMessageRecorder window, otherWindow;
    driver.SetReceiveWindow(&window);
    other.SetReceiveWindow(&otherWindow);
    // Reception starts some time after the windows are set, so both codes are offered until the
    // library takes them.
    ASSERT_TRUE(
        PumpUntil([&] { return fake.Receive("USB-UIRT", "AA0203040506") && fake.Receive("USB-UIRT-2", "zz"); }));

    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    const std::unique_ptr<CIRSignal> received(driver.GetReceivedSignal());
    ASSERT_TRUE(received);
    CSignalProbe copy;
    // Verbatim() is read through the probe class, so the plain received signal is copied into one
    // first. Its 12 hex digits become six bytes behind a leading 06.
    copy.CopyFrom(received.get(), 0);
    EXPECT_EQ(copy.Verbatim(), Hex("06aa0203040506"));
    EXPECT_EQ(otherWindow.Count(UM_SIGNAL_RECEIVED), 0) << "not 12 hex digits: dropped";
    // Locals are destroyed in reverse order, otherWindow before other, so the driver is closed
    // while its window still exists.
    other.Close();
}

TEST_F(UirtDriver, LearningEndsByDecodingTheLearnedProntoText)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    // Set before learning starts, so that the library has a result to give.
    fake.SetLearned(kProntoOnce);
    CSignalProbe learned;
    driver.StartLearn(&learned, 0);
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 6000; }));
    driver.EndLearn();
    CSignalProbe expected;
    // Decodes the same text directly, with its NUL counted by sizeof, to get the timing that
    // learning should arrive at.
    expected.Decode(reinterpret_cast<const BYTE*>(kProntoOnce), int(sizeof kProntoOnce), 0, 0, 4145146, 0, DTYPE_UIRT);
    EXPECT_FALSE(learned.Timing().isEmpty());
    EXPECT_EQ(learned.Timing(), expected.Timing());
}

TEST_F(UirtDriver, EndingALearnAbortsTheLibrarysCall)
{
    Open(DTYPE_UIRT, "USB-UIRT");
    CSignalProbe learned;
    driver.StartLearn(&learned, 0);
    // No learned text was set, so the library's call is still running once progress shows. The
    // abort count is read right after EndLearn, which therefore has to abort the call before it
    // returns.
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() > 0; }));
    driver.EndLearn();
    EXPECT_EQ(fake.LearnsAborted(), 1);
    EXPECT_TRUE(learned.Timing().isEmpty());
}

} // namespace
