/*
 * Drives a tabbed property sheet as a user would, working its tabs, edit boxes, buttons and keys,
 * then checks which page is shown, what the pages' members hold and how the sheet ended. Text
 * typed into a page reaches the page's value only when the page is left for another tab or the
 * sheet is accepted, and a refused value stops either step. Some tests merely show the sheet;
 * others call RunModal, where the answerDialog callback of the fake prompts plays the user. One
 * test removes the prompts to run the real modal loop. The pages belong to the tests throughout,
 * so their order of destruction relative to the sheet matters.
 */
#include "GeometryPrinters.h"
#include "MainDlgHarness.h"
#include "SheetPages.h"
#include "app/AppGlobals.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"
#include "editors/TabbedPropSheet.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace
{

// Controls carry their control number, written in decimal, as Qt object name, which is how these
// helpers find them. The result is null if the sheet has no such child, and the callers
// dereference it unchecked.
QTabBar* Tabs(const CTabbedPropSheet& sheet)
{
    return sheet.findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB));
}

// The search stops at the sheet's own children, so a control of the same number deeper down,
// inside a page, cannot be returned in place of the sheet's button.
QPushButton* Button(const CTabbedPropSheet& sheet, int id)
{
    return sheet.findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Qt reports a widget as visible only if its ancestors are visible too, so this is true only while
// the sheet itself is open.
bool IsShown(const CDialogPropSheet& page)
{
    return page.isVisible();
}

// Three pages on a sheet shown without a modal loop, with prompts that answer at once.
class TabbedSheetTest : public ::testing::Test
{
protected:
    TabbedSheetTest()
    {
        // The values are set before the sheet is shown because a page fills its controls from its
        // members when it first appears. Each value lies within the bounds given to its page
        // below, for instance 12 within 1 to 99.
        volume.value = 5;
        channel.value = 12;
        delay.value = 300;
        sheet.AddPage(&volume, "Volume");
        sheet.AddPage(&channel, "Channel");
        sheet.AddPage(&delay, "Delay");
    }
    // Reads the tab bar and not the sheet's current page, so a test can check that the two agree
    // after a refused change.
    int Selected() const { return Tabs(sheet)->currentIndex(); }
    // Goes through the tab bar's change signal, as a click would. Qt sends no such signal when the
    // index is already the current one.
    void Select(int index) { Tabs(sheet)->setCurrentIndex(index); }

    QStringList journal;
    CFakePrompts prompts{&journal};
    // Declared ahead of the pages, so the pages are destroyed first. A page that is still a child
    // widget then detaches itself from its parent, and the sheet has nothing left to delete that
    // it does not own.
    CTabbedPropSheet sheet;
    CNumberPage volume{160, 0, 10}, channel{161, 1, 99}, delay{162, 0, 1000};
};

} // namespace

TEST_F(TabbedSheetTest, TheFirstPageIsShownWithItsMembersUnderItsTitle)
{
    sheet.SetAnchor(RECT{}, "Device Properties");
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Device Properties");
    ASSERT_EQ(Tabs(sheet)->count(), 3);
    EXPECT_EQ(Tabs(sheet)->tabText(2), "Delay");
    EXPECT_EQ(sheet.GetTabPage(1), &channel);
    // Index 3 is one past the last of the three pages and yields null.
    EXPECT_EQ(sheet.GetTabPage(3), nullptr);
    EXPECT_EQ(sheet.GetCurrentPage(), &volume);
    EXPECT_TRUE(IsShown(volume));
    EXPECT_EQ(volume.number->text(), "5");
    EXPECT_FALSE(IsShown(channel));
    EXPECT_EQ(channel.parentWidget(), nullptr) << "a page is placed in the sheet when it is first shown";
    EXPECT_EQ(channel.number->text(), "") << "nor filled before";
}

