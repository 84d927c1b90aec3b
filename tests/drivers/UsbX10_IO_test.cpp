#include "drivers/UsbX10_IO.h"

#include "DriverTestUtil.h"
#include "QuickClock.h"
#include "SendQueueTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/HotplugMonitor.h"
#include "platform/WindowMessages.h"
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
constexpr quint16 kCm15a = 0x0001;
constexpr quint16 kCm19a = 0x0002;
constexpr int kListenPowerLine = 0, kListenRf = 1, kListenBoth = 2, kNotListening = -1;

std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Records what the upload dialogue hands the worker: each read, in hex.
template <class Driver> class Recording : public Driver
{
public:
    using Driver::Driver;
    ~Recording() override { this->Close(); }

    std::vector<std::string> Reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    void ClearReads()
    {
        std::lock_guard lock(m_mutex);
        m_reads.clear();
    }

protected:
    BOOL ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead) override
    {
        const BOOL bRead = Driver::ReadPort(pBuf, n, pRead);
        if (*pRead > 0) {
            std::lock_guard lock(m_mutex);
            m_reads.push_back(Hex(QByteArray(reinterpret_cast<const char*>(pBuf), int(*pRead))));
        }
        return bRead;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_reads;
};

// The fake bus with one device of the product, which acknowledges every frame written to it with 0x55, as
// the CM15A does (the CM19A's one-byte acknowledgement).
class UsbX10 : public testing::Test
{
protected:
    void SetUp() override
    {
        CFakeUsbBus::UseForProgram();
        ASSERT_TRUE(bus.IsLoaded()) << CFakeUsbBus::LibraryPath().toStdString();
        ResetBus();
        slot.RXMode = kListenBoth + 1;
    }

    void ResetBus()
    {
        bus.Reset();
        // Reads wait a tenth of their time-out.
        bus.SetTimeScale(10);
    }

    int Plug(quint16 product)
    {
        const int device = bus.AddDevice(kVendor, product);
        bus.SetWriteReply(device, QByteArray(1, '\x55'));
        return device;
    }
    // Queues the X10 entries on the band and waits until the driver is done with them.
    static void Send(CBase_IO& driver, const char* entries, BYTE nBand)
    {
        CIRSignal sig;
        const QByteArray bytes = Bytes(entries);
        sig.SetX10Bytes(reinterpret_cast<const BYTE*>(bytes.constData()), int(bytes.size()));
        FakeDevice device;
        ASSERT_EQ(driver.SendSignal(&device, nullptr, &sig, 0, nBand, false, -1, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }, 30s));
    }
    // The frames written to the device so far, taken.
    std::vector<std::string> Written(int device, int nEndpoint = 0x02)
    {
        std::vector<std::string> frames;
        for (CFakeUsbBus::OutFrame out = bus.TakeOut(device); out.endpoint != -1; out = bus.TakeOut(device)) {
            EXPECT_EQ(out.endpoint, nEndpoint);
            frames.push_back(Hex(out.bytes));
        }
        return frames;
    }

    CFakeUsbBus bus;
    QuickClock clock;
    DONGLE_SLOT slot;
    CMessageRecorder window;
};

} // namespace

