// The list editors of macros, activators and clusters, the click prompt and the delay prompt on real panel
// objects, with the application's side faked (which objects the configuration holds) and the prompts recording
// beeps and message boxes.
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "drivers/ConstantTables.h"
#include "editors/ButtonListEditor.h"
#include "editors/DragList.h"
#include "fakes/FakeButtonHost.h"
#include "panels/ButtonGroup.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// All three groups of the fixture share this rectangle, left 120, top 10, right 220 and bottom
// 120, so it is 100 wide and 110 high. No test here depends on where a group lies.
constexpr RECT kGroupRect{120, 10, 220, 120};

// A dialog that waits for clicks and takes none.
class OtherSink : public CQuilvaneSETDialog
{
public:
    // Returning 0 refuses every offer, so a test that installs this sink can only observe that the
    // place is occupied.
    BOOL OfferButton(CQuilvaneButton*, WORD, BOOL) override { return 0; }
    void FinishSet() override {}
};

// Two devices: "Den" with a button, a state group of two states, a button group with a button inside and a delay
// step of the configuration; "Hall" with a state group and a button.
class ButtonLists : public ::testing::Test
{
protected:
    // The order of creation matters for hall: its group is added first and far second, which is
    // why later tests delete far with DeleteItem(1, far).
    ButtonLists()
    {
        den.SetName("Den");
        hall.SetName("Hall");
        plain = AddButton(den, "Plain");
        states = AddGroup(den, new CStateGroup, "Input", kGroupRect, {"TV", "HDMI"});
        box = AddGroup(den, new CButtonGroup, "Vol", kGroupRect, {"Up"});
        other = AddGroup(hall, new CStateGroup, "Mode", kGroupRect, {"Day", "Night"});
        far = AddButton(hall, "Far");
        // 90 seconds is one minute and thirty seconds, which the editor's list shows as
        // [0:00:01:30].
        delay.SetDelay(90);
        // The delay is a member of the fixture and sits in neither device, so the fake host has to
        // be told separately that the configuration holds it.
        host.delaySteps.insert(&delay);
        // Groups and the single states inside them are entered separately, because the editors are
        // offered both and ask about the exact object they are given.
        const QList<CObject*> objects{
            plain,           states,          box,          other, far, State(states, 0), State(states, 1),
            State(other, 0), State(other, 1), State(box, 0)};
        for (CObject* object : objects)
            host.held.insert(object);
    }
    // A test that stops early at an ASSERT could leave the global pointing at a sink on its own
    // stack, so it is cleared here before the next test starts.
    ~ButtonLists() override { g_pClickSink = nullptr; }

    // The result is null when the item is not a CUserButton. Callers use it unchecked, so the
    // index must name an existing button of the group.
    static CUserButton* State(CButtonGroup* group, int i) { return dynamic_cast<CUserButton*>(group->GetItemAt(i)); }

    // Opens the editor on the list; the user plays, and when the editor is still open after that, cancels.
    static int Run(CButtonEditorDialog& editor, CObject* owner, CUserButtonArray& list,
                   const std::function<void()>& user = {})
    {
        // The zero timer is queued before EditList blocks and fires once the modal loop runs, so
        // the user's steps act on an open editor. Run returns only after EditList does, which
        // keeps the locals captured by reference in the tests alive.
        QTimer::singleShot(0, &editor, [&editor, user] {
            if (user)
                user();
            // Without this a test whose steps do not close the editor would hang in the modal
            // loop. After Save or FinishSet the editor is already hidden and its result must not
            // be turned into a cancel.
            if (editor.isVisible())
                editor.reject();
        });
        return editor.EditList(owner, &list);
    }
    static QStringList Column(const CButtonEditorDialog& editor, int column)
    {
        QStringList texts;
        for (int row = 0; row < editor.List()->RowCount(); ++row)
            texts.append(editor.List()->RowText(row, column));
        return texts;
    }
    // Order and duplicates are kept, so comparing the pairs checks sequence, object and code at
    // once. The objects are compared by address and not dereferenced.
    static QList<std::pair<CObject*, int>> Entries(const CUserButtonArray& list)
    {
        QList<std::pair<CObject*, int>> entries;
        for (int i = 0; i < list.GetSize(); ++i)
            entries.append({list.GetAt(i), list.GetCodeAt(i)});
        return entries;
    }
    static void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The dialogs name their controls by the decimal text of the control id, so the id serves as
    // the search key. An id without a button gives null.
    static QPushButton* Button(QWidget& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }
    // Counts the journal entries that equal "beep" since the fixture was built, so a test with
    // several steps sees a running total and not the beeps of the last step.
    int Beeps() const { return int(journal.count("beep")); }

