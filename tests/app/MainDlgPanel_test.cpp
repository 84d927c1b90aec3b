// The selected device's panel in the started program: its buttons, groups and state groups shown from the
// configuration file, a mouse click sending through the interface slot, the tab keys and Alt for the menu.
#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "fakes/FakePanelHost.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroupView.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Drives a running program through two starts over one stored configuration: the first builds a
// device with a button and two groups and exits, the second loads them, so the tests work on
// objects read back from the store. The fixture keeps the selected device and its panel, and the
// tests find views, groups and menu items by label. They send Qt events straight to the widgets or
// call commands, then check the model, the fake driver or the recorded prompts. Where a command
// may finish later in the event loop, they wait for its result.
constexpr COLORREF kRed = 0x0000FF;
// COLORREF keeps red in the low byte and blue in the third, the reverse of Qt's qRgb order. So
// 0xFF0000 is blue here, while the red fill 0x0000FF is compared with qRgb(0xFF, 0, 0) below.
constexpr COLORREF kBlue = 0xFF0000;

// The program's configuration file: a device sending through slot 0 with a red button "Power" in blue
// letters, a button group and a state group, and a second, empty device.
void SaveConfiguration(CMainDlgHarness& h)
{
    ASSERT_TRUE(h.Start());
    CIRDevice* device = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(device);
    device->m_aDongles = QByteArray::fromHex("01000000");
    // Added first, so it is item 0 of the device; the deletion and property tests fetch it by that
    // index.
    CUserButton* power = AddButton(*device, "Power");
    power->SetColor(CLRSEL_FILL, &kRed);
    power->SetColor(CLRSEL_TEXT, &kBlue);
    power->m_nAction = ACTION_SEND;
    power->m_sigCommand.SetData(Runs({300, 300, 600, 900}), SIGFAM_IR, 0, 1);
    AddGroup(*device, new CButtonGroup, "Vol", RECT{120, 10, 220, 120}, {"Up", "Down"});
    AddGroup(*device, new CStateGroup, "Input", RECT{120, 130, 220, 240}, {"TV", "HDMI"});
    // The second device gives Ctrl+Right somewhere to go: with two tabs the selection runs 0, 1,
    // then 0 again.
    h.dlg->OnCommand(ID_DEVICE_INSERT_EMPTY, 0);
    h.dlg->ExitProgram(false);
}

class PanelInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slot and the real store must be set up before SaveConfiguration, because its Start
        // already uses them and its exit has to write what the second Start reads.
        dongles.Set(0, DTYPE_SPECIAL, 0);
        h.realStore = true;
        SaveConfiguration(h);
        ASSERT_TRUE(h.Start());
        // Selecting the tab comes before GetPanel, since a device that is not selected has no
        // panel. It also makes sure that the filled device is current, not the empty one inserted
        // last.
        h.dlg->SelectTab(0);
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        panel = device->GetPanel();
        ASSERT_TRUE(panel);
    }
    CUserButtonView* View(const QString& label) const
    {
        // findChildren searches recursively, so buttons inside groups are found as well as those
        // directly on the panel. The first match wins, and an unknown label gives nullptr.
        for (CUserButtonView* view : panel->findChildren<CUserButtonView*>()) {
            if (view->Button().m_strLabel == label)
                return view;
        }
        return nullptr;
    }
    // The device's group labelled so, and its place among the device's items.
    std::pair<CButtonGroup*, int> Group(const QString& label) const
    {
        for (int i = 0; i < device->GetItemCount(); ++i) {
            // The cast also accepts a state group, so one lookup serves both kinds. The index is
            // returned too because a conversion replaces the object, and the place is then the way
            // to find its successor.
            auto* group = dynamic_cast<CButtonGroup*>(device->GetItemAt(i));
            if (group && group->m_strLabel == label)
                return {group, i};
        }
        return {nullptr, -1};
    }
    // A press and release of the button at a point near the lower right corner of the window.
    static void ClickAt(QWidget* window, Qt::MouseButton button)
    {
        // Three pixels in from the far edges: a window of 100 by 110 is hit at (97, 107). On a
        // group this is meant to land on the frame, not on one of its buttons.
        const QPointF at(window->width() - 3, window->height() - 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        // Qt reports the buttons still held after the event, so the release carries NoButton where
        // the press carried the button itself.
        QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    }
    static QAction* MenuItem(const QMenu* menu, const QString& text)
    {
        // The text must match exactly, including the trailing dots and any mnemonic mark;
        // otherwise the result is nullptr.
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers) const
    {
        // The event goes to whatever panel the fixture points at, so a test that changes the
        // selected device must update that member before the next key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(panel, &event);
    }

    // Declared before the harness and so destroyed after it: the slots outlast the program that
    // uses them.
    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    CIRDevice* device = nullptr;
    CIRDevicePanel* panel = nullptr;
};
} // namespace

