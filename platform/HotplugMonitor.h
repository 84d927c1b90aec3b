#pragma once
// Device arrivals and removals, from udev, as the drivers read them: each becomes WM_DEVICECHANGE to a
// message target, with the device path in the "USB#VID_xxxx&PID_yyyy#..." form (USB devices) or the
// "HID#VID_xxxx&PID_yyyy#..." form (HID devices, the text CHidPort gives the device it opened). The part after
// the ids names the port the device sits on, so a device plugged in again where it was keeps its path. A serial
// port's path is its device node ("/dev/ttyUSB0").
#include "platform/DeviceChange.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <optional>

class CMessageTarget;
class QSocketNotifier;
struct udev;
struct udev_monitor;

using UDEV_PROPERTIES = QHash<QByteArray, QByteArray>;

// What one udev event (its properties: ACTION, SUBSYSTEM, DEVTYPE, DEVPATH, PRODUCT...) means to the drivers:
// the event (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) and the device path. Empty for events of other
// kinds or devices (USB interfaces, hubs' other nodes, "bind", "change"...).
struct DEVICE_NOTICE {
    UINT nEvent = 0;
    QString strPath;
};
std::optional<DEVICE_NOTICE> DeviceNoticeFromUdev(const UDEV_PROPERTIES& properties);

// The device path of a udev device: subsystem "usb" with devtype "usb_device", "hidraw", or "tty" (its DEVNAME);
// empty for others.
QString DevicePathFromUdev(const UDEV_PROPERTIES& properties);

// The device path of an open hidraw node ("/dev/hidraw3"), as arrivals and removals of it will carry it;
// empty when udev does not know the node.
QString DevicePathOfHidraw(const QString& devnode);

// Lives on the thread that makes it, which must run an event loop; the target is called on that thread
// (directly when it lives there too), and the notice lives for the call.
class CHotplugMonitor : public QObject
{
    Q_OBJECT
public:
    explicit CHotplugMonitor(CMessageTarget* target, QObject* parent = nullptr);
    ~CHotplugMonitor() override;
    CHotplugMonitor(const CHotplugMonitor&) = delete;
    CHotplugMonitor& operator=(const CHotplugMonitor&) = delete;

    // False when the system gave no udev monitor to listen with (then no arrival is ever seen).
    bool IsWatching() const { return m_pMonitor != nullptr; }

    // What the monitor does with one event: tells the target when the event means something to the drivers.
    // Returns whether it did. Tests hand in events of their own here (no device can be plugged in for them).
    bool Deliver(const UDEV_PROPERTIES& properties);

private:
    void OnReadable();

    QPointer<CMessageTarget> m_pTarget;
    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    QSocketNotifier* m_pNotifier = nullptr;
};