// How the transport finds its device: the endpoints by a probe read that a missing endpoint refuses with
// -22, a kernel driver holding the device detached, one more try 100 ms after a failed one.
TEST_F(UsbX10, TransportOpensTheDeviceItFinds)
{
    struct Case {
        const char* name;
        int in, out;
        bool bKernelDriver;
        int nOpenFailures;
        bool bOpens;
    };
    const Case cases[] = {
        {"endpoints 0x81 and 0x02", 0x81, 0x02, false, 0, true},
        {"endpoints 0x83 and 0x04", 0x83, 0x04, false, 0, true},
        {"a kernel driver holds it", 0x81, 0x02, true, 0, true},
        {"the first open fails", 0x81, 0x02, false, 1, true},
        {"both opens fail", 0x81, 0x02, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBus();
        bus.AddDevice(kVendor, kCm19a); // not ours
        const int device = Plug(kCm15a);
        bus.SetEndpoints(device, c.in, c.out);
        bus.SetKernelDriver(device, c.bKernelDriver);
        for (int k = 0; k < c.nOpenFailures; ++k)
            bus.FailNext(device, FAKEUSB_OPEN, -1);
        CCM15A_USB usb;
        ASSERT_EQ(usb.Open(), c.bOpens);
        EXPECT_EQ(bus.OpenHandles(device), c.bOpens ? 1 : 0);
        if (!c.bOpens)
            continue;
        EXPECT_EQ(usb.Open(), true) << "already open";
        EXPECT_EQ(bus.OpenHandles(device), 1) << "opened once";
        const BYTE frame[] = {0x04, 0x66};
        EXPECT_EQ(usb.Write(frame, 2), 2);
        EXPECT_EQ(Written(device, c.out), std::vector<std::string>{"04 66"});
        bus.QueueIn(device, c.in, Bytes("5a 02 00 66"));
        EXPECT_EQ(Hex(usb.TakeFrame(100)), "5a 02 00 66");
        usb.Close();
        usb.Close();
        EXPECT_EQ(bus.OpenHandles(device), 0);
        EXPECT_EQ(bus.Calls(device, FAKEUSB_RELEASE_INTERFACE), 1);
    }
    ResetBus();
    CCM19A_USB none;
    EXPECT_FALSE(none.Open()) << "no device";
}

// Write waits for the transfer: a failed transfer, a closed transport and a length the device does not take
// are told to the caller.
TEST_F(UsbX10, TransportWriteTellsWhatBecameOfTheFrame)
{
    const int device = Plug(kCm19a);
    CCM19A_USB usb;
    ASSERT_TRUE(usb.Open());
    const BYTE frame[11] = {0x20, 0x60, 0x9f, 0x00, 0xff};
    bus.FailNext(device, FAKEUSB_INTERRUPT_WRITE, -110);
    EXPECT_EQ(usb.Write(frame, 5), -1);
    EXPECT_EQ(usb.Write(frame, 5), 5);
    EXPECT_EQ(usb.Write(frame, 0), 0);
    EXPECT_EQ(usb.Write(frame, 11), 0);
    EXPECT_EQ(Written(device), std::vector<std::string>{"20 60 9f 00 ff"});
    for (CFakeUsbBus::OutFrame out = bus.TakeOut(device); out.endpoint != -1; out = bus.TakeOut(device))
        ADD_FAILURE() << Hex(out.bytes);
    usb.Close();
    EXPECT_EQ(usb.Write(frame, 5), -1);
    EXPECT_EQ(bus.Calls(device, FAKEUSB_INTERRUPT_WRITE), 2);
}

// What the CM15A's frames hand the worker in the upload dialogue (the poll, the length, the mask and data),
// by receive mode and learning band; each is followed by a clock request, which is answered.
TEST_F(UsbX10, Cm15aFramesBecomeUploads)
{
    struct Case {
        const char* frame;
        int nListen;
        int nLearn;
        const char* reads; // "" refused
    };
    const Case cases[] = {
        {"5a 02 00 66", kListenPowerLine, -1, "5a|02|00 66"},
        {"5a 02 01 62", kListenBoth, -1, "5a|02|01 62"},
        {"5a 03 02 66 62", kListenPowerLine, -1, "5a|03|01 62 66"},
        {"5a 05 08 66 6e 62 63", kListenPowerLine, -1, "5a|05|01 63 62 6e 66"},
        {"5a 03 02 66", kListenPowerLine, -1, ""},                    // too short for its mask
        {"5a 05 08 66 6e 62", kListenPowerLine, -1, ""},              // too short for its mask
        {"5a 02 04 66", kListenPowerLine, -1, ""},                    // unknown mask
        {"5a 02", kListenPowerLine, -1, ""},                          // no mask
        {"5a 02 00 66", kListenRf, -1, ""},                           // not listened to
        {"5a 02 00 66", kNotListening, -1, ""},                       // not listened to
        {"5a 02 00 66", kListenRf, 2, "5a|02|00 66"},                 // learning both bands
        {"5d 20 60 9f 00 ff", kListenRf, -1, "5a|03|02 66 62"},       // A1 On
        {"5d 20 60 9f 20 df", kListenBoth, -1, "5a|03|02 66 63"},     // A1 Off
        {"5d 20 34 cb 58 a7", kListenRf, -1, "5a|03|02 cc c2"},       // P16 On
        {"5d 20 60 9f 98 67", kListenRf, -1, "5a|04|02 6a 64 0a"},    // A Dim: its unit bits make A4
        {"5d 20 64 9b 88 77", kListenRf, -1, "5a|04|02 63 65 0a"},    // A Bright, b1 bit 2 set: A11
        {"5d 20 60 9f 80 7f", kListenRf, -1, "5a|03|02 66 60"},       // A All Units Off
        {"5d 20 60 9f 90 6f", kListenRf, -1, "5a|03|02 6e 61"},       // A All Lights On: A2
        {"5d 20 60 9f 00 ff", kListenPowerLine, -1, ""},              // not listened to
        {"5d 20 60 9f 00 ff", kListenPowerLine, 1, "5a|03|02 66 62"}, // learning RF
        {"5d 20 60 9f 00", kListenRf, -1, ""},                        // short
        {"5d 29 60 9f 00 ff", kListenRf, -1, ""},                     // not an X10 code
        {"77 02 00 66", kListenBoth, -1, ""},                         // unknown kind
    };
    const int device = Plug(kCm15a);
    Recording<CCM15AX_IO> driver(clock);
    ASSERT_EQ(driver.Open(&slot), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " listening " + std::to_string(c.nListen) + " learning " +
                     std::to_string(c.nLearn));
        slot.RXMode = DWORD(c.nListen + 1);
        driver.SetReceiveWindow(&window);
        if (c.nLearn >= 0)
            driver.StartLearn(nullptr, c.nLearn);
        driver.ClearReads();
        bus.QueueIn(device, 0x81, Bytes(c.frame));
        bus.QueueIn(device, 0x81, Bytes("a5 00"));
        ASSERT_TRUE(PumpUntil([&] { return bus.OutCount(device) > 0; }));
        EXPECT_EQ(Written(device), std::vector<std::string>{"9b 00 00 00 00 00 07"}) << "the clock answer";
        std::vector<std::string> reads = driver.Reads();
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.back(), "a5");
        reads.pop_back();
        std::string joined;
        for (const std::string& read : reads)
            joined += (joined.empty() ? "" : "|") + read;
        EXPECT_EQ(joined, c.reads);
        driver.EndLearn();
    }
}

