#include "drivers/FireFly_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeClock.h"
#include "platform/LibUsb.h"
#include "support/FakeUsbBus.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr quint16 kVendor = 0x0BC7;
constexpr int kIn = 0x81;

// A report as the receiver sends it: the toggle in bit 7 of byte 1 under the check of the other bytes.
QByteArray Report(int channel, int key, bool toggle)
{
    const int check = (key - 0x2B + (channel << 4)) & 0x7F;
    return QByteArray{"\x14", 1} + char(check | (toggle ? 0x80 : 0)) + char(key) + char(channel << 4);
}

// The same report spoilt in one way each: every one of them reads as silence.
QByteArray Spoilt(const QByteArray& report, int how)
{
    QByteArray spoilt = report;
    switch (how) {
    case 0:
        spoilt[1] = char(spoilt[1] ^ 0x01); // check
        break;
    case 1:
        spoilt[0] = 0x15; // mark
        break;
    case 2:
        spoilt[3] = char(spoilt[3] | 0x01); // channel byte's low nibble
        break;
    default:
        spoilt.chop(1); // short
        break;
    }
    return spoilt;
}

// What the receiver answers to the two set-up commands; the driver reads and ignores it.
const QByteArray kSetupAnswer = QByteArray::fromHex("8001001420");

std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex().toStdString();
}

// The driver with what the tests look at within reach.
class ProbeFireFly_IO : public CFireFly_IO
{
public:
    using CFireFly_IO::CFireFly_IO;
    // The worker stops before this object stops being what it calls.
    ~ProbeFireFly_IO() override { Close(); }

    DWORD State() const { return m_nState; }
    // The event that a queued send sets, as if the worker had already seen it.
    void ForgetWake() { m_wake.Take(); }
    // Runs on the worker before its first round.
    std::function<void()> onWorkerStart;
    // Transmit answers FALSE this many times first, recording every code it is given.
    int nFailures = 0;
    std::mutex mx;
    std::vector<std::string> transmitted;

protected:
    void OnWorkerStart() override
    {
        if (onWorkerStart)
            onWorkerStart();
    }
    BOOL Transmit(const BYTE* pCode, int nLen) override
    {
        std::lock_guard lock(mx);
        transmitted.push_back(Hex(QByteArray(reinterpret_cast<const char*>(pCode), nLen)));
        return int(transmitted.size()) > nFailures && CFireFly_IO::Transmit(pCode, nLen);
    }
};

// A Firefly on the fake bus and its driver, with the slot as the driver factory leaves it. The receive window
// is set as the worker starts, so no code read can miss it.
struct Rig {
    explicit Rig(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr, quint16 product = 5)
        : driver(&usb, clock, pTimers)
    {
        device = bus.AddDevice(kVendor, product);
        bus.SetTimeScale(1);
        slot.Type = DTYPE_FIREFLY;
        slot.RXMode = 1;
        slot.RXStop = 3;
        driver.onWorkerStart = [this] { driver.SetReceiveWindow(&window); };
    }
    ~Rig() { driver.Close(); }

    // The set-up answers first, then the reports in order.
    void Queue(const std::vector<QByteArray>& reports, bool bAnswers = false)
    {
        if (bAnswers) {
            bus.QueueIn(device, kIn, kSetupAnswer);
            bus.QueueIn(device, kIn, kSetupAnswer);
        }
        for (const QByteArray& report : reports)
            bus.QueueIn(device, kIn, report);
    }
    // Takes the codes received so far.
    void Drain()
    {
        while (CIRSignal* pSignal = driver.GetReceivedSignal()) {
            QByteArray code;
            pSignal->GetData(code, SIGFAM_CLASS2);
            codes.push_back(Hex(code));
            delete pSignal;
        }
    }
    bool WaitForCodes(size_t n)
    {
        return PumpUntil([&] {
            Drain();
            return codes.size() >= n;
        });
    }
    // Waits until the worker has started n more polls; whatever earlier ones gave is in the ring by then.
    bool WaitForPolls(int n)
    {
        const int target = bus.Calls(device, FAKEUSB_INTERRUPT_READ) + n;
        return PumpUntil([&] { return bus.Calls(device, FAKEUSB_INTERRUPT_READ) >= target; });
    }

