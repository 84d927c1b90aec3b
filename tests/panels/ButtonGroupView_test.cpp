/*
 * Drives button groups through their windows on a panel, with mouse events, menus and direct
 * calls, and checks the group's data, its window and the stacking order together. A test adds
 * groups to the fixture's device, calls Show() and only then asks for GetView(). The host and
 * panels objects stand in for the rest of the program: flags such as learnMode, sinkWaiting and
 * answerYes steer the behaviour, while offers, questions and guidance record what the group asked
 * for. Tests that run several cases delete the group after each, so the next case finds an empty
 * panel.
 */
#include "panels/ButtonGroupView.h"

#include "PanelWindows.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonKitTemplates.h"
#include "panels/StateGroup.h"
#include "panels/UserButtonView.h"
#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QMenu>

namespace
{
// Fixture with helpers that build groups and imitate the user. Rectangles given to the group
// helpers are in pixels, relative to the panel for a group on the device and relative to the outer
// group for a nested one or for a button.
class GroupWindow : public PanelWindow
{
protected:
    void TearDown() override
    {
        // The ghost source is global, and one test installs a source that refers to a list on its
        // own stack, so it must not outlive the test.
        SetKitGhostSource({});
        PanelWindow::TearDown();
    }

    CButtonGroup* AddGroup(const QString& label, RECT rect, int templateId = 0)
    {
        auto* group = new CButtonGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, label, 0, rect, templateId, 0);
        return group;
    }
    static CButtonGroup* AddNested(CButtonGroup* outer, const QString& label, RECT rect)
    {
        // A nested group takes its device from the outer group but is added only to that group, so
        // the device's item count does not include it.
        auto* inner = new CButtonGroup;
        inner->SetDevice(outer->GetDevice());
        inner->SetupWindow(outer, label, 0, rect, 0, 0);
        outer->AddChild(inner);
        return inner;
    }
    // A group of two buttons side by side.
    CButtonGroup* AddPair(RECT rect, int templateId = 0)
    {
        CButtonGroup* group = AddGroup("Pair", rect, templateId);
        // Both buttons are 40 by 24 with a gap of 6 between them; tests that check the kit's
        // layout start from these numbers.
        group->AddButton("A", 0, RECT{10, 20, 50, 44}, -1, -1, -1);
        group->AddButton("B", 0, RECT{56, 20, 96, 44}, -1, -1, -1);
        return group;
    }
    static QAction* Action(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        // A missing item fails the test here and gives null, which Choose() checks before it
        // triggers anything.
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Chooses the item; its command runs once the menu has returned to the event loop.
    static void Choose(QMenu* menu, const QString& text)
    {
        if (QAction* action = Action(menu, text))
            action->trigger();
        QCoreApplication::processEvents();
    }
    // Ctrl-drag on the group's own window from the point by the travel.
    void CtrlDrag(CButtonGroupView* view, QPoint from, QPoint travel)
    {
        // The global point is taken before the press because the window may move under the mouse.
        // Both events carry the same local point and only the global one travels. The button stays
        // down, so a test can go on dragging or send the release itself.
        const QPoint global = view->mapToGlobal(from);
        Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier, global);
        Mouse(view, QEvent::MouseMove, from, Qt::LeftButton, Qt::ControlModifier, global + travel);
    }
    static RECT Screen(CObject* item) { return AsClickable(item)->GetLayoutRect(1); }
    // The windows on the panel from the bottom of the stack to the top.
    QList<QWidget*> Stack() const
    {
        QList<QWidget*> stack;
        // Qt keeps a widget's children in stacking order and reorders the list on raise() and
        // lower(), so their order shows which window covers which. Hidden windows and children
        // that are not widgets are left out.
        for (QObject* child : Panel()->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                stack.append(widget);
        return stack;
    }
};

// One click, at a point relative to the group's window, and the code it should produce.
struct ClickCase {
    const char* what;
    RECT group;
    QPoint at;
    Qt::KeyboardModifiers modifiers;
    WORD code;
};

// The code is a sum: 16 for the left or upper half, 1 for Ctrl and 2 for Shift. A wide group is
// split into left and right, a tall or square one into upper and lower. Shift at (80, 40) in a
// group 100 by 200 lies above the middle at 100 and gives 16 + 2 = 18. The point (20, 80) in the
// square is in its left half yet gives 0, which shows that the height decides there.
const ClickCase kClickCases[] = {
    {"the left half of a wide group", RECT{20, 20, 220, 120}, QPoint(40, 60), Qt::NoModifier, 16},
    {"the right half of a wide group with Ctrl", RECT{20, 20, 220, 120}, QPoint(160, 30), Qt::ControlModifier, 1},
    {"the right half with Ctrl and Shift", RECT{20, 20, 220, 120}, QPoint(160, 60),
     Qt::ControlModifier | Qt::ShiftModifier, 3},
    {"the upper half of a tall group with Shift", RECT{20, 20, 120, 220}, QPoint(80, 40), Qt::ShiftModifier, 18},
    {"the lower half of a square group", RECT{20, 20, 120, 120}, QPoint(20, 80), Qt::NoModifier, 0},
};
} // namespace

