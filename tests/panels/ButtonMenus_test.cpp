/*
 * Runs the context menu commands of buttons and groups against fake hosts and checks both the
 * objects and what the commands asked of the program around them. A test builds its objects in the
 * fixture's device, sets the answers in advance (learn mode, yes or no, the copied object, the
 * object in the property sheet) and then calls DoCommand, a conversion or a menu action. The hosts
 * record questions, messages, deletions and posted commands in lists, which the checks read.
 * Posted work is not carried out by the fakes, so where its effect matters the test does that step
 * itself. Work left to the event loop needs processEvents before its result can be seen.
 */
#include "PanelBuild.h"
#include "fakes/FakePanelHost.h"
#include "panels/ButtonCommands.h"
#include "panels/StateGroup.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// References are moved and counted over the devices, as the main window does.
class ReferenceHost : public PanelHost
{
public:
    int ReplaceButtonReferences(CObject* oldObject, CObject* newObject) override
    {
        // Each call is recorded, also one that finds nothing.
        replacements.append(Replacement{oldObject, newObject});
        int count = 0;
        for (CIRDevice* device : devices)
            count += oldObject == newObject ? device->ReportReferences(oldObject, [](CObject*, UINT) {})
                                            : device->ReplaceReference(oldObject, newObject);
        return count;
    }
};

QList<UINT> EnabledIds(QMenu* menu)
{
    // The ids keep the menu's order, so comparing the list checks the order of the commands too.
    // An action carries its command id as its data.
    QList<UINT> ids;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            ids.append(action->data().toUInt());
    }
    return ids;
}

QAction* ActionOf(QMenu* menu, UINT id)
{
    // Disabled actions are found as well. The result is null for an id that is not in the menu,
    // and Choose uses it unchecked, so the id given there must be present.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    }
    return nullptr;
}

// Chooses the item; its command runs once the menu has returned to the event loop.
void Choose(QMenu* menu, UINT id)
{
    ActionOf(menu, id)->trigger();
    QCoreApplication::processEvents();
}

// Says when it is deleted.
class WatchedStateGroup : public CStateGroup
{
public:
    // The flag is set by the destructor and not cleared here: the caller sets it to false first
    // and must keep it alive longer than the group.
    explicit WatchedStateGroup(bool* gone) : m_gone(gone) {}
    ~WatchedStateGroup() override { *m_gone = true; }

private:
    bool* m_gone;
};

class Commands : public ::testing::Test
{
protected:
    // ReferenceHost looks for references in the devices listed here, so without this entry it
    // would find none to count or move.
    void SetUp() override { host.devices = {&device}; }

    // A state group made from the button kit, its states one 40-pixel step apart.
    CStateGroup* AddStateGroup(const QString& label, int states, int templateId = 1131,
                               CStateGroup* group = new CStateGroup)
    {
        // The group gets its device and its place in the device's list before its window is set up
        // in that device.
        group->SetDevice(&device);
        device.AddItem(group);
        // With two states the group reaches from 20 to 120, and its buttons lie at 10 to 40 and 50
        // to 80 inside it. The default template id makes it a kit group, while 0 makes it a free
        // one.
        group->SetupWindow(&device, label, WS_BORDER, RECT{20, 20, 20 + 40 * states + 20, 80}, templateId, 0);
        for (int i = 0; i < states; ++i)
            group->AddButton(QString::number(i + 1), 0, RECT{10 + 40 * i, 20, 40 + 40 * i, 50}, -1, -1, -1);
        // Comes last, when the group has its buttons to choose a current state from.
        group->InitState();
        return group;
    }
    static void DefineSignal(CIRSignal& signal, const char* name)
    {
        // The signal gets data as well as a name: the name lets a test recognise it after a move,
        // and the data makes it a defined signal.
        signal.SetData(QByteArray::fromHex("0a140a140a140a140a140a14"), 0, 0, 1);
        signal.SetName(name);
    }

    // Both hosts are declared before the device and are therefore destroyed after it, so they
    // still exist while the device takes down its items.
    ReferenceHost host;
    FakePanelHost panel;
    CIRDevice device;
    QWidget parent;
};

} // namespace

