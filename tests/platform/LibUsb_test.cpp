/*
 * Drives the libusb 0.1 wrapper against a fake library whose bus the tests fill with devices,
 * frames and errors. The usual path is to add a device, let FindAndOpen search for it and set it
 * up, transfer over the handle, and end with ReleaseAndClose. The fixture's bus and wrapper use
 * the same library file, so what a test scripts on one is what the other meets. The tests outside
 * the fixture cover a library that is absent, one without the entry points, the system's own, and
 * the copy shared by the program.
 */
#include "platform/LibUsb.h"
#include "support/FakeUsbBus.h"

#include <gtest/gtest.h>
#include <thread>

using OpenStatus = CLibUsb::OpenStatus;

namespace
{
// Negated Linux errno values (ENODEV, EINVAL, EPIPE), the form in which libusb 0.1 reports a
// failed call. A result of zero or more is a success, and for transfers it is the number of bytes
// moved.
constexpr int kNoDevice = -19;
constexpr int kInvalid = -22;
constexpr int kPipe = -32;

class LibUsbOnFakeBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.IsLoaded()) << CFakeUsbBus::LibraryPath().toStdString();
        ASSERT_TRUE(usb.IsAvailable()) << usb.ErrorString().toStdString();
    }

    // Opens the only device of that vendor and product; the test fails when it cannot.
    usb01::usb_dev_handle* Open(quint16 vendor, quint16 product)
    {
        // The product is passed as both ends of the range, which makes it a range of one.
        const CLibUsb::OpenResult opened = usb.FindAndOpen(vendor, product, product);
        EXPECT_EQ(opened.status, OpenStatus::Opened);
        return opened.handle;
    }

    // Members are constructed in this order and destroyed in reverse, so the fake bus exists for
    // the whole life of the wrapper.
    CFakeUsbBus bus;
    CLibUsb usb{CFakeUsbBus::LibraryPath()};
};
} // namespace

TEST_F(LibUsbOnFakeBus, FindsTheFirstDeviceOfTheVendorWithinTheProductRange)
{
    bus.AddDevice(0x0BC7, 0x0002);
    bus.AddDevice(0x1781, 0x0938);
    bus.AddDevice(0x0BC7, 0x0004);
    bus.AddDevice(0x0BC7, 0x0007);
    bus.AddDevice(0x0BC7, 0x000B);
    struct Case {
        quint16 vendor, first, last;
        OpenStatus status;
        quint16 product;
    };
    // Both ends belong to the range: 2 to 2 finds product 2, while 8 to 10 falls between the
    // devices 7 and 11 and finds none. Product 0 is expected whenever nothing was opened.
    const Case cases[] = {
        {0x0BC7, 0x0002, 0x0002, OpenStatus::Opened, 0x0002},
        {0x1781, 0x0938, 0x0938, OpenStatus::Opened, 0x0938},
        {0x0BC7, 0x0001, 0x0001, OpenStatus::NotFound, 0},
        {0x0BC8, 0x0002, 0x0002, OpenStatus::NotFound, 0}, // same product, other vendor
        {0x0BC7, 5, 10, OpenStatus::Opened, 7},            // 4 and 11 lie outside the range
        {0x0BC7, 8, 10, OpenStatus::NotFound, 0},
    };
    for (const Case& c : cases) {
        const CLibUsb::OpenResult r = usb.FindAndOpen(c.vendor, c.first, c.last);
        EXPECT_EQ(r.status, c.status) << std::hex << c.vendor << " " << c.first << "-" << c.last;
        EXPECT_EQ(r.nProduct, c.product) << std::hex << c.vendor << " " << c.first << "-" << c.last;
        EXPECT_EQ(r.handle != nullptr, c.status == OpenStatus::Opened);
        // Runs for the cases that found nothing too, so a null handle has to be accepted here.
        usb.ReleaseAndClose(r.handle);
    }
}

