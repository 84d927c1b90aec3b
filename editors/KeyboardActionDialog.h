#pragma once
// "Keyboard Control" (template 170): the keyboard action of a user button on a working copy: the program
// whose window gets the keys (chosen from the desktop's application folders, a file, or dropped on the
// dialog), an optional title-bar text that picks the window, and the keystrokes, typed into the capture list
// or recorded from the running program through the keystroke engine ("Record Keys", shown only with the
// key-recording library). OK writes program, folder, arguments, title and keys into the button.
#include "drivers/KeyAction.h"
#include "editors/EditorDialog.h"
#include "editors/KeyMessages.h"
#include "editors/ProgramChoice.h"

class CDialogMessages;
class CKeybdListCtrl;
class CUserButton;
class QLineEdit;
class QPushButton;

class CSetKeyboardActionDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 170;
    static constexpr int IDC_DELETE_KEY = 1002;
    static constexpr int IDC_CLEAR_KEYS = 1003;
    static constexpr int IDC_PROGRAM_NAME = 1236;
    static constexpr int IDC_SELECTION = 1237;
    static constexpr int IDC_SET = 1238;
    static constexpr int IDC_KEYS = 1239;
    static constexpr int IDC_ICON = 1240;
    static constexpr int IDC_RECORD = 1241;
    static constexpr int IDC_TITLE_TEXT = 1242;
    // Rows of the selection list.
    enum { kRowOptions, kRowStartMenu, kRowStartMenuAllUsers, kRowFile, kRowClear };

    explicit CSetKeyboardActionDialog(QWidget* pParent = nullptr);
    ~CSetKeyboardActionDialog() override;

    DWORD HelpContext() const override;
    void accept() override;
    void done(int result) override;

    // Finds the program that opens path; without one the error box, nothing changed. The path keeps its case.
    // Returns the lookup's result (negative: none).
    int SetProgram(const QString& path);
    void ShowProgram();
    // The keystroke engine's reports (UM_KEY_RECORDED, UM_KEY_RECORDING_DONE) and the chooser's help.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Where the engine's reports go while a recording runs.
    CMessageTarget* NotifyTarget() const;

    CUserButton* m_pButton = nullptr; // set by the opener
    KEY_ACTION m_keyAction;           // the working copy of the program fields
    QString m_strProgramName;
    QString m_strTitleText;
    DWORD m_nHelpContext = 0;

protected:
    void OnOpen() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnSet();
    void OnRecord();
    void OnDeleteKey();
    void OnClearKeys();
    void EndRecording();
    void FocusKeys();

    CDialogMessages* m_pMessages;
    PROGRAM_CHOICE m_choice;
    QLineEdit* m_edTitle;
    CKeybdListCtrl* m_keys;
    QPushButton* m_record;
    bool m_bClosed = false;
    UINT m_nPreviousDown = 0; // the last recorded key-down, 0 after a key-up
};