TEST_F(PanelInProgram, ShowsEveryButtonGroupAndStateGroupOfTheSelectedDevice)
{
    QStringList labels;
    for (CUserButtonView* view : panel->findChildren<CUserButtonView*>())
        labels.append(view->Button().m_strLabel);
    // Sorted because the order of the child views is not what is tested. The five labels are Power
    // and the two buttons of each group.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Down", "HDMI", "Power", "TV", "Up"}));
    EXPECT_EQ(panel->findChildren<CButtonGroupView*>().size(), 2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(h.dlg->GetWindow()->focusWidget(), panel) << "the panel takes the keys";

    // The window's own pixels: the red fill and the blue letters of "Power".
    CUserButtonView* power = View("Power");
    ASSERT_TRUE(power);
    QWidget* window = h.dlg->GetWindow();
    const QImage grab = window->grab().toImage();
    const RECT content = power->Button().GetContentRect();
    // The grabbed image uses window coordinates, so the view's point is mapped to the window. One
    // pixel inside the content corner shows the fill, away from the centre where letters would be.
    const QPoint corner = power->mapTo(window, QPoint(content.left + 1, content.top + 1));
    EXPECT_EQ(grab.pixel(corner), qRgb(0xFF, 0, 0));
    int blue = 0;
    const QRect place(power->mapTo(window, QPoint()), power->size());
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c(grab.pixel(x, y));
            // Smoothed letter edges mix blue with the red fill, so near-blue counts too. A 70%
            // blue mix, about (77, 0, 179), counts; an even mix, about (128, 0, 128), fails on
            // both red and blue.
            blue += c.blue() > 150 && c.red() < 100 && c.green() < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 10) << "the label in the text colour";
}

TEST_F(PanelInProgram, AMouseClickOnAButtonSendsThroughTheSlot)
{
    FakeReceiveDriver* driver = dongles.Driver(0);
    ASSERT_TRUE(driver);
    CUserButtonView* power = View("Power");
    ASSERT_TRUE(power);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), power->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(power, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), power->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(power, &release);
    ASSERT_EQ(driver->calls.size(), 1);
    // The cast compares the pointers as the interface type, which may lie at another address than
    // the device object itself.
    EXPECT_EQ(driver->calls[0].device, static_cast<ISendDevice*>(device));
    EXPECT_EQ(driver->calls[0].signal->GetName(), power->Button().m_sigCommand.GetName());
}

TEST_F(PanelInProgram, CtrlArrowShowsTheNextDevicesPanelAndAltOpensTheMenu)
{
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(h.dlg->GetSelectedTab(), 1);
    EXPECT_FALSE(device->GetPanel()) << "only the selected device has a panel";
    CIRDevice* next = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(next && next->GetPanel());
    // The first device's panel is gone after the switch, so the next key must go to the new one.
    panel = next->GetPanel();
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(h.dlg->GetSelectedTab(), 0) << "wraps";

    h.dlg->SetLearnMode(true); // shows the menu bar
    panel = h.dlg->GetCurrentDevice()->GetPanel();
    Key(Qt::Key_H, Qt::AltModifier);
    QMenuBar* bar = h.dlg->GetWindow()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar && bar->activeAction());
    EXPECT_EQ(bar->activeAction()->text(), "&Help");
    Key(Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(h.prompts.helpContexts.value(0), 0x101u) << "Learn Mode's help";
    h.dlg->SetLearnMode(false);
}

TEST_F(PanelInProgram, DeletingACopiedReferencedButtonAsksThenDropsItsReferencesAndTheCopy)
{
    auto* power = dynamic_cast<CUserButton*>(device->GetItemAt(0));
    ASSERT_TRUE(power);
    ASSERT_EQ(power->m_strLabel, "Power");
    CUserButton* macro = AddButton(*device, "Macro");
    // The macro step makes the button a referenced one, which is what the question before deletion
    // depends on here.
    macro->m_macroSteps.Add(power, 0);
    power->DoCommand(ID_COPY_BUTTON, 0);
    EXPECT_EQ(PanelHost().GetCopiedButton(), power);

    h.prompts.answer = IDNO;
    power->DoCommand(ID_DELETE_BUTTON, 0);
    ASSERT_TRUE(WaitFor([&] { return !h.prompts.boxes.isEmpty(); }));
    EXPECT_EQ(h.prompts.boxes[0].caption, "Delete Button or ButtonGroup");
    EXPECT_TRUE(device->Contains(power)) << "No keeps it";

    h.prompts.answer = IDYES;
    power->DoCommand(ID_DELETE_BUTTON, 0);
    // From here on the pointer serves just as an address to compare; the button must not be
    // dereferenced any more.
    ASSERT_TRUE(WaitFor([&] { return !device->Contains(power); }));
    EXPECT_EQ(h.prompts.boxes.size(), 2);
    EXPECT_EQ(macro->m_macroSteps.GetSize(), 0);
    EXPECT_EQ(PanelHost().GetCopiedButton(), nullptr) << "a deleted object cannot be pasted";
}