TEST_F(GroupWindow, AClickOnTheGroupAreaOffersTheGroupWithItsCodeToTheWaitingDialog)
{
    host.sinkWaiting = true;
    for (const ClickCase& c : kClickCases) {
        SCOPED_TRACE(c.what);
        CButtonGroup* group = AddGroup(QString(), c.group);
        Show();
        CButtonGroupView* view = group->GetView();
        ASSERT_TRUE(view);
        host.offers.clear();
        Mouse(view, QEvent::MouseButtonPress, c.at, Qt::LeftButton, c.modifiers);
        // Qt reports the buttons still held after a release, hence none.
        Mouse(view, QEvent::MouseButtonRelease, c.at, Qt::NoButton, c.modifiers);
        ASSERT_EQ(host.offers.size(), 1);
        EXPECT_EQ(host.offers[0].object, group);
        EXPECT_EQ(host.offers[0].code, c.code);
        device.DeleteItem(1, group);
    }
}

TEST_F(GroupWindow, BindingAndUnbindingKeepTheButtonsWhereTheyAreOnTheScreen)
{
    CButtonGroup* group = AddGroup("Vol", RECT{20, 20, 200, 160});
    RecordingButton* up = Add("Up", RECT{30, 40, 80, 70});
    RecordingButton* down = Add("Down", RECT{100, 100, 150, 130});
    // Its right edge at 230 lies beyond the group's at 200, so binding has to leave it on the
    // panel.
    RecordingButton* outside = Add("Mute", RECT{180, 100, 230, 130});
    Show();
    const RECT upScreen = Screen(up);
    const RECT downScreen = Screen(down);
    // Binding turns panel coordinates into group coordinates: "Up" at {30, 40, 80, 70} less the
    // group's corner (20, 20) becomes {10, 20, 60, 50}. Its window gets the group's window as
    // parent, and so nothing moves on the screen.
    group->BindButtons();
    ASSERT_EQ(group->GetButtonCount(), 2);
    EXPECT_EQ(device.GetItemCount(), 2) << "the group and the button reaching outside it";
    EXPECT_EQ(up->GetParentView(), group);
    EXPECT_EQ(up->m_rcWindow, (RECT{10, 20, 60, 50}));
    EXPECT_EQ(Screen(up), upScreen);
    EXPECT_EQ(Screen(down), downScreen);
    EXPECT_EQ(up->GetView()->parentWidget(), group->GetView());
    EXPECT_EQ(Stack().last(), group->GetView()) << "a group with children is on top";
    EXPECT_EQ(outside->GetParentView(), &device);

    // The way back restores parents and places, but the group itself changes rank: it goes to the
    // end of the device's items and its window to the bottom of the stack. Being a free group, it
    // is unbound without a question.
    EXPECT_TRUE(group->UnbindButtons());
    EXPECT_EQ(group->GetButtonCount(), 0);
    EXPECT_EQ(device.GetItemCount(), 4);
    EXPECT_EQ(device.GetItemAt(3), group) << "the empty group goes to the end";
    EXPECT_EQ(Screen(up), upScreen);
    EXPECT_EQ(Screen(down), downScreen);
    EXPECT_EQ(up->GetView()->parentWidget(), Panel());
    EXPECT_EQ(Stack().first(), group->GetView()) << "an empty frame never covers buttons";
    EXPECT_TRUE(host.questions.isEmpty());
}

