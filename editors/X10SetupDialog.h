#pragma once
// The X10 setup (template 138): the X10 part of one signal of a button, edited as a list of address and
// function rows. Rows come from the house, unit, function and value lists ("Set Address", "Set Function"),
// from an X10 interface while "Listen" is on (the interface's received codes come to this dialog instead of the
// main window until Listen is off again or the dialog closes), and from the program's signal clipboard
// ("Paste"). Rows are deleted, cleared, reordered by dragging and copied to the clipboard; "Save" writes them,
// in the list's order, into the signal together with the description. Cancel leaves the signal as it was.
#include "editors/EditorDialog.h"
#include "editors/X10Entries.h"

#include <QString>

class CBase_IO;
class CDragListCtrl;
class CIRSignal;
class CMessageTarget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CX10SetupDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 138;
    static constexpr int IDC_HOUSE = 1061;
    static constexpr int IDC_UNIT = 1049;
    static constexpr int IDC_SET_ADDRESS = 1120;
    static constexpr int IDC_FUNCTION = 1059;
    static constexpr int IDC_VALUE = 1053;
    static constexpr int IDC_SET_FUNCTION = 1122;
    static constexpr int IDC_ENTRIES = 1158;
    static constexpr int IDC_COPY = 1172;
    static constexpr int IDC_PASTE = 1173;
    static constexpr int IDC_LISTEN = 1072;
    static constexpr int IDC_CLEAR = 1044;
    static constexpr int IDC_DELETE = 1051;
    static constexpr int IDC_INFO = 1157;
    static constexpr int IDC_DESCRIPTION = 1160;
    static constexpr int kDescriptionMaxChars = 30;
    static constexpr int kX10Part = 1;

    explicit CX10SetupDialog(QWidget* pParent = nullptr);
    ~CX10SetupDialog() override;

    // Save: the description is checked first; a refused one keeps the dialog open.
    void accept() override;
    // Closing by any way ends listening first.
    void done(int result) override;

    // Set by the opener before the dialog runs.
    int m_nListenSlot = -1; // the panel's first working slot whose interface can learn; -1 none
    BYTE m_nBand = 0;
    RECT m_rcAt{}; // the button on the screen; the dialog is placed at it
    CIRSignal* m_pSignal = nullptr;
    QString m_strRole; // the signal's role, as "Command"

    QString m_strInfo;
    QString m_strDescription;
    // The receive window the listened interface had before; null while not listening.
    CMessageTarget* m_pPrevReceiveWnd = nullptr;

    CDragListCtrl* EntryList() const { return m_list; }
    bool IsListening() const { return m_bListening; }
    // The rows' entries into the signal's X10 part, in list order, and the description as its name; the count.
    int WriteEntries(CIRSignal* signal) const;
    // UM_SIGNAL_RECEIVED from the slot (its DONGLE_SLOT address): rows for what the listened interface heard.
    LRESULT OnSignalReceived(LPARAM slot);

protected:
    void OnOpen() override;

private:
    bool TakeValues();
    X10Entries::ListState Lists() const;
    void ShowLists(const X10Entries::ListState& lists);
    void FillValueList(int functionRow);
    void AddRow(quint32 entry, const QString& text);
    // Appends the rows of an X10 part up to the first entry that cannot be shown.
    void AppendSequence(const QByteArray& bytes);
    void ShowEnd();
    void UpdateButtons();
    CBase_IO* ListenDriver() const;
    void StopListening();

    void OnSetAddress();
    void OnSetFunction();
    void OnListen();
    void OnDeleteSelected();
    void OnClear();
    void OnCopy();
    void OnPaste();

    QComboBox* AddList(int id, UINT tipId);

    QComboBox* m_house;
    QComboBox* m_unit;
    QComboBox* m_function;
    QComboBox* m_value;
    CDragListCtrl* m_list;
    QLabel* m_info;
    QLineEdit* m_edDescription;
    QPushButton* m_copy = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_delete = nullptr;
    CMessageTarget* m_pReceiver; // where the listened interface posts
    bool m_bListening = false;
};

// Makes the device panels edit their X10 signals with the setup above.
void RegisterX10SignalSetup();
