/*
 * Checks three small dialogs: the password prompt, the status report and the file prompt. The
 * tests drive the real widgets, found by object name, and then read the result code and the stored
 * values. Where registration with the main window matters, a harness starts that window and a
 * property sheet serves as the probe: it is disabled while a registered dialog is open and enabled
 * again afterwards. The file prompt runs modally, so its test acts from a callback that is called
 * while DoModal is still running.
 */
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/FileModalDialog.h"
#include "app/GetPasswordDialog.h"
#include "app/StatusReportDialog.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// A window that records the numbered messages it gets.
class CRecordingTarget : public CMessageTarget
{
public:
    using CMessageTarget::CMessageTarget;
    // Messages are kept in order of arrival with their wParam; the third parameter is dropped.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        received.append({message, wParam});
        return 0;
    }
    QList<std::pair<UINT, WPARAM>> received;
};

// A button's object name is its numeric id in decimal. The result is null when there is no such
// button, and most callers use it unchecked, so a changed id crashes the test instead of failing
// it.
QPushButton* Button(QWidget* dialog, int id)
{
    return dialog->findChild<QPushButton*>(QString::number(id));
}

} // namespace

TEST(PasswordPrompt, MaskedFieldOfThirtyCharactersWithCancelLeftOfOk)
{
    QWidget owner;
    CGetPasswordDialog prompt(&owner);
    EXPECT_EQ(prompt.objectName(), "180");
    EXPECT_EQ(prompt.windowTitle(), "Enter Password");
    auto* field = prompt.findChild<QLineEdit*>("1242");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // One character over the limit: of 31 the field keeps 30.
    field->setText(QString(31, 'x'));
    EXPECT_EQ(field->text().size(), 30);
    // The buttons get their final positions from the layout when the window is shown, so x is
    // compared only after this.
    prompt.show();
    EXPECT_LT(Button(&prompt, IDCANCEL)->x(), Button(&prompt, IDOK)->x());

    field->setText("Secret");
    Button(&prompt, IDOK)->click();
    EXPECT_EQ(prompt.result(), IDOK);
    EXPECT_EQ(prompt.m_strPassword, "Secret");

    CGetPasswordDialog cancelled(&owner);
    cancelled.show();
    cancelled.findChild<QLineEdit*>("1242")->setText("Secret");
    Button(&cancelled, IDCANCEL)->click();
    EXPECT_EQ(cancelled.result(), IDCANCEL);
    // Text typed before Cancel is not handed over; the member stays empty.
    EXPECT_EQ(cancelled.m_strPassword, "");
}

// The password prompt does not count as an open dialog of the main window.
TEST(PasswordPrompt, DoesNotRegister)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    QWidget& sheet = open.sheet;
    CGetPasswordDialog prompt(h.dlg->GetWindow());
    prompt.show();
    // Compare RegisteredWhileOpen below, where showing a status report disables the same sheet.
    EXPECT_TRUE(sheet.isEnabled());
}

