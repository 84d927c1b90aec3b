#include "platform/HotplugMonitor.h"

#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <libudev.h>

namespace
{
QString IdsText(const char* kind, uint vendor, uint product)
{
    return QStringLiteral("%1#VID_%2&PID_%3#")
        .arg(QLatin1String(kind))
        .arg(vendor, 4, 16, QLatin1Char('0'))
        .arg(product, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// PRODUCT of a USB device is "vendor/product/release" in hex without leading zeros ("bc7/1/100"); udev's own
// ID_VENDOR_ID and ID_MODEL_ID stand in when the kernel's is missing.
bool UsbIds(const UDEV_PROPERTIES& properties, uint* vendor, uint* product)
{
    const QList<QByteArray> parts = properties.value("PRODUCT").split('/');
    bool okVendor = false;
    bool okProduct = false;
    if (parts.size() >= 2) {
        *vendor = parts[0].toUInt(&okVendor, 16);
        *product = parts[1].toUInt(&okProduct, 16);
    } else {
        *vendor = properties.value("ID_VENDOR_ID").toUInt(&okVendor, 16);
        *product = properties.value("ID_MODEL_ID").toUInt(&okProduct, 16);
    }
    return okVendor && okProduct && *vendor <= 0xFFFF && *product <= 0xFFFF;
}

// A hidraw node sits below its HID device "bus:vendor:product.instance" (all hex), which sits below the
// USB interface ("1-1.2:1.0") or another parent; the instance number changes with every plug-in, the parent
// does not.
QString HidrawPath(const QByteArray& devpath)
{
    static const QRegularExpression hidDevice(QStringLiteral("^([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\\."
                                                             "[0-9A-Fa-f]+$"));
    const QStringList parts = QString::fromUtf8(devpath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 1; i > 0; --i) {
        const QRegularExpressionMatch m = hidDevice.match(parts[i]);
        if (m.hasMatch())
            return IdsText("HID", m.captured(2).toUInt(nullptr, 16), m.captured(3).toUInt(nullptr, 16)) + parts[i - 1];
    }
    return QString();
}

UDEV_PROPERTIES PropertiesOf(udev_device* device)
{
    UDEV_PROPERTIES properties;
    for (udev_list_entry* e = udev_device_get_properties_list_entry(device); e; e = udev_list_entry_get_next(e))
        properties.insert(udev_list_entry_get_name(e), udev_list_entry_get_value(e));
    return properties;
}
} // namespace

QString DevicePathFromUdev(const UDEV_PROPERTIES& properties)
{
    const QByteArray subsystem = properties.value("SUBSYSTEM");
    const QByteArray devpath = properties.value("DEVPATH");
    if (subsystem == "hidraw")
        return HidrawPath(devpath);
    // A serial port is known by its node, which a slot names (or a link to it does).
    if (subsystem == "tty")
        return QString::fromUtf8(properties.value("DEVNAME"));
    uint vendor = 0;
    uint product = 0;
    if (subsystem != "usb" || properties.value("DEVTYPE") != "usb_device" || !UsbIds(properties, &vendor, &product))
        return QString();
    const QByteArray port = devpath.mid(devpath.lastIndexOf('/') + 1);
    return port.isEmpty() ? QString() : IdsText("USB", vendor, product) + QString::fromUtf8(port);
}

std::optional<DEVICE_NOTICE> DeviceNoticeFromUdev(const UDEV_PROPERTIES& properties)
{
    const QByteArray action = properties.value("ACTION");
    DEVICE_NOTICE notice;
    if (action == "add")
        notice.nEvent = DBT_DEVICEARRIVAL;
    else if (action == "remove")
        notice.nEvent = DBT_DEVICEREMOVECOMPLETE;
    else
        return std::nullopt;
    notice.strPath = DevicePathFromUdev(properties);
    if (notice.strPath.isEmpty())
        return std::nullopt;
    return notice;
}

QString DevicePathOfHidraw(const QString& devnode)
{
    udev* u = udev_new();
    if (!u)
        return QString();
    QString path;
    const QByteArray sysname = QFileInfo(devnode).fileName().toLocal8Bit();
    if (udev_device* device = udev_device_new_from_subsystem_sysname(u, "hidraw", sysname.constData())) {
        // Named here rather than read from the properties, which a device read from sysfs fills in lazily.
        path = DevicePathFromUdev({{"SUBSYSTEM", "hidraw"}, {"DEVPATH", udev_device_get_devpath(device)}});
        udev_device_unref(device);
    }
    udev_unref(u);
    return path;
}

// Events after udev's rules have run, so a device that arrives can be opened at once.
CHotplugMonitor::CHotplugMonitor(CMessageTarget* target, QObject* parent) : QObject(parent), m_pTarget(target)
{
    m_pUdev = udev_new();
    if (!m_pUdev)
        return;
    m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (!m_pMonitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "usb", "usb_device");
    udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "hidraw", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "tty", nullptr);
    if (udev_monitor_enable_receiving(m_pMonitor) < 0) {
        udev_monitor_unref(m_pMonitor);
        m_pMonitor = nullptr;
        return;
    }
    m_pNotifier = new QSocketNotifier(udev_monitor_get_fd(m_pMonitor), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CHotplugMonitor::OnReadable);
}

CHotplugMonitor::~CHotplugMonitor()
{
    delete m_pNotifier; // before its socket goes
    if (m_pMonitor)
        udev_monitor_unref(m_pMonitor);
    if (m_pUdev)
        udev_unref(m_pUdev);
}

bool CHotplugMonitor::Deliver(const UDEV_PROPERTIES& properties)
{
    const std::optional<DEVICE_NOTICE> notice = DeviceNoticeFromUdev(properties);
    if (!notice || !m_pTarget)
        return false;
    DEV_BROADCAST_DEVICEINTERFACE header;
    header.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header.dbcc_name = notice->strPath;
    SendMessage(m_pTarget, WM_DEVICECHANGE, notice->nEvent,
                reinterpret_cast<LPARAM>(static_cast<DEV_BROADCAST_HDR*>(&header)));
    return true;
}

void CHotplugMonitor::OnReadable()
{
    while (udev_device* device = udev_monitor_receive_device(m_pMonitor)) {
        Deliver(PropertiesOf(device));
        udev_device_unref(device);
    }
}