TEST_F(LibUsbOnFakeBus, InterruptTransfersRoundTrip)
{
    const int device = bus.AddDevice(0x0BC7, 0x0001);
    usb01::usb_dev_handle* h = Open(0x0BC7, 0x0001);
    ASSERT_NE(h, nullptr);
    // FindAndOpen has already chosen the configuration and claimed the interface, once each, so a
    // caller can start transfers with the handle as it gets it.
    EXPECT_EQ(bus.Calls(device, FAKEUSB_SET_CONFIGURATION), 1);
    EXPECT_EQ(bus.Calls(device, FAKEUSB_CLAIM_INTERFACE), 1);

    bus.QueueIn(device, 0x81, QByteArray::fromHex("5a02006690"));
    char in[50] = {};
    ASSERT_EQ(usb.InterruptRead(h, 0x81, in, 49, 100), 5);
    EXPECT_EQ(QByteArray(in, 5), QByteArray::fromHex("5a02006690"));
    // A frame longer than the read is cut to it.
    bus.QueueIn(device, 0x81, QByteArray::fromHex("0102030405"));
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 2, 100), 2);
    EXPECT_EQ(QByteArray(in, 2), QByteArray::fromHex("0102"));

    const QByteArray command = QByteArray::fromHex("eb20609f00ff");
    EXPECT_EQ(usb.InterruptWrite(h, 0x02, command.constData(), int(command.size()), 1000), int(command.size()));
    const CFakeUsbBus::OutFrame out = bus.TakeOut(device);
    // Endpoint, time-out and bytes have to reach the library unchanged.
    EXPECT_EQ(out.endpoint, 0x02);
    EXPECT_EQ(out.timeoutMs, 1000);
    EXPECT_EQ(out.bytes, command);

    bus.SetTimeScale(1);
    // Both queued frames are used up by now. The three bytes cut from the second one are lost, not
    // kept for the next read, otherwise this read would return them instead of timing out.
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 49, 100), USB_TIMED_OUT);

    usb.ReleaseAndClose(h);
    // Giving up the handle takes two steps, releasing the interface and closing the device; the
    // two counts check one each.
    EXPECT_EQ(bus.Calls(device, FAKEUSB_RELEASE_INTERFACE), 1);
    EXPECT_EQ(bus.OpenHandles(device), 0);
}

// A transceiver whose endpoints are 0x83 and 0x04 refuses a probe on 0x81 with -22.
TEST_F(LibUsbOnFakeBus, TransfersOnEndpointsTheDeviceLacksAreRefused)
{
    const int device = bus.AddDevice(0x0BC7, 0x0001);
    bus.SetEndpoints(device, 0x83, 0x04);
    usb01::usb_dev_handle* h = Open(0x0BC7, 0x0001);
    ASSERT_NE(h, nullptr);
    char in[50];
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 49, 100), kInvalid);
    EXPECT_EQ(usb.InterruptWrite(h, 0x02, "\x55", 1, 100), kInvalid);
    // A refused transfer does not spoil the handle: the same one works on the endpoints that the
    // device does have.
    bus.QueueIn(device, 0x83, QByteArray("\x55", 1));
    EXPECT_EQ(usb.InterruptRead(h, 0x83, in, 49, 100), 1);
    EXPECT_EQ(usb.InterruptWrite(h, 0x04, "\x55", 1, 100), 1);
    usb.ReleaseAndClose(h);
}

TEST_F(LibUsbOnFakeBus, HaltedEndpointAnswersBrokenPipeUntilCleared)
{
    const int device = bus.AddDevice(0x0BC7, 0x0007);
    usb01::usb_dev_handle* h = Open(0x0BC7, 0x0007);
    ASSERT_NE(h, nullptr);
    bus.Halt(device, 0x81);
    // The frame is queued while the endpoint is halted. The first read fails without using it up,
    // and after ClearHalt the same four bytes arrive.
    bus.QueueIn(device, 0x81, QByteArray::fromHex("14ad3510"));
    char in[100];
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 100, 100), kPipe);
    EXPECT_EQ(usb.ClearHalt(h, 0x81), 0);
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 100, 100), 4);
    usb.ReleaseAndClose(h);
}

