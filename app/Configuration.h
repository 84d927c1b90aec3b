#pragma once
// The configuration the main window owns: the device panels in tab order, the delay steps of all macros,
// the custom colours, the selected tab, the reserved time word and the icon images, with the file they are
// kept in (read in every format since the first, written in the current one, moved aside after each start).
//
// While it lives it is the buttons' host: it answers what the configuration holds and refers to (which
// objects it owns, the references between them) and passes the rest to the main window's registers.
#include "app/ConfigurationStore.h"
#include "app/IconImages.h"
#include "drivers/DongleSlot.h"
#include "platform/WinTypes.h"

#include <QList>
#include <QSet>
#include <array>
#include <functional>
#include <memory>

class CArchive;
class CButtonHost;
class CIRDevice;
class CObject;
class CQuilvane2Dlg;
class CReceivedSignals;
class CRemoteTriggers;
class CScheduler;

constexpr int kCustomColorCount = 16;

class CConfiguration : public IConfigurationStore
{
public:
    // setPanelSize applies a stored panel size in dialog units (the main window's SetPanelSize); without
    // it only g_nPanelCx and g_nPanelCy change.
    explicit CConfiguration(std::function<void(int cx, int cy)> setPanelSize = {});
    ~CConfiguration() override;
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    // Every format from the first on; the older ones are brought up to date. A damaged file or one of a
    // newer format throws CArchiveException and leaves the configuration empty; so does a load that the stop
    // poll ended, with CArchiveStopped. Remembers the file, which RenameConfiguration moves aside.
    int LoadConfiguration(QFile& file) override;
    // Asked now and then while a load runs (none by default).
    void SetLoadStopPoll(std::function<bool()> poll) { m_loadStopPoll = std::move(poll); }
    // The file the last load read (the configuration file's name when none was read) goes to the name
    // that g_nConfigVersion gives; unless the load failed the configuration is written anew.
    void RenameConfiguration() override;
    // Writes through a temporary file renamed into place, so a failed save keeps the previous file; a
    // write error is reported.
    int SaveConfiguration(BOOL bForce) override;
    void BuildIconLists() override;
    void AppendNewDevice(const QString& name) override;
    void ResetDevices() override;
    int GetDeviceCount() const override;
    QString GetDeviceName(int index) const override;
    QList<CIRDevice*>& GetDevices() override { return m_pDevices; }
    QList<CObject*>& GetClickDelayButtons() override { return m_pClickDelayButtons; }
    int GetSelectedTab() const override { return m_nSelectedTab; }
    void SetSelectedTab(int index) override { m_nSelectedTab = index; }

    // The whole file as the current format writes it.
    QByteArray StoreConfiguration();
    // A device set: the configuration's header, the one device, the delay steps it refers to and the device's
    // own links.
    QByteArray StoreDeviceSet(CIRDevice* device);
    // A device template: the device with neither GUIDs nor signal data, the delay steps it refers to and its
    // own links.
    QByteArray StoreDeviceTemplate(CIRDevice* device);
    // A whole configuration with the panel size the aspect (width x 100 / height, held to the shapes offered)
    // makes of the template's size: every device and delay step when bCopy, else one new device of that name.
    QByteArray StoreConfigurationCopy(BOOL bCopy, int aspect, const QString& newDeviceName);
    // Appends a device set's devices, delay steps and remote triggers (a configuration file of version 328 to
    // 339 is one too) and offers its custom colours; the rest of its header changes nothing. Returns the
    // devices appended. A device or button whose GUID is taken already gets a new one. A damaged set, or one
    // of another version, throws CArchiveException and leaves the configuration as it was.
    QList<CIRDevice*> AddDeviceSet(const QByteArray& bytes);
    // Inserts a template's device at the index (clamped) with its delay steps and returns it; its send
    // settings are the defaults and GUIDs taken already are replaced. A damaged template, or one of a newer
    // format, throws CArchiveException and leaves the configuration as it was.
    CIRDevice* InsertDeviceFromTemplate(const QByteArray& bytes, int index);
    // While a template is written: devices and buttons store no GUIDs and no signal data.
    bool IsSavingTemplate() const { return m_bSavingTemplate; }
    // Moves every reference that devices hold from oldObject to newObject (null drops them); counts them
    // only when both are the same. Returns how many there were.
    int ReplaceButtonReferences(CObject* oldObject, CObject* newObject);
    // Null: FALSE; a delay step only when bCountClickDelay; a device-wait marker always; else when some
    // device holds it (while a save runs, looked up among the objects gathered when it began).
    BOOL IsButtonOwned(CObject* object, BOOL bCountClickDelay) const;
    // Black, white and colours already present are refused (FALSE); else the colour takes the first empty
    // slot (0), FALSE when there is none.
    BOOL AddCustomColor(COLORREF color);
    // Packs the table: each colour cut to 24 bits and added again in order.
    void ReloadCustomColors();
    const CIconImages& IconImages() const { return m_iconImages; }

