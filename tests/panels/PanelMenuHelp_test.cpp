// The Learn-Mode menus of the panel's windows hand each item pointed at to the main window's status line.
#include "PanelWindows.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/StateGroup.h"
#include "platform/ResString.h"

#include <QMenu>
#include <functional>

namespace
{
class MenuHelp : public PanelWindow
{
protected:
    void SetUp() override
    {
        // The base set-up must still run: it makes the label fonts and shows the window that the
        // panel is placed in.
        PanelWindow::SetUp();
        host.learnMode = true;
    }

    // All groups made here get the same rectangle and overlap, so the test reaches each one
    // through its own view, not by a point on the panel.
    template <typename Group> Group* AddGroup(int templateId)
    {
        auto* group = new Group;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, "G", 0, RECT{120, 20, 240, 100}, templateId, 0);
        group->AddButton("A", 0, RECT{10, 20, 50, 44}, -1, -1, -1);
        group->AddButton("B", 0, RECT{56, 20, 96, 44}, -1, -1, -1);
        return group;
    }
    static void RightButton(QWidget* target, QEvent::Type type, QPoint at)
    {
        // Qt reports the buttons still held after the event, so a release carries none. sendEvent
        // returns once the handler has run, so the menu can be fetched straight afterwards.
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
};
} // namespace

// Every item of every menu has a help text; pointing at it shows that text, and closing the menu clears it.
TEST_F(MenuHelp, EveryItemOfEveryPanelMenuShowsItsHelpTextOnHover)
{
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    auto* group = AddGroup<CButtonGroup>(0);
    auto* kitGroup = AddGroup<CButtonGroup>(kTemplateTwoButtons);
    auto* states = AddGroup<CStateGroup>(0);
    Show();
    // These are functions, not menus, so that each menu opens in its own turn, after the one
    // before it was hidden.
    const QList<std::pair<const char*, std::function<QMenu*()>>> menus = {
        {"button",
         [&] {
             RightButton(button->GetView(), QEvent::MouseButtonRelease, QPoint(5, 5));
             return button->GetView()->ContextMenu();
         }},
        {"group", [&] { return group->GetView()->OpenContextMenu(QPoint()); }},
        {"state group", [&] { return states->GetView()->OpenContextMenu(QPoint()); }},
        {"kit size",
         [&] {
             CButtonGroupView* view = kitGroup->GetView();
             const QPoint corner(view->width() - 4, view->height() - 4);
             // A left press with Ctrl, 4 pixels in from the lower right corner, brings up the size
             // menu.
             Mouse(view, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::ControlModifier);
             return view->SizeMenu();
         }},
        {"panel",
         [&] {
             // The point lies outside the rectangles given to the button and the groups. This menu
             // opens on the press, while the button's opens on the release.
             RightButton(Panel(), QEvent::MouseButtonPress, QPoint(280, 220));
             return Panel()->ContextMenu();
         }},
    };
    for (const auto& [what, open] : menus) {
        SCOPED_TRACE(what);
        QMenu* menu = open();
        ASSERT_TRUE(menu);
        int items = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++items;
            // The action's data serves both as the command id and as the number of its help
            // string.
            const UINT id = action->data().toUInt();
            // Emptied for each item, so the count of 1 below proves one report per hover; the
            // count is asserted because the entry is then read by index.
            panels.menuHelp.clear();
            action->hover();
            ASSERT_EQ(panels.menuHelp.size(), 1) << action->text().toStdString();
            EXPECT_EQ(panels.menuHelp[0], (std::pair<UINT, UINT>{id, 0})) << action->text().toStdString();
            EXPECT_TRUE(HasResString(id)) << action->text().toStdString() << " has no help text";
        }
        // A menu without items would otherwise pass the loop unchecked.
        EXPECT_GT(items, 0);
        // Drops the last item's report, so only the one made by closing is left to compare.
        panels.menuHelp.clear();
        menu->hide();
        EXPECT_EQ(panels.menuHelp, (QList<std::pair<UINT, UINT>>{{0, kMenuClosed}})) << "closing clears the line";
    }
}
