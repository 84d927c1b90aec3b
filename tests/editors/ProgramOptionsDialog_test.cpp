/*
 * Drives the program options dialog through its controls and checks what reaches the options word,
 * the settings store, the main window and the autostart entry. The fixture saves the global
 * options and font scale and puts them back, as the tests overwrite them. One test opens the
 * dialog by the menu command, so a harness callback does the clicking; two build the dialog
 * themselves; the last hands the autostart entry alone to an external checker.
 */
#include "MainDlgHarness.h"
#include "ScopedXdgDesktop.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "editors/ProgramOptionsDialog.h"
#include "platform/LoginStart.h"
#include "platform/RegistryStore.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace
{

constexpr int kLoginBox = 1173;
constexpr int kTrayBox = 1167;
constexpr int kTopmostBox = 1243;
constexpr int kWebBox = 1245;
constexpr DWORD kUnknownBit = 0x4000; // a bit no box shows, such as a later version's

// Controls carry their numeric id as object name: 1173 is looked up as "1173" among the children
// of the given type. An id without such a control gives null, so pass only ids the dialog has.
template <typename Control> Control* Find(QWidget& dialog, int id)
{
    return dialog.findChild<Control*>(QString::number(id));
}

class ProgramOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dwOptions = g_dwOptions;
        m_nFontScaleSaved = theApp.m_nFontScaleSaved;
        RegisterProgramOptions();
    }
    void TearDown() override
    {
        // Takes back the registration made in SetUp, so that later tests in the same process do
        // not open this dialog.
        RegisterProgramOptionsDialog(nullptr);
        g_dwOptions = m_dwOptions;
        theApp.m_nFontScaleSaved = m_nFontScaleSaved;
        theApp.m_bRestart = false;
    }

private:
    DWORD m_dwOptions = 0;
    DWORD m_nFontScaleSaved = 0;
};

// From the desktop: Setup > "Program Options..." with the boxes clicked and the size chosen, then OK. The word
// keeps the bits no box shows (User Guidance among them); only the web service or the size ends the program
// after the restart message; tray and topmost apply at once; the settings file holds the new word.
TEST_F(ProgramOptions, OkKeepsHiddenBitsAndRestartsOnlyForWebServiceOrSize)
{
    struct Case {
        const char* name;
        QList<int> clicks;
        int size; // the window size chosen
        DWORD expected;
        bool restart;
    };
    // A word rebuilt from the boxes alone would lose the unknown bit; "tray on" must end as these
    // three bits plus OPT_TRAY_ICON.
    const DWORD start = OPT_USER_GUIDANCE | kUnknownBit | OPT_EVENT_LOG;
    const QList<Case> cases = {
        {"nothing changed", {}, 0, start, false},
        {"tray on", {kTrayBox}, 0, start | OPT_TRAY_ICON, false},
        {"topmost on", {kTopmostBox}, 0, start | OPT_ALWAYS_ON_TOP, false},
        {"web service on", {kWebBox}, 0, start | OPT_WEB_SERVER, true},
        {"window size large", {}, 2, start, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_dwOptions = start;
        theApp.m_nFontScaleSaved = 0;
        theApp.m_bRestart = false;
        CMainDlgHarness h;
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        // Set again so that the dialog opens on exactly these bits, whatever start-up did with the
        // word.
        g_dwOptions = start;
        bool opened = false;
        // Runs when the command shows its dialog. A wrong dialog is met with EXPECT and an early
        // return, as ASSERT needs a function that returns void. The value returned is the
        // command's answer, so it has to be the dialog's own result.
        h.prompts.answerDialog = [&](QDialog& dialog) {
            auto* options = dynamic_cast<CProgramOptionsDialog*>(&dialog);
            EXPECT_NE(options, nullptr);
            if (!options)
                return IDCANCEL;
            opened = true;
            options->show();
            EXPECT_EQ(options->windowTitle(), "Quilvane2 Program Options");
            for (const CProgramOptionsDialog::OptionBox& box : CProgramOptionsDialog::kBoxes)
                EXPECT_EQ(Find<QCheckBox>(*options, box.id)->isChecked(), (start & box.bit) != 0) << box.id;
            for (int id : c.clicks)
                Find<QCheckBox>(*options, id)->click();
            Find<QComboBox>(*options, CProgramOptionsDialog::IDC_WINDOW_SIZE)->setCurrentIndex(c.size);
            QTest::mouseClick(Find<QPushButton>(*options, IDOK), Qt::LeftButton);
            return options->result();
        };
        QAction* command = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>("500"), ID_PROGRAM_OPTIONS);
        ASSERT_TRUE(command);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();

        // True only once the callback met the right dialog; without this check a command that
        // opened nothing would pass "nothing changed".
        ASSERT_TRUE(opened);
        EXPECT_EQ(g_dwOptions, c.expected);
        EXPECT_EQ(theApp.m_nFontScaleSaved, DWORD(c.size));
        EXPECT_EQ(theApp.m_bRestart, c.restart);
        EXPECT_EQ(h.dlg->IsEnded(), c.restart);
        // The list is tested for empty first, since last() needs an element. As told has to equal
        // restart, a needless message in the first three cases fails just like a missing one in
        // the others.
        const bool told = !h.prompts.boxes.isEmpty() &&
                          h.prompts.boxes.last().text == "Program must restart for change to take effect." &&
                          h.prompts.boxes.last().caption == "Quilvane2 Program Options";
        EXPECT_EQ(told, c.restart);
        if (!c.restart) {
            EXPECT_EQ(h.tray != nullptr, (c.expected & OPT_TRAY_ICON) != 0);
            EXPECT_EQ(h.dlg->GetWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                      (c.expected & OPT_ALWAYS_ON_TOP) != 0);
        }
        const CRegistryKey settings(CRegistryKey::DefaultFile());
        EXPECT_EQ(settings.QueryDword("Option"), c.expected);
        EXPECT_EQ(settings.QueryDword("FontScale"), DWORD(c.size));
    }
}

