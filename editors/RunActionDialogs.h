#pragma once
// "Run Program" (template 167): the program or document a user button opens, with its arguments and working
// folder, on working copies. The link is chosen from the desktop's application folders or the file system,
// dropped on the dialog, typed in "Run Program Link Edit" (template 168), or cleared. A link that the desktop
// cannot describe shows as an invalid reference and is not stored at OK; clearing the link makes it valid.
#include "editors/EditorDialog.h"
#include "editors/ProgramChoice.h"

#include <QString>

class CUserButton;
class QLineEdit;

class CSetRunActionEditDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 168;
    static constexpr int IDC_PATH = 1231;
    static constexpr int IDC_ARGUMENTS = 1232;
    static constexpr int IDC_DIRECTORY = 1233;

    explicit CSetRunActionEditDialog(QWidget* pParent = nullptr);
    void accept() override;

    QString m_strPath;
    QString m_strArguments;
    QString m_strDirectory;

protected:
    void OnOpen() override;

private:
    QLineEdit* m_edPath;
    QLineEdit* m_edArguments;
    QLineEdit* m_edDirectory;
};

class CSetRunActionDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 167;
    static constexpr int IDC_SET = 1002;
    static constexpr int IDC_PROGRAM_NAME = 1228;
    static constexpr int IDC_ICON = 1229;
    static constexpr int IDC_SELECTION = 1230;
    // Rows of the selection list.
    enum { kRowOptions, kRowStartMenu, kRowStartMenuAllUsers, kRowFile, kRowEnter, kRowClear };

    explicit CSetRunActionDialog(QWidget* pParent = nullptr);

    DWORD HelpContext() const override;
    // OK: a valid link goes into the button; the dialog closes with OK either way.
    void accept() override;
    void done(int result) override;
    void ShowProgram();

    CUserButton* m_pButton = nullptr; // set by the opener
    QString m_strProgram;
    QString m_strArguments;
    QString m_strDirectory;
    BOOL m_bInvalidLink = 0;
    QString m_strProgramName;
    DWORD m_nHelpContext = 0;

protected:
    void OnOpen() override;

private:
    void OnSet();
    void EnterLink();

    PROGRAM_CHOICE m_choice;
};