TEST_F(Commands, TheMenusEnableTheirCommandsByKindModeAndClipboard)
{
    CUserButton* onPanel = AddButton(device, "Panel");
    CUserButton* other = AddButton(device, "Other");
    CButtonGroup* box = AddGroup(device, "Box", RECT{20, 100, 300, 200});
    CUserButton* inGroup = AddButton(*box, "In");
    CStateGroup* kit = AddStateGroup("Kit", 2);
    CStateGroup* full = AddStateGroup("Full", kMaxStates);
    CStateGroup* free = AddStateGroup("Free", 3, 0);
    CStateGroup* otherGroup = AddStateGroup("Other", 2);
    // Three states leave room both to add and to remove one, so if neither command is enabled for
    // this group, the reason is that it lies inside another group.
    auto* nested = new CStateGroup;
    nested->SetDevice(&device);
    box->AddChild(nested);
    nested->SetupWindow(box, "Nested", WS_BORDER, RECT{10, 50, 200, 90}, 1131, 0);
    nested->AddButton("1", 0, RECT{0, 0, 20, 20}, -1, -1, -1);
    nested->AddButton("2", 0, RECT{40, 0, 60, 20}, -1, -1, -1);
    nested->AddButton("3", 0, RECT{80, 0, 100, 20}, -1, -1, -1);

    const QList<UINT> editors{ID_BUTTON_PROPERTIES, ID_COPY_BUTTON};
    const QList<UINT> lists{ID_BUTTON_TO_BACK, ID_DELETE_BUTTON};
    const QList<UINT> button = editors + lists;
    // Paste stands between the editors and the commands that move or delete, as the lists are
    // compared in menu order.
    const QList<UINT> buttonPaste = editors + QList<UINT>{ID_PASTE_BUTTON} + lists;
    // Builds the expected list for a state group: (false, true, false, true) gives properties,
    // copy, increase, to back, convert and delete. The parameter onPanel is a flag and hides the
    // button of that name.
    auto group = [](bool paste, bool increase, bool decrease, bool onPanel) {
        QList<UINT> ids{ID_STATEGROUP_PROPERTIES, ID_COPY_STATEGROUP};
        if (paste)
            ids << ID_PASTE_STATEGROUP;
        if (increase)
            ids << ID_INCREASE_STATES;
        if (decrease)
            ids << ID_DECREASE_STATES;
        if (onPanel)
            ids << ID_GROUP_TO_BACK << ID_CONVERT_TO_BUTTONGROUP;
        return ids << ID_DELETE_GROUP;
    };
    struct Case {
        const char* name;
        // Held as the common base; the loop finds out by a cast whether it is a button or a state
        // group.
        CQuilvaneButton* object;
        bool learnMode;
        CObject* copied;
        QList<UINT> enabled; // empty: no menu opens
    };
    // The pairs of cases differ in one thing at a time. A copied object cannot be pasted onto
    // itself, a button takes only a button, and a state group takes a state group or a plain
    // button group.
    const Case cases[] = {
        {"button outside Learn Mode", onPanel, false, other, {}},
        {"button, nothing copied", onPanel, true, nullptr, button},
        {"button, another button copied", onPanel, true, other, buttonPaste},
        {"button, itself copied", onPanel, true, onPanel, button},
        {"button, a group copied", onPanel, true, kit, button},
        {"button in a group, a button copied", inGroup, true, other, buttonPaste},
        {"state group outside Learn Mode", kit, false, otherGroup, {}},
        {"kit state group of 2, nothing copied", kit, true, nullptr, group(false, true, false, true)},
        {"kit state group, another state group copied", kit, true, otherGroup, group(true, true, false, true)},
        {"kit state group, a button group copied", kit, true, box, group(true, true, false, true)},
        {"kit state group, itself copied", kit, true, kit, group(false, true, false, true)},
        {"kit state group, a button copied", kit, true, other, group(false, true, false, true)},
        {"kit state group of 8", full, true, nullptr, group(false, false, true, true)},
        {"free state group of 3", free, true, nullptr, group(false, false, false, true)},
        {"state group inside a group", nested, true, otherGroup, group(true, false, false, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Learn mode belongs to the main window's host and the copied object to the panel's, and
        // both must be set before the menu is built, since that is when the commands are enabled.
        host.learnMode = c.learnMode;
        panel.copied = c.copied;
        auto* asButton = dynamic_cast<CUserButton*>(c.object);
        auto* asGroup = dynamic_cast<CStateGroup*>(c.object);
        const bool opens = asButton ? ButtonMenuOpens(*asButton, Qt::NoModifier, false) : GroupMenuOpens();
        // Fatal on a mismatch, so that no menu is built for an object whose menu should have
        // stayed shut.
        ASSERT_EQ(opens, !c.enabled.isEmpty());
        if (!opens)
            continue;
        // The menu has a parent and is also owned here. It is deleted at the end of each round,
        // before the parent, and Qt then takes it off the parent's list of children.
        std::unique_ptr<QMenu> menu(asButton ? BuildButtonMenu(*asButton, &parent)
                                             : BuildStateGroupMenu(*asGroup, &parent));
        EXPECT_EQ(EnabledIds(menu.get()), c.enabled);
    }
}

TEST_F(Commands, AButtonsMenuStaysShutWithCtrlADragAWaitingDialogOrTheLock)
{
    CUserButton* button = AddButton(device, "A");
    host.learnMode = true;
    // Shift is let through, so it is Ctrl in the next check that keeps the menu shut and not just
    // any modifier.
    EXPECT_TRUE(ButtonMenuOpens(*button, Qt::ShiftModifier, false));
    EXPECT_FALSE(ButtonMenuOpens(*button, Qt::ControlModifier, false));
    EXPECT_FALSE(ButtonMenuOpens(*button, Qt::NoModifier, true));
    host.sinkWaiting = true;
    EXPECT_FALSE(ButtonMenuOpens(*button, Qt::NoModifier, false));
    EXPECT_FALSE(GroupMenuOpens());
    // Cleared again so that the last check depends on the lock alone.
    host.sinkWaiting = false;
    button->m_bMenuLocked = 1;
    EXPECT_FALSE(ButtonMenuOpens(*button, Qt::NoModifier, false));
}

TEST_F(Commands, ChoosingAnActionRunsItsCommandOnTheObject)
{
    CUserButton* button = AddButton(device, "A");
    CStateGroup* group = AddStateGroup("G", 2);
    std::unique_ptr<QMenu> menu(BuildButtonMenu(*button, &parent));
    Choose(menu.get(), ID_COPY_BUTTON);
    EXPECT_EQ(panel.copied, button);
    // The group's menu is built while it has two states, so increasing is enabled. The same menu
    // then serves for both choices.
    menu.reset(BuildStateGroupMenu(*group, &parent));
    Choose(menu.get(), ID_COPY_STATEGROUP);
    EXPECT_EQ(panel.copied, group);
    Choose(menu.get(), ID_INCREASE_STATES);
    EXPECT_EQ(group->GetButtonCount(), 3);
}

TEST_F(Commands, DeletingAskFirstWhenReferencedAndDropsEveryReference)
{
    CUserButton* target = AddButton(device, "Target");
    CUserButton* macro = AddButton(device, "Macro");
    CUserButton* second = AddButton(device, "Second");
    // Three references from two buttons, in both kinds of list: two macro steps and one activator.
    macro->m_macroSteps.Add(target, 4);
    second->m_macroSteps.Add(target, 0);
    second->m_activators.Add(target, 0);

    // The command itself leaves the button in the device and only passes it on. The test then
    // plays the main window's part by calling DeleteItem.
    EXPECT_TRUE(target->DoCommand(ID_DELETE_BUTTON, 0));
    ASSERT_EQ(panel.deletes.size(), 1) << "the main window deletes it after the menu";
    EXPECT_EQ(panel.deletes[0], (std::pair<CObject*, BOOL>{target, 0}));

    host.answerYes = false;
    device.DeleteItem(0, target);
    // One question for all three references, not one each.
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(device.Contains(target)) << "No keeps it";

    host.answerYes = true;
    device.DeleteItem(0, target);
    EXPECT_FALSE(device.Contains(target));
    // The lists must shrink, since an entry left behind would point to a button that is no longer
    // in the device.
    EXPECT_EQ(macro->m_macroSteps.GetSize(), 0);
    EXPECT_EQ(second->m_macroSteps.GetSize(), 0);
    EXPECT_EQ(second->m_activators.GetSize(), 0);
}

TEST_F(Commands, DeletingAButtonInAGroupDeletesTheWholeTopLevelGroupAfterAsking)
{
    CButtonGroup* outer = AddGroup(device, "Outer");
    CButtonGroup* inner = AddGroup(*outer, "Inner");
    CUserButton* button = AddButton(*inner, "B");
    // The button lies two groups deep. The question has to name the outermost group, and that one,
    // not Inner, is passed on for deletion after a yes.
    host.answerYes = false;
    button->DoCommand(ID_DELETE_BUTTON, 0);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.contains("'Outer'"));
    EXPECT_TRUE(panel.deletes.isEmpty());
    host.answerYes = true;
    button->DoCommand(ID_DELETE_BUTTON, 0);
    EXPECT_EQ(panel.deletes, (QList<std::pair<CObject*, BOOL>>{{outer, 0}}));

    // The state group's own delete asks nothing.
    CStateGroup* group = AddStateGroup("S", 2);
    // Drops the two questions asked above, so that an empty list now speaks for the state group's
    // command alone.
    host.questions.clear();
    group->DoCommand(ID_DELETE_GROUP, 0);
    EXPECT_TRUE(host.questions.isEmpty());
    // The second value is 1 here, where nothing was asked, and 0 for the group deleted by way of
    // its button.
    EXPECT_EQ(panel.deletes.last(), (std::pair<CObject*, BOOL>{group, 1}));
}

TEST_F(Commands, PasteMovesEveryReferenceKeepingTheClickCodeOnlyForTheSameKind)
{
    struct Case {
        const char* name;
        bool stateButton; // paste onto a state button: the kind changes
        WORD code;
    };
    // Code 4 survives the move from button to button but becomes 0 on a state button. Each round
    // makes new objects in the same device, so equal labels do no harm.
    for (const Case& c : {Case{"same kind", false, 4}, Case{"a state button", true, 0}}) {
        SCOPED_TRACE(c.name);
        CUserButton* source = AddButton(device, "Source");
        source->m_nAction = ACTION_SEND;
        DefineSignal(source->m_sigCommand, "Power");
        CUserButton* macro = AddButton(device, "Macro");
        macro->m_macroSteps.Add(source, 4);
        // The same source twice in one macro: the move may not stop at the first step it finds.
        macro->m_macroSteps.Add(source, 4);
        CUserButton* gate = AddButton(device, "Gate");
        gate->m_activators.Add(source, 0);
        // The second state is used, so the target is not the state that a new group starts with.
        CUserButton* target = c.stateButton ? dynamic_cast<CUserButton*>(AddStateGroup("G", 2)->GetItemAt(1))
                                            : AddButton(device, "Target");
        panel.copied = source;
        host.answerYes = true;
        host.questions.clear();
        target->DoCommand(ID_PASTE_BUTTON, 0);
        // The one prepared yes answers both questions.
        ASSERT_EQ(host.questions.size(), 2) << "overwrite, then move the references";
        EXPECT_EQ(target->m_sigCommand.GetName(), "Power");
        ASSERT_EQ(macro->m_macroSteps.GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(macro->m_macroSteps.GetAt(i), target);
            EXPECT_EQ(macro->m_macroSteps.GetCodeAt(i), c.code);
        }
        EXPECT_EQ(gate->m_activators.GetAt(0), target);
        EXPECT_EQ(panel.copied, nullptr) << "a paste forgets the copied button";
    }
}

TEST_F(Commands, PasteAnsweredNoChangesNothingAndAnOpenSheetTurnsToThePastedButton)
{
    CUserButton* source = AddButton(device, "Source");
    CUserButton* target = AddButton(device, "Target");
    panel.copied = source;
    host.answerYes = false;
    target->DoCommand(ID_PASTE_BUTTON, 0);
    EXPECT_EQ(target->m_strLabel, "Target");
    // After a no the copied button is kept, so the paste can be chosen again.
    EXPECT_EQ(panel.copied, source);

    host.answerYes = true;
    // The sheet shows the source, and the paste must post a command that turns it to the target.
    // Nothing references the source here, so only the sheet needs to follow.
    panel.sheetObject = source;
    target->DoCommand(ID_PASTE_BUTTON, 0);
    EXPECT_EQ(target->m_strLabel, "Source");
    ASSERT_EQ(host.commands.size(), 1);
    EXPECT_EQ(host.commands[0].id, ID_PICK_BUTTON);
    EXPECT_EQ(host.commands[0].object, target);
}

TEST_F(Commands, ThePropertiesCommandOpensClosesOrMovesTheSheet)
{
    CUserButton* button = AddButton(device, "A");
    CUserButton* other = AddButton(device, "B");
    struct Case {
        const char* name;
        CObject* shown;
        UINT id;
        CObject* shownAfter;
        // True where the sheet closes first and the properties command is posted to open it again.
        // The fake does not run posted commands, so shownAfter is null in these cases.
        bool reopens;
    };
    const Case cases[] = {
        {"closed: opens for the button", nullptr, ID_BUTTON_PROPERTIES, button, false},
        {"showing it: the command toggles it shut", button, ID_BUTTON_PROPERTIES, nullptr, false},
        {"showing another: moves to this one", other, ID_BUTTON_PROPERTIES, nullptr, true},
        {"picked while showing it: reopens", button, ID_PICK_BUTTON, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.sheetObject = c.shown;
        // Commands posted in an earlier case would otherwise be counted here.
        host.commands.clear();
        button->DoCommand(c.id, 0);
        EXPECT_EQ(panel.sheetObject, c.shownAfter);
        EXPECT_EQ(host.commands.size(), c.reopens ? 1 : 0);
        if (c.reopens) {
            EXPECT_EQ(host.commands[0].id, ID_BUTTON_PROPERTIES);
            EXPECT_EQ(host.commands[0].object, button);
        }
    }
    EXPECT_FALSE(button->m_bHighlight) << "the highlight is put back";
}

TEST_F(Commands, CancellingTheAppearanceSheetPutsEverythingBack)
{
    CUserButton* button = AddButton(device, "Label");
    const COLORREF own = 0x123456;
    // The fill is the button's own colour and the text colour is inherited. Both are changed
    // below, so the test covers putting back a value as well as putting back the lack of one.
    button->SetColor(CLRSEL_FILL, &own);
    const WORD flags = button->GetFlags();
    // Stands in for the sheet: it changes the button at once, as a user trying things out would,
    // and then returns 0 for cancelled. The command therefore has to restore from what it saved
    // before.
    panel.appearance = [](CQuilvaneButton* object) {
        auto* b = dynamic_cast<CUserButton*>(object);
        const COLORREF red = 0x0000ff;
        b->SetColor(CLRSEL_FILL, &red);
        b->SetColor(CLRSEL_TEXT, &red);
        b->UpdateLabelLayout("Changed", 5, 1);
        b->ModifyFlags(0, BTNFLAG_HIDE_LABEL);
        b->m_nFunctionKey = 2;
        return BOOL(0);
    };
    button->DoCommand(ID_EDIT_APPEARANCE, 0);
    COLORREF color = 0;
    EXPECT_EQ(button->GetColor(CLRSEL_FILL, &color), 1);
    EXPECT_EQ(color, own);
    EXPECT_NE(button->GetColor(CLRSEL_TEXT, &color), 1) << "an inherited colour is inherited again";
    EXPECT_EQ(button->m_strLabel, "Label");
    // -1 is what a new button has here and for the function key, so the 1 and 2 set in the sheet
    // must be gone.
    EXPECT_EQ(button->m_nTextSize, -1);
    EXPECT_EQ(button->GetFlags(), flags);
    EXPECT_EQ(button->m_nFunctionKey, -1);
}

TEST_F(Commands, StatesAreIncreasedAndDecreasedWithinTwoToEight)
{
    CStateGroup* group = AddStateGroup("G", 2);
    const RECT start = group->GetLayoutRect(0);
    for (int n = 3; n <= kMaxStates; ++n) {
        ASSERT_TRUE(group->IncreaseStates());
        ASSERT_EQ(group->GetButtonCount(), n);
    }
    // With eight states the last one starts at 10 + 40 * 7 = 290, and the six added steps make the
    // group 240 pixels wider than it was with two.
    const RECT last = AsClickable(group->GetItemAt(kMaxStates - 1))->GetLayoutRect(0);
    EXPECT_EQ(last.left, 10 + 40 * (kMaxStates - 1)) << "one step after the one before";
    EXPECT_EQ(group->GetLayoutRect(0).right, start.right + 40 * (kMaxStates - 2));
    // At the limit the call returns false and reports an error instead of adding a ninth state.
    EXPECT_FALSE(group->IncreaseStates());
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors[0].text, "StateGroups cannot contain more than 8 buttons.");
    EXPECT_EQ(host.errors[0].caption, "Increase State Buttons");

    // The current last state goes; the first becomes current.
    dynamic_cast<CStateButton*>(group->GetItemAt(0))->SetCurrentState(0);
    // Makes the state that is removed first the current one, after taking that mark off the first
    // state. The group must not be left without a current state.
    dynamic_cast<CStateButton*>(group->GetItemAt(kMaxStates - 1))->SetCurrentState(1);
    for (int n = kMaxStates - 1; n >= kMinStates; --n) {
        ASSERT_TRUE(group->DecreaseStates());
        ASSERT_EQ(group->GetButtonCount(), n);
    }
    EXPECT_TRUE(dynamic_cast<CStateButton*>(group->GetItemAt(0))->IsCurrentState());
    // Each removal takes back one step of 40 pixels, so six of them lead exactly to the starting
    // width.
    EXPECT_EQ(group->GetLayoutRect(0).right, start.right);
    EXPECT_FALSE(group->DecreaseStates());
    ASSERT_EQ(host.errors.size(), 2);
    EXPECT_EQ(host.errors[1].text, "StateGroups cannot contain less than 2 buttons.");
}

TEST_F(Commands, RemovingALastStateThatHoldsASignalAsksFirst)
{
    CStateGroup* group = AddStateGroup("G", 3);
    auto* last = dynamic_cast<CUserButton*>(group->GetItemAt(2));
    // The signal is what calls for the question; the states removed in the test above had none.
    DefineSignal(last->m_sigCommand, "Dvd");
    host.answerYes = false;
    EXPECT_FALSE(group->DecreaseStates());
    EXPECT_EQ(group->GetButtonCount(), 3);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].text, "The end-most button in the StateGroup is about to be removed. Continue?");
    // With a yes the same call goes through, so it was the answer that held it back.
    host.answerYes = true;
    EXPECT_TRUE(group->DecreaseStates());
    EXPECT_EQ(group->GetButtonCount(), 2);
}