// What each driver writes for the X10 entries of a signal on a band.
TEST_F(UsbX10, EntriesBecomeFrames)
{
    struct Case {
        quint16 product;
        BYTE nBand;
        const char* entries;
        std::vector<std::string> frames;
    };
    const std::string a1On = "eb 20 60 9f 00 ff";
    const Case cases[] = {
        {kCm15a, 0, "04 66 06 62", {"04 66", "06 62"}},
        {kCm15a, 0, "04 66 1e 64", {"04 66", "06 64 1e"}},                // Dim by 3 steps: level 30
        {kCm15a, 0, "fe 65", {"06 65 d2"}},                               // Bright by 31 steps: level 210 at most
        {kCm15a, 0, "04 66 07 67 01 02 31", {"04 66", "07 67 01 02 31"}}, // extended code as it stands
        {kCm15a, 0, "00 04 66 06", {"04 66"}},                            // a byte without header bit, a cut entry
        {kCm15a, 1, "04 66 06 62", {a1On}},
        {kCm15a, 1, "06 62", {}},                                                     // On before any address
        {kCm15a, 1, "06 60", {"eb 20 60 9f 80 7f"}},                                  // All Units Off needs none
        {kCm15a, 1, "06 61", {"eb 20 60 9f 90 6f"}},                                  // All Lights On
        {kCm15a, 1, "04 cc 06 c3", {"eb 20 34 cb 78 87"}},                            // P16 Off
        {kCm15a, 1, "04 67 06 62", {"eb 20 64 9b 00 ff"}},                            // A9 On: unit bit 3 in b1
        {kCm15a, 1, "04 66 06 64 06 65", {"eb 20 60 9f 98 67", "eb 20 60 9f 88 77"}}, // Dim, Bright
        {kCm15a, 1, "04 66 06 68 07 67 01 02 31", {}}, // no RF code: Hail Request, extended
        {kCm15a, 2, "04 66 06 62", {"04 66", "06 62", a1On}},
        {kCm15a, 7, "04 66 06 62", {"04 66", "06 62", a1On}}, // any band above 2 is both
        {kCm19a, 0, "04 66 06 62", {"20 60 9f 00 ff"}},
        {kCm19a, 2, "04 66 06 65 06 63", {"20 60 9f 88 77", "20 60 9f 20 df"}},
        {kCm19a, 0, "06 62", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + " band " + std::to_string(c.nBand) + ": " + c.entries);
        ResetBus();
        const int device = Plug(c.product);
        std::unique_ptr<CBase_IO> driver;
        if (c.product == kCm15a)
            driver = std::make_unique<CCM15AX_IO>(clock);
        else
            driver = std::make_unique<CCM19AX_IO>(clock);
        ASSERT_EQ(driver->Open(&slot), 0u);
        Send(*driver, c.entries, c.nBand);
        EXPECT_EQ(Written(device), c.frames);
    }
}

