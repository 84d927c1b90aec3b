#pragma once
// What the main window's start and exit need of the configuration it owns: reading it from the file that
// opened, moving that file aside and writing it anew, saving it, and its devices. The configuration file's
// loader and writer fill this in; tests use a fake.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

class CIRDevice;
class CObject;
class QFile;

class IConfigurationStore
{
public:
    virtual ~IConfigurationStore() = default;

    // Reads the whole configuration from the open file (the store holds no devices yet) and builds the icon
    // image lists on the way; returns the format version, which is g_nConfigVersion too. Throws
    // CArchiveException for a damaged file or one of a newer format, and CArchiveStopped for a load asked to
    // stop, after cleaning up.
    virtual int LoadConfiguration(QFile& file) = 0;
    // After a load (or a failed one, with g_nConfigVersion -1): moves the configuration file aside under
    // the name that g_nConfigVersion gives (BADcfg, SAVcfg, OLDcfg) and, unless the load failed, writes the
    // configuration under the file's name again.
    virtual void RenameConfiguration() = 0;
    // Writes the configuration to g_strDataFolder + g_strConfigFile, unless Learn Mode is off and bForce is
    // FALSE, or g_bNoSave is set. Returns -1, or 0 when a damaged heap stopped it.
    virtual int SaveConfiguration(BOOL bForce) = 0;

    // A start without any file: the icon image lists, then one new empty device of that name.
    virtual void BuildIconLists() = 0;
    virtual void AppendNewDevice(const QString& name) = 0;
    // Every device registers its receive and time triggers again.
    virtual void ResetDevices() = 0;
    virtual int GetDeviceCount() const = 0;
    // The devices in tab order, owned by the store. The main window inserts, moves and removes devices
    // here; a device it removes is its own to delete.
    virtual QList<CIRDevice*>& GetDevices() = 0;
    virtual QString GetDeviceName(int index) const = 0;
    // The delay steps of all macros, owned by the store.
    virtual QList<CObject*>& GetClickDelayButtons() = 0;
    // The tab selected when the configuration was saved, -1 when none.
    virtual int GetSelectedTab() const = 0;
    virtual void SetSelectedTab(int index) = 0;
};
