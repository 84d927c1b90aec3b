// Reading the configuration file in every format since the first, and bringing older formats up to date.
#include "app/Configuration.h"

#include "app/Quilvane2App.h"
#include "panels/ButtonGroup.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "platform/Archive.h"
#include "platform/ResString.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <optional>

namespace
{

constexpr UINT IDS_LOADING_CONFIG = 2157;
constexpr UINT IDS_UPDATING_FORMAT = 2158;

// One level of the wait box while it lives.
class CWaitLevel
{
public:
    explicit CWaitLevel(const QString& text) { theApp.ShowWaitMessage(text); }
    ~CWaitLevel() { theApp.ShowWaitMessage(QString()); }
    CWaitLevel(const CWaitLevel&) = delete;
    CWaitLevel& operator=(const CWaitLevel&) = delete;
};

// The object was made by the read that began when before objects had been loaded.
bool MadeSince(const CArchive& ar, qsizetype before, CObject* object)
{
    return ar.LoadedObjects().indexOf(object, before) >= 0;
}

// Each item of the devices with the device or group in whose item list it lies: an item is read once, so it
// has one holder.
void CollectHolders(CObject* holder, CObject* item, QHash<const CObject*, CObject*>& holders)
{
    holders.insert(item, holder);
    if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            CollectHolders(item, group->GetItemAt(i), holders);
    }
}

QHash<const CObject*, CObject*> ItemHolders(const QList<CIRDevice*>& devices)
{
    QHash<const CObject*, CObject*> holders;
    for (CIRDevice* device : devices) {
        for (int i = 0; i < device->GetItemCount(); ++i)
            CollectHolders(device, device->GetItemAt(i), holders);
    }
    return holders;
}

// An item is owned when it lies in an owned device or group whose item it claims to be. The holders are
// looked up rather than the parent's items scanned, which would make a load quadratic in a panel's items.
bool IsOwnedItem(CObject* object, const QSet<CObject*>& owned, const QHash<const CObject*, CObject*>& holders)
{
    CQuilvaneButton* item = AsClickable(object);
    CObject* parent = item ? item->GetParentView() : nullptr;
    if (!parent || !owned.contains(parent))
        return false;
    for (CObject* holder = holders.value(object); holder; holder = holders.value(holder)) {
        if (holder == parent)
            return true;
    }
    return false;
}

// The device whose panel the item lies on, null for a delay step.
CIRDevice* OwningDevice(CObject* object)
{
    while (object && !object->IsKindOf(RUNTIME_CLASS(CIRDevice))) {
        CQuilvaneButton* item = AsClickable(object);
        object = item ? item->GetParentView() : nullptr;
    }
    return static_cast<CIRDevice*>(object);
}

} // namespace

int CConfiguration::LoadConfiguration(QFile& file)
{
    CWaitLevel loading(LoadResString(IDS_LOADING_CONFIG));
    Clear();
    m_strLoadedFile = file.fileName();
    CArchive ar(file.readAll());
    ar.SetStopPoll(m_loadStopPoll);
    g_pArchive = &ar;
    try {
        ReadFile(ar);
        if (g_nConfigVersion != -1)
            FreeUnownedObjects(ar); // a stop comes before it frees anything
    } catch (...) {
        g_pArchive = nullptr;
        // The lists hold only what this load made, which the archive frees.
        m_pDevices.clear();
        m_pClickDelayButtons.clear();
        m_pRemoteTriggers.clear();
        ar.DeleteLoadedObjects();
        throw;
    }
    g_pArchive = nullptr;
    if (g_nConfigVersion == -1)
        throw CArchiveException(CArchiveException::badIndex, QStringLiteral("a configuration of a newer format"));
    const int version = g_nConfigVersion;
    Upgrade(version);
    ReloadCustomColors();
    return version;
}

