// The button kit's window: templates dragged with the mouse onto a device panel and dropped there.
#include "panels/ButtonKit.h"

#include "PanelWindows.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/MainWindowMessages.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "platform/MessageLayer.h"

#include <QPushButton>
#include <QTest>

namespace
{
// The first half of the pair the drop test looks for in panels.guidance; the second half there is
// 1.
constexpr int kGuideButtonKit = 8;

// The main window's side of the drop: the device builds what was dragged.
class DropTarget : public CMessageTarget
{
public:
    explicit DropTarget(CIRDevice& device) : m_device(device) {}
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override
    {
        // Other messages are ignored with the same return value of 0. The count goes up before the
        // device is asked, so a refused drop shows as drops 1 with made null, and a drop that was
        // never sent as drops 0.
        if (message == UM_BUTTONKIT_DROP) {
            ++drops;
            made = m_device.BuildFromTemplate();
        }
        return 0;
    }
    int drops = 0;
    // Overwritten by each drop, with null when the device built nothing. The object itself is held
    // by the device.
    CObject* made = nullptr;

private:
    CIRDevice& m_device;
};

class ButtonKitDrag : public PanelWindow
{
protected:
    void SetUp() override
    {
        PanelWindow::SetUp();
        // The key is the icon's code times 100 plus an index for its size, so this is icon 14 at
        // the first size. It is in place before the kit is constructed below.
        panels.icons.insert(14 * 100, QImage(16, 16, QImage::Format_ARGB32));
        window.move(40, 40);
        Show();
        // The sizes in pixels expected by the tests rest on this font, whose dialog units are
        // based on 7 x 13 pixels.
        kit = std::make_unique<CButtonKit>(&window, &target, QFont(QStringLiteral("DejaVu Sans"), 8));
        kit->move(500, 60);
        kit->show();
    }
    void TearDown() override
    {
        // The kit goes first, while the window and the target it was given still exist. The ghosts
        // hang on a global pointer, so a test that stopped in the middle of a drag would otherwise
        // hand them to the next one.
        kit.reset();
        DeleteButtonKitGhosts();
        PanelWindow::TearDown();
    }

    // Presses on the template at the point (its own coordinates) and lets go where the ghost's top-left corner
    // lies on the panel's point, moving there in two steps. Returns the first ghost's window, as it was while
    // held, for what is left of it afterwards.
    QPointer<QWidget> Drag(int id, QPoint inTemplate, QPoint onPanel)
    {
        QWidget* source = kit->TemplateWindow(id);
        // The mouse events go to the kit itself and not to the template, so the point is shifted
        // by the template's place in the kit.
        const QPoint press = source->geometry().topLeft() + inTemplate;
        QTest::mousePress(kit.get(), Qt::LeftButton, {}, press);
        // No ghosts means that the press started no drag. The caller gets a null pointer, nothing
        // is released, and heldAt keeps its old value.
        if (!g_pButtonKitGhosts)
            return {};
        QPointer<QWidget> ghost = g_pButtonKitGhosts->Window(0);
        const RECT start = g_pButtonKitGhosts->WindowRect(0);
        // The way the ghost has to travel on the screen. The pointer is moved by the same amount,
        // so a ghost starting at (600, 100) with its goal at (141, 131) needs a move of (-459,
        // 31).
        const QPoint delta = Panel()->mapToGlobal(onPanel) - QPoint(start.left, start.top);
        // Half way first. The second move is again counted from the press, so rounding the half
        // does not shift the end point.
        QTest::mouseMove(kit.get(), press + delta / 2);
        QTest::mouseMove(kit.get(), press + delta);
        // Read before the release, because a drop deletes the ghosts.
        if (ghost)
            heldAt = ghost->mapToGlobal(QPoint());
        QTest::mouseRelease(kit.get(), Qt::LeftButton, {}, press + delta);
        return ghost;
    }

    static QStringList Labels(CButtonGroup* group)
    {
        QStringList labels;
        for (int i = 0; i < group->GetButtonCount(); ++i)
            labels.append(AsClickable(group->GetItemAt(i))->GetName(2));
        return labels;
    }

