/*
 * Drives a device's panel window with keys, mouse and wheel and checks the device model, its views
 * and the requests it makes. The fixture supplies the device, its parent window and two recorders:
 * host holds settings such as Learn Mode and collects questions and commands, while panels
 * collects tab changes, menu keys, help calls and editor calls. Most tests add items first, call
 * Show to create the views and then send events. Loops over cases clear the recorders between
 * rows, since these keep what earlier rows left. Coordinates given to Add are relative to the
 * panel.
 */
#include "panels/IRDevicePanel.h"

#include "PanelWindows.h"
#include "drivers/DongleTypes.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/StateGroup.h"

#include <QMenu>
#include <QWheelEvent>

namespace
{
using DevicePanel = PanelWindow;

// The distance goes into the angle delta, with the pixel delta left empty. sendEvent delivers at
// once, so the result can be checked as soon as this returns.
void Wheel(QWidget* target, int delta)
{
    QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}
} // namespace

// The low byte of the code is the Windows virtual key, 0x200 stands for Ctrl and 0x400 for Shift,
// and the high word is the scan code with 0x100 added for extended keys. Shift+A is 0x001E0000 +
// 0x400 + 0x41 = 0x001E0441. The two Enter keys share the virtual key 0x0D and differ in the
// extended bit alone. Shift+1 must give the code of the digit, though Qt reports the character it
// types.
TEST(KeyTriggerCode, KeysGiveTheWindowsKeyWords)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        DWORD code;
    } cases[] = {
        {"A", Qt::Key_A, Qt::NoModifier, 0x001E0041},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, 0x001E0441},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, 0x001E0241},
        {"Z", Qt::Key_Z, Qt::NoModifier, 0x002C005A},
        {"1", Qt::Key_1, Qt::NoModifier, 0x00020031},
        {"0", Qt::Key_0, Qt::NoModifier, 0x000B0030},
        {"Shift+1 arrives as !", Qt::Key_Exclam, Qt::ShiftModifier, 0x00020431},
        {"Left is extended", Qt::Key_Left, Qt::NoModifier, 0x014B0025},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 0x01510022},
        {"number pad 5", Qt::Key_5, Qt::KeypadModifier, 0x004C0065},
        {"number pad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0x011C000D},
        {"Return", Qt::Key_Return, Qt::NoModifier, 0x001C000D},
        {"F1", Qt::Key_F1, Qt::NoModifier, 0x003B0070},
        {"F12", Qt::Key_F12, Qt::NoModifier, 0x0058007B},
        {"Space", Qt::Key_Space, Qt::NoModifier, 0x00390020},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0x0001001B},
        {"volume up", Qt::Key_VolumeUp, Qt::NoModifier, 0x013000AF},
        {"play/pause", Qt::Key_MediaTogglePlayPause, Qt::NoModifier, 0x012200B3},
        {"comma", Qt::Key_Comma, Qt::NoModifier, 0x003300BC},
        {"a key Windows has none for", Qt::Key_LaunchMail + 0x1000, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIRDevicePanel::KeyTriggerCode(c.key, c.modifiers), c.code) << c.name;
}

// The area is 320 x 260 from (0, 20) and the panel 300 x 240. Centred it would start at 10 across;
// two less gives 8. Down it is 20 + (260 - 240) / 2 = 30.
TEST_F(DevicePanel, TheWindowIsCentredTwoPixelsLeftAndGoesWithTheSelection)
{
    Add("Play", RECT{10, 10, 70, 40});
    device.ShowPanel(&window, QRect(0, 20, 320, 260), kPanel);
    ASSERT_TRUE(Panel());
    EXPECT_EQ(Panel()->geometry(), QRect(QPoint(8, 30), kPanel));
    EXPECT_EQ(device.m_rcPanel, (RECT{0, 0, 300, 240}));
    EXPECT_EQ(Panel()->findChildren<CUserButtonView*>().size(), 1);
    device.ClosePanel();
    EXPECT_FALSE(device.GetPanel());
    // The closed window is deleted later through the event queue. Without handling these events
    // here, findChildren could still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<CIRDevicePanel*>().isEmpty());
    EXPECT_EQ(device.GetItemCount(), 1) << "the model stays";
}