TEST(StatusReport, LinesGrowAndTheLastIsSelected)
{
    CStatusReportDialog report(nullptr);
    EXPECT_EQ(report.objectName(), "187");
    EXPECT_EQ(report.windowTitle(), "Operation Status");
    auto* list = report.findChild<QListWidget*>("1252");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(report.AddLine(2346), 0);
    // This line lands in row 1 and the call still returns 0, so the return value is not a row
    // index.
    EXPECT_EQ(report.AddLineText("Sending configuration to satellite 'Den', ID=2"), 0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Satellites found");
    EXPECT_EQ(list->currentRow(), 1);
    // The button carries the id IDOK even while it reads Cancel, so tests look it up by IDOK in
    // both states.
    EXPECT_EQ(Button(&report, IDOK)->text(), "Cancel");
}

// While the operation runs, Cancel, the close box and Escape all run the cancel action, once, and the
// window stays open until the operation reports its end; then the button is OK and ends it.
TEST(StatusReport, CancelRunsItsActionOnceAndOkEnds)
{
    // Way 0 presses the button, 1 closes the window and 2 calls reject, which is what Escape does
    // in a QDialog.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        CStatusReportDialog report(nullptr);
        int cancels = 0;
        EXPECT_EQ(report.SetCancelCallback([&cancels] { ++cancels; }), 0);
        report.show();
        QPushButton* button = Button(&report, IDOK);
        // The second round must change nothing: the action has run, and the window waits for
        // SetFinished.
        for (int i = 0; i < 2; ++i) {
            if (way == 0)
                button->click();
            else if (way == 1)
                report.close();
            else
                report.reject();
        }
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(report.isVisible());
        EXPECT_EQ(report.SetFinished(), 0);
        EXPECT_EQ(button->text(), "OK");
        EXPECT_TRUE(button->isEnabled());
        // After the end the close box counts as OK too, so the result is IDOK whichever way the
        // window goes.
        if (way == 1)
            report.close();
        else
            button->click();
        EXPECT_FALSE(report.isVisible());
        EXPECT_EQ(report.result(), IDOK);
        EXPECT_EQ(cancels, 1);
    }
}

TEST(StatusReport, WithoutCancelActionTheButtonEndsTheWindow)
{
    // With no callback set there is nothing to cancel, so the button closes the window without
    // waiting for SetFinished.
    CStatusReportDialog report(nullptr);
    report.show();
    Button(&report, IDOK)->click();
    EXPECT_FALSE(report.isVisible());
}

// It registers with the main window while it is open, so the property sheet is disabled meanwhile.
TEST(StatusReport, RegisteredWhileOpen)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    QWidget& sheet = open.sheet;
    {
        CStatusReportDialog report(h.dlg->GetWindow());
        // Constructing the report does not register it; showing it does.
        EXPECT_TRUE(sheet.isEnabled());
        report.show();
        EXPECT_FALSE(sheet.isEnabled());
        report.SetFinished();
        Button(&report, IDOK)->click();
        EXPECT_TRUE(sheet.isEnabled());
        // Shown a second time so that the destructor meets an open window and has to undo the
        // registration itself.
        report.show();
        EXPECT_FALSE(sheet.isEnabled());
    }
    EXPECT_TRUE(sheet.isEnabled()); // destroyed while open
}

class FileModalDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder comes first, since opening a file for writing does not create missing
        // folders. The file stays empty; only its name and existence matter to the prompt.
        QDir(m_dir.path()).mkpath("Templates");
        QFile file(m_dir.filePath("Templates/TV.QVN4T"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString Folder() const { return m_dir.filePath("Templates"); }

    QTemporaryDir m_dir;
};

TEST_F(FileModalDialogTest, RegisteredWhileRunningAndTheChoiceIsRead)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    QWidget& sheet = open.sheet;
    // The path argument carries both the start folder and a wildcard. The filter string holds
    // pairs of description and pattern separated by bars, and each pair becomes one Qt filter:
    // "QVN4 User Template|*.QVN4T||" gives "QVN4 User Template (*.QVN4T)".
    CFileModalDialog prompt(true, "QVN4T", Folder() + "/*.QVN4T", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                            "QVN4 User Template|*.QVN4T||", h.dlg->GetWindow());
    EXPECT_EQ(prompt.nameFilters(), QStringList{"QVN4 User Template (*.QVN4T)"});
    EXPECT_EQ(QDir(prompt.directory()).absolutePath(), QDir(Folder()).absolutePath());
    // Qt's own dialog is needed because the tests below look up its child widgets, which a native
    // dialog would not offer.
    EXPECT_TRUE(prompt.testOption(QFileDialog::DontUseNativeDialog));
    bool disabledWhileOpen = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        // Read inside the callback, because the sheet is enabled again by the time DoModal
        // returns.
        disabledWhileOpen = !sheet.isEnabled();
        static_cast<QFileDialog&>(dialog).selectFile(Folder() + "/TV.QVN4T");
        dialog.accept();
        return dialog.result();
    };
    ASSERT_EQ(prompt.DoModal(), IDOK);
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_TRUE(sheet.isEnabled());
    // Canonical paths are compared so that a symbolic link in the temporary folder's path does not
    // matter.
    EXPECT_EQ(QFileInfo(prompt.GetPathName()).canonicalFilePath(),
              QFileInfo(Folder() + "/TV.QVN4T").canonicalFilePath());
    EXPECT_EQ(prompt.GetFileName(), "TV.QVN4T");
    // The title is the name without its extension, and the extension comes without the dot:
    // "TV.QVN4T" splits into "TV" and "QVN4T".
    EXPECT_EQ(prompt.GetFileTitle(), "TV");
    EXPECT_EQ(prompt.GetFileExt(), "QVN4T");

    h.prompts.answerDialog = nullptr; // cancelled
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
}