TEST_F(Commands, ConvertingAGroupKeepsLabelsSignalsAndItsReferencesFollowWithCode0)
{
    CUserButton* first = AddButton(device, "First");
    bool gone = false;
    // Template id 0 makes this a free group, which is converted without a question. The watched
    // class shows when the old object is really deleted.
    CStateGroup* group = AddStateGroup("Input", 3, 0, new WatchedStateGroup(&gone));
    auto* state = dynamic_cast<CUserButton*>(group->GetItemAt(1));
    state->m_nAction = ACTION_SEND;
    DefineSignal(state->m_sigCommand, "Tuner");
    CUserButton* macro = AddButton(device, "Macro");
    // One step refers to the group and one to a state inside it, each with a code, so both the
    // group and its members have to be followed to their replacements.
    macro->m_macroSteps.Add(group, CLICKCODE_SHIFT_PREV);
    macro->m_macroSteps.Add(state, 4);

    CButtonGroup* made = ConvertToButtonGroup(*group);
    ASSERT_NE(made, nullptr);
    // The class is compared exactly, since a state group would also pass a cast to CButtonGroup.
    // The same holds for the buttons below.
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CButtonGroup));
    // First is at 0 and Macro at 2, so keeping index 1 means that the other items have not moved.
    EXPECT_EQ(device.GetItemAt(1), made) << "in the old group's place";
    EXPECT_EQ(made->m_strLabel, "Input");
    ASSERT_EQ(made->GetButtonCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* button = dynamic_cast<CUserButton*>(made->GetItemAt(i));
        EXPECT_EQ(button->GetRuntimeClass(), RUNTIME_CLASS(CUserButton));
        EXPECT_EQ(button->m_strLabel, QString::number(i + 1));
    }
    auto* tuner = dynamic_cast<CUserButton*>(made->GetItemAt(1));
    EXPECT_EQ(tuner->m_sigCommand.GetName(), "Tuner");
    EXPECT_EQ(tuner->m_nAction, ACTION_SEND);
    ASSERT_EQ(macro->m_macroSteps.GetSize(), 2);
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), made);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(0), 0) << "the kind changed";
    EXPECT_EQ(macro->m_macroSteps.GetAt(1), tuner);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(1), 0);
    EXPECT_TRUE(host.questions.isEmpty());
    // Out of the device at once, though the object lives on until the event loop runs.
    EXPECT_FALSE(device.Contains(group));
    EXPECT_TRUE(host.stateTrackerUpdates.contains(group)) << "the old group left the trackers' register";
    EXPECT_FALSE(gone) << "not while its own command may still run";
    // Lets the postponed deletion happen. Up to here the old group may still be in use by the
    // command that started the conversion.
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone) << "the old group is deleted, not left over";
    (void)first;

    // And back: the states come from the buttons, the first current.
    CStateGroup* again = ConvertToStateGroup(*made);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(device.GetItemAt(1), again);
    ASSERT_EQ(again->GetButtonCount(), 3);
    EXPECT_TRUE(dynamic_cast<CStateButton*>(again->GetItemAt(0))->IsCurrentState());
    EXPECT_EQ(dynamic_cast<CUserButton*>(again->GetItemAt(1))->m_sigCommand.GetName(), "Tuner");
    // The references make the way back too: the first step points to the new group again and the
    // second to its state at the same position.
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), again);
    EXPECT_EQ(macro->m_macroSteps.GetAt(1), again->GetItemAt(1));
    // Lets work left by the second conversion run while the hosts and the device still exist.
    QCoreApplication::processEvents();
}