    // Must stay declared before prompts, which keeps its address: members are destroyed in reverse
    // order, so the journal outlives its writer.
    QStringList journal;
    CFakePrompts prompts{&journal};
    FakeButtonHost host;
    CIRDevice den;
    CIRDevice hall;
    // These pointers are set in the constructor body. Once a test has called hall.DeleteItem(1,
    // far), far may still be compared but must not be dereferenced.
    CUserButton* plain;
    CButtonGroup* states;
    CButtonGroup* box;
    CButtonGroup* other;
    CUserButton* far;
    CClickDelayUserButton delay;
};

} // namespace

TEST_F(ButtonLists, EachKindTakesItsOwnObjects)
{
    CUserButton* stateOwner = State(states, 0);
    CObject* unheld = new CUserButton; // no device holds it
    // Frees the object at the end of the test, since no device will do it.
    std::unique_ptr<CObject> unheldOwner(unheld);
    using K = ButtonListEdit;
    const struct {
        const char* name;
        K kind;
        CObject* owner;
        CObject* object;
        // 0 stands for an object the user clicks, 1 for an entry already in the list being opened.
        // The rules differ: a button group is refused by a click in a macro but accepted when
        // listed.
        BOOL fromList;
        // The number of rows already present. Activators stop at eight: with 7 rows another is
        // taken as the eighth, with 8 rows a ninth is refused, whether clicked or listed.
        int rows;
        bool takes;
    } cases[] = {
        {"macro: a button", K::Macro, plain, far, 0, 0, true},
        {"macro: a state", K::Macro, plain, State(other, 1), 0, 5, true},
        {"macro: a state group", K::Macro, plain, states, 0, 0, true},
        {"macro: a delay step", K::Macro, plain, &delay, 0, 0, true},
        {"macro: a button group clicked", K::Macro, plain, box, 0, 0, false},
        {"macro: a button group listed", K::Macro, plain, box, 1, 0, true},
        {"macro: a button nobody holds", K::Macro, plain, unheld, 1, 0, false},
        {"activators: a state elsewhere", K::Activators, plain, State(other, 0), 0, 7, true},
        {"activators: the ninth", K::Activators, plain, State(other, 0), 0, 8, false},
        {"activators: the ninth listed", K::Activators, plain, far, 1, 8, false},
        {"activators: a plain button clicked", K::Activators, plain, far, 0, 0, false},
        {"activators: a plain button listed", K::Activators, plain, far, 1, 0, true},
        {"activators: a state group listed", K::Activators, plain, other, 1, 0, false},
        {"activators: a button in a group listed", K::Activators, plain, State(box, 0), 1, 0, true},
        {"device activators: its own state", K::Activators, &den, State(states, 1), 0, 0, false},
        {"device activators: its own button listed", K::Activators, &den, plain, 1, 0, false},
        {"device activators: another device's state", K::Activators, &den, State(other, 1), 0, 0, true},
        {"state activators: its own group's state", K::Activators, stateOwner, State(states, 1), 0, 0, false},
        {"state activators: another group's state", K::Activators, stateOwner, State(other, 0), 0, 0, true},
        {"group activators: its own state", K::Activators, states, State(states, 0), 0, 0, false},
        {"group activators: another group's state", K::Activators, states, State(other, 0), 0, 0, true},
        {"cluster: a state group", K::Cluster, states, other, 0, 0, true},
        {"cluster: a button group clicked", K::Cluster, states, box, 0, 0, false},
        {"cluster: a button group listed", K::Cluster, states, box, 1, 0, true},
        {"cluster: a state", K::Cluster, states, State(other, 0), 0, 0, false},
        {"cluster: a button listed", K::Cluster, states, plain, 1, 0, false},
    };
    // EXPECT lets the loop go on after a mismatch, and the case name in the message tells which
    // row of the table failed.
    for (const auto& c : cases)
        EXPECT_EQ(ButtonListTakes(c.kind, c.owner, c.object, c.fromList, c.rows), c.takes) << c.name;

    // The click prompt wants one single button, so states and delay steps pass while both sorts of
    // group are refused.
    const struct {
        const char* name;
        CObject* object;
        bool takes;
    } prompt[] = {{"a button", plain, true},
                  {"a state", State(states, 0), true},
                  {"a delay step", &delay, true},
                  {"a state group", states, false},
                  {"a button group", box, false}};
    for (const auto& c : prompt)
        EXPECT_EQ(ClickPromptTakes(c.object), c.takes) << c.name;
}