// Locked to its folder: the tool bar, the places, the folder list and the type list are disabled; the
// name field still takes a typed path.
TEST_F(FileModalDialogTest, NavigationLocked)
{
    for (BOOL allow : {true, false}) {
        CFileModalDialog prompt(true, "cfg", Folder() + "/*.cfg", OFN_FILEMUSTEXIST, "QVN4 Config|*.cfg||", nullptr);
        // Set between construction and show, so the dialog has to apply the flag after its
        // constructor has run.
        prompt.m_bAllowNavigation = allow;
        prompt.show();
        // These are the object names Qt gives the parts of its file dialog. The null check reports
        // by name any that a Qt version lacks.
        for (const char* name :
             {"backButton", "toParentButton", "newFolderButton", "sidebar", "lookInCombo", "fileTypeCombo"}) {
            auto* control = prompt.findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_EQ(control->isEnabled(), bool(allow)) << name;
        }
        EXPECT_TRUE(prompt.findChild<QLineEdit*>("fileNameEdit")->isEnabled());
    }
}

// The Help button asks the owner window for help; without OFN_SHOWHELP there is none.
TEST_F(FileModalDialogTest, HelpGoesToTheOwner)
{
    QWidget owner;
    auto* target = new CRecordingTarget(&owner);
    CFileModalDialog prompt(true, "cfgx", Folder() + "/*.cfgx", OFN_SHOWHELP, "QVN4 Device Set|*.cfgx||", &owner);
    QPushButton* help = prompt.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Help);
    ASSERT_NE(help, nullptr);
    help->click();
    ASSERT_EQ(target->received.size(), 1);
    // The press arrives as a WM_COMMAND whose wParam is exactly ID_HELP, and only once.
    EXPECT_EQ(target->received[0].first, WM_COMMAND);
    EXPECT_EQ(target->received[0].second, WPARAM(ID_HELP));

    CFileModalDialog plain(true, "cfgx", Folder() + "/*.cfgx", 0, "QVN4 Device Set|*.cfgx||", &owner);
    EXPECT_EQ(plain.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Help), nullptr);
}

TEST_F(FileModalDialogTest, SavePromptWithSeveralFilters)
{
    // False as the first argument makes this a save prompt, which may name a file that does not
    // exist yet. Several patterns in one filter are separated by semicolons here and by spaces in
    // Qt's form, so "*.OLDcfg;*.SAVcfg" becomes "(*.OLDcfg *.SAVcfg)".
    CFileModalDialog prompt(false, "cfg", Folder() + "/Backup.cfg", OFN_OVERWRITEPROMPT,
                            "QVN4 Config|*.cfg|Old Config|*.OLDcfg;*.SAVcfg||", nullptr);
    EXPECT_EQ(prompt.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(prompt.fileMode(), QFileDialog::AnyFile);
    EXPECT_FALSE(prompt.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(prompt.nameFilters(), (QStringList{"QVN4 Config (*.cfg)", "Old Config (*.OLDcfg *.SAVcfg)"}));
    EXPECT_EQ(prompt.defaultSuffix(), "cfg");
    // Only the file name goes into the field; the folder part is left out.
    EXPECT_EQ(prompt.findChild<QLineEdit*>("fileNameEdit")->text(), "Backup.cfg");
}
