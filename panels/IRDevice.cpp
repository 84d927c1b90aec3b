/*
 * Holds a device's items and settings and carries out device-wide requests by passing them to the
 * items and adding up what they return. Interface questions combine the device's slot selection in
 * m_aDongles with the host's slot table, which is read afresh on each call. Buttons with key
 * triggers are also kept in a side list of plain pointers, which must be emptied when the items
 * go. References held outside the item list, by the power-on button and the activators, are
 * handled beside those of the items.
 */
#include "panels/IRDevice.h"

#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"

IMPLEMENT_SERIAL(CIRDevice, CObject, kCurrentSchema)

namespace
{
constexpr UINT IDS_POWER_ON_DELAY = 2361;
constexpr UINT IDS_ACTIVATOR = 2362;

// The registry may hold any type number; one outside the table counts as no interface.
DWORD TypeOf(const DONGLE_SLOT& slot)
{
    // TypeInfoOf indexes g_aDongleTypes with this result, so this bound is what keeps the table
    // access in range.
    return slot.Type < DWORD(kDongleTypeCount) ? slot.Type : DWORD(DTYPE_NONE);
}

const DONGLE_TYPE_INFO& TypeInfoOf(const DONGLE_SLOT& slot)
{
    return g_aDongleTypes[TypeOf(slot)];
}

// The panel's own colours, or its defaults for groups (wins) or buttons; null for bits 6 or 7 alone.
template <typename Device> auto* ColorDefOf(Device& device, DWORD selector)
{
    // The pointer type follows the constness of Device: GetColor gets a pointer to const, SetColor
    // one it can write through.
    decltype(&device.m_cdPanel) chosen = &device.m_cdPanel;
    if (selector & CLRSEL_GROUP_DEFAULT)
        chosen = &device.m_cdGroupDefault;
    else if (selector & CLRSEL_BUTTON_DEFAULT)
        chosen = &device.m_cdButtonDefault;
    else if (selector & 0xC0)
        chosen = nullptr;
    return chosen;
}
} // namespace

CIRDevice::CIRDevice()
{
    ResetSendSettings();
}

QString CIRDevice::GetName() const
{
    // remove edits the string in place, so it works on a copy and m_strName keeps its line breaks.
    QString name = m_strName;
    return name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
}

int CIRDevice::SetName(const QString& name)
{
    if (!name.isEmpty())
        m_strName = name;
    EnsureGuid();
    return -1;
}

BOOL CIRDevice::EnsureGuid()
{
    // The test comes first, so a GUID already held is kept and repeated calls change nothing.
    return !m_aGuid.isEmpty() || CoCreateGuid(m_aGuid);
}

BOOL CIRDevice::ReplaceItem(CObject* oldItem, CObject* replacement)
{
    // An object that is no item of this device keeps its own device, and an item replaced by
    // itself keeps this one.
    if (oldItem != replacement && m_pItems.IndexOf(oldItem) >= 0)
        AsClickable(oldItem)->SetDevice(nullptr);
    return m_pItems.Replace(oldItem, replacement);
}

void CIRDevice::AttachGroups()
{
    for (CObject* item : m_pItems.Objects()) {
        if (item->IsKindOf(RUNTIME_CLASS(CButtonGroup)))
            AsClickable(item)->SetDevice(this);
    }
}

void CIRDevice::UpgradeGroups()
{
    for (CObject* item : m_pItems.Objects()) {
        if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
            group->FixNumberPad();
            group->SetTemplateSize(0);
        }
    }
}

void CIRDevice::DestroyPanel()
{
    // Going down keeps the remaining indexes valid as entries leave. Each item is unlinked while
    // still listed and detached before it is deleted, so the list never holds a pointer to a
    // deleted object.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        AsClickable(GetItemAt(i))->Unlink();
        delete DetachItemAt(i);
    }
    // These entries point at the buttons just deleted.
    m_pKeyTriggers.clear();
    const CButtonHost& host = ButtonHost();
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        // Every open driver is told, whether or not the device selects its slot now, since the
        // selection may have changed after a send was queued.
        if (CBase_IO* driver = host.GetDongleSlot(slot).pDriver)
            driver->RemoveDevice(this);
    }
    ClosePanel();
}

int CIRDevice::GetColor(DWORD selector, COLORREF* out) const
{
    const CColor_Def* colors = ColorDefOf(*this, selector);
    if (!colors)
        return -1;
    // MatchColor, not GetColor, decides here, so the selector's low bits choose which flags count.
    // When none match, the system colour is written and 0 tells the caller that it was not the
    // device's own.
    if (colors->MatchColor(selector, out))
        return 1;
    if (out)
        *out = SystemButtonColor(selector);
    return 0;
}

