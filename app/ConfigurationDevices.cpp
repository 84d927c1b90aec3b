// Reading device sets and device templates into the running configuration: each is read apart, checked and
// upgraded as a configuration file is, and joined only when it was read whole.
#include "app/Configuration.h"

#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Archive.h"

#include <QSet>
#include <functional>

namespace
{

constexpr int kOldestDeviceSet = 328;

// Every user button of the item, inside groups too.
void ForEachUserButton(CObject* item, const std::function<void(CUserButton&)>& visit)
{
    if (auto* button = dynamic_cast<CUserButton*>(item))
        visit(*button);
    if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            ForEachUserButton(group->GetItemAt(i), visit);
    }
}

void ForEachUserButton(const QList<CIRDevice*>& devices, const std::function<void(CUserButton&)>& visit)
{
    for (const CIRDevice* device : devices) {
        for (int i = 0; i < device->GetItemCount(); ++i)
            ForEachUserButton(device->GetItemAt(i), visit);
    }
}

// The first word read unsigned, so that a negative word counts as newer.
DWORD ReadVersion(CArchive& ar, DWORD oldest, const QString& what)
{
    DWORD version = 0;
    ar >> version;
    if (version < oldest || version > DWORD(kCurrentConfigVersion))
        throw CArchiveException(CArchiveException::badIndex,
                                QStringLiteral("%1 of an unsupported version (%2)").arg(what).arg(version));
    g_nConfigVersion = int(version);
    return version;
}

} // namespace

QList<CIRDevice*> CConfiguration::AddDeviceSet(const QByteArray& bytes)
{
    std::array<COLORREF, kCustomColorCount> colors{};
    const QList<CIRDevice*> added = LoadApart(bytes, -1, [&](CArchive& ar) {
        const int version = int(ReadVersion(ar, kOldestDeviceSet, QStringLiteral("a device set")));
        // Only the colours of the header are taken.
        LONG tab = 0;
        ar >> tab;
        if (version >= 337) {
            qint64 reserved = 0;
            ar >> reserved;
        } else {
            LONG reserved = 0;
            ar >> reserved;
        }
        if (version > 330) {
            for (COLORREF& color : colors)
                ar >> color;
        }
        LONG dropped[4];
        if (version > 337)
            ar >> dropped[0] >> dropped[1];
        if (version > 330)
            ar >> dropped[2] >> dropped[3];
        ReadObjects(ar, version);
        return version;
    });
    for (const COLORREF color : colors)
        AddCustomColor(color & 0xFFFFFF);
    return added;
}

CIRDevice* CConfiguration::InsertDeviceFromTemplate(const QByteArray& bytes, int index)
{
    const QList<CIRDevice*> added = LoadApart(bytes, index, [this](CArchive& ar) {
        const int version = int(ReadVersion(ar, 0, QStringLiteral("a device template")));
        auto* device = static_cast<CIRDevice*>(ar.ReadOwnedObject(RUNTIME_CLASS(CIRDevice)));
        m_pDevices.append(device);
        ReadClickDelayButtons(ar);
        device->SerializeTemplateLinks(ar);
        return version;
    });
    return added.value(0);
}

QList<CIRDevice*> CConfiguration::LoadApart(const QByteArray& bytes, int index,
                                            const std::function<int(CArchive&)>& read)
{
    const QList<CIRDevice*> devices = std::exchange(m_pDevices, {});
    const QList<CObject*> steps = std::exchange(m_pClickDelayButtons, {});
    const QList<CObject*> remoteTriggers = std::exchange(m_pRemoteTriggers, {});
    const int oldVersion = g_nConfigVersion;
    g_nConfigVersion = -1;
    CArchive ar(bytes);
    g_pArchive = &ar;
    int version = -1;
    try {
        if (!ar.Remaining())
            throw CArchiveException(CArchiveException::endOfFile, QStringLiteral("an empty file"));
        version = read(ar);
    } catch (...) {
        g_pArchive = nullptr;
        // The lists hold only what this read made, which the archive frees.
        m_pDevices = devices;
        m_pClickDelayButtons = steps;
        m_pRemoteTriggers = remoteTriggers;
        ar.DeleteLoadedObjects();
        g_nConfigVersion = oldVersion;
        throw;
    }
    g_pArchive = nullptr;
    FreeUnownedObjects(ar);
    Upgrade(version);
    g_nConfigVersion = oldVersion;
    const QList<CIRDevice*> added = std::exchange(m_pDevices, devices);
    FreshenGuids(added, devices);
    const qsizetype at = index < 0 ? m_pDevices.size() : std::min<qsizetype>(index, m_pDevices.size());
    for (qsizetype i = 0; i < added.size(); ++i)
        m_pDevices.insert(at + i, added[i]);
    m_pClickDelayButtons = steps + m_pClickDelayButtons;
    m_pRemoteTriggers = remoteTriggers + m_pRemoteTriggers;
    return added;
}

// A set saved from this configuration, or added twice, carries the GUIDs of devices and buttons already
// here; pages and programs name them by GUID, so the newcomers take new ones.
void CConfiguration::FreshenGuids(const QList<CIRDevice*>& added, const QList<CIRDevice*>& others) const
{
    QSet<QByteArray> taken;
    const auto take = [&taken](QByteArray& guid, const std::function<BOOL()>& renew) {
        if (!guid.isEmpty() && taken.contains(guid)) {
            guid.clear();
            renew();
        }
        if (!guid.isEmpty())
            taken.insert(guid);
    };
    for (const CIRDevice* device : others)
        taken.insert(device->m_aGuid);
    ForEachUserButton(others, [&taken](CUserButton& button) { taken.insert(button.m_aGuid); });
    taken.remove(QByteArray());
    for (CIRDevice* device : added)
        take(device->m_aGuid, [device] { return device->EnsureGuid(); });
    ForEachUserButton(
        added, [&take](CUserButton& button) { take(button.m_aGuid, [&button] { return button.EnsureGuid(); }); });
}