TEST_F(GroupWindow, UnbindingAKitGroupChangesNothingUnlessConfirmed)
{
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80}, kTemplateTwoButtons);
    Show();
    // The host answers no unless told otherwise, so this first attempt is the refused one.
    EXPECT_FALSE(group->UnbindButtons());
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.startsWith("This ButtonGroup was created from the ButtonKit"));
    EXPECT_EQ(host.questions[0].caption, "Unbind ButtonGroup Buttons");
    EXPECT_EQ(group->GetButtonCount(), 2);
    EXPECT_EQ(group->GetTemplateId(), kTemplateTwoButtons);

    host.answerYes = true;
    EXPECT_TRUE(group->UnbindButtons());
    EXPECT_EQ(group->GetButtonCount(), 0);
    // Unbound from its buttons the group is no longer a kit group, so the template id is cleared
    // with them.
    EXPECT_EQ(group->GetTemplateId(), 0);
    // The two freed buttons and the emptied group.
    EXPECT_EQ(device.GetItemCount(), 3);
}

TEST_F(GroupWindow, AResizedFreeGroupStopsAtItsSmallestSizeAndAtThePanelsEdges)
{
    host.learnMode = true;
    CButtonGroup* group = AddGroup(QString(), RECT{20, 20, 200, 160});
    Show();
    CButtonGroupView* view = group->GetView();
    // Four pixels inside the corner is close enough to both edges to take hold of them together.
    const QPoint corner(view->width() - 4, view->height() - 4);
    ASSERT_EQ(view->DragModeAt(corner), DRAG_RIGHT | DRAG_BOTTOM);
    // Far more travel than the group is large, so the smallest size decides: 2120 * 600 / 40000 is
    // 31.8 and rounds to 32, 1816 * 1200 / 80000 is 27.24 and rounds to 27. Added to the corner at
    // 20 they give 52 and 47.
    CtrlDrag(view, corner, QPoint(-500, -500));
    // 2120 x 1816 panel units at 600 and 1200 pixels per 40000 and 80000.
    EXPECT_EQ(group->m_rcWindow, (RECT{20, 20, 52, 47}));
    // The same drag goes on without a new press. The top left corner has not moved, so this still
    // measures from the point of the press, now 900 pixels outwards, and the panel's edges stop
    // it.
    Mouse(view, QEvent::MouseMove, corner, Qt::LeftButton, Qt::ControlModifier,
          view->mapToGlobal(corner) + QPoint(900, 900));
    EXPECT_EQ(group->m_rcWindow, (RECT{20, 20, kPanel.width(), kPanel.height()}));
    Mouse(view, QEvent::MouseButtonRelease, corner, Qt::NoButton, Qt::ControlModifier);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(group->m_rcWindow, RectOf(view->geometry()));
    // The whole drag leaves these two entries, however many moves it had.
    EXPECT_EQ(panels.guidance, (QList<std::pair<int, int>>{{9, 1}, {9, 2}}));
}

TEST_F(GroupWindow, AFreeGroupWithChildrenCannotBeResizedButMoves)
{
    host.learnMode = true;
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80});
    Show();
    CButtonGroupView* view = group->GetView();
    const QPoint edge(view->width() - 4, 30);
    // With Ctrl held but no button down, the cursor already tells that this edge cannot be
    // dragged.
    Mouse(view, QEvent::MouseMove, edge, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(view->cursor().shape(), Qt::ForbiddenCursor);
    CtrlDrag(view, edge, QPoint(20, 20));
    EXPECT_FALSE(view->IsDragging());
    // The label's room below the frame's top was added when it was shown.
    EXPECT_EQ(group->m_rcWindow, (RECT{20, 20, 140, 89}));
    Mouse(view, QEvent::MouseButtonRelease, edge, Qt::NoButton, Qt::ControlModifier);

    // Away from the edges a drag moves the group. The shown window is {20, 20, 140, 89}, as 600
    // units of label room make 9 pixels, and moving it by (20, 10) keeps its size of 120 by 69.
    CtrlDrag(view, QPoint(30, 30), QPoint(20, 10));
    EXPECT_EQ(group->m_rcWindow, (RECT{40, 30, 160, 99}));
}