TEST_F(Commands, ConversionsAreRefusedForNestedOrTooSmallGroupsAndKitGroupsAsk)
{
    CButtonGroup* single = AddGroup(device, "One");
    AddButton(*single, "Only");
    // One button is below the minimum of two states, so nothing is made and a status line tells
    // why nothing happened.
    EXPECT_EQ(ConvertToStateGroup(*single), nullptr);
    ASSERT_EQ(host.statuses.size(), 1);
    EXPECT_EQ(host.statuses[0].text, "Conversion to StateGroup failed!");
    EXPECT_EQ(host.statuses[0].timeoutMs, 5000);

    CButtonGroup* box = AddGroup(device, "Box");
    auto* nested = new CStateGroup;
    nested->SetDevice(&device);
    box->AddChild(nested);
    // Template id 0 again, so that no question can be the cause: this group is refused because it
    // lies inside another.
    nested->SetupWindow(box, "Nested", WS_BORDER, RECT{10, 10, 100, 50}, 0, 0);
    EXPECT_EQ(ConvertToButtonGroup(*nested), nullptr);
    EXPECT_EQ(host.statuses.last().text, "Conversion to ButtonGroup failed!");

    CStateGroup* kit = AddStateGroup("Kit", 2);
    host.answerYes = false;
    EXPECT_EQ(ConvertToButtonGroup(*kit), nullptr);
    // Exactly one question in the whole test, so the two refusals above came without asking.
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].caption, "Convert Group");
    EXPECT_TRUE(device.Contains(kit));
}

