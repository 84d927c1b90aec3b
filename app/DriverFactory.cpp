/*
 * Turns an interface type code into a driver, its receive presets and the texts shown for its
 * slot. The type code is the index into the table, so row order must match the codes, and the
 * functions that index by type check it against kDongleTypeCount first. Creation and presets are
 * separate steps because the presets go into the slot after the driver's open; the failure text is
 * built from the status and port left in the slot.
 */
#include "app/DriverFactory.h"
#include "app/DevicePermission.h"

#include "app/SystemInfo.h"
#include "drivers/AudioIROut_IO.h"
#include "drivers/Base_IO.h"
#include "drivers/Cmnd_IO.h"
#include "drivers/FireFly_IO.h"
#include "drivers/GCITACH_IO.h"
#include "drivers/IGUANA_IO.h"
#include "drivers/IR200L_IO.h"
#include "drivers/InstX_IO.h"
#include "drivers/MyBlaster_IO.h"
#include "drivers/Serial_IO.h"
#include "drivers/Tira_IO.h"
#include "drivers/UIRT_IO.h"
#include "drivers/UsbX10_IO.h"
#include "drivers/WINMCE_IO.h"
#include "platform/RegistryStore.h"
#include "platform/ResString.h"
#include "platform/SerialPort.h"

namespace
{

constexpr UINT IDS_HARDWARE_SKIPPED = 2143;
constexpr UINT IDS_DONGLE_NOT_RECOGNISED = 2227;
constexpr UINT IDS_DONGLE_INIT_FAILED = 2228;
constexpr UINT IDS_DONGLE_PORT_OPEN_FAILED = 2229;
constexpr UINT IDS_DONGLE_UNKNOWN_TYPE = 2230;
constexpr DWORD kDriverStatusBase = 0x20000000; // below it a status is a system error code

// Gives each driver class a plain function of one signature, so the table can hold a pointer to it
// and nothing is constructed until a row is called.
template <typename Driver> CBase_IO* Create()
{
    return new Driver;
}

} // namespace

// clang-format off
const DRIVER_FACTORY_ROW g_aDriverFactory[kDongleTypeCount] = {
    // driver   RXStop        Debloom/PrePad 0
    {nullptr,   kKeepPreset,  false}, // 0 none
    {Create<CSerial_IO>, 1000, false}, // 1 Norv-IR Special
    {Create<CIR200L_IO>, 600, true}, // 2 IR200L
    {Create<CCmnd_IO>, kKeepPreset, false}, // 3 CM11A
    {Create<CTira2_IO>, 5, true}, // 4 Tira2
    {Create<CMyBlaster_IO>, 3, true}, // 5 MyBlaster
    {Create<CUIRT_IO>, 5, true}, // 6 UIRT
    {Create<CFireFly_IO>, 3, true}, // 7 Firefly
    {Create<CUIRT_IO>, 5, true}, // 8 ADS, served by the UIRT driver
    {Create<CInstX_IO>, kKeepPreset, false}, // 9 2414U
    {Create<CCM15AX_IO>, kKeepPreset, false}, // 10 CM15A
    {Create<CCM19AX_IO>, kKeepPreset, false}, // 11 CM19A
    {Create<CIGUANA_IO>, 5, true}, // 12 IguanaWorks
    {Create<CGCITACH_IO>, 5, true}, // 13 iTach
    {Create<CAudioIROut_IO>, 5, true}, // 14 audio IR output
    {Create<CWINMCE_IO>, 0, true}, // 15 Media Center
};
// clang-format on

CBase_IO* CreateDongleDriver(DWORD type)
{
    // The range test must come first, since it keeps the table from being read past its end. Type
    // 0 passes it and is stopped by its null pointer.
    if (type >= DWORD(kDongleTypeCount) || !g_aDriverFactory[type].pfnCreate)
        return nullptr;
    return g_aDriverFactory[type].pfnCreate();
}

void ApplyReceivePresets(DONGLE_SLOT& slot)
{
    if (slot.Type >= DWORD(kDongleTypeCount))
        return;
    const DRIVER_FACTORY_ROW& row = g_aDriverFactory[slot.Type];
    // The marker for keeping is -1 because 0 is a real preset: type 15 sets RXStop to 0, while
    // type 3 leaves it alone. Type 5 gets RXStop 3 and has Debloom and PrePad cleared.
    if (row.nRXStop != kKeepPreset)
        slot.RXStop = row.nRXStop;
    if (row.bClearDecoder)
        slot.Debloom = slot.PrePad = 0;
}

QString DongleSlotTitle(UINT stringId, int nSlot, DWORD type)
{
    // The bound is checked before the name table is indexed, so an unknown code still gets a
    // title.
    const QString name =
        type < DWORD(kDongleTypeCount) ? QString::fromUtf16(g_aDongleTypes[type].szName) : QStringLiteral("?????");
    return QStringLiteral("%1 %2 - %3").arg(LoadResString(stringId)).arg(nSlot).arg(name);
}

namespace
{

// A port that names a device node (a path or COM<n>) and could not be opened: whether permissions were the cause.
QString PermissionCause(const DONGLE_SLOT& slot)
{
    // Other statuses do not point to a refused open, so the device node is not examined for them.
    if (slot.dwStatus != IOSTATUS_PORT_OPEN_FAILED && slot.dwStatus != ERROR_ACCESS_DENIED)
        return QString();
    const QString node = CSerialPort::DevicePath(slot.Port, CRegistryKey());
    if (node.isEmpty())
        return QString();
    return DevicePermissionText(node, NodeAccessError(node), NodeGroup(node));
}

} // namespace

QString DongleFailureText(const DONGLE_SLOT& slot)
{
    const DWORD status = slot.dwStatus;
    // Stays in place for a status that none of the three tests below matches.
    UINT id = IDS_DONGLE_UNKNOWN_TYPE;
    if (status == IOSTATUS_NOT_RECOGNIZED)
        id = IDS_DONGLE_NOT_RECOGNISED;
    else if (status == IOSTATUS_INIT_FAILED)
        id = IDS_DONGLE_INIT_FAILED;
    else if (status == IOSTATUS_PORT_OPEN_FAILED)
        id = IDS_DONGLE_PORT_OPEN_FAILED;
    QString text = LoadResString(id);
    // A driver's own explanation replaces the port line, the system's reason and the permission
    // hint.
    if (!slot.strFailure.isEmpty()) {
        text += QStringLiteral("\n") + slot.strFailure;
    } else if (status != DONGLE_UNKNOWN_TYPE) {
        // The + binds tighter than the ?:, so the port is appended only to the second text.
        text += slot.Port.isEmpty() ? QStringLiteral("\nNo port set") : QStringLiteral("\nPort ") + slot.Port;
        if (status < kDriverStatusBase) // the rest are the drivers' own codes, told by the text above
            text += QStringLiteral(": ") + GetWin32ErrorText(status);
        // Adds nothing unless the status is a failed port open or a denied access, and the port
        // leads to a device node.
        text += PermissionCause(slot);
    }
    return text + LoadResString(IDS_HARDWARE_SKIPPED);
}