TEST_F(GroupWindow, ANestedGroupHandsItsDragToTheGroupOnThePanel)
{
    host.learnMode = true;
    CButtonGroup* outer = AddGroup(QString(), RECT{20, 20, 220, 200});
    CButtonGroup* inner = AddNested(outer, QString(), RECT{10, 20, 110, 100});
    Show();
    ASSERT_TRUE(inner->GetView());
    // The drag starts on the inner group but shifts the outer one by (10, 6). The inner rectangle
    // is relative to the outer group and so stays the same.
    CtrlDrag(inner->GetView(), QPoint(20, 40), QPoint(10, 6));
    Mouse(inner->GetView(), QEvent::MouseButtonRelease, QPoint(20, 40), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(outer->m_rcWindow, (RECT{30, 26, 230, 206}));
    EXPECT_EQ(inner->m_rcWindow, (RECT{10, 20, 110, 100}));
}

// The kit's ghosts of two rows of two buttons 6 pixels apart, for "X Large" only.
TEST_F(GroupWindow, AKitGroupsCornerOffersItsSizesAndXLargeRelaysTheChildren)
{
    host.learnMode = true;
    QList<std::pair<int, int>> asked;
    // The source notes each request, so the test can tell which template and size were asked for,
    // and it has a layout for size 3 alone.
    SetKitGhostSource([&asked](int templateId, int size) -> std::optional<KitGhosts> {
        asked.append({templateId, size});
        if (size != 3)
            return std::nullopt;
        KitGhosts ghosts;
        ghosts.border = QSize(2, 10);
        ghosts.hasText = true;
        ghosts.controls = {RECT{12, 20, 52, 44}, RECT{58, 20, 98, 44}, RECT{12, 52, 52, 76}, RECT{58, 52, 98, 76}};
        return ghosts;
    });
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80}, kTemplateTwoButtons);
    // With these two the group has as many children as the ghosts have controls.
    group->AddButton("C", 0, RECT{10, 50, 50, 74}, -1, -1, -1);
    group->AddButton("D", 0, RECT{56, 50, 96, 74}, -1, -1, -1);
    group->m_nTemplateSize = 1;
    Show();
    CButtonGroupView* view = group->GetView();
    const QPoint corner(view->width() - 4, view->height() - 4);
    // On a kit group the corner opens a menu of sizes where a free group would start a resize.
    CtrlDrag(view, corner, QPoint(30, 30));
    EXPECT_FALSE(view->IsDragging()) << "a kit group is not resized by hand";
    QMenu* menu = view->SizeMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(group->m_bHighlight);
    EXPECT_TRUE(Action(menu, "Medium")->isChecked());
    EXPECT_FALSE(Action(menu, "X Large")->isChecked());

    // Triggering the item has the group relaid with no turn of the event loop; hiding the menu
    // then takes the highlight away.
    Action(menu, "X Large")->trigger();
    menu->hide();
    EXPECT_FALSE(group->m_bHighlight);
    EXPECT_EQ(asked, (QList<std::pair<int, int>>{{kTemplateTwoButtons, 3}}));
    EXPECT_EQ(group->m_nTemplateSize, 3);
    // On even pixels off the border, the 6-pixel gaps closed by 2 (1.5 dialog units) per row and column.
    const RECT expected[] = {{10, 10, 50, 34}, {54, 10, 94, 34}, {10, 40, 50, 64}, {54, 40, 94, 64}};
    // The second control starts at 58; less the border of 2 that is 56, and less the 2 taken from
    // the gap 54. In the second row 52 - 10 - 2 gives 40. The size of 40 by 24 does not change.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AsClickable(group->GetItemAt(i))->GetLayoutRect(0), expected[i]) << i;
    // The width and height around them, less the label room of 600 units already kept.
    EXPECT_EQ(group->m_rcWindow, (RECT{20, 20, 128, 105}));
    EXPECT_EQ(RectOf(view->geometry()), group->m_rcWindow);

    // The source has nothing for size 2, so the call returns -1 and the group stays at the size it
    // had.
    EXPECT_EQ(group->SetTemplateSize(2), -1) << "no layout from the kit leaves the size";
    EXPECT_EQ(group->m_nTemplateSize, 3);
}