int CIRDevice::SetColor(DWORD selector, const COLORREF* color)
{
    CColor_Def* colors = ColorDefOf(*this, selector);
    if (!colors)
        return 0;
    colors->SetColor(selector, color);
    return 1;
}

int CIRDevice::GetSignalFamily() const
{
    const CButtonHost& host = ButtonHost();
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        // The first selected slot decides even when it has no interface, whereas FindDongleSlot
        // passes over such a slot.
        if (m_aDongles.at(slot))
            return TypeInfoOf(host.GetDongleSlot(slot)).nSignalFamily;
    }
    return SIGFAM_IR;
}

int CIRDevice::FindDongleSlot(BOOL bSkipFailed, int ueiWish, int learnWish) const
{
    const CButtonHost& host = ButtonHost();
    for (int i = 0; i < kDongleSlotCount; ++i) {
        const DONGLE_SLOT& slot = host.GetDongleSlot(i);
        const DONGLE_TYPE_INFO& type = TypeInfoOf(slot);
        if (!m_aDongles.at(i) || TypeOf(slot) == DTYPE_NONE || (bSkipFailed && slot.dwStatus != 0))
            continue;
        // Wishes are compared for equality: 0 demands a type without the ability, and only a
        // negative wish accepts either. With learnWish 1 and ueiWish -1, a learning type passes
        // whatever its bUeiCodes.
        if ((learnWish >= 0 && type.bCanLearn != learnWish) || (ueiWish >= 0 && type.bUeiCodes != ueiWish))
            continue;
        return i;
    }
    return -1;
}

void CIRDevice::UpdateSignalFamily(BOOL bForce)
{
    const int family = GetSignalFamily();
    // While the items re-register, m_nSignalFamily still holds the previous family;
    // GetSignalFamily already gives the new one.
    if (family != m_nSignalFamily || bForce)
        m_pItems.ForEach([](CQuilvaneButton& item) { item.UpdateListenRegistration(); });
    m_nSignalFamily = family;
}

void CIRDevice::DropMissingDongles()
{
    const CButtonHost& host = ButtonHost();
    for (int slot = 1; slot < kDongleSlotCount; ++slot) {
        if (TypeOf(host.GetDongleSlot(slot)) == DTYPE_NONE)
            m_aDongles[slot] = 0;
    }
    // Dropping a slot can make a later one the first selected, so the family is worked out again.
    UpdateSignalFamily(0);
}

void CIRDevice::UpdateTimerRegistrations()
{
    m_pItems.ForEach([](CQuilvaneButton& item) { item.UpdateTimerRegistration(); });
}

BOOL CIRDevice::GetUeiCode(int* type, int* code, int* repeat) const
{
    if (!type || !code || !repeat || m_nUeiType == -1 || m_nUeiCode == -1)
        return 0;
    *type = m_nUeiType;
    *code = m_nUeiCode;
    *repeat = m_nRepeat;
    return 1;
}

void CIRDevice::SetUeiCode(int type, int code, int repeat)
{
    if (type == -1 || code == -1)
        return;
    m_nUeiType = type;
    m_nUeiCode = code;
    m_nRepeat = repeat;
}

void CIRDevice::UpdateKeyTriggerList(CObject* object)
{
    auto* button = dynamic_cast<CUserButton*>(object);
    if (!button)
        return;
    // Checking for an entry first prevents duplicates. A button whose trigger changes from one
    // nonzero code to another keeps its entry and its place.
    const bool listed = m_pKeyTriggers.contains(button);
    if (listed && button->m_dwKeyTrigger == 0)
        m_pKeyTriggers.removeOne(button);
    else if (!listed && button->m_dwKeyTrigger != 0)
        m_pKeyTriggers.append(button);
}

void CIRDevice::AfterLoad()
{
    // The items register themselves again below, so entries from before must go first.
    m_pKeyTriggers.clear();
    m_pItems.ForEach([](CQuilvaneButton& item) { item.UpdateKeyTriggerRegistration(); });
}