// The point (50, 30) lies in both buttons, (90, 45) in the second alone. Refreshing one view
// brings it to the front; refreshing the colours of the device must restore the item order. The
// views are fetched anew for each check, as a refresh may replace them.
TEST_F(DevicePanel, TheFirstItemLiesOnTopWhereItemsOverlap)
{
    RecordingButton* first = Add("A", RECT{10, 10, 70, 40});
    RecordingButton* second = Add("B", RECT{40, 20, 100, 50});
    Show();
    EXPECT_EQ(Panel()->childAt(50, 30), first->GetView());
    second->RefreshView(0);
    EXPECT_EQ(Panel()->childAt(50, 30), second->GetView()) << "a refreshed window goes on top";
    device.RefreshColors();
    EXPECT_EQ(Panel()->childAt(50, 30), first->GetView()) << "after a refresh too";
    EXPECT_EQ(Panel()->childAt(90, 45), second->GetView());
    EXPECT_EQ(device.MoveItemToEnd(first), 1);
    EXPECT_EQ(device.MoveItemToEnd(&device), -1);
}

// A COLORREF has blue in the high byte and red in the low one, so 0x808000 is blue 0x80, green
// 0x80, red 0. The pixel taken before shows that the panel was not this colour already.
TEST_F(DevicePanel, TheBackgroundIsThePanelsFillColourWhenSet)
{
    Show();
    const QRgb unset = Panel()->grab().toImage().pixel(150, 150);
    const COLORREF teal = 0x808000;
    device.SetColor(CLRSEL_FILL, &teal);
    device.RefreshColors();
    EXPECT_EQ(Panel()->grab().toImage().pixel(150, 150), qRgb(0, 0x80, 0x80));
    EXPECT_NE(unset, qRgb(0, 0x80, 0x80));
}

// Digits give a fixed tab counted from 0, with 0 standing for the tenth; arrows give a step. The
// button has Ctrl+1 registered as its trigger, so its empty click list at the end shows that the
// tab keys win.
TEST_F(DevicePanel, CtrlDigitsAndArrowsSelectTabs)
{
    struct Case {
        int key;
        int indexOrStep;
        BOOL relative;
    } cases[] = {
        {Qt::Key_0, 9, 0}, {Qt::Key_1, 0, 0}, {Qt::Key_9, 8, 0}, {Qt::Key_Left, -1, 1}, {Qt::Key_Right, 1, 1},
    };
    RecordingButton* button = Add("A", RECT{10, 10, 70, 40});
    button->m_dwKeyTrigger = CIRDevicePanel::KeyTriggerCode(Qt::Key_1, Qt::ControlModifier);
    button->UpdateKeyTriggerRegistration();
    Show();
    for (const auto& c : cases) {
        panels.tabs.clear();
        Key(Panel(), c.key, Qt::ControlModifier);
        ASSERT_EQ(panels.tabs.size(), 1) << c.key;
        EXPECT_EQ(panels.tabs[0], std::make_pair(c.indexOrStep, c.relative)) << c.key;
    }
    EXPECT_TRUE(button->clicks.isEmpty()) << "the tab keys come first";
}