// The kit's own templates at the pinned font: each size chosen from the corner's menu gives every child the icon
// size and label font that a button made new in its new rectangle takes.
TEST_F(GroupWindow, EachKitSizeFitsTheChildrensIconsAndLabelsToTheirNewRectangles)
{
    host.learnMode = true;
    host.iconNames = {{14, "Mute"}, {7, "Power"}};
    InstallKitGhostSource([] { return QFont(QStringLiteral("DejaVu Sans"), 8); });
    // A child past the end of the icon list gets -1, which is no icon.
    const struct {
        const char* what;
        int templateId;
        QStringList labels;
        QList<int> icons; // by child; none given: no icons
    } kits[] = {
        {"number pad", kTemplateNumberPad, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter", "0", "Clear"}, {}},
        {"two icons", kTemplateTwoButtons, {"", "Power"}, {14, 7}},
    };
    static const char* const sizes[] = {"Small", "Medium", "Large", "X Large"};
    for (const auto& kit : kits) {
        CButtonGroup* group = AddGroup(QString(), RECT{10, 10, 60, 60}, kit.templateId);
        // The children start at 16 by 14, so the sizes they end up with come from the kit and not
        // from here.
        for (int i = 0; i < kit.labels.size(); ++i)
            group->AddButton(kit.labels[i], 0, RECT{0, 0, 16, 14}, kit.icons.value(i, -1), -1, -1);
        Show();
        QList<int> firstFonts;
        // X Large comes first and Small second, which is the order the font comparison after the
        // loop relies on.
        for (int size : {3, 0, 2, 1}) {
            SCOPED_TRACE(std::string(kit.what) + " at " + sizes[size]);
            CButtonGroupView* view = group->GetView();
            // The corner is worked out afresh in each round, because the size chosen before has
            // changed the window.
            Mouse(view, QEvent::MouseButtonPress, QPoint(view->width() - 4, view->height() - 4), Qt::LeftButton,
                  Qt::ControlModifier);
            ASSERT_TRUE(view->SizeMenu());
            Action(view->SizeMenu(), sizes[size])->trigger();
            view->SizeMenu()->hide();
            ASSERT_EQ(group->m_nTemplateSize, size);
            for (int i = 0; i < group->GetButtonCount(); ++i) {
                auto* child = dynamic_cast<CUserButton*>(group->GetItemAt(i));
                // The yardstick: a new button with the same label and icon in the rectangle the
                // child has now. It lives for this round only, and the child must match it
                // although it was resized and not created there.
                CUserButton fresh;
                fresh.CreateButton(group, child->m_strLabel, 0, child->m_rcWindow, child->m_nIcon, -1, -1);
                EXPECT_EQ(child->m_nIconSizeUsed, fresh.m_nIconSizeUsed) << i;
                EXPECT_EQ(child->GetTextSize(1), fresh.GetTextSize(1)) << i;
                // The index alone could be right while the window still draws with the font of the
                // former size.
                EXPECT_EQ(child->GetView()->font(), fonts[fresh.GetTextSize(1)]) << i << ": the window shows it";
            }
            // Kept in the order of the loop, so entry 0 belongs to X Large and entry 1 to Small.
            firstFonts.append(AsClickable(group->GetItemAt(0))->GetTextSize(1));
        }
        EXPECT_GT(firstFonts[0], firstFonts[1]) << "X Large fits a larger font than Small";
        device.DeleteItem(1, group);
    }
}

// Bound into a group a button keeps to the group's text limit; unbound it fits the panel again.
TEST_F(GroupWindow, BindingAndUnbindingFitTheLabelsAgain)
{
    CButtonGroup* group = AddGroup("Vol", RECT{20, 20, 200, 160});
    // The limit is an index into the fonts, so within this group no label may use more than the
    // third smallest.
    group->m_nTextSizeLimit = 2;
    RecordingButton* up = Add("Up", RECT{30, 40, 110, 90});
    const int free = up->GetTextSize(1);
    // On the panel the label must fit a larger font than the limit allows, or binding would have
    // nothing to reduce.
    ASSERT_GT(free, 2);
    Show();
    group->BindButtons();
    ASSERT_EQ(up->GetParentView(), group);
    EXPECT_EQ(up->GetTextSize(1), 2);
    EXPECT_EQ(up->GetView()->font(), fonts[2]);
    EXPECT_TRUE(group->UnbindButtons());
    // The button kept its size, so on the panel it arrives at the same font as before it was
    // bound.
    EXPECT_EQ(up->GetTextSize(1), free);
    EXPECT_EQ(up->GetView()->font(), fonts[free]);
}

TEST_F(GroupWindow, DeletingFromInsideAGroupAsksAboutTheWholeGroupAndTheMenuDeletesWithoutAsking)
{
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80}, kTemplateTwoButtons);
    CButtonGroup* inner = AddNested(group, QString(), RECT{10, 50, 60, 70});
    Show();
    // The request comes from the nested group, but the question is about the kit group around it,
    // and the answer no leaves both in place.
    EXPECT_EQ(inner->RequestDelete(0, inner), 0);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.startsWith("Warning: This operation will delete the entire ButtonGroup 'Pair'"));
    EXPECT_EQ(device.GetItemCount(), 1);

    host.answerYes = true;
    // With consent the whole kit group goes, so neither group nor inner may be used from here on.
    EXPECT_EQ(inner->RequestDelete(0, inner), 1);
    EXPECT_EQ(device.GetItemCount(), 0) << "the group went with all its children";

    host.questions.clear();
    host.answerYes = false;
    // A free group this time; the delete command in its own menu asks nothing.
    CButtonGroup* other = AddPair(RECT{20, 20, 140, 80});
    Show();
    QMenu* menu = other->GetView()->OpenContextMenu(QPoint());
    Choose(menu, "Delete ButtonGroup");
    EXPECT_EQ(device.GetItemCount(), 0);
    EXPECT_TRUE(host.questions.isEmpty());
    menu->hide(); // the closing menu must not touch the deleted group
    // Objects given up with deleteLater() are destroyed here, while the test can still notice a
    // late access to the group.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(GroupWindow, TheMenuEnablesWhatAppliesToTheGroup)
{
    // The first fields describe the group to build, the last five the expected state of the menu
    // items.
    struct MenuCase {
        const char* what;
        int buttons;
        bool nested;
        bool copiedOther;
        bool paste, bind, unbind, back, convert;
    };
    // Binding needs a group without children and unbinding one with some; converting is offered
    // with two children but not with one. Paste needs another group to have been copied. For a
    // nested group all five are off, even with two children and a copied group.
    const MenuCase cases[] = {
        {"an empty group binds", 0, false, false, false, true, false, true, false},
        {"one child unbinds but does not convert", 1, false, false, false, false, true, true, false},
        {"two children convert; another copied group pastes", 2, false, true, true, false, true, true, true},
        {"a nested group keeps all of them greyed", 2, true, true, true, false, false, false, false},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        CButtonGroup* top = AddGroup("Top", RECT{10, 10, 290, 230});
        CButtonGroup* group = top;
        if (c.nested)
            group = AddNested(top, "Inner", RECT{10, 20, 200, 180});
        for (int i = 0; i < c.buttons; ++i)
            group->AddButton("B", 0, RECT{10 + 50 * i, 20, 50 + 50 * i, 44}, -1, -1, -1);
        // Lives on the stack of this round, so panels.copied has to be cleared again before the
        // round ends.
        CButtonGroup copied;
        panels.copied = c.copiedOther ? &copied : nullptr;
        Show();
        QMenu* menu = group->GetView()->OpenContextMenu(QPoint());
        EXPECT_EQ(Action(menu, "Paste ButtonGroup Properties")->isEnabled(), c.paste);
        EXPECT_EQ(Action(menu, "Bind ButtonGroup Buttons")->isEnabled(), c.bind);
        EXPECT_EQ(Action(menu, "Unbind ButtonGroup Buttons")->isEnabled(), c.unbind);
        EXPECT_EQ(Action(menu, "Send ButtonGroup to Back")->isEnabled(), c.back);
        EXPECT_EQ(Action(menu, "Convert to StateGroup")->isEnabled(), c.convert);
        EXPECT_TRUE(group->m_bHighlight);
        menu->hide();
        EXPECT_FALSE(group->m_bHighlight);
        panels.copied = nullptr;
        // Deleting the outer group takes a nested one with it.
        device.DeleteItem(1, top);
    }
}

