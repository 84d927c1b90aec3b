/*
 * Plays a user who sets a button's program link in the run action dialog, and checks the link the
 * dialog holds, the name it shows and what OK stores in the button. The fixture gives a new button
 * a known link and shows the dialog on it. SetRow picks a way of setting the link and clicks Set;
 * Choose and Enter make the callbacks that answer the nested dialog. Links are compared whole, so
 * parts that should have stayed are checked too.
 */
#include "MainDlgHarness.h"
#include "ProgramDesktop.h"
#include "editors/RunActionDialogs.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <functional>

namespace
{

using Dialog = CSetRunActionDialog;

// The member order matters, as the tests fill a Link by position: program, arguments, directory.
struct Link {
    QString program;
    QString arguments;
    QString directory;
    bool operator==(const Link&) const = default;
};

// GoogleTest finds this by name and argument type when a comparison fails; the quotes make an
// empty part or a trailing space visible.
void PrintTo(const Link& link, std::ostream* out)
{
    *out << '"' << link.program.toStdString() << "\" \"" << link.arguments.toStdString() << "\" \""
         << link.directory.toStdString() << '"';
}

Link Of(const KEY_ACTION& action)
{
    return {action.m_strProgram, action.m_strArguments, action.m_strDirectory};
}

class RunAction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start leaves SetUp here with button still null; GoogleTest then skips the test
        // body, so nothing uses it.
        ASSERT_TRUE(h.Start());
        button = AddButton(*h.Device(0), "Run");
        button->m_keyAction.m_strProgram = former.program;
        button->m_keyAction.m_strArguments = former.arguments;
        button->m_keyAction.m_strDirectory = former.directory;
        dialog.m_pButton = button;
        dialog.show();
    }
    Link Shown() const { return {dialog.m_strProgram, dialog.m_strArguments, dialog.m_strDirectory}; }
    QString Name() const { return dialog.findChild<QLineEdit*>(QString::number(Dialog::IDC_PROGRAM_NAME))->text(); }
    void Click(int id) { QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton); }
    // "Set" on a row; the nested dialog that the row opens (file chooser or link edit) is handed to play.
    void SetRow(int row, std::function<int(QDialog&)> play = {})
    {
        // Replaces the answer of the call before. A row that opens no dialog gets the empty
        // default, so no earlier answer stays behind.
        h.prompts.answerDialog = std::move(play);
        dialog.findChild<QListWidget*>(QString::number(Dialog::IDC_SELECTION))->setCurrentRow(row);
        Click(Dialog::IDC_SET);
    }
    static std::function<int(QDialog&)> Choose(const QString& path, QString* folder = nullptr)
    {
        return [path, folder](QDialog& nested) {
            auto* chooser = dynamic_cast<QFileDialog*>(&nested);
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(IDCANCEL);
            EXPECT_EQ(chooser->windowTitle(), "Set Run Action");
            // Read before selectFile, which can move the chooser to the folder of the given path
            // and so hide where the dialog had opened it.
            if (folder)
                *folder = chooser->directory().absolutePath();
            chooser->selectFile(path);
            return int(IDOK);
        };
    }
    static std::function<int(QDialog&)> Enter(const Link& link, int answer)
    {
        // Link and answer are copied, as the callback runs after Enter has returned. The fields
        // are filled even for IDCANCEL, so a dialog that kept rejected text would be caught.
        return [link, answer](QDialog& nested) {
            auto* edit = dynamic_cast<CSetRunActionEditDialog*>(&nested);
            EXPECT_NE(edit, nullptr);
            if (!edit)
                return int(IDCANCEL);
            edit->show();
            edit->findChild<QLineEdit*>(QString::number(CSetRunActionEditDialog::IDC_PATH))->setText(link.program);
            edit->findChild<QLineEdit*>(QString::number(CSetRunActionEditDialog::IDC_ARGUMENTS))
                ->setText(link.arguments);
            edit->findChild<QLineEdit*>(QString::number(CSetRunActionEditDialog::IDC_DIRECTORY))
                ->setText(link.directory);
            if (answer == IDOK)
                edit->accept();
            else
                edit->reject();
            return edit->result();
        };
    }

    // Declaration order matters: former is built from desktop, and the dialog, declared last, is
    // destroyed before the harness whose device got the button.
    CProgramDesktop desktop;
    CMainDlgHarness h;
    const Link former{desktop.Path("bin/My Editor"), "-n", "/tmp"};
    CUserButton* button = nullptr;
    Dialog dialog;
};

} // namespace

TEST_F(RunAction, OpensOnTheButtonsLinkAndOkStoresTheChosenOne)
{
    EXPECT_EQ(dialog.windowTitle(), "Run Program");
    EXPECT_EQ(Shown(), former);
    EXPECT_EQ(Name(), "My Editor");
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QString::number(Dialog::IDC_SET))->isEnabled());

    // A link in the start menu is stored as itself, not as the program it points at.
    QString folder;
    SetRow(Dialog::kRowStartMenu, Choose(desktop.Path("data/applications/Editor link"), &folder));
    EXPECT_EQ(QDir(folder), QDir(desktop.Path("data/applications")));
    EXPECT_EQ(Shown(), (Link{desktop.Path("data/applications/Editor link"), "-n", "/tmp"}));
    EXPECT_EQ(Name(), "Editor link");
    Click(IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(Of(button->m_keyAction), (Link{desktop.Path("data/applications/Editor link"), "-n", "/tmp"}));
}