TEST_F(TabbedSheetTest, LeavingAPageSavesItAndARefusedValueKeepsItsTab)
{
    sheet.show();
    // 42 is above the volume page's upper bound of 10, so the move to tab 2 must be undone: the
    // tab bar goes back to 0, one message box appears and the member keeps its 5.
    volume.number->setText("42");
    Select(2);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(sheet.GetCurrentPage(), &volume);
    EXPECT_TRUE(IsShown(volume));
    EXPECT_FALSE(IsShown(delay));
    EXPECT_EQ(prompts.boxes.size(), 1) << "the page says why";
    EXPECT_EQ(volume.value, 5);

    // Shows that the refusal really put the tab bar back. Were it still on tab 2, selecting 0
    // would count as a change and could trigger another save.
    const int saves = volume.saves;
    Select(0); // the tab already selected
    EXPECT_EQ(volume.saves, saves);

    volume.number->setText("7");
    Select(2);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(sheet.GetCurrentPage(), &delay);
    EXPECT_FALSE(IsShown(volume));
    EXPECT_TRUE(IsShown(delay));
    EXPECT_EQ(delay.number->text(), "300");
    EXPECT_EQ(volume.value, 7);
    // Still the one box from the refused 42; the accepted 7 adds none.
    EXPECT_EQ(prompts.boxes.size(), 1);
}

TEST_F(TabbedSheetTest, ARefusingPageBlocksOk)
{
    sheet.show();
    Select(1);
    // 0 is just below the channel page's lower bound of 1. OK has to pass the same check as a tab
    // change, so the sheet stays open until the 33 is entered.
    channel.number->setText("0");
    Button(sheet, IDOK)->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.GetCurrentPage(), &channel);
    EXPECT_EQ(prompts.boxes.size(), 1);

    channel.number->setText("33");
    Button(sheet, IDOK)->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDOK);
    EXPECT_EQ(channel.value, 33);
}

