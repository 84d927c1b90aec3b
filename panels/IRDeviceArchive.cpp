/*
 * Moves a device's stored values, items and links through the binary archive, and hands the same
 * data to an export writer. Serialize handles values and items; the link functions are a separate
 * pass over the items, the power-on button and the activators, which needs the items to be there
 * already. Storing writes one fixed layout, while loading uses g_nConfigVersion to decide which
 * values the file holds. Nothing in the stream marks a value, so the store and load sides must
 * keep the same order.
 */
#include "drivers/DongleSlot.h"
#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"

namespace
{
// Selects slot 0 alone; the other entries stay zero, which means not selected.
QByteArray DefaultDongles()
{
    QByteArray dongles(kDongleSlotCount, 0);
    dongles[0] = 1;
    return dongles;
}
} // namespace

// SerializeTemplateLinks calls this after loading, so these values never come from a template. The
// zone, the power-on wait and the unit code are left as they are.
void CIRDevice::ResetSendSettings()
{
    m_nDelayFactor = 25;
    m_nBand = 0;
    m_wFlags = 0;
    m_nUeiType = m_nUeiCode = -1;
    m_nRepeat = 0;
    m_nSendMethod = SENDMETHOD_PLAIN;
    m_aDongles = DefaultDongles();
}

// Storing ends inside StoreRows, which writes the items itself. Loading needs g_nConfigVersion to
// be set beforehand.
void CIRDevice::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreRows(ar);
        return;
    }
    const int version = g_nConfigVersion;
    QString name;
    LoadRows(ar, version, name);
    // Applied before the items are read, so that a device without a stored GUID has a fresh one by then.
    SetName(name);
    m_pItems.Serialize(ar, this);
    // Older files kept the key-trigger list; it is rebuilt from the items instead.
    if (version < 318) {
        // The list is read only to move the archive past it, then dropped.
        CObArray oldKeyTriggers;
        oldKeyTriggers.Serialize(ar);
    }
    AfterLoad();
}

void CIRDevice::StoreRows(CArchive& ar)
{
    ar << m_strName << m_dwEditLock << m_nDelayFactor << LONG(m_nBand) << m_wFlags << LONG(m_nUeiType)
       << LONG(m_nUeiCode) << LONG(m_nRepeat) << LONG(GetZone()) << qint64(m_tsPowerOnWait) << LONG(m_nSendMethod)
       << LONG(m_nUnitCode);
    // SerializeBytes fills its argument when loading, so storing hands it a copy rather than the
    // member.
    QByteArray dongles = m_aDongles;
    ar.SerializeBytes(dongles);
    // A template carries an empty GUID, which LoadIdentityRows rejects by its length, so devices
    // made from one template do not share an identity.
    QByteArray guid = ButtonHost().IsSavingTemplate() ? QByteArray() : m_aGuid;
    ar.SerializeBytes(guid);
    ar << m_dwReserved2 << LONG(m_nDeviceType);
    m_cdPanel.Serialize(ar);
    m_cdGroupDefault.Serialize(ar);
    m_cdButtonDefault.Serialize(ar);
    m_pItems.Serialize(ar, this);
}

// The name goes back to the caller instead of being set here, because SetName has to find m_aGuid
// already loaded. A version 329 file holds the device type but not the three colour records, which
// then keep their present values.
void CIRDevice::LoadRows(CArchive& ar, int version, QString& name)
{
    ar >> name >> m_dwEditLock >> m_nDelayFactor;
    LoadSendRows(ar, version);
    LoadIdentityRows(ar, version);
    if (version >= 328)
        ar >> m_dwReserved2;
    if (version > 328)
        ar >> m_nDeviceType;
    if (version > 330) {
        m_cdPanel.Serialize(ar);
        m_cdGroupDefault.Serialize(ar);
        m_cdButtonDefault.Serialize(ar);
    }
}

// The version tests follow the stored order, not ascending versions. A version 325 file yields
// band, flags, the UEI pair and the power-on wait, but no repeat, zone, send method or unit code.
void CIRDevice::LoadSendRows(CArchive& ar, int version)
{
    m_nBand = 0;
    if (version >= 308)
        ar >> m_nBand;
    if (version > 320)
        ar >> m_wFlags;
    if (version > 323)
        ar >> m_nUeiType >> m_nUeiCode;
    if (version > 331)
        ar >> m_nRepeat;
    if (version > 332) {
        LONG zone = 0;
        ar >> zone;
        SetZone(zone);
    }
    if (version > 324)
        ar >> m_tsPowerOnWait;
    if (version > 325)
        ar >> m_nSendMethod;
    if (version > 335)
        ar >> m_nUnitCode;
}