void CConfiguration::ReadFile(CArchive& ar)
{
    DWORD first = 0;
    ar >> first;
    // Read unsigned, so that a negative word counts as newer.
    if (first > DWORD(kCurrentConfigVersion)) {
        g_nConfigVersion = -1;
        return;
    }
    const int version = int(first);
    g_nConfigVersion = version;
    std::optional<CWaitLevel> updating;
    if (version < kCurrentConfigVersion)
        updating.emplace(LoadResString(IDS_UPDATING_FORMAT));
    ReadHeader(ar, version);
    BuildIconLists();
    ReadObjects(ar, version);
}

// Files up to version 100 begin with the selected tab and have no version word.
void CConfiguration::ReadHeader(CArchive& ar, int version)
{
    LONG value = version;
    if (version > 100)
        ar >> value;
    m_nSelectedTab = value;
    if (version >= 227 && version <= 306) {
        DWORD dropped[2];
        ar >> dropped[0] >> dropped[1];
    }
    if (version >= 337) {
        ar >> m_tReserved;
    } else if (version > 315) {
        LONG reserved = 0;
        ar >> reserved;
        m_tReserved = reserved;
    }
    if (version > 330) {
        for (COLORREF& color : m_acrCustomColors)
            ar >> color;
    }
    if (version > 337) {
        LONG cx = 0;
        LONG cy = 0;
        ar >> cx >> cy;
        // No size (0) keeps the current one; a negative size is no panel at all, so the header is damaged.
        if (cx < 0 || cy < 0)
            throw CArchiveException(CArchiveException::badIndex,
                                    QStringLiteral("a panel size of %1 x %2 dialog units").arg(cx).arg(cy));
        if (cx > 0 && cy > 0)
            LimitPanelSize(cx, cy);
        ApplyPanelSize(cx, cy);
    }
    g_bPanelScaleChanged = true;
    if (version > 330) {
        LONG scaleX = 0;
        LONG scaleY = 0;
        ar >> scaleX >> scaleY;
        g_bPanelScaleChanged = scaleX != g_nPanelScaleX || scaleY != g_nPanelScaleY;
    }
}

void CConfiguration::ReadObjects(CArchive& ar, int version)
{
    ReadDevices(ar);
    // The trigger lists of older files are rebuilt from the devices.
    if (version < 318) {
        CObArray signalTriggers;
        signalTriggers.Serialize(ar);
        if (version > 225) {
            CObArray stateTrackers;
            stateTrackers.Serialize(ar);
        }
    }
    if (version > 299) {
        CObArray remoteTriggers;
        remoteTriggers.Serialize(ar);
        for (CObject* object : std::as_const(remoteTriggers.m_items)) {
            if (object && !AsClickable(object))
                throw CArchiveException(CArchiveException::badClass, QStringLiteral("a remote trigger"));
        }
        m_pRemoteTriggers = remoteTriggers.m_items;
    }
    if (version > 319)
        ReadClickDelayButtons(ar);
    for (CIRDevice* device : std::as_const(m_pDevices))
        device->SerializeLinks(ar);
}

void CConfiguration::ReadDevices(CArchive& ar)
{
    // Each record takes at least its 16-bit tag.
    const quint32 count = ar.ReadCount(2);
    for (quint32 i = 0; i < count; ++i)
        m_pDevices.append(static_cast<CIRDevice*>(ar.ReadOwnedObject(RUNTIME_CLASS(CIRDevice))));
}

// Files before 327 keep the older delay steps, converted after the load. An empty element is allowed and
// dropped later; an object read before is owned elsewhere already.
void CConfiguration::ReadClickDelayButtons(CArchive& ar)
{
    const CRuntimeClass* stepClass =
        g_nConfigVersion < 327 ? RUNTIME_CLASS(CClickDelayButton) : RUNTIME_CLASS(CClickDelayUserButton);
    const quint32 count = ar.ReadCount(2);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype before = ar.LoadedObjects().size();
        CObject* step = ar.ReadObject(stepClass);
        if (step && !MadeSince(ar, before, step))
            throw CArchiveException(CArchiveException::badIndex, QStringLiteral("a delay step read before"));
        m_pClickDelayButtons.append(step);
    }
}