// Each way of ending the sheet; only OK saves the page shown.
TEST_F(TabbedSheetTest, TheSheetEndsWithOkOnlyThroughOk)
{
    const struct {
        const char* how;
        // Takes the page as well as the sheet, since Escape is sent to the page's edit box and has
        // to find its way up to the sheet.
        std::function<void(CTabbedPropSheet&, CNumberPage&)> end;
        int result;
    } cases[] = {
        {"OK button", [](CTabbedPropSheet& s, CNumberPage&) { Button(s, IDOK)->click(); }, IDOK},
        {"Cancel button", [](CTabbedPropSheet& s, CNumberPage&) { Button(s, IDCANCEL)->click(); }, IDCANCEL},
        {"Escape in a page", [](CTabbedPropSheet&, CNumberPage& p) { QTest::keyClick(p.number, Qt::Key_Escape); },
         IDCANCEL},
        {"close box", [](CTabbedPropSheet& s, CNumberPage&) { s.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A new sheet and page for each case keep the result and value of one ending from showing
        // up in the next.
        CTabbedPropSheet run;
        CNumberPage page(160, 0, 10);
        page.value = 1;
        run.AddPage(&page, "Volume");
        run.show();
        page.number->setText("9");
        c.end(run, page);
        EXPECT_FALSE(run.isVisible());
        EXPECT_EQ(run.result(), c.result);
        // The edit box holds 9 in each case, but only OK carries it into the member; the other
        // endings leave the 1 that was loaded.
        EXPECT_EQ(page.value, c.result == IDOK ? 9 : 1);
    }
}

// Return is OK only in a multi-line edit box that leaves it to the page, without Ctrl, and not while the page's
// own OK control is disabled; otherwise the key reaches the control.
TEST(TabbedSheetKeys, ReturnActsAsOkOnlyWhereThePageLeavesItToTheSheet)
{
    using Ok = CNumberPage::OkControl;
    const struct {
        const char* where;
        UINT control;
        Qt::KeyboardModifiers modifiers;
        // Whether the page has an OK control of its own, and if so whether it is enabled. Only the
        // disabled one holds Return back; with none, or an enabled one, the sheet still ends.
        Ok okControl;
        bool ends;
    } cases[] = {
        {"multi-line edit", CNumberPage::IDC_NOTES, Qt::NoModifier, Ok::None, true},
        {"multi-line edit, page OK enabled", CNumberPage::IDC_NOTES, Qt::NoModifier, Ok::Enabled, true},
        {"multi-line edit, page OK disabled", CNumberPage::IDC_NOTES, Qt::NoModifier, Ok::Disabled, false},
        {"multi-line edit with Ctrl", CNumberPage::IDC_NOTES, Qt::ControlModifier, Ok::None, false},
        {"multi-line edit that wants Return", CNumberPage::IDC_TEXT, Qt::NoModifier, Ok::None, false},
        {"single-line edit", CNumberPage::IDC_NUMBER, Qt::NoModifier, Ok::None, false},
        {"single-line edit with Ctrl", CNumberPage::IDC_NUMBER, Qt::ControlModifier, Ok::Enabled, false},
    };
    QStringList journal;
    CFakePrompts prompts(&journal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CTabbedPropSheet sheet;
        CNumberPage page(157, 0, 10, c.okControl);
        page.value = 3;
        sheet.AddPage(&page, "Text");
        sheet.show();
        QWidget* control = page.findChild<QWidget*>(QString::number(c.control));
        ASSERT_TRUE(control);
        // 4 is within the bounds 0 to 10, so a sheet that stays open does so because of the key
        // handling and not because the page refused its value.
        page.number->setText("4");
        QTest::keyClick(control, Qt::Key_Return, c.modifiers);
        EXPECT_EQ(!sheet.isVisible(), c.ends);
        // 0 is the result a QDialog holds until it has been ended.
        EXPECT_EQ(sheet.result(), c.ends ? IDOK : 0);
        EXPECT_EQ(page.value, c.ends ? 4 : 3);
        auto* edit = qobject_cast<QPlainTextEdit*>(control);
        // The cast gives null for the single-line edit, which has no line break to check. The Ctrl
        // case is left out as well, so this covers the disabled OK control and the edit box that
        // wants Return.
        if (edit && !c.ends && !c.modifiers) {
            EXPECT_EQ(edit->toPlainText(), "\n") << "the edit box takes the key";
        }
    }
}

TEST(TabbedSheetKeys, ReturnOnAPageThatRefusesKeepsTheSheetOpen)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    CTabbedPropSheet sheet;
    CNumberPage page(157, 0, 10);
    sheet.AddPage(&page, "Text");
    sheet.show();
    // 11 is one above the upper bound. Return in the notes box would end the sheet here, but it
    // goes through the page's check just as the OK button does.
    page.number->setText("11");
    QTest::keyClick(page.notes, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(prompts.boxes.size(), 1);
}

// The sheet is as large as the page shown needs: the space around the page stays the same from page to page,
// OK sits under the page's right edge and Cancel under its left.
TEST_F(TabbedSheetTest, TheSheetSizesItselfToThePageShown)
{
    volume.setFixedSize(260, 150);
    channel.setFixedSize(380, 270);
    delay.setFixedSize(300, 120);
    sheet.show();
    // Measured once on the first page, as the margin that the other pages must reproduce.
    const QSize around = sheet.size() - volume.size();
    auto* area = volume.parentWidget();
    ASSERT_TRUE(area);
    // Starts at 1 so that each selection is a real change. The sizes go from 260x150 to 380x270,
    // then 300x120, then back to 260x150: both dimensions grow, both shrink, then the width
    // shrinks while the height grows. A sheet that could only grow would fail.
    for (int tab : {1, 2, 0}) {
        Select(tab);
        CDialogPropSheet* page = sheet.GetCurrentPage();
        SCOPED_TRACE(tab);
        EXPECT_EQ(sheet.size() - page->size(), around);
        const QRect pane = area->geometry();
        // The page's geometry is relative to the area, and the area's to the sheet. Adding the
        // area's corner brings both into the sheet's coordinates.
        EXPECT_TRUE(pane.contains(page->geometry().translated(pane.topLeft())));
        EXPECT_EQ(Button(sheet, IDOK)->geometry().right(), pane.right());
        EXPECT_EQ(Button(sheet, IDCANCEL)->geometry().left(), pane.left());
        EXPECT_GT(Button(sheet, IDOK)->geometry().top(), pane.bottom());
    }
}

TEST_F(TabbedSheetTest, TheHelpKeyOpensThePageShownsTopic)
{
    const struct {
        UINT page;
        // Pages 157 and 163 lead to 0x20000 plus their own number. Page 159 shares the topic of
        // page 157, and page 170 has a context outside that pattern.
        DWORD context;
    } cases[] = {{157, 0x20000 + 157}, {159, 0x20000 + 157}, {163, 0x20000 + 163}, {170, 0x101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        CTabbedPropSheet run;
        // The page under test comes second, behind page 162, so a topic taken from the first page
        // instead of the one shown would be noticed.
        CNumberPage first(162, 0, 10), page(c.page, 0, 10);
        run.AddPage(&first, "First");
        run.AddPage(&page, "Page");
        run.show();
        // Qt ties shortcuts and keyboard focus to the active window, so the sheet is made active
        // before the key is sent.
        QApplication::setActiveWindow(&run);
        Tabs(run)->setCurrentIndex(1);
        QTest::keyClick(page.number, Qt::Key_F1);
        // Taking from an empty list is not allowed, hence the assertion first. Removing the entry
        // also keeps it from answering for the next case.
        ASSERT_FALSE(prompts.helpContexts.isEmpty());
        EXPECT_EQ(prompts.helpContexts.takeLast(), c.context);
    }
}

namespace
{

struct DeviceSettings {
    int volume;
    int channel;
    int delay;
    bool operator==(const DeviceSettings&) const = default;
};

// The caller's side of a properties command: the pages (its own) loaded from the model, the sheet run, and the
// pages' members copied into the model after OK. play acts the user while the sheet is open.
int EditSettings(CFakePrompts& prompts, DeviceSettings& settings, const std::function<void(CTabbedPropSheet&)>& play)
{
    // Declared before the sheet so that they outlive it and can still be read once RunModal has
    // returned.
    CNumberPage volume(160, 0, 10), channel(161, 1, 99), delay(162, 0, 1000);
    volume.value = settings.volume;
    channel.value = settings.channel;
    delay.value = settings.delay;
    CTabbedPropSheet sheet;
    sheet.AddPage(&volume, "Volume");
    sheet.AddPage(&channel, "Channel");
    sheet.AddPage(&delay, "Delay");
    sheet.SetAnchor(RECT{}, "Device Properties");
    // The callback holds references to this call's sheet and play, so it is cleared again right
    // after RunModal. It must show the dialog itself, as that is what fills the first page before
    // play types into it.
    prompts.answerDialog = [&](QDialog& dialog) {
        dialog.show();
        play(sheet);
        return dialog.result();
    };
    const int result = sheet.RunModal();
    prompts.answerDialog = nullptr;
    // Tab changes may already have altered the pages' members by the time the user cancels.
    // Copying on OK alone is what keeps the caller's settings untouched in that case.
    if (result == IDOK)
        settings = {volume.value, channel.value, delay.value};
    return result;
}

// Valid only for sheets whose pages are all number pages, and for an index in range: GetTabPage
// gives null past the end, and it is dereferenced here.
CNumberPage& Page(const CTabbedPropSheet& sheet, int index)
{
    return *static_cast<CNumberPage*>(sheet.GetTabPage(index));
}

} // namespace

// The user visits two pages and changes both; a page never shown keeps what the caller loaded into it.
TEST(TabbedSheetRun, CancelLeavesTheModelUnchangedAndOkTakesEveryVisitedPage)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    for (const int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        DeviceSettings settings{5, 12, 300};
        const int result = EditSettings(prompts, settings, [end](CTabbedPropSheet& sheet) {
            Page(sheet, 0).number->setText("8");
            Tabs(sheet)->setCurrentIndex(1);
            Page(sheet, 1).number->setText("40");
            // The move to tab 1 saved the 8, and this move back saves the 40, so both members are
            // up to date before either button is pressed.
            Tabs(sheet)->setCurrentIndex(0);
            EXPECT_EQ(Page(sheet, 0).value, 8);
            EXPECT_EQ(Page(sheet, 1).value, 40) << "members of visited pages are updated";
            Button(sheet, end)->click();
        });
        EXPECT_EQ(result, end);
        // The third page is never shown, so its 300 comes back on OK as it was loaded.
        const DeviceSettings expected = end == IDOK ? DeviceSettings{8, 40, 300} : DeviceSettings{5, 12, 300};
        EXPECT_EQ(settings, expected);
    }
}

// Pages that outlive their sheet are let go at its end, with their members; they come back filled from those
// members when a sheet shows them again.
TEST(TabbedSheetRun, PagesOutliveTheSheet)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    CNumberPage page(158, 0, 10);
    page.value = 2;
    for (int run = 0; run < 2; ++run) {
        CTabbedPropSheet sheet;
        sheet.AddPage(&page, "Icon");
        prompts.answerDialog = [&](QDialog& dialog) {
            dialog.show();
            // The first run shows the loaded 2 and stores 3; the second must start from that 3 and
            // stores 4.
            EXPECT_EQ(page.number->text(), QString::number(2 + run));
            page.number->setText(QString::number(3 + run));
            dialog.accept();
            return dialog.result();
        };
        EXPECT_EQ(sheet.RunModal(), IDOK);
        // A Qt parent deletes its children, so a page still attached here would be deleted by the
        // sheet although it lives on the stack.
        EXPECT_EQ(page.parentWidget(), nullptr);
        EXPECT_FALSE(page.isVisible());
        EXPECT_EQ(page.value, 3 + run);
    }
}

// The desktop's run: the sheet's own modal loop, ended by the user's OK from a queued action. A sheet still
// open after it is cancelled by a second queued action, so a fault ends the loop too.
TEST(TabbedSheetRun, TheDesktopsModalLoopEndsWithTheSheet)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // With the harness's fake prompts taken out, RunModal runs its own event loop instead of
    // calling answerDialog.
    SetPrompts(nullptr);
    CTabbedPropSheet sheet;
    CNumberPage basic(160, 0, 10), advanced(161, 0, 10);
    sheet.AddPage(&basic, "Basic");
    sheet.AddPage(&advanced, "Advanced");
    bool bMainDisabled = false;
    // Queued beforehand because RunModal does not return until the sheet ends; the timer fires
    // once the loop is running. The sheet as context drops the action if the sheet is gone.
    QTimer::singleShot(0, &sheet, [&] {
        bMainDisabled = !h.dlg->GetWindow()->isEnabled();
        Tabs(sheet)->setCurrentIndex(1);
        advanced.number->setText("6");
        QTest::keyClick(advanced.notes, Qt::Key_Return);
        QTimer::singleShot(0, &sheet, [&] {
            if (sheet.isVisible())
                sheet.done(IDCANCEL);
        });
    });
    EXPECT_EQ(sheet.RunModal(), IDOK);
    SetPrompts(&h.prompts);
    EXPECT_TRUE(bMainDisabled);
    EXPECT_TRUE(h.dlg->GetWindow()->isEnabled());
    EXPECT_EQ(advanced.value, 6);
}