// The rows keep the codes they show: a macro's end mark and a state group's step back come back from Save as
// they went in, in the order the user left, with a new click appended at the end.
TEST_F(ButtonLists, SaveKeepsTheOrderAndTheCodesShown)
{
    // The state group is entered twice with different codes, so a mix-up of rows that share an
    // object shows in the result. The button plain is both the macro's owner and its first entry,
    // which the macro kind allows.
    CUserButtonArray macro;
    macro.Add(plain, 0);
    macro.Add(states, CLICKCODE_PREV);
    macro.Add(far, kClickCodeMacroEnd);
    macro.Add(&delay, 0);
    macro.Add(states, CLICKCODE_TRACK);
    CMacroEditNew editor;
    const int result = Run(editor, plain, macro, [&] {
        EXPECT_EQ(Column(editor, 0), (QStringList{"Plain", "Input", "Far", "[0:00:01:30]", "Input"}));
        EXPECT_EQ(Column(editor, 1), (QStringList{"Den", "Den", "Hall", "[d:hh:mm:ss]", "Den"}));
        // The third column is derived from the code: code 0 gives an empty text, and the two rows
        // of the same group differ only here.
        EXPECT_EQ(Column(editor, 2), (QStringList{"", "[Shift Prev]", "Macro End", "", "[Track Next]"}));
        // The first row dragged below the last, the delay's row deleted and a click appended.
        CDragListCtrl* list = editor.List();
        const QPoint from = list->visualItemRect(list->topLevelItem(0)).center();
        // Thirty pixels under the last row lies past every item, so the drop has no row beneath it
        // and must mean the end of the list.
        const QPoint below = list->visualItemRect(list->topLevelItem(4)).bottomLeft() + QPoint(40, 30);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
        // The first move goes one pixel beyond the platform's drag distance, since a shorter one
        // would still count as a click. Both moves are built by hand so that they carry the left
        // button as held.
        QMouseEvent start(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1),
                          list->viewport()->mapToGlobal(from), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &start);
        // The second move brings the running drag to the drop place before the release there.
        QMouseEvent move(QEvent::MouseMove, below, list->viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, below);
        EXPECT_EQ(Column(editor, 0), (QStringList{"Input", "Far", "[0:00:01:30]", "Input", "Plain"}));
        // After the drag the delay has moved up from row 3 to row 2. The click selects it, which
        // Delete needs.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
        Press(Button(editor, CButtonEditorDialog::IDC_DELETE));
        // The click goes through the global sink, the way the panel reports it, so this also
        // proves that the open editor has registered itself there.
        CClickSink::NotifyClickSink(far, CLICKCODE_NO_HOLD);
        Press(Button(editor, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    // Dragging turns plain, prev, end, delay, track into prev, end, delay, track, plain. Deleting
    // the delay and adding the click leaves these five, each with the code it started with.
    EXPECT_EQ(Entries(macro), (QList<std::pair<CObject*, int>>{{states, CLICKCODE_PREV},
                                                               {far, kClickCodeMacroEnd},
                                                               {states, CLICKCODE_TRACK},
                                                               {plain, 0},
                                                               {far, CLICKCODE_NO_HOLD}}));
    EXPECT_EQ(g_pClickSink, nullptr) << "the sink is free again";
}

// A bitmap button's row shows the picture its label names; a plain button's row shows none.
// A row added by a click widens the columns its names would not fit, as the rows the editor opened with do.
TEST_F(ButtonLists, AClickedRowShowsWhole)
{
    // The long device name has to be set before the row is added, so that the Device column needs
    // more room than the empty list gave it.
    hall.SetName("Lounge by the Garden Window");
    CUserButtonArray macro;
    CMacroEditNew editor;
    Run(editor, plain, macro, [&] {
        const int before = editor.width();
        // An ASSERT inside the lambda leaves only the lambda. Run then still cancels the editor,
        // so a failure here does not hang the test.
        ASSERT_TRUE(editor.OfferButton(far, 0, 0));
        CDragListCtrl* list = editor.List();
        for (int column = 0; column < list->columnCount(); ++column) {
            // The width must be read before the next call, which changes the column to the width
            // its contents need. That second width is the measure for the first.
            const int shown = list->columnWidth(column);
            list->resizeColumnToContents(column);
            EXPECT_GE(shown, list->columnWidth(column)) << "column " << column;
        }
        EXPECT_GT(editor.width(), before) << "the window widened with the list";
    });
}

TEST_F(ButtonLists, ABitmapButtonsRowShowsItsPicture)
{
    // The icon table is global and shared with other tests, so its contents are kept and put back
    // at the end.
    const QList<RES_ICON_ENTRY> savedIcons = g_pResIconMap;
    g_pResIconMap = {RES_ICON_ENTRY{"IDI_DOT", 0}};
    // The count is a separate global and has to agree with the table's length whenever the table
    // is replaced.
    g_nResIconCount = 1;
    CUserButton* dot = AddButton(den, "IDI_DOT");
    // The style bit makes the label count as the name of a picture. The plain button in the other
    // row lacks it and serves as the counterexample.
    dot->m_dwStyle |= BS_BITMAP;
    // The button was created after the fixture filled the host. Unless it is held, the macro kind
    // would refuse it and the list would open with one row.
    host.held.insert(dot);
    CUserButtonArray macro;
    macro.Add(plain, 0);
    macro.Add(dot, 0);
    CMacroEditNew editor;
    Run(editor, plain, macro, [&] {
        // Stops before the rows are used, because topLevelItem gives null for a missing row.
        ASSERT_EQ(editor.List()->RowCount(), 2);
        EXPECT_TRUE(editor.List()->topLevelItem(0)->icon(0).isNull());
        EXPECT_FALSE(editor.List()->topLevelItem(1)->icon(0).isNull());
    });
    // Reached even when the ASSERT above fails, as that one returns from the lambda and not from
    // the test.
    g_pResIconMap = savedIcons;
    g_nResIconCount = int(savedIcons.size());
}

// Activators keep code 0 whatever the click offered; clusters show no code and store 0.
TEST_F(ButtonLists, ActivatorsAndClustersStoreCodeZero)
{
    CUserButtonArray activators;
    CActivatorEditNew activatorEditor;
    Run(activatorEditor, plain, activators, [&] {
        CClickSink::NotifyClickSink(State(other, 1), 0x12);
        // A list with one empty text also shows that the row was added; a refused click would give
        // an empty list.
        EXPECT_EQ(Column(activatorEditor, 2), QStringList{""});
        Press(Button(activatorEditor, IDOK));
    });
    EXPECT_EQ(Entries(activators), (QList<std::pair<CObject*, int>>{{State(other, 1), 0}}));

    CUserButtonArray cluster;
    // A click could not put this button group into a cluster, but an entry already listed is
    // accepted, so it has to survive the save beside the new one.
    cluster.Add(box, 0);
    CClusterEditNew clusterEditor;
    Run(clusterEditor, states, cluster, [&] {
        CClickSink::NotifyClickSink(other, CLICKCODE_PREV);
        EXPECT_EQ(Column(clusterEditor, 2), (QStringList{"", ""}));
        clusterEditor.FinishSet(); // as when the property sheet closes: saved
    });
    EXPECT_EQ(Entries(cluster), (QList<std::pair<CObject*, int>>{{box, 0}, {other, 0}}));
}

// Entries the kind refuses leave the caller's list as the editor opens, even when the user cancels.
TEST_F(ButtonLists, RefusedEntriesLeaveTheListAsTheEditorOpens)
{
    // One more than the eight rows that activators allow.
    CUserButton* nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = AddButton(hall, QString::number(i));
    // With all nine held by the host, the limit on rows is the one reason left for dropping the
    // last.
    for (CUserButton* button : nine)
        host.held.insert(button);
    auto unheld = std::make_unique<CUserButton>();
    const struct {
        const char* name;
        // A factory and not an editor, because the cases need different dialog classes and each
        // dialog is built just before its run.
        std::function<std::unique_ptr<CButtonEditorDialog>()> make;
        CObject* owner;
        QList<CObject*> entries;
        // What is left after the refusals, in the original order. For the device den, its own
        // button and its own state go and only far, from the other device, stays.
        QList<CObject*> kept;
    } cases[] = {
        {"cluster", [] { return std::make_unique<CClusterEditNew>(); }, states, {plain, other, box}, {other, box}},
        {"activators of a button",
         [] { return std::make_unique<CActivatorEditNew>(); },
         plain,
         {nine[0], nine[1], nine[2], nine[3], nine[4], nine[5], nine[6], nine[7], nine[8]},
         {nine[0], nine[1], nine[2], nine[3], nine[4], nine[5], nine[6], nine[7]}},
        {"activators of a device",
         [] { return std::make_unique<CActivatorEditNew>(); },
         &den,
         {plain, far, State(states, 0)},
         {far}},
        {"macro", [] { return std::make_unique<CMacroEditNew>(); }, plain, {unheld.get(), far, &delay}, {far, &delay}},
    };
    for (const auto& c : cases) {
        CUserButtonArray list;
        for (CObject* entry : c.entries)
            list.Add(entry, 0);
        std::unique_ptr<CButtonEditorDialog> editor = c.make();
        // No user steps are passed, so the editor is cancelled as soon as it opens. A shortened
        // list can therefore only come from the opening itself.
        EXPECT_EQ(Run(*editor, c.owner, list), IDCANCEL) << c.name;
        QList<CObject*> kept;
        for (int i = 0; i < list.GetSize(); ++i)
            kept.append(list.GetAt(i));
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST_F(ButtonLists, ABusySinkRefusesTheEditorAndThePrompt)
{
    OtherSink waiting;
    ASSERT_TRUE(SetMainClickSink(&waiting));
    CUserButtonArray list;
    list.Add(far, 0);
    CMacroEditNew editor;
    // The refusal comes before any modal loop starts, so EditList returns at once and needs no
    // timer from Run to end it.
    EXPECT_EQ(editor.EditList(plain, &list), CButtonEditorDialog::kBusy);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(list.GetSize(), 1);
    CQuilvaneButton* clicked = nullptr;
    EXPECT_EQ(CGetClickDialog::WaitForClick(clicked, "Which?"), -1);
    // One beep from the editor and one from the prompt.
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(g_pClickSink, &waiting);
    // Frees the place first, so that the next refusal can only come from the modal edit flag.
    ASSERT_TRUE(SetMainClickSink(nullptr));

    // A property sheet editing: the prompt does not start, quietly.
    g_bModalEditActive = 1;
    EXPECT_EQ(CGetClickDialog::WaitForClick(clicked, "Which?"), -1);
    // Reset before the checks, since the flag is global and would make prompts in later tests
    // refuse as well.
    g_bModalEditActive = 0;
    EXPECT_EQ(g_pClickSink, nullptr);
    EXPECT_EQ(clicked, nullptr);
}

// A listed object deleted while the editor is open takes its row along; Save then lists the others.
TEST_F(ButtonLists, AnObjectDeletedWhileTheEditorIsOpenLosesItsRow)
{
    // The same button stands before and after far, so removing rows by object must take far's row
    // and leave both others.
    CUserButtonArray macro;
    macro.Add(plain, 0);
    macro.Add(far, 0);
    macro.Add(plain, 0);
    CMacroEditNew editor;
    const int result = Run(editor, states, macro, [&] {
        // Selects the row behind the one about to vanish, so the selection has to cope with its
        // row moving from 2 to 1.
        editor.List()->SelectRow(2);
        hall.DeleteItem(1, far);
        EXPECT_EQ(Column(editor, 0), (QStringList{"Plain", "Plain"}));
        // Paints the list at once inside the test, so that a row still referring to the deleted
        // button would be drawn here and not go unnoticed.
        editor.List()->viewport()->repaint();
        Press(Button(editor, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Entries(macro), (QList<std::pair<CObject*, int>>{{plain, 0}, {plain, 0}}));
}

// The owner going takes its list along: the editor ends as cancelled and writes nothing.
TEST_F(ButtonLists, TheOwnerDeletedWhileTheEditorIsOpenEndsIt)
{
    CActivatorEditNew editor;
    // The list edited is a member of the owner, so deleting far destroys the list too. Nothing may
    // read or write it after that, which is why the test checks only the result and the sink.
    const int result = Run(editor, far, far->m_activators, [&] {
        // Gives the editor an unsaved row, so there is something it could wrongly write back.
        CClickSink::NotifyClickSink(State(states, 0), 0);
        hall.DeleteItem(1, far);
        // Checked directly after the deletion, before Run could cancel the editor, so the closing
        // is the editor's own doing.
        EXPECT_FALSE(editor.isVisible());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_pClickSink, nullptr);
}

TEST_F(ButtonLists, DeletingSelectsTheNextRowOrThePreviousAndBeepsWithoutOne)
{
    CUserButtonArray macro;
    // The casts give the braced list one common element type, without which the loop would not
    // compile.
    for (CObject* object : {static_cast<CObject*>(plain), static_cast<CObject*>(far), static_cast<CObject*>(states)})
        macro.Add(object, 0);
    CMacroEditNew editor;
    Run(editor, plain, macro, [&] {
        CDragListCtrl* list = editor.List();
        QPushButton* remove = Button(editor, CButtonEditorDialog::IDC_DELETE);
        EXPECT_FALSE(remove->isEnabled());
        // Called directly because the disabled button would swallow a click and the branch without
        // a selection would not be reached.
        editor.DeleteSelected();
        EXPECT_EQ(Beeps(), 1) << "nothing selected";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        EXPECT_TRUE(remove->isEnabled());
        Press(remove);
        EXPECT_EQ(Column(editor, 0), (QStringList{"Plain", "Input"}));
        // Of Plain, Far and Input the middle one is gone, so Input has moved up into row 1 and is
        // selected.
        EXPECT_EQ(list->SelectedRow(), 1) << "the row now at the deleted place";
        // The key takes the same path as the button. It removes Input, the last row, so no row 1
        // is left and the selection falls back to row 0.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->SelectedRow(), 0) << "the row before, past the end";
        Press(remove);
        EXPECT_EQ(list->RowCount(), 0);
        EXPECT_EQ(list->SelectedRow(), -1);
        EXPECT_FALSE(remove->isEnabled());
        // Further clicks append at the end, and Save keeps them all.
        CClickSink::NotifyClickSink(far, 0);
        CClickSink::NotifyClickSink(plain, 0);
        Press(Button(editor, IDOK));
    });
    EXPECT_EQ(Entries(macro), (QList<std::pair<CObject*, int>>{{far, 0}, {plain, 0}}));
    // Still the one beep from the start: deletions with a selection and accepted clicks are
    // silent.
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(ButtonLists, TheKindsNameThemselvesAndTheirOwner)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<CButtonEditorDialog>()> make;
        CObject* owner;
        QString caption;
        QString description;
        // The text of the owner button. A state is named by its group and its own label, joined as
        // Input-HDMI, and a device stands alone without an "in:" part.
        QString owned;
        QStringList headers;
        bool insertDelay;
    } cases[] = {
        {"macro", [] { return std::make_unique<CMacroEditNew>(); }, plain, "Macro Button Edit",
         "Editing Macro for Button:", "[Plain] in: Den",
         QStringList{"Button or ButtonGroup", "Device", "Action Modifier"}, true},
        {"activators of a device", [] { return std::make_unique<CActivatorEditNew>(); }, &hall,
         "Activator Button Selection", "Selecting Activators for Device:", "[Hall]",
         QStringList{"Button", "Device", ""}, false},
        {"activators of a state group", [] { return std::make_unique<CActivatorEditNew>(); }, states,
         "Activator Button Selection", "Selecting Activators for ButtonGroup:", "[Input] in: Den",
         QStringList{"Button", "Device", ""}, false},
        {"activators of a state", [] { return std::make_unique<CActivatorEditNew>(); }, State(states, 1),
         "Activator Button Selection", "Selecting Activators for Button:", "[Input-HDMI] in: Den",
         QStringList{"Button", "Device", ""}, false},
        {"cluster", [] { return std::make_unique<CClusterEditNew>(); }, states, "StateGroup Cluster Setup",
         "Select StateGroups to Cluster with:", "[Input] in: Den", QStringList{"ButtonGroup", "Device", ""}, false},
    };
    for (const auto& c : cases) {
        CUserButtonArray list;
        std::unique_ptr<CButtonEditorDialog> editor = c.make();
        Run(*editor, c.owner, list, [&] {
            EXPECT_EQ(editor->windowTitle(), c.caption) << c.name;
            auto* description = editor->findChild<QLabel*>(QString::number(CButtonEditorDialog::IDC_DESCRIPTION));
            EXPECT_EQ(description->text(), c.description) << c.name;
            EXPECT_EQ(Button(*editor, CButtonEditorDialog::IDC_OWNER)->text(), c.owned) << c.name;
            QStringList headers;
            for (int i = 0; i < editor->List()->columnCount(); ++i)
                headers.append(editor->List()->headerItem()->text(i));
            EXPECT_EQ(headers, c.headers) << c.name;
            // isVisible is true only while the dialog itself is shown, so this has to be checked
            // during the run.
            EXPECT_EQ(Button(*editor, CButtonEditorDialog::IDC_INSERT_DELAY)->isVisible(), c.insertDelay) << c.name;
        });
    }
}

TEST(ClickDelayTime, TheFieldsSplitAndJoinTheDelay)
{
    // Each unit is tested on both sides of its carry, as 59 and 60 or 86399 and 86400. The mixed
    // value 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, so it splits into 1, 2, 3, 4.
    const struct {
        qint64 seconds;
        DELAY_FIELDS fields;
    } cases[] = {
        {0, {0, 0, 0, 0}},      {59, {0, 0, 0, 59}},   {60, {0, 0, 1, 0}},
        {3599, {0, 0, 59, 59}}, {3600, {0, 1, 0, 0}},  {86399, {0, 23, 59, 59}},
        {86400, {1, 0, 0, 0}},  {93784, {1, 2, 3, 4}}, {10 * 86400 + 23 * 3600 + 59 * 60 + 59, {10, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitDelay(c.seconds), c.fields) << c.seconds;
        EXPECT_EQ(JoinDelay(c.fields), c.seconds) << c.seconds;
    }
}

TEST(ClickDelayTime, TheModeChoosesTheFieldsAndOKChecksThem)
{
    QStringList journal;
    CFakePrompts prompts{&journal};
    // Ordered from days to seconds, like the fields of the tables below, which use positions in
    // this array.
    const int ids[] = {CClickDelayTimeDialog::IDC_DAYS, CClickDelayTimeDialog::IDC_HOURS,
                       CClickDelayTimeDialog::IDC_MINUTES, CClickDelayTimeDialog::IDC_SECONDS};
    // Mode n locks the first n fields: mode 2 leaves minutes and seconds to edit.
    const struct {
        int mode;
        QList<bool> editable;
    } modes[] = {{0, {true, true, true, true}},
                 {1, {false, true, true, true}},
                 {2, {false, false, true, true}},
                 {3, {false, false, false, true}}};
    for (const auto& m : modes) {
        CClickDelayTimeDialog dialog(93784, m.mode, nullptr);
        QList<bool> editable;
        QStringList texts;
        for (int id : ids) {
            auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
            editable.append(edit->isEnabled());
            texts.append(edit->text());
        }
        EXPECT_EQ(editable, m.editable) << m.mode;
        // Locked fields still show their share of the delay, so the texts are the same in every
        // mode.
        EXPECT_EQ(texts, (QStringList{"1", "2", "3", "4"})) << m.mode;
    }

    // The accepted maxima are 10 days, 23 hours and 59 for minutes and seconds. A negative number
    // and a text that is no number are refused too.
    const struct {
        int field;
        const char* text;
        bool accepted;
    } values[] = {{0, "10", true},  {0, "11", false}, {1, "23", true},  {1, "24", false},
                  {2, "60", false}, {3, "59", true},  {3, "-1", false}, {2, "x", false}};
    for (const auto& v : values) {
        // Delay 0 in mode 0 leaves all fields editable and zero, so the one field changed decides
        // the outcome.
        CClickDelayTimeDialog dialog(0, 0, nullptr);
        dialog.findChild<QLineEdit*>(QString::number(ids[v.field]))->setText(v.text);
        // The recorder is shared by all the cases, so boxes of an earlier refusal must not count
        // for this one.
        prompts.boxes.clear();
        dialog.accept();
        // The dialog is never shown, and a refused accept leaves the result at its initial 0,
        // which differs from IDOK.
        EXPECT_EQ(dialog.result() == IDOK, v.accepted) << v.text;
        EXPECT_EQ(prompts.boxes.isEmpty(), v.accepted) << v.text;
    }
}