// A file may put a new object where only a reference belongs (a macro step, an activator, a button's
// device, an obsolete list). Delay steps of the kind the file's list holds join that list; any other object
// that nothing owns is unhooked from whatever refers to it and freed. The walk over the loaded objects asks the
// archive's stop poll; it frees nothing.
void CConfiguration::FreeUnownedObjects(const CArchive& ar)
{
    const QList<CObject*>& loaded = ar.LoadedObjects();
    const CRuntimeClass* stepClass =
        g_nConfigVersion < 327 ? RUNTIME_CLASS(CClickDelayButton) : RUNTIME_CLASS(CClickDelayUserButton);
    QSet<CObject*> owned(m_pDevices.cbegin(), m_pDevices.cend());
    owned.unite(QSet<CObject*>(m_pClickDelayButtons.cbegin(), m_pClickDelayButtons.cend()));
    const QHash<const CObject*, CObject*> holders = ItemHolders(m_pDevices);
    QList<CObject*> unowned;
    qsizetype walked = 0;
    for (CObject* object : loaded) {
        ar.CheckStop(walked++);
        if (owned.contains(object) || IsOwnedItem(object, owned, holders)) {
            owned.insert(object);
        } else if (object->GetRuntimeClass() == stepClass) {
            m_pClickDelayButtons.append(object);
            owned.insert(object);
        } else {
            unowned.append(object);
        }
    }
    if (unowned.isEmpty())
        return;
    const QSet<CObject*> freed(unowned.cbegin(), unowned.cend());
    for (CObject* object : std::as_const(unowned)) {
        ReplaceButtonReferences(object, nullptr);
        m_pRemoteTriggers.removeAll(object);
    }
    for (CObject* object : std::as_const(owned)) {
        CQuilvaneButton* item = AsClickable(object);
        if (item && freed.contains(item->GetDevice()))
            item->SetDevice(OwningDevice(object));
    }
    CArchive::DeleteObjects(unowned);
}

void CConfiguration::Upgrade(int version)
{
    if (version == 227) {
        for (CIRDevice* device : std::as_const(m_pDevices))
            device->AttachGroups();
    }
    if (version < 327) {
        CWaitLevel fixup(QStringLiteral("ClickDelay button fixup..."));
        ReplaceOldClickDelayButtons();
    }
    if (version < 328) {
        CWaitLevel fixup(QStringLiteral("ButtonGroup fixup..."));
        for (CIRDevice* device : std::as_const(m_pDevices))
            device->UpgradeGroups();
    }
    DropUnreferencedClickDelayButtons();
}

void CConfiguration::ReplaceOldClickDelayButtons()
{
    for (CObject*& element : m_pClickDelayButtons) {
        auto* old = dynamic_cast<CClickDelayButton*>(element);
        if (!old)
            continue;
        element = CClickDelayUserButton::ReplacementFor(*old).release();
        ReplaceButtonReferences(old, element);
        old->Unlink();
        delete old;
    }
}

// Most steps are named by a macro, found in one walk; only the others are looked for among every kind of
// reference, a walk over all devices each.
void CConfiguration::DropUnreferencedClickDelayButtons()
{
    QSet<const CObject*> named;
    for (const CObject* item : HeldObjects()) {
        if (const auto* button = dynamic_cast<const CUserButton*>(item)) {
            for (int i = 0; i < button->m_macroSteps.GetSize(); ++i)
                named.insert(button->m_macroSteps.GetAt(i));
        }
    }
    for (qsizetype i = m_pClickDelayButtons.size() - 1; i >= 0; --i) {
        CObject* step = m_pClickDelayButtons[i];
        if (step && (named.contains(step) || ReplaceButtonReferences(step, step) > 0))
            continue;
        m_pClickDelayButtons.removeAt(i);
        delete step;
    }
}