TEST_F(LibUsbOnFakeBus, ScriptedErrorsAnswerTheNextCallOnly)
{
    const int device = bus.AddDevice(0x1781, 0x0938);
    usb01::usb_dev_handle* h = Open(0x1781, 0x0938);
    ASSERT_NE(h, nullptr);
    // Errors are scripted for each kind of call separately. The one for reads is still waiting
    // after two writes have gone by and meets the first read.
    bus.FailNext(device, FAKEUSB_INTERRUPT_WRITE, USB_TIMED_OUT);
    bus.FailNext(device, FAKEUSB_INTERRUPT_READ, -5);
    // The data begins with zero bytes, so the length has to be given; it could not be found by
    // looking for a terminator.
    EXPECT_EQ(usb.InterruptWrite(h, 0x02, "\x00\x00\xcd\x01", 4, 3000), USB_TIMED_OUT);
    // A write that failed must leave no frame on the device, or the repeated write would send the
    // command twice.
    EXPECT_EQ(bus.OutCount(device), 0);
    EXPECT_EQ(usb.InterruptWrite(h, 0x02, "\x00\x00\xcd\x01", 4, 3000), 4);
    char in[8];
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 8, 3000), -5);
    bus.QueueIn(device, 0x81, QByteArray::fromHex("0000cd0106030000"));
    EXPECT_EQ(usb.InterruptRead(h, 0x81, in, 8, 3000), 8);
    usb.ReleaseAndClose(h);
}

// A device that cannot be set up is closed again, and the caller learns which step failed.
TEST_F(LibUsbOnFakeBus, SetupFailuresCloseTheDevice)
{
    const FAKEUSB_OP steps[] = {FAKEUSB_OPEN, FAKEUSB_SET_CONFIGURATION, FAKEUSB_CLAIM_INTERFACE};
    for (FAKEUSB_OP step : steps) {
        // The search takes the first match in the range, so a device left from an earlier round
        // could be opened in place of the one scripted to fail.
        bus.Reset();
        const int device = bus.AddDevice(0x0BC7, 0x0005);
        bus.FailNext(device, step, -16);
        const CLibUsb::OpenResult r = usb.FindAndOpen(0x0BC7, 5, 10);
        EXPECT_EQ(r.status, OpenStatus::SetupFailed) << step;
        EXPECT_EQ(r.handle, nullptr) << step;
        // When opening itself fails there was no handle, but after a failure in either later step
        // the wrapper holds one and must close it, as the caller gets null and cannot.
        EXPECT_EQ(bus.OpenHandles(device), 0) << step;
        // The next attempt succeeds.
        const CLibUsb::OpenResult again = usb.FindAndOpen(0x0BC7, 5, 10);
        EXPECT_EQ(again.status, OpenStatus::Opened) << step;
        usb.ReleaseAndClose(again.handle);
    }
}

TEST_F(LibUsbOnFakeBus, FailedBusScanIsReported)
{
    bus.AddDevice(0x0BC7, 0x0005);
    // A matching device is present, so the status has to tell a failed scan from a search that
    // found nothing.
    bus.SetFindBussesResult(-1);
    EXPECT_EQ(usb.FindAndOpen(0x0BC7, 5, 10).status, OpenStatus::BusError);
}

TEST_F(LibUsbOnFakeBus, UnpluggingEndsAWaitingReadAndTheDeviceIsNotFoundAgain)
{
    const int device = bus.AddDevice(0x0BC7, 0x0002);
    usb01::usb_dev_handle* h = Open(0x0BC7, 0x0002);
    ASSERT_NE(h, nullptr);
    int result = 0;
    std::thread reader([&] {
        char in[50];
        // Nothing orders this read against RemoveDevice below: the device may go before the read
        // starts or while it waits, and the result has to be the same. The plain int is safe to
        // read after the join.
        result = usb.InterruptRead(h, 0x81, in, 49, 0); // no time-out: only the unplugging ends it
    });
    bus.RemoveDevice(device);
    reader.join();
    EXPECT_EQ(result, kNoDevice);
    EXPECT_EQ(usb.InterruptWrite(h, 0x02, "\x20", 1, 100), kNoDevice);
    // The handle outlives the device. It still has to be released by its owner, and a device
    // plugged in later needs a handle of its own.
    usb.ReleaseAndClose(h);
    EXPECT_EQ(usb.FindAndOpen(0x0BC7, 2, 2).status, OpenStatus::NotFound);

    bus.AddDevice(0x0BC7, 0x0002); // plugged in again
    const CLibUsb::OpenResult again = usb.FindAndOpen(0x0BC7, 2, 2);
    EXPECT_EQ(again.status, OpenStatus::Opened);
    usb.ReleaseAndClose(again.handle);
}