void CIRDevice::LoadIdentityRows(CArchive& ar, int version)
{
    if (version > 308) {
        ar.SerializeBytes(m_aDongles);
        // Files of that age knew two slots.
        if (version < 317)
            m_aDongles = m_aDongles.left(2);
    } else {
        m_aDongles = DefaultDongles();
    }
    // One entry per slot whatever the file held; a missing entry selects nothing.
    m_aDongles = m_aDongles.leftJustified(kDongleSlotCount, 0, true);
    // Cleared first, so that a file without a GUID does not leave an earlier one in place.
    m_aGuid.clear();
    if (version > 319) {
        ar.SerializeBytes(m_aGuid);
        // A GUID of any other length cannot name the device; the name step gives it a new one.
        if (m_aGuid.size() != kGuidSize)
            m_aGuid.clear();
    }
    // Adds half again with the fraction dropped, so a stored 25 becomes 25 + 12 = 37. LoadRows
    // must have read the factor by now.
    if (version < 315)
        m_nDelayFactor = BYTE(m_nDelayFactor + m_nDelayFactor / 2);
}

void CIRDevice::SerializeLinks(CArchive& ar)
{
    m_pItems.ForEach([&](CQuilvaneButton& item) { item.SerializeLinks(ar); });
    if (ar.IsStoring()) {
        ar.WriteObject(m_pPowerOnButton);
        m_aActivators.Serialize(ar);
        return;
    }
    const int version = g_nConfigVersion;
    LoadLinks(ar, version >= 325, version >= 334);
}

void CIRDevice::SerializeTemplateLinks(CArchive& ar)
{
    m_pItems.ForEach([&](CQuilvaneButton& item) { item.SerializeTemplateLinks(ar); });
    if (ar.IsStoring()) {
        // A power-on button that belongs to another device is stored as null; the slot is still
        // written because LoadLinks expects it.
        ar.WriteObject(Contains(m_pPowerOnButton) ? m_pPowerOnButton : nullptr);
        // The empty array keeps the place of the activators that LoadLinks reads.
        CUserButtonArray().Serialize(ar);
        return;
    }
    const int version = g_nConfigVersion;
    LoadLinks(ar, version > 324, version > 333);
    ResetSendSettings();
}

// A link whose flag is false is not in the file, and its member stays untouched.
void CIRDevice::LoadLinks(CArchive& ar, bool bPowerOn, bool bActivators)
{
    if (bPowerOn)
        m_pPowerOnButton = ar.ReadObjectOf<CUserButton>();
    if (bActivators)
        m_aActivators.Serialize(ar);
}

// Follows the order of StoreRows, but writes the GUID in every case, without the template test
// made there.
void CIRDevice::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    ex.WriteString(m_strName);
    ex.WriteDword(m_dwEditLock);
    ex.WriteByte(m_nDelayFactor);
    ex.WriteDword(DWORD(m_nBand));
    ex.WriteWord(m_wFlags);
    for (const int value : {m_nUeiType, m_nUeiCode, m_nRepeat, GetZone()})
        ex.WriteDword(DWORD(value));
    ex.WriteInt64(m_tsPowerOnWait);
    ex.WriteDword(DWORD(m_nSendMethod));
    ex.WriteDword(DWORD(m_nUnitCode));
    ex.WriteByteArray(m_aDongles);
    ex.WriteByteArray(m_aGuid);
    ex.WriteDword(m_dwReserved2);
    ex.WriteDword(DWORD(m_nDeviceType));
    ex.WriteObject(&m_cdPanel);
    ex.WriteObject(&m_cdGroupDefault);
    ex.WriteObject(&m_cdButtonDefault);
    ex.WriteObArray(m_pItems.Objects());
}

void CIRDevice::ExportLinks(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    m_pItems.ForEach([&](CQuilvaneButton& item) { item.ExportLinks(ex); });
    ex.WriteObject(m_pPowerOnButton);
    // This works on the device's own list, not on a copy, before the list is written.
    m_aActivators.Prune(1);
    ex.WriteObject(&m_aActivators);
}

void CIRDevice::CollectExportImages(IExportWriter& ex)
{
    m_pItems.ForEach([&](CQuilvaneButton& item) { item.CollectExportImages(ex); });
}
