#pragma once
// The main window on a temporary data folder and settings file, with fakes for what it asks of the rest:
// a configuration store working on real files (the first line of a file is its format version, one device
// name per line after it; a first line "damaged" makes the load fail) and holding real devices, prompts that answer at
// once and record what was asked, and a tray that records its icon and can be clicked. Every fake writes into one
// journal, so tests read the order of events.
#include "AppHarness.h"
#include "app/ConfigurationStore.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/TrayIcon.h"
#include "fakes/FakeReceiveDriver.h"

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

class CButtonGroup;
class CIRDevice;
class CUserButton;
class QLabel;
class QTabWidget;

class CFakeConfigurationStore : public IConfigurationStore
{
public:
    explicit CFakeConfigurationStore(QStringList* journal) : m_journal(journal) {}
    ~CFakeConfigurationStore() override;

    int LoadConfiguration(QFile& file) override;
    void RenameConfiguration() override;
    int SaveConfiguration(BOOL bForce) override;
    void BuildIconLists() override { m_journal->append(QStringLiteral("icon lists")); }
    void AppendNewDevice(const QString& name) override;
    void ResetDevices() override { m_journal->append(QStringLiteral("reset devices")); }
    int GetDeviceCount() const override { return int(devices.size()); }
    QString GetDeviceName(int index) const override;
    QList<CIRDevice*>& GetDevices() override { return devices; }
    QList<CObject*>& GetClickDelayButtons() override { return clickDelayButtons; }
    int GetSelectedTab() const override { return selectedTab; }
    void SetSelectedTab(int index) override { selectedTab = index; }
    QStringList DeviceNames() const;

    QList<CIRDevice*> devices;
    QList<CObject*> clickDelayButtons;
    int selectedTab = -1;
    int filesWritten = 0;

private:
    QStringList* m_journal;
};

struct PromptBox {
    QString text;
    QString caption;
    UINT type;
};

class CFakePrompts : public IPrompts
{
public:
    explicit CFakePrompts(QStringList* journal) : m_journal(journal) { SetPrompts(this); }
    ~CFakePrompts() override { SetPrompts(nullptr); }

    int MessageBox(const QString& text, const QString& caption, UINT type) override;
    // Hands the dialog to answerDialog, which plays the user; without it the dialog is cancelled.
    int RunModal(QDialog& dialog) override;
    void Beep() override { m_journal->append(QStringLiteral("beep")); }
    void Help(DWORD context) override { helpContexts.append(context); }

    QList<PromptBox> boxes;
    QList<DWORD> helpContexts; // of every help page opened
    int answer;                // of every message box
    std::function<int(QDialog&)> answerDialog;

private:
    QStringList* m_journal;
};

class CFakeTrayIcon : public ITrayIcon
{
public:
    CFakeTrayIcon(QStringList* journal, bool bAccept, CFakeTrayIcon** pShown);
    ~CFakeTrayIcon() override;

    bool Add(CMessageTarget* window, UINT iconId, UINT callbackMessage, const QIcon& icon, const QString& tip) override;
    void Delete() override;
    // What the shell posts when the user releases a mouse button over the icon.
    void Click(UINT mouseMessage);

    UINT iconId = 0;
    UINT callbackMessage = 0;
    QString tip;
    bool hasIcon = false;

private:
    QStringList* m_journal;
    bool m_bAccept;
    CFakeTrayIcon** m_pShown;
    CMessageTarget* m_window = nullptr;
};

class CMainDlgHarness
{
public:
    CMainDlgHarness();
    ~CMainDlgHarness();

    // A new main window with a new store, the fake unless realStore (the previous window is destroyed first,
    // as a new start would).
    CQuilvane2Dlg& NewWindow();
    // NewWindow, its start, and the window shown; FALSE when the start ended the program.
    BOOL Start();
    // Start with a configuration file of these devices.
    BOOL StartWith(const QStringList& deviceNames);

    QString DataPath(const QString& name) const;
    void WriteConfig(const QString& name, const QString& content) const;
    QString ReadConfig(const QString& name) const;
    bool Exists(const QString& name) const;

    QTabWidget* Tabs() const;
    QStringList TabTexts() const;
    QLabel* Control(UINT id) const;
    // The store's device i.
    CIRDevice* Device(int index) const;

    QStringList journal;
    CFakePrompts prompts{&journal};
    std::unique_ptr<CQuilvane2Dlg> dlg;
    CFakeConfigurationStore* store = nullptr; // null with the real store
    bool realStore = false;                   // the window keeps its own configuration store
    CFakeTrayIcon* tray = nullptr;            // the icon while shown
    bool trayAccepts = true;
    bool remoteUsers = false;
    QString systemBus; // the address the window asks logind's sleep lock on; empty: the system bus

private:
    QTemporaryDir m_dir;
};

// The application's interface slots for one test: the window's start opens them as set here, each with a
// FakeReceiveDriver whatever its type unless the program's own drivers are asked for. At the end every slot is
// closed and emptied and the program's driver factory is back.
class CScopedDongleSlots
{
public:
    CScopedDongleSlots();
    ~CScopedDongleSlots();
    CScopedDongleSlots(const CScopedDongleSlots&) = delete;
    CScopedDongleSlots& operator=(const CScopedDongleSlots&) = delete;

    DONGLE_SLOT& Set(int slot, DWORD type, DWORD rxMode);
    void UseProgramDrivers();
    // The fake open on the slot; null when the slot is closed or has another driver.
    FakeReceiveDriver* Driver(int slot) const;

    int made = 0; // fakes made so far
};

// An open property sheet while it lives.
struct CScopedPropSheet {
    CScopedPropSheet();
    ~CScopedPropSheet();
    QWidget sheet;
};

// A plain button placed on the device.
CUserButton* AddButton(CIRDevice& device, const QString& label);
// The group (a new button or state group) placed on the device at rect, with a button of each label stacked
// inside it, its first state current.
CButtonGroup* AddGroup(CIRDevice& device, CButtonGroup* group, const QString& label, RECT rect,
                       const QStringList& buttons);

// Runs the event loop until the condition holds; FALSE after 10 s without it.
bool WaitFor(const std::function<bool()>& condition);