    CFakeUsbBus bus;
    CLibUsb usb{CFakeUsbBus::LibraryPath()};
    int device = 0;
    DONGLE_SLOT slot;
    CMessageRecorder window;
    std::vector<std::string> codes;
    ProbeFireFly_IO driver;
};

// The lamp window for as long as it lives.
struct LampWindow : CMessageRecorder {
    LampWindow() { SetFlashIndicatorWindow(this); }
    ~LampWindow() override { SetFlashIndicatorWindow(nullptr); }
};

void SetCode(CIRSignal& signal, const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    signal.SetClass2Bytes(reinterpret_cast<const BYTE*>(bytes.constData()), int(bytes.size()));
}

} // namespace

// Each sequence of reports, read one per poll with silence after the last, gives these codes in this order:
// a press (0x10 in byte 2) at its first report, its release at the first poll without a valid report.
TEST(FireFly, ReportSequencesGiveTheirPressAndReleaseCodes)
{
    struct Sequence {
        const char* name;
        std::vector<QByteArray> reports;
        std::vector<std::string> codes;
    };
    const QByteArray a0 = Report(0, 0x05, false);
    const std::vector<Sequence> sequences = {
        {"a held key's repeats are ignored", {a0, a0, a0}, {"04001005", "04000005"}},
        {"the key's bit 7 is not part of it", {Report(4, 0x85, true)}, {"04001405", "04000405"}},
        {"the first report on a channel is a press whatever its toggle",
         {Report(15, 0x7F, true)},
         {"04001f7f", "04000f7f"}},
        {"a new toggle ends the key; the next report of the new press presses it",
         {a0, a0, Report(0, 0x05, true), Report(0, 0x05, true)},
         {"04001005", "04000005", "04001005", "04000005"}},
        {"another key on the channel",
         {a0, Report(0, 0x26, true), Report(0, 0x26, true)},
         {"04001005", "04000005", "04001026", "04000026"}},
        {"two channels: presses as they come, releases in channel order",
         {Report(3, 0x40, false), a0, Report(3, 0x40, false), a0},
         {"04001340", "04001005", "04000005", "04000340"}},
        {"a spoilt report is silence: it ends the key, whose repeats stay ignored",
         {a0, Spoilt(a0, 0), a0},
         {"04001005", "04000005"}},
        {"after a spoilt report a new toggle presses at once",
         {a0, Spoilt(a0, 3), Report(0, 0x05, true)},
         {"04001005", "04000005", "04001005", "04000005"}},
        {"no valid report, no code", {Spoilt(a0, 0), Spoilt(a0, 1), Spoilt(a0, 2), Spoilt(a0, 3)}, {}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        Rig rig;
        rig.Queue(s.reports, true);
        ASSERT_EQ(rig.driver.Open(&rig.slot), 0u);
        ASSERT_TRUE(rig.WaitForCodes(s.codes.size()));
        // Later polls are silent; a driver that owed another code would have given it by now.
        ASSERT_TRUE(rig.WaitForPolls(3));
        rig.Drain();
        EXPECT_EQ(rig.codes, s.codes);
        EXPECT_EQ(rig.window.Count(UM_SIGNAL_RECEIVED), int(s.codes.size()));
        for (const CMessageRecorder::Entry& e : rig.window.Of(UM_SIGNAL_RECEIVED))
            EXPECT_EQ(e.lParam, LPARAM(&rig.slot));
    }
}

// Opening tries four times, 2000 ms apart, while no Firefly (vendor 0x0BC7, products 5 to 10) is on the bus;
// one that refuses its configuration or interface fails at once and is closed again.
TEST(FireFly, OpenFindsTheReceiverWithinFourAttempts)
{
    constexpr int kNever = -1;
    constexpr int kNoRefusal = -1;
    struct Case {
        const char* name;
        quint16 vendor;
        quint16 product;
        int pluggedAtWait; // 0: before opening
        int refused;       // the call that fails, or kNoRefusal
        int busses;
        DWORD status;
        int waits;
    };
    const Case cases[] = {
        {"there at once", kVendor, 5, 0, kNoRefusal, 1, 0, 0},
        {"highest product", kVendor, 10, 0, kNoRefusal, 1, 0, 0},
        {"plugged in during the last wait", kVendor, 7, 3, kNoRefusal, 1, 0, 3},
        {"plugged in too late", kVendor, 7, 4, kNoRefusal, 1, IOSTATUS_PORT_OPEN_FAILED, 3},
        {"never", kVendor, 5, kNever, kNoRefusal, 1, IOSTATUS_PORT_OPEN_FAILED, 3},
        {"product below the range", kVendor, 4, 0, kNoRefusal, 1, IOSTATUS_PORT_OPEN_FAILED, 3},
        {"product above the range", kVendor, 11, 0, kNoRefusal, 1, IOSTATUS_PORT_OPEN_FAILED, 3},
        {"another vendor", 0x0BC8, 5, 0, kNoRefusal, 1, IOSTATUS_PORT_OPEN_FAILED, 3},
        {"configuration refused", kVendor, 5, 0, FAKEUSB_SET_CONFIGURATION, 1, IOSTATUS_INIT_FAILED, 0},
        {"interface refused", kVendor, 5, 0, FAKEUSB_CLAIM_INTERFACE, 1, IOSTATUS_INIT_FAILED, 0},
        {"no busses", kVendor, 5, 0, kNoRefusal, -1, IOSTATUS_PORT_OPEN_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeUsbBus bus;
        CLibUsb usb{CFakeUsbBus::LibraryPath()};
        bus.SetTimeScale(1);
        CFakeClock clock;
        int device = 0;
        const auto plugIn = [&] {
            device = bus.AddDevice(c.vendor, c.product);
            if (c.refused != kNoRefusal)
                bus.FailNext(device, FAKEUSB_OP(c.refused), -1);
        };
        if (c.pluggedAtWait == 0)
            plugIn();
        else if (c.pluggedAtWait != kNever)
            clock.Add(std::chrono::milliseconds(2000 * c.pluggedAtWait - 1000), plugIn);
        const DWORD start = clock.GetTickCount();
        bus.SetFindBussesResult(c.busses);
        ProbeFireFly_IO driver(&usb, clock);
        DONGLE_SLOT slot;
        slot.Type = DTYPE_FIREFLY;

        EXPECT_EQ(driver.Open(&slot), c.status);

        EXPECT_EQ(clock.SleepCount(), c.waits);
        EXPECT_EQ(clock.GetTickCount() - start, DWORD(2000 * c.waits));
        EXPECT_EQ(device ? bus.OpenHandles(device) : 0, c.status == 0 ? 1 : 0);
        if (c.status != 0) {
            EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
            continue;
        }
        driver.Close();
        EXPECT_EQ(bus.OpenHandles(device), 0) << "closed by the worker as it ends";
    }
}

// The receiver is set up at the first poll after each open: the halt on its IN endpoint is cleared and the two
// commands go to its OUT endpoint; the answers are not taken for reports.
TEST(FireFly, EachOpenSetsTheReceiverUpAtItsFirstPoll)
{
    Rig rig;
    rig.bus.Halt(rig.device, kIn);
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        rig.codes.clear();
        rig.Queue({}, true);
        ASSERT_EQ(rig.driver.Open(&rig.slot), 0u);
        ASSERT_TRUE(rig.bus.WaitOut(rig.device, 2));
        const CFakeUsbBus::OutFrame first = rig.bus.TakeOut(rig.device);
        const CFakeUsbBus::OutFrame second = rig.bus.TakeOut(rig.device);
        EXPECT_EQ(Hex(first.bytes), "8001001420");
        EXPECT_EQ(Hex(second.bytes), "8001001420242020");
        for (const CFakeUsbBus::OutFrame& frame : {first, second}) {
            EXPECT_EQ(frame.endpoint, 0x02);
            EXPECT_EQ(frame.timeoutMs, 5000);
        }
        EXPECT_EQ(rig.bus.Calls(rig.device, FAKEUSB_CLEAR_HALT), open);
        rig.Queue({Report(1, 0x11, open == 2)});
        ASSERT_TRUE(rig.WaitForCodes(2));
        EXPECT_EQ(rig.codes, (std::vector<std::string>{"04001111", "04000111"}));
        EXPECT_EQ(rig.driver.Close(), 0u);
        EXPECT_EQ(rig.bus.OpenHandles(rig.device), 0);
    }
}

// The worker polls the receiver with nothing queued, goes on after sends (which write nothing to it and count
// as sent, an empty code too), and every send is shown on the send lamp.
TEST(FireFly, PollingGoesOnWithNothingQueuedAndAfterSends)
{
    Rig rig;
    LampWindow lamps;
    rig.Queue({}, true);
    ASSERT_EQ(rig.driver.Open(&rig.slot), 0u);
    rig.Queue({Report(2, 0x30, false)});
    ASSERT_TRUE(rig.WaitForCodes(2));

    FakeDevice device;
    CIRSignal code;
    SetCode(code, "04000107");
    CIRSignal empty;
    for (CIRSignal* pSignal : {&code, &empty, &code})
        EXPECT_EQ(rig.driver.SendSignal(&device, nullptr, pSignal, 0, 0, true, -1, 0, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return lamps.Count({UM_FLASH_INDICATOR, kSendLamp, 0}) == 3; }));
    rig.Queue({Report(2, 0x31, true)});
    ASSERT_TRUE(rig.WaitForCodes(4));

    EXPECT_EQ(rig.codes, (std::vector<std::string>{"04001230", "04000230", "04001231", "04000231"}));
    EXPECT_EQ(rig.bus.OutCount(rig.device), 2) << "the set-up only";
    EXPECT_TRUE(PumpUntil([&] { return lamps.Count({UM_FLASH_INDICATOR, kReceiveLamp, 0}) == 4; }));
}