// A write the device did not take fails the send, which the worker tries again, five times in all; with
// both bands the send fails when either does.
TEST_F(UsbX10, AFailedWriteFailsTheSend)
{
    struct Case {
        BYTE nBand;
        int nFailures;
        std::vector<std::string> frames;
        int nWrites;
    };
    const std::string a1On = "eb 20 60 9f 00 ff";
    const Case cases[] = {
        {0, 1, {"04 66", "06 62"}, 3},
        {2, 1, {a1On, "04 66", "06 62", a1On}, 5},
        {1, 1, {a1On}, 2},
        {0, 5, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nBand) + " with failures " + std::to_string(c.nFailures));
        ResetBus();
        const int device = Plug(kCm15a);
        CCM15AX_IO driver(clock);
        ASSERT_EQ(driver.Open(&slot), 0u);
        for (int k = 0; k < c.nFailures; ++k)
            bus.FailNext(device, FAKEUSB_INTERRUPT_WRITE, -110);
        Send(driver, "04 66 06 62", c.nBand);
        EXPECT_EQ(Written(device), c.frames);
        EXPECT_EQ(bus.Calls(device, FAKEUSB_INTERRUPT_WRITE), c.nWrites);
    }
}

// Unplugging closes the transport and plugging in reopens it, however often udev tells each; sends in between
// fail and are dropped, sends after it go out. Other devices' notices and those after Close change nothing.
TEST_F(UsbX10, UnplugAndReplugResumesSending)
{
    // Hands the notices to the driver, as the main window does.
    class DeviceChangeForwarder : public CMessageTarget
    {
    public:
        explicit DeviceChangeForwarder(CBase_IO& driver) : m_driver(driver) {}
        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_DEVICECHANGE)
                m_driver.OnDeviceChange(UINT(wParam), reinterpret_cast<DEV_BROADCAST_HDR*>(lParam));
            return 1;
        }

    private:
        CBase_IO& m_driver;
    };
    const auto udev = [](const char* action, const char* product) {
        return UDEV_PROPERTIES{{"ACTION", action},
                               {"SUBSYSTEM", "usb"},
                               {"DEVTYPE", "usb_device"},
                               {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2"},
                               {"PRODUCT", product}};
    };
    const int first = Plug(kCm15a);
    CCM15AX_IO driver(clock);
    DeviceChangeForwarder window(driver);
    CHotplugMonitor monitor(&window);
    ASSERT_EQ(driver.Open(&slot), 0u);
    Send(driver, "04 66 06 62", 0);
    EXPECT_EQ(Written(first), (std::vector<std::string>{"04 66", "06 62"}));

    bus.RemoveDevice(first);
    ASSERT_TRUE(monitor.Deliver(udev("remove", "bc7/1/100")));
    ASSERT_TRUE(monitor.Deliver(udev("remove", "bc7/1/100")));
    EXPECT_EQ(bus.OpenHandles(first), 0);
    EXPECT_EQ(bus.Calls(first, FAKEUSB_CLOSE), 1) << "closed once";
    Send(driver, "04 66 06 63", 0);

    const int second = Plug(kCm15a);
    ASSERT_TRUE(monitor.Deliver(udev("add", "bc7/2/100")));
    EXPECT_EQ(bus.OpenHandles(second), 0) << "not ours";
    ASSERT_TRUE(monitor.Deliver(udev("add", "bc7/1/100")));
    ASSERT_TRUE(monitor.Deliver(udev("add", "bc7/1/100")));
    EXPECT_EQ(bus.OpenHandles(second), 1) << "opened once";
    Send(driver, "04 6e 06 62", 0);
    EXPECT_EQ(Written(second), (std::vector<std::string>{"04 6e", "06 62"}));
    EXPECT_EQ(Written(first), std::vector<std::string>{});

    driver.Close();
    EXPECT_EQ(bus.OpenHandles(second), 0);
    ASSERT_TRUE(monitor.Deliver(udev("add", "bc7/1/100")));
    EXPECT_EQ(bus.OpenHandles(second), 0) << "a closed driver stays closed";
}

