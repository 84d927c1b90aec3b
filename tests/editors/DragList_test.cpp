/*
 * Plays mouse and key events into a CDragListCtrl and checks the row order, the selection, the
 * drop target and the signals it sends. The fixture gives each test a shown list of five rows;
 * Send builds one mouse event, Press, Move and Release wrap it, and Drag strings them into a whole
 * gesture. Tests that look inside a gesture call the single steps and read IsDragging and
 * DropTarget between them. A gesture counts as a drag once the pointer has moved past
 * QApplication::startDragDistance(), so such a move comes before the move to the target.
 */
#include "editors/DragList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <vector>

namespace
{

// A shown list of two columns, played with the mouse as the user plays it: events go to its viewport.
class DragListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // High enough to leave empty space under the five rows, which BelowRows needs.
        list.resize(300, 400);
        Fill();
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    void Fill()
    {
        // Tests call Fill again between cases, so rows of the last case, in whatever order, go
        // first.
        list.RemoveAllRows();
        // Label, second column and data all derive from one letter, as in "A", "a" and "A-data",
        // so a test can tell whether a moved row took everything along.
        for (const char* name : {"A", "B", "C", "D", "E"})
            list.AddRow({name, QString(name).toLower()}, QString(name) + "-data");
    }
    QPoint RowPoint(int row) const { return list.visualItemRect(list.topLevelItem(row)).center(); }
    QPoint BelowRows() const
    {
        // The last row's rectangle is the base, so the list must hold at least one row.
        return list.visualItemRect(list.topLevelItem(list.RowCount() - 1)).bottomLeft() + QPoint(40, 30);
    }
    void Send(QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
    {
        // Qt reports a move with no button of its own; the buttons still down are in the held
        // argument, which is why a release passes none.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
    void Press(const QPoint& at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void Move(const QPoint& at) { Send(QEvent::MouseMove, at, Qt::LeftButton); }
    void Release(const QPoint& at) { Send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void Drag(int from, const QPoint& to)
    {
        Press(RowPoint(from));
        // One pixel past the drag distance turns the press into a drag before the pointer goes to
        // its target.
        Move(RowPoint(from) + QPoint(0, QApplication::startDragDistance() + 1));
        Move(to);
        Release(to);
    }
    QStringList Order(int column = 0) const
    {
        QStringList names;
        for (int row = 0; row < list.RowCount(); ++row)
            names.append(list.RowText(row, column));
        return names;
    }

    CDragListCtrl list{{"Name", "Low"}};
};

} // namespace

TEST_F(DragListTest, ADropInsertsAboveTheTargetOrAtTheEnd)
{
    // Targets are row numbers before the move. Taking A from 0 to target 2 inserts it above C, so
    // it ends at row 1: B, A, C, D, E. Dropping C on the next row, D, puts it above D, where it
    // already was.
    const struct {
        const char* name;
        int from;
        int target; // -1: below the last row
        QStringList order;
    } cases[] = {
        {"down onto a row", 0, 2, {"B", "A", "C", "D", "E"}},
        {"up onto a row", 3, 1, {"A", "D", "B", "C", "E"}},
        {"the last onto the first", 4, 0, {"E", "A", "B", "C", "D"}},
        {"below the last row", 1, -1, {"A", "C", "D", "E", "B"}},
        {"the last below the rows", 4, -1, {"A", "B", "C", "D", "E"}},
        {"onto itself", 2, 2, {"A", "B", "C", "D", "E"}},
        {"onto the next row", 2, 3, {"A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        // Each case counts its rows from the order A to E, which the case before may have changed.
        Fill();
        // Read before the drag, because afterwards another row may stand at this index.
        const QString moved = list.RowText(c.from, 0);
        Drag(c.from, c.target >= 0 ? RowPoint(c.target) : BelowRows());
        EXPECT_EQ(Order(), c.order) << c.name;
        EXPECT_FALSE(list.IsDragging()) << c.name;
        // The moved row keeps its other column and its data, and is the one selected.
        const int at = int(Order().indexOf(moved));
        EXPECT_EQ(list.SelectedRow(), at) << c.name;
        EXPECT_EQ(list.RowText(at, 1), moved.toLower()) << c.name;
        EXPECT_EQ(list.RowData(at).toString(), moved + "-data") << c.name;
    }
}

TEST_F(DragListTest, TheRowUnderThePointerIsTheDropTargetAndADragTellsTheParentNothing)
{
    QSignalSpy changed(&list, &CDragListCtrl::Changed);
    Press(RowPoint(0));
    EXPECT_FALSE(list.IsDragging());
    // The press alone is not yet a drag; this move makes it one.
    Move(RowPoint(0) + QPoint(0, QApplication::startDragDistance() + 1));
    EXPECT_TRUE(list.IsDragging());
    Move(RowPoint(3));
    EXPECT_EQ(list.DropTarget(), 3);
    Move(BelowRows());
    EXPECT_EQ(list.DropTarget(), -1) << "over no row there is no target";
    Move(RowPoint(1));
    EXPECT_EQ(list.DropTarget(), 1);
    // Row 0 dropped on the row after it stays in place, and the drop clears the target and sends
    // no Changed.
    Release(RowPoint(1));
    EXPECT_EQ(list.DropTarget(), -1);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(DragListTest, ClicksSelectOrClearAndTellTheParent)
{
    QSignalSpy changed(&list, &CDragListCtrl::Changed);
    // One pixel short of a drag; used sideways, so the pointer also stays on the same row.
    const int shortMove = QApplication::startDragDistance() - 1;
    // A press and a release a little further on the same row is a click, not a drag.
    Press(RowPoint(2));
    Move(RowPoint(2) + QPoint(shortMove, 0));
    Release(RowPoint(2) + QPoint(shortMove, 0));
    EXPECT_EQ(Order(), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(list.SelectedRow(), 2);
    // Anywhere on the row, also far right in the second column.
    const QPoint farRight(list.viewport()->width() - 5, RowPoint(4).y());
    Press(farRight);
    Release(farRight);
    EXPECT_EQ(list.SelectedRow(), 4);
    Press(BelowRows());
    Release(BelowRows());
    EXPECT_EQ(list.SelectedRow(), -1);
    list.SelectRow(1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    EXPECT_EQ(list.SelectedRow(), -1) << "a double click clears the selection";
    QList<bool> told;
    // The first argument of Changed tells whether a row is selected: true for the clicks on rows 2
    // and 4, false for the click below the rows.
    for (const QList<QVariant>& args : changed)
        told.append(args.at(0).toBool());
    ASSERT_GE(told.size(), 4);
    // Only the first three signals and the last are compared, so it does not matter how many
    // SelectRow and the clicks within the double click add in between.
    EXPECT_EQ(told.mid(0, 3), (QList<bool>{true, true, false}));
    EXPECT_FALSE(told.last());
}

TEST_F(DragListTest, EveryKeyGoesToTheParentAndArrowsStillMoveTheSelection)
{
    QSignalSpy keys(&list, &CDragListCtrl::KeyDown);
    list.SelectRow(1);
    QTest::keyClick(&list, Qt::Key_Down);
    // QTest presses the Shift key itself before Delete, so two key clicks give three KeyDown
    // signals.
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ShiftModifier);
    QList<int> told;
    for (const QList<QVariant>& args : keys)
        told.append(args.at(0).toInt());
    EXPECT_EQ(told, (QList<int>{Qt::Key_Down, Qt::Key_Shift, Qt::Key_Delete})) << "the Shift key too";
    EXPECT_EQ(keys.last().at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(list.RowCount(), 5) << "the list itself deletes nothing";
}

// Dragging onto the last visible row scrolls the next one into view, so a row can go anywhere in a long list.
TEST_F(DragListTest, ATargetAtTheBottomEdgeScrollsTheListOn)
{
    // With the five rows of the fixture this makes 45, far more than fit in the height set next.
    for (int i = 0; i < 40; ++i)
        list.AddRow({QString::number(i)});
    list.resize(300, 150);
    // Lets the new size take effect before the row at the bottom edge is looked up.
    QApplication::processEvents();
    const int lastVisible = list.indexOfTopLevelItem(list.itemAt(QPoint(10, list.viewport()->height() - 1)));
    // The test needs a last visible row other than the dragged one, and at least one more row
    // below it to scroll to.
    ASSERT_GT(lastVisible, 0);
    ASSERT_LT(lastVisible, list.RowCount() - 1);
    Press(RowPoint(0));
    Move(RowPoint(0) + QPoint(0, QApplication::startDragDistance() + 1));
    const int before = list.verticalScrollBar()->value();
    Move(QPoint(10, list.viewport()->height() - 1));
    // The target is the row that was under the pointer when the move arrived, although the
    // scrolling has since put another row there.
    EXPECT_EQ(list.DropTarget(), lastVisible);
    EXPECT_GT(list.verticalScrollBar()->value(), before);
    Release(QPoint(10, list.viewport()->height() - 1));
}

// A release is a click only when its press went down in the list: not after a double click (which stands for the
// second press), nor when the press went to the dialog around the list.
TEST_F(DragListTest, AReleaseWithoutAPressOfItsOwnIsNoClick)
{
    // In the double click, the first press and release select row 1 (true), the double click
    // clears the selection (false) and the last release adds nothing. A release alone leaves row 3
    // selected and sends no signal.
    const struct {
        const char* name;
        std::vector<QEvent::Type> events;
        int selected;
        QList<bool> told;
    } cases[] = {
        {"a double click",
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
          QEvent::MouseButtonRelease},
         -1,
         {true, false}},
        {"a release alone", {QEvent::MouseButtonRelease}, 3, {}},
    };
    for (const auto& c : cases) {
        // Selected before the spy exists, so only signals caused by the played events are counted.
        list.SelectRow(3);
        QSignalSpy changed(&list, &CDragListCtrl::Changed);
        for (QEvent::Type type : c.events)
            Send(type, RowPoint(1), type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
        EXPECT_EQ(list.SelectedRow(), c.selected) << c.name;
        QList<bool> told;
        for (const QList<QVariant>& args : changed)
            told.append(args.at(0).toBool());
        EXPECT_EQ(told, c.told) << c.name;
    }
}

// A list disabled or hidden under a dragged row ends the drag: the image goes, and the later release moves nothing.
TEST_F(DragListTest, ADragEndsWithoutAMoveWhenTheListIsDisabledOrHidden)
{
    const struct {
        const char* name;
        // The lambdas capture nothing and get the list as an argument, so plain function pointers
        // can hold them.
        void (*takeAway)(CDragListCtrl&);
        void (*giveBack)(CDragListCtrl&);
    } cases[] = {
        {"disabled", [](CDragListCtrl& l) { l.setEnabled(false); }, [](CDragListCtrl& l) { l.setEnabled(true); }},
        {"hidden", [](CDragListCtrl& l) { l.hide(); }, [](CDragListCtrl& l) { l.show(); }},
    };
    for (const auto& c : cases) {
        Press(RowPoint(0));
        Move(RowPoint(0) + QPoint(0, QApplication::startDragDistance() + 1));
        Move(RowPoint(3));
        ASSERT_TRUE(list.IsDragging()) << c.name;
        c.takeAway(list);
        EXPECT_FALSE(list.IsDragging()) << c.name;
        EXPECT_EQ(list.DropTarget(), -1) << c.name;
        // The list must take mouse events again before the next move and release, or the order
        // check would prove nothing. A drag still alive would drop A above E and give B, C, D, A,
        // E.
        c.giveBack(list);
        Move(RowPoint(4));
        Release(RowPoint(4));
        EXPECT_EQ(Order(), (QStringList{"A", "B", "C", "D", "E"})) << c.name;
        EXPECT_FALSE(list.IsDragging()) << c.name;
    }
}

// m_nSelected is the row a click, a key, a drop or SelectRow chose last, and the row count when that chose none.
TEST_F(DragListTest, TheChosenRowFollowsClicksKeysAndDrops)
{
    // The steps build on each other without a refill, so their order matters. Down goes from row 2
    // to 3; a click below the rows gives 5, the row count; dragging A onto D gives B, C, A, D, E,
    // with A at row 2.
    const struct {
        const char* name;
        // These lambdas capture the fixture, which a plain function pointer could not hold.
        std::function<void()> act;
        int chosen;
    } steps[] = {
        {"a click on a row",
         [&] {
             Press(RowPoint(2));
             Release(RowPoint(2));
         },
         2},
        {"the Down key", [&] { QTest::keyClick(&list, Qt::Key_Down); }, 3},
        {"a click below the rows",
         [&] {
             Press(BelowRows());
             Release(BelowRows());
         },
         5},
        {"a drop further down, where the moved row now is", [&] { Drag(0, RowPoint(3)); }, 2},
        {"a double click", [&] { QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(1)); }, 5},
        {"SelectRow", [&] { list.SelectRow(1); }, 1},
        {"every row removed", [&] { list.RemoveAllRows(); }, 0},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(list.m_nSelected, step.chosen) << step.name;
    }
    // A chosen value of 0 could also mean the first row; the empty list shows that here it is the
    // row count.
    EXPECT_EQ(list.RowCount(), 0);
}
