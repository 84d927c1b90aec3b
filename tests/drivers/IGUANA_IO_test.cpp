/*
 * Tests the IGUANA driver from its pure helpers up to sending, learning and replugging on a fake
 * USB bus. The first tests call the carrier, channel and packet functions directly. The fixture
 * then puts a real driver on a fake device, which records the packets written to it, and Open must
 * come before any send or learning. USB work finishes later than the calls that start it, so the
 * tests pump events or wait for packets before they look at the results.
 */
#include "drivers/IGUANA_IO.h"

#include "DriverTestUtil.h"
#include "FakeIguana.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/DeviceChange.h"
#include "platform/LibUsb.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

using Packets = std::vector<QByteArray>;

TEST(IguanaCarrier, BytesFollowTheHalfPeriodInDeviceCycles)
{
    EXPECT_EQ(IguanaCarrierBytes(210, 0x41), std::make_pair(BYTE(4), BYTE(0x33)));
    // The encoder's range holds here too: no divider divides by zero or runs past it.
    EXPECT_EQ(IguanaCarrierBytes(0, 0x41), IguanaCarrierBytes(54, 0x41));
    // Half periods are held between 54 and 320: 0 and -5 count as 54, and 400 counts as 320.
    EXPECT_EQ(IguanaCarrierBytes(-5, 0x41), IguanaCarrierBytes(54, 0x41));
    EXPECT_EQ(IguanaCarrierBytes(400, 0x41), IguanaCarrierBytes(320, 0x41));
    // The second argument enters the result too, so the same half period gives other bytes with
    // 0x40.
    EXPECT_NE(IguanaCarrierBytes(210, 0x41), IguanaCarrierBytes(210, 0x40));
}

TEST(IguanaCarrier, EachZoneHasItsChannel)
{
    // Zones 1 to 4 each have one bit of the upper half of the byte. Zone 0 and zones out of range
    // select no channel.
    const std::pair<int, BYTE> cases[] = {{0, 0x00}, {1, 0x10}, {2, 0x20}, {3, 0x40}, {4, 0x80}, {5, 0x00}, {-1, 0x00}};
    for (const auto& [zone, mask] : cases)
        EXPECT_EQ(IguanaChannelMask(zone), mask) << zone;
}