// While the sheet runs it is the one edit: the main window takes no input, refuses clicks from outside and
// drops received codes; afterwards both reach the button again.
TEST(TabbedSheetRun, TheMainWindowWaitsOutTheSheet)
{
    CScopedDongleSlots dongles;
    dongles.Set(0, DTYPE_FIREFLY, 1);
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    tv->m_aDongles = QByteArray::fromHex("01000000");
    FakeReceiveDriver* driver = dongles.Driver(0);
    ASSERT_TRUE(driver);
    CUserButton* power = AddButton(*tv, "Power");
    power->m_nAction = ACTION_SEND;
    // The literals contain a zero byte, so their lengths are passed explicitly. The trigger's five
    // bytes are the same ones that receive() sends later, which is what makes the received code
    // match this button.
    power->m_sigCommand.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x01\x07"), 4);
    power->m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05\x06"), 5);
    tv->UpdateSignalFamily(true);
    // Both routes to the button are confirmed to be set up first; otherwise the checks that
    // nothing happens during the sheet would pass without proving anything.
    ASSERT_TRUE(h.dlg->ReceivedSignals().SignalTriggers().contains(power));
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(power, 1));
    const auto clickFromOutside = [&] {
        return h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, reinterpret_cast<LPARAM>(power->m_aGuid.constData()));
    };
    const auto receive = [&] {
        auto code = std::make_unique<CIRSignal>();
        code->SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05\x06"), 5);
        EXPECT_TRUE(driver->Receive(std::move(code)));
        // An empty ring means the code has been taken from the driver, so a missing reaction later
        // cannot be a code still waiting there.
        EXPECT_TRUE(WaitFor([&] { return driver->ring.empty(); }));
    };

    CTabbedPropSheet sheet;
    CNumberPage page(160, 0, 10);
    sheet.AddPage(&page, "Basic");
    bool bChecked = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        dialog.show();
        EXPECT_EQ(g_bModalEditActive, 1);
        EXPECT_FALSE(h.dlg->GetWindow()->isEnabled());
        EXPECT_EQ(clickFromOutside(), -1);
        receive();
        // Lets work posted by the click or the code run before the driver is checked for calls.
        QCoreApplication::processEvents();
        EXPECT_TRUE(driver->calls.isEmpty());
        bChecked = true;
        dialog.reject();
        return dialog.result();
    };
    EXPECT_EQ(sheet.RunModal(), IDCANCEL);
    // Without this flag the test could pass with the callback, and the checks inside it, never
    // run.
    EXPECT_TRUE(bChecked);
    EXPECT_EQ(g_bModalEditActive, 0);
    EXPECT_TRUE(h.dlg->GetWindow()->isEnabled());

    EXPECT_EQ(clickFromOutside(), 0);
    receive();
    EXPECT_TRUE(WaitFor([&] { return driver->calls.size() == 2; })) << driver->calls.size();
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(power, 0));
}

