// Writing the configuration file in the current format, and moving the loaded file aside after a start.
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/WaitCursor.h"
#include "platform/Archive.h"
#include "platform/DurableFile.h"
#include "platform/Folders.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>

namespace
{

void ShowFileError(const QString& text)
{
    Prompts().MessageBox(text, theApp.m_strTitle, MB_OK | MB_ICONEXCLAMATION);
}

// The count goes in front even for an empty list, so a section with nothing in it still takes its
// place as a zero and the sections after it stay where a reader expects them.
void StoreObjects(CArchive& ar, const QList<CObject*>& objects)
{
    ar.WriteCount(quint32(objects.size()));
    for (const CObject* object : objects)
        ar.WriteObject(object);
}

} // namespace

// Runs body against an archive in memory and hands back what it wrote. During the call the archive
// pointer, the format version and the set of held objects are shared state that describes this
// save. The guard sets the two pointers to null instead of restoring earlier values, so body must
// not start another Store.
QByteArray CConfiguration::Store(const std::function<void(CArchive&)>& body)
{
    const QSet<const CObject*> held = HeldObjects();
    m_pHeldWhileSaving = &held;
    // The version found by the load is put back afterwards, because RenameConfiguration reads it
    // to tell what kind of file was loaded.
    const int version = g_nConfigVersion;
    g_nConfigVersion = kCurrentConfigVersion;
    CArchive ar;
    g_pArchive = &ar;
    // The guard also runs when body throws. It is declared after held and ar, so it is destroyed
    // before them and neither pointer outlives its target.
    const auto forget = qScopeGuard([this, version] {
        m_pHeldWhileSaving = nullptr;
        g_pArchive = nullptr;
        g_nConfigVersion = version;
    });
    body(ar);
    return ar.Bytes();
}

// The panel size is a parameter and not read from the globals here, because StoreConfigurationCopy
// writes the size of another aspect.
void CConfiguration::StoreHeader(CArchive& ar, int panelCx, int panelCy) const
{
    ar << DWORD(kCurrentConfigVersion) << LONG(m_nSelectedTab) << m_tReserved;
    for (const COLORREF color : m_acrCustomColors)
        ar << color;
    ar << LONG(panelCx) << LONG(panelCy) << LONG(g_nPanelScaleX) << LONG(g_nPanelScaleY);
}

QByteArray CConfiguration::StoreConfiguration()
{
    return Store([this](CArchive& ar) {
        StoreHeader(ar, g_nPanelCx, g_nPanelCy);
        StoreObjects(ar, QList<CObject*>(m_pDevices.cbegin(), m_pDevices.cend()));
        StoreObjects(ar, {}); // the remote triggers are registered anew by whoever shows the buttons
        StoreObjects(ar, m_pClickDelayButtons);
        // Links come in a second pass, after the devices and delay steps they can refer to have
        // been written.
        for (CIRDevice* device : std::as_const(m_pDevices))
            device->SerializeLinks(ar);
    });
}

// Picks the delay steps that this device refers to by letting it count its references to each one.
// The callback does nothing because just the count matters; null entries are skipped and the list
// order is kept.
QList<CObject*> CConfiguration::DeviceClickDelays(CIRDevice* device) const
{
    QList<CObject*> steps;
    for (CObject* step : m_pClickDelayButtons) {
        if (step && device->ReportReferences(step, [](CObject*, UINT) {}) > 0)
            steps.append(step);
    }
    return steps;
}

// Same section order as a full configuration, with a list of one device, its own delay steps and
// the template form of the links.
QByteArray CConfiguration::StoreDeviceSet(CIRDevice* device)
{
    return Store([this, device](CArchive& ar) {
        StoreHeader(ar, g_nPanelCx, g_nPanelCy);
        StoreObjects(ar, {device});
        StoreObjects(ar, {});
        StoreObjects(ar, DeviceClickDelays(device));
        device->SerializeTemplateLinks(ar);
    });
}