TEST(IguanaSendData, SegmentsGoOnePerPacketWithRepeatsPacked)
{
    // After two leading bytes, each segment runs up to its 00. The second segment is the one that
    // repeats.
    const QByteArray introAndRepeat = Hex("0202"
                                          "109010"
                                          "00"
                                          "20a0"
                                          "00");
    struct Case {
        const char* name;
        QByteArray buffer;
        int repeat;
        // The room counts the closing 00. With 5 bytes, two copies of 20a0 and the 00 fit, while a
        // third copy would need 7, so it is left out.
        int room;
        // No value means the send fails because a segment does not fit; an empty list means there
        // is nothing to send.
        std::optional<Packets> packets;
    };
    const Case cases[] = {
        {"three copies fit", introAndRepeat, 3, 56, Packets{Hex("10901000"), Hex("20a020a020a000")}},
        {"as many copies as fit", introAndRepeat, 3, 5, Packets{Hex("10901000"), Hex("20a020a000")}},
        {"no repeat", introAndRepeat, 0, 56, Packets{Hex("10901000"), Hex("20a000")}},
        {"segment longer than a packet", introAndRepeat, 0, 3, std::nullopt},
        {"an empty segment ends the send",
         Hex("0201"
             "00"
             "1000"),
         0, 56, Packets{}},
        {"no segments", Hex("01"), 0, 56, Packets{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IguanaSendData(c.buffer, c.repeat, c.room), c.packets);
    }
}

// The driver with the transport steps the tests call themselves.
class ProbeIGUANA_IO : public CIGUANA_IO
{
public:
    using CIGUANA_IO::CIGUANA_IO;
    using CIGUANA_IO::SetTransmitParams;
    using CIGUANA_IO::Transmit;

    // Goes straight to Transmit, so a test chooses the exact segments instead of having them built
    // from a signal. The tests that use it call SetTransmitParams first.
    bool Send(const QByteArray& buffer)
    {
        return Transmit(0, reinterpret_cast<const BYTE*>(buffer.constData()), DWORD(buffer.size()));
    }
};

class IguanaDriver : public testing::Test
{
protected:
    explicit IguanaDriver(CFakeIguana::Setup setup = {}) : device(bus, setup)
    {
        slot.Type = DTYPE_IGUANA;
        slot.TXLoBand = 210;
        slot.TXHiBand = 144;
        slot.Debloom = slot.PrePad = 0;
        bus.SetTimeScale(5);
    }
    void SetUp() override { ASSERT_TRUE(bus.IsLoaded()); }
    // Closes the driver while the bus and the device still exist.
    void TearDown() override { driver.Close(); }

    void Open() { ASSERT_EQ(driver.Open(&slot), 0u); }
    bool Notify(UINT nEvent, const char* path)
    {
        DEV_BROADCAST_DEVICEINTERFACE notice;
        notice.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        notice.dbcc_name = QString::fromLatin1(path);
        return driver.OnDeviceChange(nEvent, &notice);
    }

    // The order of these members matters: the device is built on the bus, and the driver on usb
    // and clock, so each must come after what it uses.
    CFakeUsbBus bus;
    CLibUsb usb{CFakeUsbBus::LibraryPath()};
    CFakeIguana device;
    SkippingClock clock;
    DONGLE_SLOT slot;
    ProbeIGUANA_IO driver{usb, clock};
};

TEST_F(IguanaDriver, OpenReadsTheDeviceAndTurnsTheReceiverOff)
{
    Open();
    // Command 0x01 asks for the version and comes first; 0x14, which turns the receiver off, comes
    // last.
    EXPECT_EQ(device.Controls(), (std::vector<int>{0x01, 0x10, 0x11, 0x14}));
    EXPECT_EQ(driver.Usb().Version(), 0x0308);
    EXPECT_EQ(driver.Usb().PacketSize(), 64);
    for (const QByteArray& control : device.Packets())
        EXPECT_EQ(control.left(3), Hex("0000cd"));
}

TEST(IguanaFirmware, OldFirmwareIsRefusedAfterFourAttempts)
{
    // The limit lies between 0x0305, which is refused, and 0x0306, which is accepted.
    const std::pair<quint16, DWORD> cases[] = {
        {0x0305, IOSTATUS_INIT_FAILED}, {0x0101, IOSTATUS_INIT_FAILED}, {0x0000, IOSTATUS_INIT_FAILED}, {0x0306, 0}};
    for (const auto& [version, status] : cases) {
        SCOPED_TRACE(version);
        // Each case gets its own bus, device and driver, so the commands counted below belong to
        // one version alone.
        CFakeUsbBus bus;
        CLibUsb usb{CFakeUsbBus::LibraryPath()};
        CFakeIguana device(bus, {version, 0x41, 64});
        SkippingClock clock;
        CIGUANA_IO driver(usb, clock);
        DONGLE_SLOT slot;
        slot.Type = DTYPE_IGUANA;
        EXPECT_EQ(driver.Open(&slot), status);
        if (status != 0) {
            EXPECT_EQ(device.Controls(), std::vector<int>(4, 0x01)) << "nothing after the version";
            // A refused device must not stay open.
            EXPECT_EQ(bus.OpenHandles(device.Device()), 0);
        }
        driver.Close();
    }
}

TEST_F(IguanaDriver, SendPacketsCarryLengthChannelAndCarrier)
{
    Open();
    CSignalProbe sig;
    // The pair 0, 0 parts the once part from the repeat part, which gives the two packets expected
    // below.
    sig.SetTiming(Runs({560, 560, 560, 1690, 0, 0, 560, 2000}));
    FakeDevice dev;
    const auto [a, b] = IguanaCarrierBytes(210, 0x41);
    for (const int zone : {0, 3}) {
        SCOPED_TRACE(zone);
        // The device keeps its packets from the earlier zone, so the check starts behind them.
        const size_t before = device.SendPackets().size();
        dev.zone = zone;
        ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -2, 2, zone), 0);
        // Both the signal's count and the USB side must be finished; otherwise the list could be
        // read before the second packet is in it.
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0 && driver.Usb().SendDone(); }));
        const Packets sent = device.SendPackets();
        ASSERT_EQ(sent.size(), before + 2) << "the once part and the repeat part";
        for (size_t k = before; k < sent.size(); ++k) {
            const QByteArray& packet = sent[k];
            EXPECT_EQ(packet.left(4), Hex("0000cd15"));
            // The first 8 bytes are the header, and its fifth byte holds the number of data bytes
            // after it.
            EXPECT_EQ(BYTE(packet[4]), packet.size() - 8);
            EXPECT_EQ(BYTE(packet[5]), IguanaChannelMask(zone));
            EXPECT_EQ(BYTE(packet[6]), a);
            EXPECT_EQ(BYTE(packet[7]), b);
            EXPECT_TRUE(packet.endsWith('\0'));
        }
    }
}

class IguanaSmallPackets : public IguanaDriver, public testing::WithParamInterface<int>
{
protected:
    IguanaSmallPackets() : IguanaDriver({0x0308, 0x41, BYTE(GetParam())}) {}
};