// Anchored at the edited object the sheet opens under the anchor's right edge, moved to the anchor's left
// or above it where the work area ends; without an anchor it docks beside the main window.
TEST(TabbedSheetRun, TheSheetOpensAtItsAnchor)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QWidget* window = h.dlg->GetWindow();
    const QRect work = window->screen()->availableGeometry();
    window->move(work.topLeft() + QPoint(10, 10));
    // Shows a sheet with the same page size as the cases below to learn its outer size, window
    // frame included, from which the expected positions are worked out.
    const QSize size = [] {
        CTabbedPropSheet probe;
        CNumberPage page(160, 0, 10);
        page.setFixedSize(300, 200);
        probe.AddPage(&page, "Basic");
        probe.show();
        return probe.frameGeometry().size();
    }();
    const int W = size.width(), H = size.height();
    const int L = work.left() + W, T = work.top() + 40; // room on every side
    // QRect's right and bottom name the last pixel inside, while a RECT's lie one past it, hence
    // the added 1.
    const int right = work.right() + 1, bottom = work.bottom() + 1;
    const struct {
        const char* where;
        RECT anchor;
        // Normally x is the anchor's right less W / 2 and y its bottom. In the second case that
        // gives right - W, which still fits exactly. With the anchor ending at right - 20, a sheet
        // 320 wide would reach right + 140, so it is moved to end at the anchor's right edge.
        // Below, it is lifted to end at the anchor's top.
        QPoint expected;
    } cases[] = {
        {"room everywhere", {L, T, L + 60, T + 30}, {L + 60 - W / 2, T + 30}},
        {"just fits at the right", {L, T, right - W + W / 2, T + 30}, {right - W, T + 30}},
        {"right edge", {right - 80, T, right - 20, T + 30}, {right - 20 - W, T + 30}},
        {"just fits at the bottom", {L, T, L + 60, bottom - H}, {L + 60 - W / 2, bottom - H}},
        {"bottom edge", {L, bottom - 40, L + 60, bottom - 10}, {L + 60 - W / 2, bottom - 40 - H}},
        {"corner", {right - 80, bottom - 40, right - 20, bottom - 10}, {right - 20 - W, bottom - 40 - H}},
    };
    window->hide(); // a sheet that would stand over the main window goes beside it instead
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CTabbedPropSheet sheet;
        CNumberPage page(160, 0, 10);
        page.setFixedSize(300, 200);
        sheet.AddPage(&page, "Basic");
        sheet.SetAnchor(c.anchor, "Button Appearance");
        sheet.show();
        EXPECT_EQ(sheet.frameGeometry().topLeft(), c.expected);
    }

    window->show();
    CTabbedPropSheet docked;
    CNumberPage page(160, 0, 10);
    docked.AddPage(&page, "Basic");
    docked.show();
    const QRect main = window->frameGeometry(), beside = docked.frameGeometry();
    EXPECT_EQ(beside.top(), main.top());
    // Either side is accepted, but the frames must touch without a gap or an overlap.
    EXPECT_TRUE(beside.left() == main.right() + 1 || beside.right() + 1 == main.left())
        << testing::PrintToString(beside) << " beside " << testing::PrintToString(main);
}