// Shorter than a device set: just the version instead of the whole header, the device without a
// count, and no trigger section.
QByteArray CConfiguration::StoreDeviceTemplate(CIRDevice* device)
{
    m_bSavingTemplate = true;
    const auto done = qScopeGuard([this] { m_bSavingTemplate = false; });
    return Store([this, device](CArchive& ar) {
        ar << DWORD(kCurrentConfigVersion);
        ar.WriteObject(device);
        StoreObjects(ar, DeviceClickDelays(device));
        device->SerializeTemplateLinks(ar);
    });
}

QByteArray CConfiguration::StoreConfigurationCopy(BOOL bCopy, int aspect, const QString& newDeviceName)
{
    // The aspect is clamped first, so a value outside the range gives the size of the nearest end.
    const std::pair<int, int> size = PanelSizeOfAspect(std::clamp(aspect, kPanelAspectMin, kPanelAspectMax));
    const int panelCx = size.first;
    const int panelCy = size.second;
    if (bCopy) {
        return Store([&](CArchive& ar) {
            StoreHeader(ar, panelCx, panelCy);
            StoreObjects(ar, QList<CObject*>(m_pDevices.cbegin(), m_pDevices.cend()));
            StoreObjects(ar, {});
            StoreObjects(ar, m_pClickDelayButtons);
            for (CIRDevice* device : std::as_const(m_pDevices))
                device->SerializeLinks(ar);
        });
    }
    // The new device lives on the stack and is not put into m_pDevices. That suffices because
    // Store runs the lambda before this function returns.
    CIRDevice device;
    device.SetName(newDeviceName);
    return Store([&](CArchive& ar) {
        StoreHeader(ar, panelCx, panelCy);
        StoreObjects(ar, {&device});
        StoreObjects(ar, {});
        StoreObjects(ar, {});
        device.SerializeLinks(ar);
    });
}

// Written beside the file and renamed over it, both flushed to the disk, so that a failure or a power cut
// leaves the previous file whole. Any failure is reported: the user's changes are not saved.
int CConfiguration::SaveConfiguration(BOOL bForce)
{
    if ((!g_bLearnMode && !bForce) || g_bNoSave)
        return -1;
    CWaitCursor waitCursor;
    // The whole configuration is serialised before the file is touched, so an exception in here
    // leaves the disk as it was.
    const QByteArray bytes = StoreConfiguration();
    const QString path = JoinPath(g_strDataFolder, g_strConfigFile);
    if (QString error; !WriteFileDurably(path, bytes, &error))
        ShowFileError(QStringLiteral("An error occurred while writing %1.\n%2").arg(path, error));
    return -1;
}

void CConfiguration::RenameConfiguration()
{
    const QString suffix = g_nConfigVersion == -1                      ? QStringLiteral("BADcfg")
                           : g_nConfigVersion == kCurrentConfigVersion ? QStringLiteral("SAVcfg")
                                                                       : QStringLiteral("OLDcfg");
    const QString loaded = m_strLoadedFile.isEmpty() ? JoinPath(g_strDataFolder, g_strConfigFile) : m_strLoadedFile;
    // The last three characters make way for the suffix: home.cfg becomes home.SAVcfg. The minimum
    // keeps chopped() within its valid range for a name shorter than three.
    RenameDataFile(g_strConfigFile.chopped(std::min<qsizetype>(3, g_strConfigFile.size())) + suffix, loaded);
    if (g_nConfigVersion != -1)
        SaveConfiguration(true);
}

BOOL RenameDataFile(const QString& newName, const QString& fromPath)
{
    const QString toPath = JoinPath(g_strDataFolder, newName);
    // No source file, or a source that already is the target, counts as done. Without the second
    // test the removal below would delete the very file to be kept.
    if (!QFile::exists(fromPath) || QFileInfo(fromPath) == QFileInfo(toPath))
        return true;
    // QFile::rename does not overwrite, so a file left under that name by an earlier start has to
    // go first.
    QFile::remove(toPath);
    QFile from(fromPath);
    if (from.rename(toPath))
        return true;
    ShowFileError(QStringLiteral("An error occurred while renaming %1.\n%2").arg(fromPath, from.errorString()));
    return false;
}