TEST(LibUsb, MissingLibraryIsNotAvailable)
{
    CLibUsb usb(QStringLiteral("/no/such/folder/libusb-0.1.so.4"));
    EXPECT_FALSE(usb.IsAvailable());
    EXPECT_TRUE(usb.ErrorString().contains("not available")) << usb.ErrorString().toStdString();
    EXPECT_TRUE(usb.ErrorString().contains("/no/such/folder/libusb-0.1.so.4")) << usb.ErrorString().toStdString();
    EXPECT_EQ(usb.usb_open, nullptr);
    EXPECT_EQ(usb.FindAndOpen(0x0BC7, 1, 1).status, OpenStatus::NotAvailable);
    char in[8];
    // The null handle is noticed before the missing entry point: the answer is -22 here, while the
    // next test passes a non-null handle and gets USB_ENTRY_MISSING.
    EXPECT_EQ(usb.InterruptRead(nullptr, 0x81, in, 8, 100), kInvalid);
    usb.ReleaseAndClose(nullptr);
}

// Every entry point is optional: a library that lacks them is refused for opening, and the calls answer
// "missing" instead of jumping to nothing.
TEST(LibUsb, LibraryWithoutTheEntryPointsIsNotAvailable)
{
    // The C library loads without trouble but has none of the usb_ functions, which tells a
    // missing entry point apart from a missing file.
    CLibUsb usb(QStringLiteral("libc.so.6"));
    EXPECT_FALSE(usb.IsAvailable());
    EXPECT_TRUE(usb.ErrorString().contains("libc.so.6")) << usb.ErrorString().toStdString();
    EXPECT_EQ(usb.FindAndOpen(0x0BC7, 1, 1).status, OpenStatus::NotAvailable);
    // Any non-null pointer will do to get past the check for null; with no entry point bound,
    // there is nothing to hand it to.
    auto* anyHandle = reinterpret_cast<usb01::usb_dev_handle*>(&usb);
    char in[8];
    EXPECT_EQ(usb.InterruptRead(anyHandle, 0x81, in, 8, 100), USB_ENTRY_MISSING);
    EXPECT_EQ(usb.InterruptWrite(anyHandle, 0x02, in, 8, 100), USB_ENTRY_MISSING);
    EXPECT_EQ(usb.ClearHalt(anyHandle, 0x81), USB_ENTRY_MISSING);
    EXPECT_EQ(usb.Close(anyHandle), USB_ENTRY_MISSING);
}

// The names bound are the library's own.
TEST(LibUsb, SystemLibraryHasEveryEntryPoint)
{
    CLibUsb usb(QString::fromLatin1(CLibUsb::kLibraryName));
    // A machine without a usable library skips the test, so the result does not depend on what is
    // installed.
    if (!usb.IsAvailable())
        GTEST_SKIP() << usb.ErrorString().toStdString();
    EXPECT_NE(usb.usb_init, nullptr);
    EXPECT_NE(usb.usb_find_busses, nullptr);
    EXPECT_NE(usb.usb_find_devices, nullptr);
    EXPECT_NE(usb.usb_close, nullptr);
    EXPECT_NE(usb.usb_set_configuration, nullptr);
    EXPECT_NE(usb.usb_claim_interface, nullptr);
    EXPECT_NE(usb.usb_release_interface, nullptr);
    EXPECT_NE(usb.usb_clear_halt, nullptr);
    EXPECT_NE(usb.usb_interrupt_write, nullptr);
    EXPECT_NE(usb.usb_interrupt_read, nullptr);
    EXPECT_NE(usb.usb_detach_kernel_driver_np, nullptr);
}

TEST(LibUsb, ProgramCopyLoadsTheFileTheVariableNames)
{
    CFakeUsbBus bus;
    ASSERT_TRUE(bus.IsLoaded());
    // Has to come before TheLibUsb() is asked, because the choice of file must be in place when
    // the program's copy loads.
    CFakeUsbBus::UseForProgram();
    bus.AddDevice(0x1781, 0x0938);
    ASSERT_TRUE(TheLibUsb().IsAvailable()) << TheLibUsb().ErrorString().toStdString();
    const CLibUsb::OpenResult r = TheLibUsb().FindAndOpen(0x1781, 0x0938, 0x0938);
    EXPECT_EQ(r.status, OpenStatus::Opened);
    TheLibUsb().ReleaseAndClose(r.handle);
}
