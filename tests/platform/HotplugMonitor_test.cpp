// Real plug-ins cannot be made here, so these tests hand the monitor udev events as udev sends them.
#include "platform/HotplugMonitor.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace
{
// Builds the property map of one udev event. A null devtype or product leaves its key out
// altogether instead of storing an empty value, and a test that needs further keys inserts them
// into the result.
UDEV_PROPERTIES Event(const char* action, const char* subsystem, const char* devtype, const char* devpath,
                      const char* product = nullptr)
{
    UDEV_PROPERTIES p{{"ACTION", action}, {"SUBSYSTEM", subsystem}, {"DEVPATH", devpath}};
    if (devtype)
        p.insert("DEVTYPE", devtype);
    if (product)
        p.insert("PRODUCT", product);
    return p;
}

constexpr const char* kUsbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2";
// The part 0003:10BF:0004.0005 holds bus, vendor, product and a running number. The expected
// notice path keeps the two ids and the interface 1-1.2:1.0 but neither the running number nor
// hidrawN, so a device plugged in again at the same port keeps its path.
constexpr const char* kHidraw =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:10BF:0004.0005/hidraw/hidraw3";

// Writes down each notice the way a driver reads it, while the notice is alive.
class NoticeRecorder : public CMessageTarget
{
public:
    QStringList notices;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // lParam carries a pointer to the common header. Its device type has to be checked before
        // the cast to the longer interface structure, since only that one has a name to read.
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        // Message and wParam are written in hexadecimal and the device type in decimal, so an
        // arrival of message 0x219 with event 0x8000 and type 5 starts with "219 8000 5".
        QString text = QStringLiteral("%1 %2 %3").arg(message, 0, 16).arg(wParam, 0, 16).arg(header->dbch_devicetype);
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
            text += QLatin1Char(' ') + static_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(header)->dbcc_name;
        notices << text;
        return 1;
    }
};
} // namespace

// Runs a table of events through DeviceNoticeFromUdev. PRODUCT holds vendor, product and revision
// in hexadecimal without leading zeros, so bc7/2/100 has to be padded to VID_0BC7&PID_0002; the
// last part of the device path, 1-1.2, follows as the port. Events of no interest give an empty
// optional, not a notice with an empty path.
TEST(HotplugMonitor, UdevEventsBecomeNoticesInTheDriversPathForm)
{
    UDEV_PROPERTIES udevIds = Event("add", "usb", "usb_device", "/devices/pci0000:00/0000:00:1d.0/usb2/2-3");
    udevIds.insert("ID_VENDOR_ID", "1781");
    udevIds.insert("ID_MODEL_ID", "0938");
    UDEV_PROPERTIES serialArrival =
        Event("add", "tty", nullptr, "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/ttyUSB0/tty/ttyUSB0");
    // The notice for a serial port carries this node name as its path, which is why the terminal
    // event without DEVNAME further down gives no notice.
    serialArrival.insert("DEVNAME", "/dev/ttyUSB0");
    struct Case {
        const char* what;
        UDEV_PROPERTIES event;
        UINT nEvent; // 0: no notice
        const char* path;
    };
    const Case cases[] = {
        {"USB arrival", Event("add", "usb", "usb_device", kUsbDevice, "bc7/1/100"), DBT_DEVICEARRIVAL,
         "USB#VID_0BC7&PID_0001#1-1.2"},
        {"USB removal", Event("remove", "usb", "usb_device", kUsbDevice, "bc7/2/100"), DBT_DEVICEREMOVECOMPLETE,
         "USB#VID_0BC7&PID_0002#1-1.2"},
        {"ids from udev when the kernel's are missing", udevIds, DBT_DEVICEARRIVAL, "USB#VID_1781&PID_0938#2-3"},
        {"HID arrival", Event("add", "hidraw", nullptr, kHidraw), DBT_DEVICEARRIVAL, "HID#VID_10BF&PID_0004#1-1.2:1.0"},
        {"HID plugged in again at the same port",
         Event("remove", "hidraw", nullptr,
               "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:10BF:0004.0009/hidraw/hidraw4"),
         DBT_DEVICEREMOVECOMPLETE, "HID#VID_10BF&PID_0004#1-1.2:1.0"},
        // A device's interfaces are not devices of their own: one arrival per device.
        {"USB interface",
         Event("add", "usb", "usb_interface", "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0", "bc7/1/100"),
         0, nullptr},
        {"binding a driver", Event("bind", "usb", "usb_device", kUsbDevice, "bc7/1/100"), 0, nullptr},
        {"serial port arrival", serialArrival, DBT_DEVICEARRIVAL, "/dev/ttyUSB0"},
        {"terminal without a node", Event("add", "tty", nullptr, "/devices/virtual/tty/ttyS0"), 0, nullptr},
        {"other subsystem", Event("add", "net", nullptr, "/devices/virtual/net/lo"), 0, nullptr},
        {"unreadable ids", Event("add", "usb", "usb_device", kUsbDevice, "zz/1/100"), 0, nullptr},
        {"HID without ids", Event("add", "hidraw", nullptr, "/devices/virtual/misc/hidraw/hidraw0"), 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<DEVICE_NOTICE> notice = DeviceNoticeFromUdev(c.event);
        ASSERT_EQ(notice.has_value(), c.nEvent != 0) << c.what;
        // Cases without a notice have a null path, so the fields are compared only when there is a
        // notice.
        if (notice) {
            EXPECT_EQ(notice->nEvent, c.nEvent) << c.what;
            EXPECT_EQ(notice->strPath, QString::fromLatin1(c.path)) << c.what;
        }
    }
}

TEST(HotplugMonitor, ArrivalAndRemovalReachTheTargetAsDeviceChanges)
{
    NoticeRecorder target;
    CHotplugMonitor monitor(&target);
    EXPECT_TRUE(monitor.Deliver(Event("add", "usb", "usb_device", kUsbDevice, "bc7/1/100")));
    // A change is neither an arrival nor a removal: Deliver answers false and the target hears
    // nothing, which leaves two entries in the list below.
    EXPECT_FALSE(monitor.Deliver(Event("change", "usb", "usb_device", kUsbDevice, "bc7/1/100")));
    EXPECT_TRUE(monitor.Deliver(Event("remove", "hidraw", nullptr, kHidraw)));
    EXPECT_EQ(target.notices,
              (QStringList{"219 8000 5 USB#VID_0BC7&PID_0001#1-1.2", "219 8004 5 HID#VID_10BF&PID_0004#1-1.2:1.0"}));
}

TEST(HotplugMonitor, NoticesAfterTheTargetWentAreDropped)
{
    auto* target = new NoticeRecorder;
    CHotplugMonitor monitor(target);
    // The target goes while the monitor lives on. The same event reached a living target in the
    // test above, so false here comes from the target's absence, and the monitor must find that
    // out without touching the freed object.
    delete target;
    EXPECT_FALSE(monitor.Deliver(Event("add", "usb", "usb_device", kUsbDevice, "bc7/1/100")));
}

TEST(HotplugMonitor, UnknownHidrawNodeHasNoPath)
{
    EXPECT_TRUE(DevicePathOfHidraw(QStringLiteral("/dev/hidraw-none")).isEmpty());
}