// A remote repeats its code while a key is held: the CM19A driver gives one signal, and another for the same
// key pressed again after a pause or for a different key. It takes the codes in any receive mode.
TEST_F(UsbX10, AHeldCm19aKeyGivesOneSignal)
{
    const int device = Plug(kCm19a);
    slot.RXMode = 0;
    CCM19AX_IO driver(clock);
    ASSERT_EQ(driver.Open(&slot), 0u);
    driver.SetReceiveWindow(&window);
    const QByteArray a1On = Bytes("20 60 9f 00 ff");
    constexpr int kRepeats = 8;
    const int nReadsBefore = bus.Calls(device, FAKEUSB_INTERRUPT_READ);
    bus.QueueInRepeated(device, 0x81, a1On, kRepeats);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    // The repeats were all read, then a read found nothing: the key was let go.
    ASSERT_TRUE(PumpUntil([&] { return bus.Calls(device, FAKEUSB_INTERRUPT_READ) >= nReadsBefore + kRepeats + 2; }));
    EXPECT_EQ(window.Count(UM_SIGNAL_RECEIVED), 1);
    EXPECT_EQ(TakeReceivedX10(driver), "04 66 06 62");

    bus.QueueIn(device, 0x81, Bytes("20 60 9f 00"));       // short
    bus.QueueIn(device, 0x81, Bytes("5d 20 60 9f 00 ff")); // a CM15A's frame
    bus.QueueIn(device, 0x81, a1On);
    bus.QueueIn(device, 0x81, Bytes("20 60 9f 10 ef")); // A2 On
    bus.QueueIn(device, 0x81, Bytes("20 60 9f 98 67")); // A Dim
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 4; }));
    EXPECT_EQ(TakeReceivedX10(driver), "04 66 06 62");
    EXPECT_EQ(TakeReceivedX10(driver), "04 6e 06 62");
    EXPECT_EQ(TakeReceivedX10(driver), "04 6e 0e 64") << "no address of its own: A2 stays selected";
    EXPECT_EQ(TakeReceivedX10(driver), "none");
}
