// The button kit in the running program: shown beside the window with Learn Mode, off while a dialog waits for
// a click or another dialog is open, and a drag from it building on the current device's panel.
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "app/QuilvaneSETDialog.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonKit.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "platform/WindowMessages.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
class WaitingDialog : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton*, WORD, BOOL) override { return 1; }
    void FinishSet() override {}
};

// Steps of dialogs coming and going; after each the kit is on or off.
struct Step {
    const char* what;
    bool sink;   // a dialog waits for a click
    bool dialog; // a dialog is registered
    bool kitOn;
};

const Step kOrders[][4] = {
    {{"a dialog opens", false, true, false},
     {"it waits for a click", true, true, false},
     {"it closes while the other still waits", true, false, false},
     {"the wait ends", false, false, true}},
    {{"a dialog waits for a click", true, false, false},
     {"another dialog opens", true, true, false},
     {"the wait ends while the dialog is open", false, true, false},
     {"the dialog closes", false, false, true}},
};

class ButtonKitInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
        h.realStore = true; // its icons and its buttons' status messages
        ASSERT_TRUE(h.Start());
        h.dlg->OnMessage(WM_SYSCOMMAND, IDM_LEARN_MODE, 0);
        ASSERT_TRUE(g_bLearnMode);
    }
    void TearDown() override
    {
        h.dlg->SetClickSink(nullptr);
        h.dlg->RegisterModalDialog(&dialog, false);
    }

    CQuilvane2App app;
    CMainDlgHarness h;
    WaitingDialog sink;
    QDialog dialog;
};
} // namespace

TEST_F(ButtonKitInProgram, LearnModeShowsTheKitBesideTheWindowAndLeavingItRemovesIt)
{
    QPointer<CButtonKit> kit = h.dlg->GetButtonKit();
    ASSERT_TRUE(kit);
    EXPECT_TRUE(kit->isVisible());
    EXPECT_TRUE(kit->isEnabled());
    EXPECT_EQ(kit->windowTitle(), "Button Kit");
    const auto* icon = qobject_cast<QPushButton*>(kit->TemplateWindow(1026));
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->icon().isNull()) << "the configuration's icon 14";
    const QRect main = h.dlg->GetWindow()->frameGeometry();
    EXPECT_FALSE(kit->frameGeometry().intersects(main));
    // Beside the window where the screen has room, else below it; on the screen in any case.
    EXPECT_TRUE(kit->screen()->availableGeometry().contains(kit->frameGeometry()));
    h.dlg->OnMessage(WM_SYSCOMMAND, IDM_LEARN_MODE, 0);
    EXPECT_FALSE(g_bLearnMode);
    EXPECT_FALSE(kit);
    EXPECT_FALSE(h.dlg->GetButtonKit());
}

TEST_F(ButtonKitInProgram, TheKitIsOffWhileADialogWaitsForAClickOrAnotherIsOpen)
{
    CButtonKit* kit = h.dlg->GetButtonKit();
    ASSERT_TRUE(kit);
    for (const auto& order : kOrders) {
        for (const Step& step : order) {
            SCOPED_TRACE(step.what);
            if (step.sink != (g_pClickSink != nullptr)) {
                EXPECT_TRUE(h.dlg->SetClickSink(step.sink ? &sink : nullptr));
            }
            h.dlg->RegisterModalDialog(&dialog, step.dialog);
            EXPECT_EQ(kit->isEnabled(), step.kitOn);
        }
    }
    ASSERT_TRUE(h.dlg->SetClickSink(&sink));
    WaitingDialog other;
    EXPECT_FALSE(h.dlg->SetClickSink(&other)) << "one dialog waits at a time";
    EXPECT_EQ(h.journal.back(), "beep");
    EXPECT_EQ(g_pClickSink, &sink);
}

// Learn Mode entered while a dialog is open makes the kit off from the start.
TEST_F(ButtonKitInProgram, ANewKitIsOffWhileADialogIsOpen)
{
    h.dlg->RegisterModalDialog(&dialog, true);
    h.dlg->SetLearnMode(false);
    h.dlg->SetLearnMode(true);
    ASSERT_TRUE(h.dlg->GetButtonKit());
    EXPECT_FALSE(h.dlg->GetButtonKit()->isEnabled());
}

TEST_F(ButtonKitInProgram, ADragFromTheKitBuildsOnTheCurrentDevice)
{
    CButtonKit* kit = h.dlg->GetButtonKit();
    CIRDevice* device = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(kit && device && device->GetPanel());
    const int before = device->GetItemCount();
    const QPoint press = kit->TemplateWindow(1085)->geometry().topLeft() + QPoint(4, 4);
    QTest::mousePress(kit, Qt::LeftButton, {}, press);
    ASSERT_TRUE(g_pButtonKitGhosts);
    const RECT ghost = g_pButtonKitGhosts->WindowRect(0);
    const QPoint delta = device->GetPanel()->mapToGlobal(QPoint(20, 20)) - QPoint(ghost.left, ghost.top);
    QTest::mouseMove(kit, press + delta);
    QTest::mouseRelease(kit, Qt::LeftButton, {}, press + delta);
    ASSERT_EQ(device->GetItemCount(), before + 1);
    auto* pad = dynamic_cast<CButtonGroup*>(device->GetItemAt(before));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->GetTemplateId(), kTemplateNumberPad);
    EXPECT_EQ(pad->GetButtonCount(), 12);
    EXPECT_FALSE(g_pButtonKitGhosts);
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Right-Click on a button to set its properties!");
}
