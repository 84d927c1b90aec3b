#pragma once
// The dongle setup: "QVN4 Main Setup" (template 114) lists the four interface slots with their type, port and
// receive mode, and "Configure Dongle" edits the selected one in "Dongle Hardware Setup" (template 132): its
// interface type, port name and receive mode. A changed type or port reopens the slot's driver at once, the
// settings are saved, and the main window applies again which slots listen.
#include "drivers/DongleSlot.h"
#include "editors/EditorDialog.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;

// What the setup asks of the application: the slots, opening one, saving the settings, the listen state and
// the status line.
class IDongleSetupHost
{
public:
    virtual ~IDongleSetupHost() = default;
    virtual DONGLE_SLOT& Slot(int nSlot) = 0;
    // Closes the slot's driver and opens it again as the slot now says; a failure is told by the opener.
    virtual void OpenSlot(int nSlot) = 0;
    virtual void SaveSettings() = 0;
    virtual void UpdateListenState() = 0;
    virtual void ShowStatus(const QString& text, int timeoutMs) = 0;
};

// The application's slots, its settings store and the main window.
IDongleSetupHost& AppDongleSetupHost();

class CMainSetup : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 114;
    static constexpr int IDC_SLOTS = 1055;
    static constexpr int IDC_CONFIGURE = 1048;
    static constexpr UINT IDS_ERROR = 2258;
    static constexpr UINT IDS_DONGLE_SETUP = 2259;
    static constexpr int kStatusMs = 3000;

    explicit CMainSetup(QWidget* pParent = nullptr, IDongleSetupHost& host = AppDongleSetupHost());

    // The list row of a slot.
    static QString SlotText(int nSlot, const DONGLE_SLOT& slot);

    BOOL m_bChanged = false; // a slot was edited with OK

protected:
    void OnOpen() override;

private:
    void FillList();
    void OnConfigure();

    IDongleSetupHost& m_host;
    QListWidget* m_list;
};

class CAdvancedSetup : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 132;
    static constexpr int IDC_TYPE = 1046;
    static constexpr int IDC_RX_MODE = 1047;
    static constexpr int IDC_PORT = 1057;

    explicit CAdvancedSetup(QWidget* pParent = nullptr, IDongleSetupHost& host = AppDongleSetupHost());

    void accept() override;

    int m_nSlot = 0; // the slot edited, 0 to 3
    QString m_strPort;
    int m_nRxMode = 0;
    int m_nType = -1; // the selected type code, -1 until chosen

protected:
    void OnOpen() override;

private:
    void TakeValues();
    void RefreshRxModes();

    IDongleSetupHost& m_host;
    // Made in the order of the rows, which Tab follows.
    QComboBox* m_type;
    QLineEdit* m_edPort;
    QComboBox* m_rxMode;
};

// Makes the main window's "Dongle Setup..." run the setup above.
void RegisterDongleSetup();
