#pragma once
// Device arrival and removal notices as the drivers read them. The hot-plug monitor fills in the device
// path in the "USB#VID_xxxx&PID_yyyy#..." form, so drivers match it against their prefixes, and a HID
// device's in the form its HID port gives (CHidPort::DevicePath), so a driver can compare it with its own.
#include "platform/WinTypes.h"

#include <QString>

constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

struct DEV_BROADCAST_HDR {
    DWORD dbch_devicetype = 0;
};

// A notice of type DBT_DEVTYP_DEVICEINTERFACE.
struct DEV_BROADCAST_DEVICEINTERFACE : DEV_BROADCAST_HDR {
    QString dbcc_name;
};
