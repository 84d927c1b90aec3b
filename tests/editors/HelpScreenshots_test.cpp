// Pictures of the main window and the main dialogs for the manual and the README, taken from the real widgets
// offscreen, the dialogs reached from the menu bar as the user reaches them where they are opened from there.
#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "editors/DongleSetupDialogs.h"
#include "editors/ProgramOptionsDialog.h"
#include "editors/SigEntry.h"
#include "editors/TimeSchedDialog.h"
#include "panels/IRDevice.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include "support/Screenshot.h"

#include <QMenuBar>
#include <gtest/gtest.h>

namespace
{

void Choose(CMainDlgHarness& h, UINT id)
{
    QAction* item = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>(), id);
    ASSERT_TRUE(item);
    item->trigger();
}

// The main window with the stock TV panel, and the dialogs of the Setup menu as they open over it.
TEST(HelpScreenshots, MainWindowAndSetupDialogs)
{
    // The tables the program starts with: the stock panel's buttons show their functions' icons.
    ASSERT_TRUE(theApp.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
    ASSERT_TRUE(theApp.LoadTypeCodeTable(CQuilvane2App::kProgramResources));
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    h.dlg->SetLearnMode(true);
    h.prompts.answer = IDOK;
    QString shot;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        dialog.show();
        EXPECT_EQ(SaveScreenshot(dialog, shot), QString());
        dialog.done(IDCANCEL);
        return dialog.result();
    };
    Choose(h, ID_INSERT_TV);
    RegisterDongleSetup();
    RegisterProgramOptions();
    for (const auto& [id, name] : {std::pair{ID_DONGLE_SETUP, "dongle-setup.png"},
                                   std::pair{ID_PROGRAM_OPTIONS, "program-options.png"}}) {
        shot = QString::fromLatin1(name);
        Choose(h, id);
    }
    RegisterDongleSetupDialog(nullptr);
    RegisterProgramOptionsDialog(nullptr);
    h.dlg->SetLearnMode(false);
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    QStringList withIcons;
    for (int i = 0; i < tv->GetItemCount(); ++i) {
        if (auto* button = dynamic_cast<CUserButton*>(tv->GetItemAt(i)); button && button->m_nIcon != -1)
            withIcons.append(button->m_strLabel);
    }
    EXPECT_EQ(withIcons, (QStringList{"Power", "Enter", "Left", "Up", "Down", "Right"}))
        << "the icons the program shows";
    EXPECT_EQ(SaveScreenshot(*h.dlg->GetWindow(), QStringLiteral("main.png")), QString());
}

TEST(HelpScreenshots, SignalAndScheduleDialogs)
{
    CTimeTrigger trigger;
    CTimeSchedDialog schedule;
    schedule.m_pTrigger = &trigger;
    schedule.show();
    EXPECT_EQ(SaveScreenshot(schedule, QStringLiteral("time-schedule.png")), QString());

    CSigEntry entry;
    entry.m_nMode = 1; // Pronto
    entry.show();
    EXPECT_EQ(SaveScreenshot(entry, QStringLiteral("sig-entry.png")), QString());
}

} // namespace