TEST_F(GroupWindow, CancellingTheAppearanceDialogPutsBackLabelColoursAndTextLimit)
{
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80});
    // A COLORREF holds red in its lowest byte and blue in its third, so 0x0000FF is red and
    // 0xFF0000 blue.
    const COLORREF red = 0x0000FF;
    group->SetColor(CLRSEL_TEXT, &red);
    group->m_nTextSizeLimit = 12;
    Show();
    BOOL answer = 0;
    // Stands in for the dialog: it changes the group directly, as a live preview would, and
    // returns the answer. The answer is captured by reference, so the same function cancels first
    // and accepts later.
    panels.groupAppearance = [&answer](CButtonGroup* g) {
        const COLORREF blue = 0xFF0000;
        g->SetLabel("Changed");
        g->SetColor(CLRSEL_TEXT, &blue);
        g->SetColor(CLRSEL_FILL, &blue);
        g->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &blue);
        g->m_nTextSizeLimit = 5;
        return answer;
    };
    group->RunAppearance();
    COLORREF text = 0;
    EXPECT_EQ(group->m_strLabel, "Pair");
    EXPECT_EQ(group->m_cdGroup.GetColor(CLRSEL_TEXT, &text), 1);
    EXPECT_EQ(text, red);
    // The fill colour was not set before, and cancelling has to bring back that unset state and
    // not some colour. The same goes for the default colour of the buttons.
    EXPECT_FALSE(group->m_cdGroup.GetColor(CLRSEL_FILL, &text));
    EXPECT_FALSE(group->m_cdButtonDefault.GetColor(CLRSEL_FILL, &text));
    EXPECT_EQ(group->m_nTextSizeLimit, 12);

    // Accepted now, so the same changes stay.
    answer = 1;
    group->RunAppearance();
    EXPECT_EQ(group->m_strLabel, "Changed");
    EXPECT_EQ(group->m_nTextSizeLimit, 5);
}