TEST_P(IguanaSmallPackets, ASendThatDoesNotFitFailsAndWritesNothing)
{
    Open();
    driver.SetTransmitParams(210, 0, 0);
    // A packet of 12 has room for 4 bytes: the 2-byte segment fits, the 6-byte one does not.
    const bool bFits = GetParam() >= 12;
    EXPECT_EQ(driver.Send(Hex("0100"
                              "109000")),
              bFits);
    // With its closing 00 this segment takes 6 bytes, too many for each of the sizes tested.
    EXPECT_FALSE(driver.Send(Hex("0100"
                                 "1090109010"
                                 "00")));
    if (bFits)
        ASSERT_TRUE(PumpUntil([&] { return driver.Usb().SendDone(); }));
    EXPECT_EQ(device.SendPackets().size(), bFits ? 1u : 0u);
}

// A size of 9 leaves 1 byte behind the 8-byte header, too little for the 3 bytes of the short
// segment, and 0 is smaller than the header itself.
INSTANTIATE_TEST_SUITE_P(PacketSizes, IguanaSmallPackets, testing::Values(0, 9, 12));

TEST_F(IguanaDriver, AMissingAcknowledgementOnlyDelaysTheNextSend)
{
    Open();
    device.AcknowledgeSends(false);
    driver.SetTransmitParams(210, 0, 0);
    EXPECT_TRUE(driver.Send(Hex("0100"
                                "109000")));
    // Opening wrote four packets, so the first send is the fifth and the next one the sixth.
    ASSERT_TRUE(device.WaitForPackets(5));
    EXPECT_TRUE(driver.Send(Hex("0100"
                                "209000")));
    ASSERT_TRUE(device.WaitForPackets(6));
    EXPECT_EQ(device.SendPackets().size(), 2u);
    // The second send was accepted and written, but it too stays unacknowledged.
    EXPECT_FALSE(driver.Usb().SendDone());
}

class IguanaLearning : public IguanaDriver
{
protected:
    void StartLearning()
    {
        Open();
        driver.StartLearn(&target, 0);
        // Four commands come from opening, so the fifth is the one that starts learning.
        ASSERT_TRUE(PumpUntil([&] { return device.Controls().size() == 5; }));
        ASSERT_EQ(device.Controls().back(), 0x12) << "receiver on";
    }

    const QByteArray pulses = Hex("1090109010901090");
    const QByteArray silence = Hex("8080808080808080");
    CSignalProbe target;
};

// Eight packets are queued and two are dropped, the leading silence and the fifth in a row. The
// six that stay are pulses, four silences and pulses, which makes 42 bytes of progress.
TEST_F(IguanaLearning, SilenceBeforePulsesAndLongSilenceAreNotCaptured)
{
    StartLearning();
    device.QueuePulses(silence); // before any pulse: dropped
    device.QueuePulses(pulses);
    for (int k = 0; k < 5; ++k)
        device.QueuePulses(silence); // the fifth in a row is dropped
    device.QueuePulses(pulses);
    // Each kept packet adds 7 bytes: its last one is overwritten by the next.
    EXPECT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 6 * 7; }));
    driver.EndLearn();
    EXPECT_TRUE(PumpUntil([&] { return device.Controls().back() == 0x14; }))
        << "ending learning turns the receiver off";
    EXPECT_FALSE(target.Timing().isEmpty());
}

TEST_F(IguanaLearning, ACaptureEndsAt550Bytes)
{
    StartLearning();
    // At 7 bytes each, 80 packets would come to 560, enough to run past the limit of 550.
    for (int k = 0; k < 80; ++k)
        device.QueuePulses(pulses);
    EXPECT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 550; }));
    // The receiver goes off before EndLearn is called, so the full capture alone causes it.
    EXPECT_TRUE(PumpUntil([&] { return device.Controls().back() == 0x14; })) << "the full capture stops the receiver";
    driver.EndLearn();
    EXPECT_FALSE(target.Timing().isEmpty());
}

TEST_F(IguanaDriver, UnpluggingClosesAndPluggingInOpensAgain)
{
    Open();
    device.Unplug();
    EXPECT_TRUE(Notify(DBT_DEVICEREMOVECOMPLETE, "USB#VID_1781&PID_0938#1-4"));
    EXPECT_FALSE(driver.Usb().IsOpen());
    device.PlugIn();
    // The notice is answered with true although nothing opens, so the result does not tell whether
    // the device was opened.
    EXPECT_TRUE(Notify(DBT_DEVICEARRIVAL, "USB#VID_0BC7&PID_0001#1-3"));
    EXPECT_FALSE(driver.Usb().IsOpen()) << "another device";
    // The path matches in lower case too.
    EXPECT_TRUE(Notify(DBT_DEVICEARRIVAL, "usb#vid_1781&pid_0938#1-4"));
    EXPECT_TRUE(driver.Usb().IsOpen());
    // One open handle shows that the one from before the unplugging was released.
    EXPECT_EQ(bus.OpenHandles(device.Device()), 1);
}

} // namespace