TEST_F(RunAction, EachWayOfSettingTheLink)
{
    const Link typed{desktop.Path("Docs/Notes.TXT"), "--read-only", desktop.Path("Docs")};
    const Link gone{desktop.Path("Docs/Gone.txt"), "-x", "/"};
    const QString invalid = "[Invalid Reference!]";
    // A chosen file replaces only the program and keeps "-n" and "/tmp"; a typed link replaces all
    // three parts, and clearing empties them. The desktop has no Docs/Gone.txt, so that link is
    // still taken over but shown and flagged as invalid.
    const struct {
        const char* name;
        int row;
        std::function<int(QDialog&)> play;
        Link link;
        QString shown;
        BOOL invalid;
    } cases[] = {
        {"all users' launcher",
         Dialog::kRowStartMenuAllUsers,
         Choose(desktop.Path("sys/applications/viewer.desktop")),
         {desktop.Path("sys/applications/viewer.desktop"), "-n", "/tmp"},
         "Viewer",
         0},
        {"a file",
         Dialog::kRowFile,
         Choose(desktop.Path("Docs/Odd.xyz")),
         {desktop.Path("Docs/Odd.xyz"), "-n", "/tmp"},
         "Odd.xyz",
         0},
        {"chooser cancelled", Dialog::kRowFile, [](QDialog&) { return int(IDCANCEL); }, former, "My Editor", 0},
        {"typed link", Dialog::kRowEnter, Enter(typed, IDOK), typed, "Notes.TXT", 0},
        {"typed link cancelled", Dialog::kRowEnter, Enter(typed, IDCANCEL), former, "My Editor", 0},
        {"typed link that does not exist", Dialog::kRowEnter, Enter(gone, IDOK), gone, invalid, 1},
        {"cleared", Dialog::kRowClear, {}, {}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One dialog serves all cases, so each puts the link back first; otherwise "chooser
        // cancelled" would find Odd.xyz from the case before. The fields are set directly, so
        // ShowProgram has to refresh the shown name.
        dialog.m_strProgram = former.program;
        dialog.m_strArguments = former.arguments;
        dialog.m_strDirectory = former.directory;
        dialog.ShowProgram();
        SetRow(c.row, c.play);
        EXPECT_EQ(Shown(), c.link);
        EXPECT_EQ(Name(), c.shown);
        EXPECT_EQ(dialog.m_bInvalidLink, c.invalid);
        EXPECT_EQ(dialog.HelpContext(), 0x20000u + 167);
    }
}

// An invalid reference is not stored, but the dialog closes; clearing the link makes it valid again, and OK
// then stores the cleared link.
TEST_F(RunAction, AnInvalidReferenceIsNotStoredUntilTheLinkIsCleared)
{
    // The order counts: the first pass leaves the former link in the button, so the second opens
    // on it too. The other way round, the cleared link would already be stored when the invalid
    // pass expects former. OK closes the dialog, so each pass makes its own.
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "invalid");
        Dialog run;
        run.m_pButton = button;
        run.show();
        h.prompts.answerDialog = Enter({desktop.Path("Docs/Gone.txt"), "-x", "/"}, IDOK);
        run.findChild<QListWidget*>(QString::number(Dialog::IDC_SELECTION))->setCurrentRow(Dialog::kRowEnter);
        QTest::mouseClick(run.findChild<QPushButton*>(QString::number(Dialog::IDC_SET)), Qt::LeftButton);
        ASSERT_EQ(run.m_bInvalidLink, 1);
        if (clear) {
            run.findChild<QListWidget*>(QString::number(Dialog::IDC_SELECTION))->setCurrentRow(Dialog::kRowClear);
            QTest::mouseClick(run.findChild<QPushButton*>(QString::number(Dialog::IDC_SET)), Qt::LeftButton);
        }
        QTest::mouseClick(run.findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
        EXPECT_EQ(run.result(), IDOK);
        EXPECT_FALSE(run.isVisible());
        EXPECT_EQ(Of(button->m_keyAction), clear ? Link{} : former);
    }
}

TEST_F(RunAction, ADroppedFileReplacesOnlyTheProgram)
{
    QMimeData data;
    // The web address comes first, so the dialog has to pass over it to reach the local file.
    data.setUrls({QUrl("https://example.invalid/x"), QUrl::fromLocalFile(desktop.Path("Docs/Notes.TXT"))});
    EXPECT_TRUE(DropOn(&dialog, data));
    EXPECT_EQ(Shown(), (Link{desktop.Path("Docs/Notes.TXT"), "-n", "/tmp"}));
    EXPECT_EQ(Name(), "Notes.TXT");
    QMimeData text;
    text.setText("not a file");
    EXPECT_FALSE(DropOn(&dialog, text));
    EXPECT_EQ(dialog.m_strProgram, desktop.Path("Docs/Notes.TXT"));
    // The drop changed the dialog's fields only, so after a cancel the button must still hold its
    // old link.
    Click(IDCANCEL);
    EXPECT_EQ(Of(button->m_keyAction), former);
}