TEST_F(GroupWindow, CopyPasteAndSendToBackFromTheMenu)
{
    CButtonGroup* source = AddPair(RECT{10, 10, 130, 70});
    CButtonGroup* target = AddGroup("Old", RECT{140, 10, 260, 70});
    target->AddButton("X", 0, RECT{10, 20, 50, 44}, -1, -1, -1);
    const COLORREF green = 0x00FF00;
    source->SetColor(CLRSEL_FILL, &green);
    Show();
    QMenu* menu = source->GetView()->OpenContextMenu(QPoint());
    Choose(menu, "Copy ButtonGroup Properties");
    menu->hide();
    // Copying only notes which group is the source; nothing has changed in either group.
    EXPECT_EQ(panels.copied, source);

    menu = target->GetView()->OpenContextMenu(QPoint());
    Choose(menu, "Paste ButtonGroup Properties");
    menu->hide();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].text, "Paste will overwrite the current button properties.\nAre you sure?");
    EXPECT_EQ(target->m_strLabel, "Old") << "a refused paste changes nothing";
    // A refusal also keeps the copied group, so the paste can be tried again.
    EXPECT_EQ(panels.copied, source);

    host.answerYes = true;
    EXPECT_TRUE(target->PasteProperties());
    EXPECT_EQ(target->m_strLabel, "Pair");
    COLORREF fill = 0;
    EXPECT_TRUE(target->m_cdGroup.GetColor(CLRSEL_FILL, &fill));
    EXPECT_EQ(fill, green);
    // A paste that went through uses up the copy.
    EXPECT_EQ(panels.copied, nullptr);

    ASSERT_EQ(device.GetItemAt(0), source);
    menu = source->GetView()->OpenContextMenu(QPoint());
    Choose(menu, "Send ButtonGroup to Back");
    menu->hide();
    // Sent to the back, the group becomes the last of the device's two items, and its window goes
    // to the bottom of the stack to match.
    EXPECT_EQ(device.GetItemAt(1), source);
    EXPECT_EQ(Stack().first(), source->GetView());
}