// A send whose device goes after the worker found it ready: the worker goes back to polling instead of
// waiting for the next send.
TEST(FireFly, TheWorkerPollsAgainWhenTheReadyDeviceGoes)
{
    CFakeClock clock;
    Rig rig(clock, &clock);
    FakeDevice device;
    CIRSignal code;
    SetCode(code, "04000107");
    // Queued as the worker starts, so that its first idle round finds the device ready and its wait after it
    // lasts until the time moves on.
    rig.driver.onWorkerStart = [&] {
        rig.driver.SetReceiveWindow(&rig.window);
        rig.driver.SendSignal(&device, nullptr, &code, 0, 0, false, -1, 0, 0);
        rig.driver.ForgetWake();
    };
    rig.Queue({}, true);
    ASSERT_EQ(rig.driver.Open(&rig.slot), 0u);
    ASSERT_TRUE(PumpUntil([&] { return rig.driver.State() == CClass2_IO::STATE_SEND; }));

    EXPECT_EQ(rig.driver.RemoveDevice(&device), 0);
    rig.Queue({Report(6, 0x22, false)});
    EXPECT_TRUE(PumpUntil([&] {
        clock.Advance(10);
        rig.Drain();
        return rig.codes.size() >= 2;
    }));
    EXPECT_EQ(rig.codes, (std::vector<std::string>{"04001622", "04000622"}));
}

// A transmit that fails goes again up to 10 times; then the entry is dropped and the next one goes.
TEST(FireFly, AFailedTransmitIsRetriedTenTimes)
{
    CFakeClock clock;
    Rig rig(clock, &clock);
    rig.driver.nFailures = 11;
    rig.Queue({}, true);
    ASSERT_EQ(rig.driver.Open(&rig.slot), 0u);
    FakeDevice device;
    CIRSignal first, second;
    SetCode(first, "04000107");
    SetCode(second, "04000208");
    rig.driver.SendSignal(&device, nullptr, &first, 0, 0, false, -1, 0, 0);
    rig.driver.SendSignal(&device, nullptr, &second, 0, 0, false, -1, 0, 0);
    ASSERT_TRUE(PumpUntil([&] {
        clock.Advance(10);
        std::lock_guard lock(rig.driver.mx);
        return rig.driver.transmitted.size() >= 12;
    }));
    rig.driver.Close();
    std::vector<std::string> expected(11, "04000107");
    expected.push_back("04000208");
    EXPECT_EQ(rig.driver.transmitted, expected);
}
