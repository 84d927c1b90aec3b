#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "editors/ProgramOptionsDialog.h"
#include "platform/RegistryStore.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace
{

constexpr int kTrayBox = 1167;
constexpr int kTopmostBox = 1243;
constexpr int kWebBox = 1245;
constexpr DWORD kUnknownBit = 0x4000; // a bit no box shows, such as a later version's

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
        g_dwOptions = start;
        bool opened = false;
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

        ASSERT_TRUE(opened);
        EXPECT_EQ(g_dwOptions, c.expected);
        EXPECT_EQ(theApp.m_nFontScaleSaved, DWORD(c.size));
        EXPECT_EQ(theApp.m_bRestart, c.restart);
        EXPECT_EQ(h.dlg->IsEnded(), c.restart);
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
    Find<QCheckBox>(dialog, kTrayBox)->click();
    dialog.reject();
    EXPECT_EQ(g_dwOptions, OPT_TRAY_ICON);
    EXPECT_FALSE(theApp.m_bRestart);
    EXPECT_EQ(Find<QCheckBox>(dialog, 1168)->isEnabled(), theApp.GetEventSourceHandle() != nullptr)
        << "the event log box needs the event source";
}

} // namespace