TEST_F(GroupWindow, WhileADialogWaitsForAClickAKitGroupIsResizedByHand)
{
    host.learnMode = true;
    host.sinkWaiting = true;
    CButtonGroup* group = AddPair(RECT{20, 20, 140, 80}, kTemplateTwoButtons);
    Show();
    CButtonGroupView* view = group->GetView();
    const QPoint corner(view->width() - 4, view->height() - 4);
    // The waiting dialog takes the place of the size menu, so a kit group follows the mouse. The
    // width stops at 32 pixels, from 20 to 52. The bottom was 89 with the label room; 20 more give
    // 109, which goes to the even 110.
    CtrlDrag(view, corner, QPoint(-300, 20));
    EXPECT_FALSE(view->SizeMenu());
    EXPECT_TRUE(view->IsDragging());
    EXPECT_EQ(group->m_rcWindow, (RECT{20, 20, 52, 110})) << "the smallest width; the bottom on an even pixel";
    Mouse(view, QEvent::MouseButtonRelease, corner, Qt::NoButton, Qt::ControlModifier);
    EXPECT_TRUE(host.offers.isEmpty()) << "the end of a drag is no click";
}

TEST_F(GroupWindow, TheWindowIsCutToTheFrameAndTheLabel)
{
    CButtonGroup* group = AddGroup("Volume", RECT{20, 20, 220, 120});
    Show();
    CButtonGroupView* view = group->GetView();
    const QRect label = view->LabelRect();
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NEAR(label.center().x(), view->width() / 2, 1) << "centred";
    const QRegion shape = view->mask();
    EXPECT_TRUE(shape.contains(label.center()));
    // The frame's upper line runs through the middle of the label. This point lies above that line
    // and beside the label, so it is cut out, while the one half a label height further down
    // belongs to the group.
    EXPECT_FALSE(shape.contains(QPoint(2, 1))) << "beside the label above the frame the panel shows";
    EXPECT_TRUE(shape.contains(QPoint(2, label.height() / 2 + 1)));

    group->SetLabel(QString());
    // The refresh comes before the mask is read again, as the shape depends on the label.
    group->RefreshView(0);
    EXPECT_TRUE(view->mask().contains(QPoint(2, 1))) << "without a label the frame is the whole window";
}

// Over a state group's area the hand shows that a click steps the states, unless a dialog waits for the click;
// its window's two messages step the current state forward and back as the trackers do.
TEST_F(GroupWindow, AStateGroupShowsTheHandAndTracksOnItsMessages)
{
    auto* group = new CStateGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, QStringLiteral("Input"), 0, RECT{10, 10, 150, 70}, 0, 0);
    // Buttons 40 wide at every 44 pixels: their left edges are at 6, 50 and 94.
    for (int i = 0; i < 3; ++i)
        group->AddButton(QString::number(i), 0, RECT{6 + 44 * i, 20, 46 + 44 * i, 50}, -1, -1, -1);
    // Gives the group its current state once its buttons exist; the steps below start from the
    // first one.
    group->InitState();
    Show();
    CButtonGroupView* view = group->GetView();
    ASSERT_TRUE(view);
    for (const bool waiting : {false, true}) {
        host.sinkWaiting = waiting;
        // (3, 60) is left of the first button and below all three, so the mouse is over the
        // group's own area.
        Mouse(view, QEvent::MouseMove, QPoint(3, 60), Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(view->cursor().shape(), waiting ? Qt::ArrowCursor : Qt::PointingHandCursor) << waiting;
    }
    host.sinkWaiting = false;
    // Index of the button that is the current state, or -1 if none is.
    const auto current = [&] {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            if (dynamic_cast<CStateButton*>(group->GetItemAt(i))->IsCurrentState())
                return i;
        return -1;
    };
    CMessageTarget* target = FindMessageTarget(view);
    ASSERT_TRUE(target);
    // With three states the stepping wraps at both ends: next goes 1, 2 and back to 0, and
    // previous from 0 leads to 2.
    const struct {
        UINT message;
        int current;
    } steps[] = {
        {UM_TRACK_NEXT_STATE, 1}, {UM_TRACK_NEXT_STATE, 2}, {UM_TRACK_NEXT_STATE, 0}, {UM_TRACK_PREV_STATE, 2}};
    for (const auto& step : steps) {
        EXPECT_EQ(SendMessage(target, step.message), 1);
        EXPECT_EQ(current(), step.current);
    }
}