// The modifiers are part of the code: Ctrl+A is 0x001E0241, Shift adds 0x400 and leaving out Ctrl
// takes away 0x200, so neither of the last two key presses matches the trigger.
TEST_F(DevicePanel, AKeyClicksTheFirstButtonWithItsTrigger)
{
    RecordingButton* first = Add("A", RECT{10, 10, 70, 40});
    RecordingButton* second = Add("B", RECT{80, 10, 140, 40});
    for (RecordingButton* button : {first, second}) {
        button->m_dwKeyTrigger = CIRDevicePanel::KeyTriggerCode(Qt::Key_A, Qt::ControlModifier);
        button->UpdateKeyTriggerRegistration();
    }
    Show();
    Key(Panel(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(first->clicks.size(), 1);
    EXPECT_EQ(first->clicks[0].flags, DWORD(CLICK_DIRECT));
    EXPECT_TRUE(second->clicks.isEmpty()) << "only the one registered first";

    Key(Panel(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Key(Panel(), Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(first->clicks.size(), 1) << "Shift or no Ctrl is another key";
}

// Tab is 9 as a Windows key code and so below 32, while Qt's own number for it is far larger. The
// limit therefore applies to the Windows code.
TEST_F(DevicePanel, AltKeysGoToTheMainMenuAndEscapeClosesNothing)
{
    Show();
    Key(Panel(), Qt::Key_H, Qt::AltModifier);
    Key(Panel(), Qt::Key_Tab, Qt::AltModifier);
    EXPECT_EQ(panels.menuKeys, QList<int>{Qt::Key_H}) << "keys below 32 are not for the menu";
    Key(Panel(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(Panel()->isVisible());
}

// Turns are added up until they reach 120. 60 and 60 make one step, 240 makes a single call with
// two steps, and 60, -60, 60 stays at 60, 0, 60 and gives none. The sum is reset for each case, as
// it outlives a single event.
TEST_F(DevicePanel, TheWheelStepsATabForEach120)
{
    struct Case {
        const char* name;
        QList<int> deltas;
        QList<std::pair<int, BOOL>> tabs;
    } cases[] = {
        {"two halves away from the user", {60, 60}, {{-1, 1}}},
        {"two notches at once", {240}, {{-2, 1}}},
        {"towards the user", {-120}, {{1, 1}}},
        {"back and forth", {60, -60, 60}, {}},
    };
    Show();
    for (const Case& c : cases) {
        panels.tabs.clear();
        panels.m_nWheelAccumulator = 0;
        for (const int delta : c.deltas)
            Wheel(Panel(), delta);
        EXPECT_EQ(panels.tabs, c.tabs) << c.name;
    }
}

// The union of the items touches the panel's right edge.
TEST_F(DevicePanel, MovingEverythingKeepsTheUnionInsideThePanel)
{
    // The drags start at (100, 100), below both buttons, so that the panel gets the press and not
    // an item. The union ends at 300, the width of the panel, so 20 to the right is refused as a
    // whole. With Ctrl alone, 6 to the left and 4 down moves both items equally: left edges 10 to
    // 4 and 200 to 194.
    host.learnMode = true;
    RecordingButton* left = Add("A", RECT{10, 10, 50, 40});
    RecordingButton* right = Add("B", RECT{200, 10, 300, 40});
    Show();
    const auto drag = [&](QPoint travel, Qt::KeyboardModifiers modifiers) {
        const QPoint from(100, 100);
        Mouse(Panel(), QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        Mouse(Panel(), QEvent::MouseMove, from + travel, Qt::LeftButton, modifiers);
        Mouse(Panel(), QEvent::MouseButtonRelease, from + travel, Qt::NoButton, modifiers);
    };
    drag(QPoint(20, 0), Qt::ControlModifier);
    EXPECT_EQ(left->m_rcWindow, (RECT{10, 10, 50, 40}));
    EXPECT_EQ(right->m_rcWindow, (RECT{200, 10, 300, 40}));
    drag(QPoint(-6, 4), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(left->m_rcWindow, (RECT{10, 10, 50, 40})) << "Shift: nothing moves";
    drag(QPoint(-6, 4), Qt::ControlModifier);
    EXPECT_EQ(left->m_rcWindow, (RECT{4, 14, 44, 44}));
    EXPECT_EQ(right->m_rcWindow, (RECT{194, 14, 294, 44}));
    EXPECT_FALSE(device.m_bMovingAll);
    EXPECT_TRUE(left->clicks.isEmpty());
}

// The three presses differ in one condition at a time. The entry for the clone must be there in
// the last one, but disabled, because nothing has been copied.
TEST_F(DevicePanel, TheMenuOffersTheCloneOnlyInLearnModeWithoutCtrl)
{
    Show();
    Mouse(Panel(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::NoModifier);
    EXPECT_FALSE(Panel()->ContextMenu()) << "outside Learn Mode";
    host.learnMode = true;
    QMouseEvent ctrl(QEvent::MouseButtonPress, QPointF(100, 100), Panel()->mapToGlobal(QPointF(100, 100)),
                     Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(Panel(), &ctrl);
    EXPECT_FALSE(Panel()->ContextMenu()) << "with Ctrl";
    QMouseEvent plain(QEvent::MouseButtonPress, QPointF(100, 100), Panel()->mapToGlobal(QPointF(100, 100)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Panel(), &plain);
    ASSERT_TRUE(Panel()->ContextMenu());
    QAction* clone = Panel()->ContextMenu()->findChild<QAction*>("239");
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->isEnabled()) << "nothing copied";
    Panel()->ContextMenu()->close();
    EXPECT_EQ(panels.guidance, (QList<std::pair<int, int>>{{3, 0}, {3, 2}}));
}

// The model is 40 x 20, so centring it on (41, 20) gives left 21 and top 10. The odd left goes up
// to 22 and the right edge follows to 62, which keeps the width. Colours are copied, the label and
// the action are not. The clone goes behind the existing items, and a null model gives no clone.
TEST_F(DevicePanel, AClipboardCloneIsCentredOnThePointAndStartsEven)
{
    RecordingButton* model = Add("Play", RECT{10, 10, 50, 30});
    const COLORREF red = 0x0000FF;
    model->SetColor(CLRSEL_FILL, &red);
    model->m_nAction = ACTION_SEND;
    Show();
    auto* clone = dynamic_cast<CUserButton*>(device.CloneCopiedObject(model, QPoint(41, 20)));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->m_rcWindow, (RECT{22, 10, 62, 30})) << "left 21 is odd: one pixel right";
    EXPECT_EQ(clone->m_strLabel, "");
    EXPECT_EQ(clone->m_nAction, ACTION_NONE);
    COLORREF fill = 0;
    EXPECT_EQ(clone->GetColor(CLRSEL_FILL, &fill), 1);
    EXPECT_EQ(fill, red);
    EXPECT_EQ(device.GetItemAt(1), clone);
    EXPECT_TRUE(clone->GetView());
    EXPECT_FALSE(device.CloneCopiedObject(nullptr, QPoint(41, 20)));

    host.sheetOpen = true;
    CObject* picked = device.CloneCopiedObject(model, QPoint(100, 100));
    ASSERT_EQ(host.commands.size(), 1);
    EXPECT_EQ(host.commands[0].id, ID_PICK_BUTTON);
    EXPECT_EQ(host.commands[0].object, AsClickable(picked)) << "the open sheet turns to the clone";
}

// The sheet callback changes the device while the sheet is open and its result says whether OK was
// chosen. On 0 the earlier state must return, including whether a colour was set at all: GetColor
// has to report 0 for those that were unset, not just give back an old value.
TEST_F(DevicePanel, CancellingThePropertySheetPutsTheColoursBack)
{
    const COLORREF grey = 0x808080;
    const COLORREF white = 0xFFFFFF;
    device.SetColor(CLRSEL_FILL, &grey);
    panels.sheet = [&](CIRDevice* d) {
        d->SetColor(CLRSEL_FILL, &white);
        d->SetColor(CLRSEL_TEXT, &white);
        d->SetColor(CLRSEL_FILL | CLRSEL_GROUP_DEFAULT, &white);
        return BOOL(0);
    };
    device.OnCommand(205, QPoint());
    COLORREF color = 0;
    EXPECT_EQ(device.GetColor(CLRSEL_FILL, &color), 1);
    EXPECT_EQ(color, grey);
    EXPECT_EQ(device.GetColor(CLRSEL_TEXT, &color), 0) << "unset before, unset again";
    EXPECT_EQ(device.GetColor(CLRSEL_FILL | CLRSEL_GROUP_DEFAULT, &color), 0);

    panels.sheet = [&](CIRDevice* d) {
        d->SetColor(CLRSEL_TEXT, &white);
        return BOOL(1);
    };
    device.OnCommand(205, QPoint());
    EXPECT_EQ(device.GetColor(CLRSEL_TEXT, &color), 1) << "OK keeps them";
    EXPECT_TRUE(device.OnCommand(2, QPoint())) << "Escape is taken";
}

// DeleteItem returns 0 whether or not it deletes, so the item count is what tells. The count is
// taken after Add in each round, because the refused case leaves its button on the device.
TEST_F(DevicePanel, DeleteItemAsksAboutReferencesAndLeavesGroupChildrenAlone)
{
    struct Case {
        const char* name;
        int references;
        BOOL noAsk;
        bool yes;
        int questions;
        bool deleted;
    } cases[] = {
        {"no references", 0, 0, false, 0, true},
        {"referenced, the user says No", 2, 0, false, 1, false},
        {"referenced, the user says Yes", 2, 0, true, 1, true},
        {"referenced, no asking", 2, 1, false, 0, true},
    };
    for (const Case& c : cases) {
        RecordingButton* button = Add("Play", RECT{10, 10, 50, 30});
        host.references[button] = c.references;
        host.answerYes = c.yes;
        host.questions.clear();
        const int before = device.GetItemCount();
        EXPECT_EQ(device.DeleteItem(c.noAsk, button), 0) << c.name;
        EXPECT_EQ(int(host.questions.size()), c.questions) << c.name;
        EXPECT_EQ(device.GetItemCount(), c.deleted ? before - 1 : before) << c.name;
    }
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "", 0, RECT{0, 0, 100, 100}, 0, 0);
    CUserButton* child = group->AddButton("Up", 0, RECT{10, 10, 50, 30}, -1, -1, -1);
    const int before = device.GetItemCount();
    // The child belongs to the group and is not an item of the device, so nothing may be removed
    // even though asking is turned off.
    device.DeleteItem(1, child);
    EXPECT_EQ(device.GetItemCount(), before);
    EXPECT_EQ(group->GetButtonCount(), 1);
}

// The search begins behind the start index, and -1 begins at the first item. Touching edges count
// as inside: the rectangle equal to C finds it at 2. With start 1, C is the one left to look at,
// and its bottom of 60 lies below 35. A start of -2 or of 3, the item count, finds nothing
// although the rectangle holds the three items.
TEST_F(DevicePanel, FindItemInRectFindsTheNextItemWhollyInside)
{
    Add("A", RECT{10, 10, 50, 30});
    Add("B", RECT{60, 10, 100, 30});
    Add("C", RECT{60, 40, 100, 60});
    struct Case {
        const char* name;
        int start;
        RECT rect;
        int found;
    } cases[] = {
        {"first inside", -1, {0, 0, 120, 35}, 0},
        {"after the start", 0, {0, 0, 120, 35}, 1},
        {"partly inside is not inside", -1, {0, 0, 80, 35}, 0},
        {"exactly the item's rectangle", -1, {60, 40, 100, 60}, 2},
        {"none", 1, {0, 0, 120, 35}, -1},
        {"empty rectangle", -1, {10, 10, 10, 30}, -1},
        {"start below -1", -2, {0, 0, 120, 120}, -1},
        {"start at the count", 3, {0, 0, 120, 120}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device.FindItemInRect(c.start, c.rect), c.found) << c.name;
}

TEST_F(DevicePanel, GroupsShowTheirButtonsInAFrame)
{
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "Vol", 0, RECT{100, 100, 200, 200}, 0, 0);
    CUserButton* up = group->AddButton("Up", 0, RECT{10, 20, 60, 50}, -1, -1, -1);
    Show();
    ASSERT_TRUE(group->GetView());
    ASSERT_TRUE(up->GetView());
    EXPECT_EQ(up->GetView()->parentWidget(), group->GetView());
    EXPECT_EQ(group->GetView()->parentWidget(), Panel());
}

// Unlike ClosePanel, which leaves the items in the model, this empties the device as well.
TEST_F(DevicePanel, DestroyPanelTakesTheWindowAndTheItems)
{
    Add("A", RECT{10, 10, 50, 30});
    Show();
    device.DestroyPanel();
    EXPECT_FALSE(device.GetPanel());
    EXPECT_EQ(device.GetItemCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<CUserButtonView*>().isEmpty());
}

// The editor of the device's signal family, with the slots it may learn through and send device codes with.
TEST_F(DevicePanel, EditSignalOpensTheEditorOfTheDevicesFamily)
{
    // For IR the values are the band, the slot to learn through and the slot that takes device
    // codes, with -1 for none. In the third case slots 0 and 1 are both selected, but slot 0 has a
    // failed status, so learning goes to slot 1.
    struct Case {
        const char* name;
        QList<DWORD> types; // of slots 0, 1, ...
        const char* dongles;
        DWORD failedSlot0;
        const char* editor;
        QList<int> values;
    } cases[] = {
        {"IR that learns", {DTYPE_SPECIAL}, "01000000", 0, "IR", {3, 0, -1}},
        {"IR that also takes device codes", {DTYPE_MYBLASTER}, "01000000", 0, "IR", {3, 0, 0}},
        {"a failed slot does not learn", {DTYPE_SPECIAL, DTYPE_TIRA2}, "01010000", 1, "IR", {3, 1, -1}},
        {"X10", {DTYPE_CM11A}, "01000000", 0, "X10", {0, 3}},
        {"Class 2", {DTYPE_FIREFLY}, "01000000", 0, "Class 2", {0}},
    };
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    device.m_nBand = 3;
    for (const Case& c : cases) {
        // The slots are cleared for each case, since the host keeps them; those that a case does
        // not name become DTYPE_NONE.
        for (int i = 0; i < kDongleSlotCount; ++i) {
            host.dongleSlots[size_t(i)] = DONGLE_SLOT{};
            host.dongleSlots[size_t(i)].Type = DWORD(c.types.value(i, DTYPE_NONE));
        }
        host.dongleSlots[0].dwStatus = c.failedSlot0;
        device.m_aDongles = QByteArray::fromHex(c.dongles);
        panels.edits.clear();
        device.EditSignal(button, &button->m_sigTrigger, "IR Trigger");
        ASSERT_EQ(panels.edits.size(), 1) << c.name;
        EXPECT_EQ(panels.edits[0].editor, c.editor) << c.name;
        EXPECT_EQ(panels.edits[0].values, c.values) << c.name;
        EXPECT_EQ(panels.edits[0].signal, &button->m_sigTrigger) << c.name;
        EXPECT_EQ(panels.edits[0].title, "IR Trigger") << c.name;
    }
}

TEST_F(DevicePanel, F1OpensTheHelpOfTheMode)
{
    // The mode is changed while the panel stays open, so the key handler has to look at it on each
    // press.
    Show();
    Key(Panel(), Qt::Key_F1, Qt::NoModifier);
    host.learnMode = true;
    Key(Panel(), Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(panels.helpContexts, (QList<DWORD>{0x20073, 0x101}));
}

// "Unbind" hands a group's child to the device where it is on the screen.
TEST_F(DevicePanel, AnAdoptedItemKeepsItsPlaceOnTheScreen)
{
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "", 0, RECT{100, 100, 200, 200}, 0, 0);
    CUserButton* child = group->AddButton("Up", 0, RECT{10, 20, 60, 50}, -1, -1, -1);
    Show();
    // GetLayoutRect gives the place on the screen for 1 and the place in the parent for 0. The
    // child at (10, 20) in a group at (100, 100) must be at (110, 120) on the device, while its
    // screen rectangle stays the same.
    const RECT screen = child->GetLayoutRect(1);
    EXPECT_TRUE(device.AdoptItem(child));
    EXPECT_EQ(child->GetLayoutRect(0), (RECT{110, 120, 160, 150}));
    EXPECT_EQ(child->GetLayoutRect(1), screen);
    EXPECT_EQ(child->GetParentView(), &device);
    EXPECT_EQ(device.GetItemAt(device.GetItemCount() - 1), child);
    // This finishes the move on the group's side, with nothing put in the child's place, so that
    // the device alone is left holding it.
    group->ReplaceChild(child, nullptr);
}

// The cast shows that the clone has the same class as the model and is not a plain group. Centring
// 100 x 80 on (151, 150) would give the odd left 101, so the check for even values has something
// to round. The copied buttons keep their order and names, unlike a button cloned by itself, which
// loses its label.
TEST_F(DevicePanel, AClonedStateGroupIsAStateGroupWithCopiesOfItsButtons)
{
    auto* model = new CStateGroup;
    model->SetDevice(&device);
    device.AddItem(model);
    model->SetupWindow(&device, "Input", 0, RECT{10, 10, 110, 90}, 0, 0);
    model->AddButton("TV", 0, RECT{8, 20, 90, 40}, -1, -1, -1);
    model->AddButton("HDMI", 0, RECT{8, 44, 90, 64}, -1, -1, -1);
    Show();
    auto* clone = dynamic_cast<CStateGroup*>(device.CloneCopiedObject(model, QPoint(151, 150)));
    ASSERT_TRUE(clone);
    const RECT rect = clone->GetLayoutRect(0);
    EXPECT_EQ(rect.left % 2, 0);
    EXPECT_EQ(rect.top % 2, 0);
    EXPECT_EQ(clone->GetButtonCount(), 2);
    EXPECT_EQ(AsClickable(clone->GetItemAt(1))->GetName(-1), "HDMI");
    EXPECT_TRUE(clone->GetView());
    EXPECT_EQ(clone->GetDevice(), &device);
}