TEST_F(Commands, SendToBackMovesTheItemToTheEndOfItsHolder)
{
    CUserButton* a = AddButton(device, "A");
    AddButton(device, "B");
    a->DoCommand(ID_BUTTON_TO_BACK, 0);
    // A goes from first to last, which gives the order B, A. The same happens inside a group,
    // where 1 ends up at index 1 of two.
    EXPECT_EQ(device.GetItemAt(device.GetItemCount() - 1), a);

    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* first = AddButton(*group, "1");
    AddButton(*group, "2");
    first->DoCommand(ID_BUTTON_TO_BACK, 0);
    EXPECT_EQ(group->GetItemAt(1), first);

    // A kit group keeps its template's order.
    CStateGroup* kit = AddStateGroup("Kit", 2);
    CObject* state = kit->GetItemAt(0);
    // The call reports false and the first state stays at index 0.
    EXPECT_FALSE(SendItemToBack(*AsClickable(state)));
    EXPECT_EQ(kit->GetItemAt(0), state);
}

TEST_F(Commands, PastingGroupPropertiesAsksThenTakesTheCopiedGroupsLook)
{
    CStateGroup* target = AddStateGroup("Target", 2);
    // A plain button group is the source, so this also covers pasting from one kind of group onto
    // the other.
    CButtonGroup* source = AddGroup(device, "Source");
    const COLORREF fill = 0x00ff00;
    source->SetColor(CLRSEL_FILL, &fill);
    panel.copied = source;
    host.answerYes = false;
    target->DoCommand(ID_PASTE_STATEGROUP, 0);
    EXPECT_EQ(target->m_strLabel, "Target");

    host.answerYes = true;
    // The sheet shows a state of the target and not the target itself. The paste must still notice
    // it and post the command for that state.
    panel.sheetObject = target->GetItemAt(1);
    target->DoCommand(ID_PASTE_STATEGROUP, 0);
    EXPECT_EQ(target->m_strLabel, "Source");
    COLORREF color = 0;
    EXPECT_EQ(target->GetColor(CLRSEL_FILL, &color), 1);
    EXPECT_EQ(color, fill);
    EXPECT_EQ(panel.copied, nullptr);
    ASSERT_EQ(host.commands.size(), 1) << "the sheet shows the state's new values";
    EXPECT_EQ(host.commands[0].id, ID_PICK_BUTTON);
    EXPECT_EQ(host.commands[0].object, AsClickable(target->GetItemAt(1)));
}