TEST_F(ProgramOptions, CancelChangesNothing)
{
    g_dwOptions = OPT_TRAY_ICON;
    CProgramOptionsDialog dialog;
    dialog.show();
    Find<QCheckBox>(dialog, kWebBox)->click();
    // The tray bit is set, so this click clears its box, while the web click ticked one: a cancel
    // that stored either change would show in the word.
    Find<QCheckBox>(dialog, kTrayBox)->click();
    dialog.reject();
    EXPECT_EQ(g_dwOptions, OPT_TRAY_ICON);
    EXPECT_FALSE(theApp.m_bRestart);
    EXPECT_EQ(Find<QCheckBox>(dialog, 1168)->isEnabled(), theApp.GetEventSourceHandle() != nullptr)
        << "the event log box needs the event source";
}

// "Start at Login" keeps an autostart entry on the desktop that starts the program with "auto": written when
// the box is ticked (again when it went missing), removed when it is cleared; a failure names the file.
TEST_F(ProgramOptions, StartAtLoginWritesOrRemovesTheAutostartEntry)
{
    struct Case {
        const char* name;
        bool wasOn;
        bool entryBefore;
        bool click;
        bool entryAfter;
        bool blocked; // the autostart folder's name is taken by a file
    };
    // In "left on, entry gone" nothing is clicked, yet OK must write the entry again; a dialog
    // that acted only on a changed box would fail there.
    const Case cases[] = {
        {"ticked", false, false, true, true, false},
        {"cleared", true, true, true, false, false},
        {"left on, entry gone", true, false, false, true, false},
        {"left off", false, false, false, false, false},
        {"folder blocked", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedXdgDesktop desktop;
        ASSERT_TRUE(desktop.IsValid());
        CMainDlgHarness h;
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        const QString entry = LoginStartEntryPath();
        // Stops the test before an entry is written unless it lies in the scoped folder, so the
        // user's own autostart stays untouched.
        ASSERT_TRUE(entry.startsWith(desktop.Path("config")));
        QDir().mkpath(desktop.Path("config"));
        // A plain file named autostart keeps a folder of that name from being created, which
        // forces the write to fail. The file is closed again before the dialog runs.
        if (c.blocked) {
            QFile file(desktop.Path("config/autostart"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Only "cleared" starts with an entry. Its made-up program path does not matter, as that
        // case checks just that the entry disappears.
        if (c.entryBefore)
            ASSERT_TRUE(SetLoginStart(true, QStringLiteral("/opt/old/Quilvane2"), nullptr));
        g_dwOptions = c.wasOn ? OPT_HONOUR_AUTO : 0;

        CProgramOptionsDialog dialog;
        dialog.show();
        EXPECT_EQ(Find<QCheckBox>(dialog, kLoginBox)->text(), "Start at Login");
        if (c.click)
            Find<QCheckBox>(dialog, kLoginBox)->click();
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

        EXPECT_EQ(QFile::exists(entry), c.entryAfter);
        if (c.entryAfter) {
            QFile file(entry);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() +
                                                " auto\n"));
        }
        EXPECT_EQ(h.prompts.boxes.size(), c.blocked ? 1 : 0);
        if (c.blocked && !h.prompts.boxes.isEmpty())
            EXPECT_TRUE(h.prompts.boxes[0].text.contains(entry)) << h.prompts.boxes[0].text.toStdString();
    }
}

// The entry is one the desktop's own checker accepts, also for a program whose path needs quoting.
TEST(LoginStartEntry, PassesTheDesktopFileCheck)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    CScopedXdgDesktop desktop;
    // The second path holds a space, a percent sign, quotes and a dollar sign, which have meanings
    // of their own in an Exec line. Both passes write the same entry, so each check must finish
    // before the next write.
    for (const QString& program : {QStringLiteral("/usr/lib/quilvane2/Quilvane2"),
                                   QStringLiteral("/home/a b/100% \"new\"/$Quilvane2")}) {
        SCOPED_TRACE(program.toStdString());
        QString error;
        ASSERT_TRUE(SetLoginStart(true, program, &error)) << error.toStdString();
        QProcess check;
        check.start(validator, {LoginStartEntryPath()});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
}

} // namespace