    DropTarget target{device};
    std::unique_ptr<CButtonKit> kit;
    QPoint heldAt; // the first ghost's window on the screen just before the release
};

struct DropCase {
    const char* what;
    int id;
    QPoint inTemplate; // where the press lands, in the template control
    // Expected of the group and of each of its buttons alike.
    bool stateGroup;
    // What the built group reports, which can differ from the pressed id: pressing 1026 takes its
    // box 1000, and the free group from 1199 reports 0.
    int templateId;
    QString label;
    QStringList children;
    // Runs parallel to children and is indexed with the same i, so both lists need the same
    // length; -1 stands for no icon.
    QList<int> icons;
};

const DropCase kDropCases[] = {
    {"the 12-key number pad",
     1085,
     {5, 5},
     false,
     1085,
     "",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", ""},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"a Power pair becomes a state group", 1131, {20, 30}, true, 1131, "Power", {"0", "1"}, {-1, -1}},
    {"a press on an icon inside a box takes the whole box", 1026, {4, 4}, false, 1000, "", {"", ""}, {14, 7}},
    {"the empty Group Box is a free group", 1199, {10, 10}, false, 0, "", {}, {}},
};
} // namespace

TEST_F(ButtonKitDrag, DroppingATemplateGroupBuildsItsGroup)
{
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.what);
        // The cases share one device, so its count grows from case to case. The new object is
        // expected at index before, which also shows that target.made is not left from the
        // previous case.
        const int before = device.GetItemCount();
        // Both coordinates are odd on purpose: the ghost must stand exactly at (41, 31), while the
        // object built from it must start at (42, 32).
        const QPointer<QWidget> ghost = Drag(c.id, c.inTemplate, QPoint(41, 31));
        EXPECT_EQ(heldAt, Panel()->mapToGlobal(QPoint(41, 31))) << "the ghost follows the pointer";
        ASSERT_EQ(device.GetItemCount(), before + 1);
        auto* group = dynamic_cast<CButtonGroup*>(target.made);
        ASSERT_TRUE(group);
        EXPECT_EQ(device.GetItemAt(before), group);
        // A state group passes the cast to CButtonGroup above as well, so its kind needs this
        // second cast.
        EXPECT_EQ(dynamic_cast<CStateGroup*>(group) != nullptr, c.stateGroup);
        EXPECT_EQ(group->GetTemplateId(), c.templateId);
        EXPECT_EQ(group->m_strLabel, c.label);
        EXPECT_EQ(Labels(group), c.children);
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            auto* button = dynamic_cast<CUserButton*>(group->GetItemAt(i));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->GetIconIndex(), c.icons[i]) << i;
            EXPECT_EQ(c.stateGroup, dynamic_cast<CStateButton*>(button) != nullptr) << i;
            EXPECT_TRUE(button->GetView()) << i;
        }
        EXPECT_EQ(group->m_rcWindow.left, 42) << "new objects start on even pixels";
        EXPECT_EQ(group->m_rcWindow.top, 32);
        ASSERT_TRUE(group->GetView());
        EXPECT_EQ(group->GetView()->parentWidget(), Panel());
        EXPECT_FALSE(g_pButtonKitGhosts);
        EXPECT_FALSE(ghost) << "the ghosts go with the drop";
        ASSERT_FALSE(host.statuses.isEmpty());
        EXPECT_EQ(host.statuses.back().text, "Right-Click on a button to set its properties!");
        EXPECT_EQ(host.statuses.back().timeoutMs, 4000);
        EXPECT_FALSE(host.statuses.back().beep);
    }
    EXPECT_TRUE(panels.guidance.contains(std::pair(kGuideButtonKit, 1)));
}

// "Button" drops a plain button without a label or icon, on even pixels and even in size.
TEST_F(ButtonKitDrag, DroppingThePlainButton)
{
    // The corner moves from (41, 31) to (42, 32). The width of 49 grows to 50, which puts the
    // right edge at 92; the height of 26 is even already, so the bottom is 58.
    Drag(kKitPlainButton, QPoint(3, 3), QPoint(41, 31));
    auto* button = dynamic_cast<CUserButton*>(target.made);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->m_strLabel, "");
    EXPECT_EQ(button->GetIconIndex(), -1);
    // The template is 49 x 26 pixels (dialog units of 7 x 13 pixels).
    EXPECT_EQ(button->GetLayoutRect(0), (RECT{42, 32, 92, 58}));
    EXPECT_TRUE(button->GetView());
    EXPECT_FALSE(g_pButtonKitGhosts);
}

TEST_F(ButtonKitDrag, ADropPartlyOutsideThePanelCreatesNothing)
{
    // Only 20 pixels are left to the panel's right edge, too few for the number pad. The drop is
    // still reported to the target, and it is the device that builds nothing.
    const QPointer<QWidget> ghost = Drag(1085, QPoint(5, 5), QPoint(Panel()->width() - 20, 10));
    EXPECT_EQ(target.drops, 1);
    EXPECT_FALSE(target.made);
    EXPECT_EQ(device.GetItemCount(), 0);
    EXPECT_FALSE(g_pButtonKitGhosts);
    EXPECT_FALSE(ghost);
    EXPECT_TRUE(host.statuses.isEmpty());
}