namespace
{
// The signal editors define the signal they are given; the key capture returns a key.
class DefiningEditors : public FakePanelHost
{
public:
    void EditIrSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor, int band,
                      int learnSlot, int codeSlot) override
    {
        // The base class records the edit first, so the title can be checked; the data then makes
        // the signal a defined one, as if the user had entered it.
        FakePanelHost::EditIrSignal(button, signal, title, anchor, band, learnSlot, codeSlot);
        signal->SetData(QByteArray::fromHex("0a140a140a140a140a140a14"), 0, 0, 1);
    }
};
} // namespace

TEST_F(Commands, TheEditorsRegisterWhatTheyChanged)
{
    DefiningEditors editors;
    CUserButton* button = AddButton(device, "A");
    // An action other than sending, so that the change made by the first edit can be seen.
    button->m_nAction = ACTION_RUN;

    button->DoCommand(ID_EDIT_COMMAND, 0);
    ASSERT_EQ(editors.edits.size(), 1);
    EXPECT_EQ(editors.edits[0].title, "Command");
    EXPECT_EQ(button->m_nAction, ACTION_SEND) << "a defined command signal is sent";
    // The signal is defined by now and is edited again. The action must not fall back from
    // ACTION_SEND_HOLD to ACTION_SEND.
    button->m_nAction = ACTION_SEND_HOLD;
    button->DoCommand(ID_EDIT_COMMAND, 0);
    EXPECT_EQ(button->m_nAction, ACTION_SEND_HOLD) << "a hold send stays one";

    button->DoCommand(ID_EDIT_TRIGGER, 0);
    EXPECT_EQ(editors.edits.last().title, "Trigger");
    EXPECT_EQ(host.signalTriggerUpdates.last(), button);

    editors.capturedKey = 0x200 | 'K';
    button->DoCommand(ID_EDIT_KEY_TRIGGER, 0);
    // The captured value is taken over whole, 0x200 | 0x4B = 0x24B, and the button is entered in
    // the device's list of key triggers.
    EXPECT_EQ(button->m_dwKeyTrigger, 0x200u | 'K');
    EXPECT_TRUE(device.GetKeyTriggers().contains(button));

    button->DoCommand(ID_EDIT_TIME_TRIGGER, 0);
    EXPECT_TRUE(host.timeTriggerUpdates.isEmpty()) << "cancelled";
    editors.scheduleOk = 1;
    button->DoCommand(ID_EDIT_TIME_TRIGGER, 0);
    EXPECT_EQ(host.timeTriggerUpdates, (QList<CUserButton*>{button}));
    // One entry after two commands: the cancelled edit asked for no wakeup.
    EXPECT_EQ(host.wakeups, (QList<BOOL>{0}));

    CStateGroup* group = AddStateGroup("G", 2);
    auto* state = dynamic_cast<CStateButton*>(group->GetItemAt(0));
    // The state is the one to be registered anew here, and the group itself after its own tracker
    // is edited below.
    state->DoCommand(ID_EDIT_TRACKER, 0);
    EXPECT_EQ(editors.edits.last().title, "Tracker");
    EXPECT_FALSE(state->m_sigTracker.IsEmpty(0));
    EXPECT_EQ(host.stateTrackerUpdates.last(), state);
    // The second argument picks among the group's signals: 1 leads to the one for the next state,
    // and the 0 given with the command edit below to the one for the previous state.
    group->DoCommand(ID_EDIT_TRACKER, 1);
    EXPECT_EQ(editors.edits.last().title, "Track Shift Next");
    EXPECT_FALSE(group->m_sigTrackNext.IsEmpty(0));
    EXPECT_EQ(host.stateTrackerUpdates.last(), group);
    group->DoCommand(ID_EDIT_COMMAND, 0);
    EXPECT_EQ(editors.edits.last().title, "Shift Prev Command");
    EXPECT_FALSE(group->m_sigShiftPrev.IsEmpty(0));
}