// In Learn Mode a right-click on a group's frame opens the menu of its kind, whose conversion item turns the group
// into the other kind in the same place with the same buttons.
TEST_F(PanelInProgram, RightClickOnAGroupFrameOpensTheMenuOfItsKindThatConvertsIt)
{
    h.dlg->SetLearnMode(true);
    struct Case {
        const char* label;
        const char* firstItem;
        const char* conversion;
        bool toStateGroup;
    };
    const Case cases[] = {{"Vol", "ButtonGroup Appearance...", "Convert to StateGroup", true},
                          {"Input", "StateGroup Properties...", "Convert to ButtonGroup", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [group, place] = Group(c.label);
        ASSERT_TRUE(group && group->GetView());
        ClickAt(group->GetView(), Qt::RightButton);
        QMenu* menu = group->GetView()->ContextMenu();
        ASSERT_TRUE(menu);
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().first()->text(), c.firstItem);
        QAction* conversion = MenuItem(menu, c.conversion);
        ASSERT_TRUE(conversion);
        ASSERT_TRUE(conversion->isEnabled());
        menu->close();
        conversion->trigger();

        // The conversion puts a new object at the same index, so a changed pointer there marks its
        // end. The old group and its menu are not touched after this.
        ASSERT_TRUE(WaitFor([&] { return device->GetItemAt(place) != group; }));
        auto* converted = dynamic_cast<CButtonGroup*>(device->GetItemAt(place));
        ASSERT_TRUE(converted);
        EXPECT_EQ(dynamic_cast<CStateGroup*>(converted) != nullptr, c.toStateGroup);
        EXPECT_EQ(converted->m_strLabel, c.label);
        EXPECT_EQ(converted->GetButtonCount(), 2);
        EXPECT_TRUE(converted->GetView());
    }
    h.dlg->SetLearnMode(false);
}

// The property commands reach their object through the main window: the groups' properties items, and a click
// on a button while a property sheet is open, show that object in the sheet.
TEST_F(PanelInProgram, PropertyCommandsShowTheirObjectInTheSheet)
{
    h.dlg->SetLearnMode(true);
    FakePanelHost sheets; // the property sheet that the commands open
    const auto groupItem = [this](const char* label, const char* item) {
        // The inner lambda runs later, from the case table, so it captures both texts by value
        // instead of referring to this call's parameters.
        return [this, label, item] {
            QWidget* view = Group(label).first->GetView();
            ClickAt(view, Qt::RightButton);
            QMenu* menu = Group(label).first->GetView()->ContextMenu();
            ASSERT_TRUE(menu);
            QAction* action = MenuItem(menu, item);
            ASSERT_TRUE(action);
            menu->close();
            action->trigger();
        };
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        CObject* shown;
    };
    const Case cases[] = {
        {"ButtonGroup Properties...", groupItem("Vol", "ButtonGroup Properties..."), Group("Vol").first},
        {"StateGroup Properties...", groupItem("Input", "StateGroup Properties..."), Group("Input").first},
        {"a click on a button with a sheet open",
         [this] {
             CScopedPropSheet open;
             ClickAt(View("Power"), Qt::LeftButton);
             // Posted work has to run while the sheet still counts as open, which ends when this
             // lambda returns.
             QCoreApplication::processEvents();
         },
         device->GetItemAt(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that an object left by the previous one cannot satisfy the
        // wait.
        sheets.sheetObject = nullptr;
        c.act();
        EXPECT_TRUE(WaitFor([&] { return sheets.sheetObject == c.shown; }));
    }
    EXPECT_TRUE(dongles.Driver(0)->calls.isEmpty()) << "a click that picks sends nothing";
    h.dlg->SetLearnMode(false);
}

// Pointing at an item of a panel's Learn-Mode menu shows its help text in the status line.
TEST_F(PanelInProgram, PointingAtAPanelMenuItemShowsItsHelpInTheStatusLine)
{
    h.dlg->SetLearnMode(true);
    const struct {
        const char* what;
        std::function<QMenu*()> open;
        const char* item;
        const char* help;
    } cases[] = {
        {"a button's menu",
         [&] {
             ClickAt(View("Power"), Qt::RightButton);
             return View("Power")->ContextMenu();
         },
         "Button Properties...", "Open the properties of this button"},
        {"a group's menu",
         [&] {
             ClickAt(Group("Vol").first->GetView(), Qt::RightButton);
             return Group("Vol").first->GetView()->ContextMenu();
         },
         "ButtonGroup Properties...", "Open the properties of this group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu* menu = c.open();
        ASSERT_TRUE(menu);
        QAction* item = MenuItem(menu, c.item);
        ASSERT_TRUE(item);
        // Emits the action's hovered signal, as pointing at the item would, without moving a
        // mouse.
        item->hover();
        EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), c.help);
        menu->close();
    }
    h.dlg->SetLearnMode(false);
}