// A waiting dialog disables the kit: no drag starts, and one under way ends without a drop.
TEST_F(ButtonKitDrag, ADisabledKitTakesNoDrag)
{
    QWidget* pad = kit->TemplateWindow(1085);
    QTest::mousePress(kit.get(), Qt::LeftButton, {}, pad->geometry().center());
    ASSERT_TRUE(kit->IsDragging());
    const QPointer<QWidget> ghost = g_pButtonKitGhosts->Window(0);
    // The press alone has started the drag, so disabling has a drag to end. The release that
    // follows must not count as a drop, which the check of target.drops further down covers.
    kit->setEnabled(false);
    EXPECT_FALSE(kit->IsDragging());
    EXPECT_FALSE(g_pButtonKitGhosts);
    EXPECT_FALSE(ghost);
    QTest::mouseRelease(kit.get(), Qt::LeftButton, {}, pad->geometry().center());

    EXPECT_FALSE(Drag(1085, QPoint(5, 5), QPoint(10, 10)));
    EXPECT_FALSE(kit->IsDragging());
    EXPECT_EQ(target.drops, 0);
    EXPECT_EQ(device.GetItemCount(), 0);

    // The same drag to the same point now builds, so the zero counts above come from the disabling
    // and not from the place.
    kit->setEnabled(true);
    Drag(1085, QPoint(5, 5), QPoint(10, 10));
    EXPECT_EQ(device.GetItemCount(), 1);
}

TEST_F(ButtonKitDrag, TheKitShowsIconsKeepsEveryKeyAndStays)
{
    const auto* icon = qobject_cast<QPushButton*>(kit->TemplateWindow(1026));
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->text(), "");
    // 143 * 7 / 4 is 250.25 and 133 * 13 / 8 is 216.125, both cut to whole pixels.
    EXPECT_EQ(kit->size(), QSize(250, 216)) << "143 x 133 dialog units";
    Key(kit.get(), Qt::Key_Escape, {});
    EXPECT_TRUE(kit->isVisible());
    EXPECT_FALSE(kit->close());
    EXPECT_TRUE(kit->isVisible());
    Key(kit.get(), Qt::Key_F1, {});
    EXPECT_EQ(panels.helpContexts, QList<DWORD>{0x20068});
}

// The "Power" pairs become state buttons, so the kit and the ghost of a drag show them as push buttons.
TEST_F(ButtonKitDrag, ThePowerPairsShowAsPushButtonsInTheKitAndInTheGhost)
{
    const struct {
        int box;
        int off;
        int on;
    } pairs[] = {{1131, 1099, 1100}, {1132, 1101, 1102}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.box);
        // Counts through the pair, so the off button must read 0 and the on button 1.
        int i = 0;
        for (int id : {pair.off, pair.on}) {
            const auto* state = qobject_cast<const QPushButton*>(kit->TemplateWindow(id));
            ASSERT_TRUE(state) << id;
            EXPECT_EQ(state->text(), QString::number(i++));
        }
        QWidget* box = kit->TemplateWindow(pair.box);
        QTest::mousePress(kit.get(), Qt::LeftButton, {}, box->geometry().topLeft() + QPoint(3, 3));
        ASSERT_TRUE(g_pButtonKitGhosts);
        // The box and its two states; the states are ghosts 1 and 2, hence the ghost - 1 in the
        // expected text.
        ASSERT_EQ(g_pButtonKitGhosts->GetCount(), 3);
        for (int ghost = 1; ghost < 3; ++ghost) {
            const auto* state = qobject_cast<const QPushButton*>(g_pButtonKitGhosts->Window(ghost));
            ASSERT_TRUE(state) << ghost;
            EXPECT_EQ(state->text(), QString::number(ghost - 1));
        }
        QTest::mouseRelease(kit.get(), Qt::LeftButton, {}, box->geometry().topLeft() + QPoint(3, 3));
        EXPECT_EQ(device.GetItemCount(), 0) << "let go on the kit: nothing built";
    }
}

// At every window size's font the kit's icons are drawn inside their buttons, also from images larger than the
// size chosen for the button.
TEST_F(ButtonKitDrag, IconsStayInsideTheirButtonsAtEveryFontSize)
{
    // The position in this list is the size index in the icon key: side 48 of icon 14 has key
    // 1403, and its image is made 96 x 96, twice the side.
    constexpr int kIconSides[] = {16, 24, 32, 48, 64, 96, 128};
    for (int code = 0; code < 20; ++code) {
        for (int index = 0; index < int(std::size(kIconSides)); ++index)
            panels.icons.insert(code * 100 + index, QImage(QSize(2, 2) * kIconSides[index], QImage::Format_ARGB32));
    }
    for (int points : {8, 10, 12, 14, 20, 33}) {
        SCOPED_TRACE(points);
        CButtonKit sized(&window, &target, QFont(QStringLiteral("DejaVu Sans"), points));
        int icons = 0;
        for (const QPushButton* button : sized.findChildren<QPushButton*>()) {
            if (button->icon().isNull())
                continue;
            ++icons;
            // Leaves one pixel on each side for the button's edge, so a button of 49 x 26 may hold
            // an icon of at most 47 x 24.
            const QSize inside = button->size() - QSize(2, 2);
            EXPECT_LE(button->iconSize().width(), inside.width()) << button->objectName().toStdString();
            EXPECT_LE(button->iconSize().height(), inside.height()) << button->objectName().toStdString();
        }
        // Without an icon in the kit the loop would check nothing and still pass.
        EXPECT_GT(icons, 0);
    }
}