int CIRDevice::ReplaceReference(CObject* oldObject, CObject* newObject)
{
    int count = m_pItems.Sum([&](CQuilvaneButton& item) { return item.ReplaceReference(oldObject, newObject); });
    // A newObject that is no user button becomes null here, so the power-on button and the
    // activators drop the reference; a dropped power-on button still counts as one.
    auto* button = dynamic_cast<CUserButton*>(newObject);
    if (m_pPowerOnButton && static_cast<CObject*>(m_pPowerOnButton) == oldObject) {
        m_pPowerOnButton = button;
        ++count;
    }
    return count + m_aActivators.ReplaceObject(oldObject, button);
}

void CIRDevice::ReplaceReferenceDeep(CObject* oldObject, CObject* newObject)
{
    ReplaceReference(oldObject, newObject);
    auto* oldGroup = dynamic_cast<CButtonGroup*>(oldObject);
    if (!oldGroup)
        return;
    auto* newGroup = dynamic_cast<CButtonGroup*>(newObject);
    // Children are paired by index, so both groups must hold them in the same order. Without a new
    // group, references to the old children are dropped at every depth.
    for (int i = 0; i < oldGroup->GetButtonCount(); ++i)
        ReplaceReferenceDeep(oldGroup->GetItemAt(i), newGroup ? newGroup->GetItemAt(i) : nullptr);
}

int CIRDevice::ReportReferences(CObject* target, const ReferenceReporter& report)
{
    int count = 0;
    if (m_pPowerOnButton && static_cast<CObject*>(m_pPowerOnButton) == target) {
        report(this, IDS_POWER_ON_DELAY);
        ++count;
    }
    count += m_aActivators.ReportObject(target, this, IDS_ACTIVATOR, report);
    return count + m_pItems.Sum([&](CQuilvaneButton& item) { return item.ReportReferences(target, report); });
}

int CIRDevice::ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList)
{
    return m_pItems.Sum([&](CQuilvaneButton& item) { return item.ExchangeSignalPak(bLoad, keys, signalList); });
}

int CIRDevice::ApplyDeviceCodeToAll()
{
    return m_pItems.Sum([](CQuilvaneButton& item) { return item.ApplyDeviceCode(); });
}

void CIRDevice::FindItemByName(const QString& path, CQuilvaneButton** out) const
{
    m_pItems.FindByPath(path, out);
}

void CIRDevice::CopyFrom(CIRDevice* source)
{
    if (!source || source == this)
        return;
    m_dwEditLock = source->m_dwEditLock;
    m_nSignalFamily = source->m_nSignalFamily;
    m_aDongles = source->m_aDongles;
    m_nDelayFactor = source->m_nDelayFactor;
    m_nBand = source->m_nBand;
    m_wFlags = source->m_wFlags;
    m_nDeviceType = source->m_nDeviceType;
    m_dwReserved2 = source->m_dwReserved2;
    m_cdPanel = source->m_cdPanel;
    m_cdGroupDefault = source->m_cdGroupDefault;
    m_cdButtonDefault = source->m_cdButtonDefault;
    // Copies go after the items already here. With 3 items present, source item 1 has its copy at
    // 3 + 1 = 4.
    const int first = GetItemCount();
    for (CObject* item : source->m_pItems.Objects())
        CopyItemFrom(item);
    // A second pass, because an item may refer to one that is copied after it. Only references
    // held by this device change; the source keeps its own.
    for (int i = 0; i < source->GetItemCount(); ++i)
        ReplaceReferenceDeep(source->GetItemAt(i), GetItemAt(first + i));
}

void CIRDevice::CopyItemFrom(CObject* sourceItem)
{
    if (auto* group = dynamic_cast<CButtonGroup*>(sourceItem)) {
        // A state group is copied as a state group.
        auto* copy = static_cast<CButtonGroup*>(group->GetRuntimeClass()->CreateObject());
        // The copy belongs to the device and its list before its contents are built, and InitState
        // runs last, once CopyFrom has filled it in.
        copy->SetDevice(this);
        AddItem(copy);
        copy->CreateFrom(this, group, group->GetLayoutRect(0));
        copy->CopyFrom(group, 1);
        copy->InitState();
        return;
    }
    // An item that is no group must be a user button. Its copy is a plain CUserButton whatever its
    // class, while groups keep their runtime class; the item list takes it over, and DestroyPanel
    // deletes it.
    auto* button = dynamic_cast<CUserButton*>(sourceItem);
    auto* copy = new CUserButton;
    copy->SetDevice(this);
    AddItem(copy);
    copy->CreateButton(this, button->GetName(-1), button->GetButtonStyle(), button->GetLayoutRect(0),
                       button->GetIconIndex(), button->GetTextSize(0), button->GetIconSizeSetting());
    copy->CopyFrom(button, 1, 0);
}