    // The main window's registers: while set, the buttons' triggers, trackers, remote triggers, time
    // triggers and macro delays go to them; a deleted button's pending clicks are dropped. With the window
    // set, a changed trigger or tracker updates its listening and status messages go to it; with the slots
    // set, the buttons send through the application's interface slots.
    struct Registers {
        CReceivedSignals* receivedSignals = nullptr;
        CRemoteTriggers* remoteTriggers = nullptr;
        CScheduler* scheduler = nullptr;
        CQuilvane2Dlg* window = nullptr;
        std::array<DONGLE_SLOT, kDongleSlotCount>* dongleSlots = nullptr;
    };
    void SetRegisters(const Registers& registers);

    QList<CIRDevice*> m_pDevices;         // owned, in tab order
    QList<CObject*> m_pRemoteTriggers;    // refers; as the file kept them
    QList<CObject*> m_pClickDelayButtons; // owned: the delay steps of all macros
    std::array<COLORREF, kCustomColorCount> m_acrCustomColors{};
    int m_nSelectedTab = -1;
    qint64 m_tReserved; // seconds since 1970

private:
    class CHost;

    void Clear();
    // Runs body on an archive storing the current format, as every writer does; returns the bytes.
    QByteArray Store(const std::function<void(CArchive&)>& body);
    void StoreHeader(CArchive& ar, int panelCx, int panelCy) const;
    // The delay steps that the device refers to, in the configuration's order.
    QList<CObject*> DeviceClickDelays(CIRDevice* device) const;
    // Reads a file of devices apart from the configuration (read returns its version), frees and upgrades
    // what it made as a load does, then joins the devices at the index (-1: the end) and the delay steps and
    // remote triggers at the end; returns the devices joined.
    QList<CIRDevice*> LoadApart(const QByteArray& bytes, int index, const std::function<int(CArchive&)>& read);
    // Each of the devices and their buttons whose GUID some other device or button has gets a new one.
    void FreshenGuids(const QList<CIRDevice*>& added, const QList<CIRDevice*>& others) const;
    void ReadFile(CArchive& ar);
    void ReadHeader(CArchive& ar, int version);
    void ReadObjects(CArchive& ar, int version);
    void ReadDevices(CArchive& ar);
    void ReadClickDelayButtons(CArchive& ar);
    void FreeUnownedObjects(const CArchive& ar);
    void Upgrade(int version);
    void ReplaceOldClickDelayButtons();
    void DropUnreferencedClickDelayButtons();
    void ApplyPanelSize(int cx, int cy);
    // Every item of every device, groups' items included: what the devices' Contains finds.
    QSet<const CObject*> HeldObjects() const;

    std::function<void(int, int)> m_setPanelSize;
    std::function<bool()> m_loadStopPoll;
    std::unique_ptr<CHost> m_pHost;
    CIconImages m_iconImages;
    QString m_strLoadedFile; // full path of the file the last load read
    bool m_bSavingTemplate = false;
    // Set while a save runs: each macro step, activator and cluster is tested once, and a walk over every
    // item per link made large saves slow. Storing moves no item.
    const QSet<const CObject*>* m_pHeldWhileSaving = nullptr;
};

// Moves the file at fromPath (the configuration file's full path) to newName (relative to the data folder),
// deleting a file of that name first; nothing when the file does not exist or the names are the same. A
// failure is shown and swallowed (FALSE).
BOOL RenameDataFile(const QString& newName, const QString& fromPath);
