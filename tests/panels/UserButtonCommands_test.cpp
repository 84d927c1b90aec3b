/*
 * Runs the commands of panel buttons and state groups against a fake host: replacing and reporting
 * references, copying a device, unlinking, choosing a function key, and taking signals from a
 * signal pak or a UEI code. A test adds its buttons to the fixture's device, runs the command and
 * then reads the objects' fields or the records kept by the host. Function numbers are row indexes
 * into a global type code table, which the fixture fills before each test and empties afterwards,
 * so the expected labels and UEI keys depend on the order of its rows.
 */
#include "panels/StateGroup.h"

#include "PanelBuild.h"
#include "fakes/FakeStateActions.h"
#include "panels/KeyFunctions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

constexpr int kUserValue = 3; // "[User Value]" in the table below
// Kinds that ReportReferences hands to its callback: a macro step, an activator and a cluster
// member.
constexpr int kMacroReference = 2360;
constexpr int kActivator = 2362;
constexpr int kCluster = 2363;

class ButtonCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The heading row takes no index, so N/A is 0, Play 1, Input 2, [User Value] 3 and Stop 4;
        // 5 is the first index beyond the table. The last column is the UEI key, where 0 means
        // that the function has none.
        ParseTypeCodeTable("<ol id=\"TypeCodeTable\"><li>Label, Flgs, UEI Code</li>"
                           "<li>N/A, 0x02, 0</li><li>Play, 0x12, 20</li><li>Input, 0x02, 0</li>"
                           "<li>[User Value], 0x02, 0</li><li>Stop, 0x12, 21</li></ol>");
        g_iTypeCodeUserValue = kUserValue;
    }
    // The table is global, so its rows would otherwise outlast the test.
    void TearDown() override { ParseTypeCodeTable({}); }

    // Builds a group of two states. InitState comes last, when both states exist.
    CStateGroup* AddStateGroup(const QString& label)
    {
        auto* group = new CStateGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, label, WS_BORDER, RECT{20, 20, 300, 60}, 0, 0);
        group->AddButton("1", 0, RECT{0, 0, 20, 20}, -1, -1, -1);
        group->AddButton("2", 0, RECT{20, 0, 40, 20}, -1, -1, -1);
        group->InitState();
        return group;
    }
    // The caller owns the signal; the test that lists it frees it with qDeleteAll.
    static CIRSignal* PakSignal(const char* name)
    {
        auto* signal = new CIRSignal;
        signal->SetData(QByteArray::fromHex("0a140a140a140a140a140a14"), 0, 0, 1);
        signal->SetName(name);
        return signal;
    }

    // Members are destroyed in reverse order, so the device goes while the host and the actions
    // still exist.
    PanelHost host;
    FakeStateActions actions;
    CIRDevice device;
};

} // namespace

TEST_F(ButtonCommands, ReplaceAndReportCountMacrosActivatorsAndClusters)
{
    CStateGroup* input = AddStateGroup("Input");
    CStateGroup* sound = AddStateGroup("Sound");
    CStateGroup* other = AddStateGroup("Other");
    CUserButton* macro = AddButton(device, "Macro");
    CUserButton* plain = AddButton(device, "Plain");
    // Input is referred to five times: by two macro steps, one activator of the macro, one cluster
    // entry and one activator of Sound. The step to Plain between them must stay as it is.
    macro->m_macroSteps.Add(input, CLICKCODE_SHIFT_PREV);
    macro->m_macroSteps.Add(plain, 0);
    macro->m_macroSteps.Add(input, CLICKCODE_TRACK_NEXT);
    macro->m_activators.Add(input, 0);
    sound->m_aClusters.Add(input, 0);
    sound->m_aActivators.Add(input, 0);

    QList<QPair<CObject*, UINT>> reports;
    const int reported = device.ReportReferences(input, [&](CObject* by, UINT kind) { reports.append({by, kind}); });
    EXPECT_EQ(reported, 5);
    // Each reference is reported, not each referring object, so the macro comes twice for its two
    // steps.
    EXPECT_EQ(reports.count({macro, kMacroReference}), 2);
    EXPECT_EQ(reports.count({macro, kActivator}), 1);
    EXPECT_EQ(reports.count({sound, kCluster}), 1);
    EXPECT_EQ(reports.count({sound, kActivator}), 1);

    // A state group of the same kind: every macro step keeps "[Shift Prev]" and "[Track Next]".
    EXPECT_EQ(device.ReplaceReference(input, other), 5);
    ASSERT_EQ(macro->m_macroSteps.GetSize(), 3);
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), other);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(0), CLICKCODE_SHIFT_PREV);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(2), CLICKCODE_TRACK_NEXT);
    EXPECT_EQ(sound->m_aClusters.GetAt(0), other);
    // The replacement counted 5 because dropped references count too: two steps and one cluster
    // entry now point to Other, and two activators are gone.
    EXPECT_EQ(macro->m_activators.GetSize(), 0) << "only a user button is an activator";
    EXPECT_EQ(sound->m_aActivators.GetSize(), 0);

    // A user button in a group's place: the macro keeps the steps, clicked plainly; the cluster drops it.
    EXPECT_EQ(device.ReplaceReference(other, plain), 3);
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), plain);
    // The 3 counted here are the two steps, which now point to Plain with their codes reset to 0,
    // and the one cluster entry that was dropped.
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(0), 0);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(2), 0);
    EXPECT_EQ(sound->m_aClusters.GetSize(), 0);
}

TEST_F(ButtonCommands, ADeviceCopyKeepsTheClickCodesOfItsMacroSteps)
{
    CStateGroup* input = AddStateGroup("Input");
    CUserButton* macro = AddButton(device, "Macro");
    macro->m_nAction = ACTION_MACRO;
    macro->m_macroSteps.Add(input, CLICKCODE_SHIFT_PREV);
    CIRDevice copy;
    host.devices = {&device, &copy};
    copy.CopyFrom(&device);
    // The copy keeps the order of the items, so the group is at 0 and the macro at 1.
    auto* copiedGroup = dynamic_cast<CStateGroup*>(copy.GetItemAt(0));
    auto* copiedMacro = dynamic_cast<CUserButton*>(copy.GetItemAt(1));
    ASSERT_TRUE(copiedGroup && copiedMacro);
    ASSERT_EQ(copiedMacro->m_macroSteps.GetSize(), 1);
    // The copied step must point to the copied group; a pointer to the original would tie the two
    // devices together.
    EXPECT_EQ(copiedMacro->m_macroSteps.GetAt(0), copiedGroup);
    EXPECT_EQ(copiedMacro->m_macroSteps.GetCodeAt(0), CLICKCODE_SHIFT_PREV) << "still \"[Shift Prev]\"";
}

TEST_F(ButtonCommands, UnlinkLeavesEveryRegisterAndList)
{
    CUserButton* button = AddButton(device, "A");
    button->m_dwKeyTrigger = 0x41;
    // Registered first, so that the empty list after Unlink shows a removal.
    button->UpdateKeyTriggerRegistration();
    button->m_sigTrigger.SetData(QByteArray::fromHex("0a14"), 0, 0, 1);
    host.references[button] = 2;
    button->Unlink();
    EXPECT_TRUE(button->m_sigTrigger.IsEmpty(0));
    EXPECT_EQ(button->m_dwKeyTrigger, 0u);
    EXPECT_TRUE(device.GetKeyTriggers().isEmpty());
    EXPECT_EQ(host.signalTriggerUpdates, (QList<CUserButton*>{button}));
    // One replacement by null is asked for, although the host counts two references.
    ASSERT_EQ(host.replacements.size(), 1);
    EXPECT_EQ(host.replacements[0].oldObject, button);
    EXPECT_EQ(host.replacements[0].newObject, nullptr);

    // A state group takes its states with it.
    CStateGroup* group = AddStateGroup("Input");
    // The first button's replacement is still recorded; clearing it lets the indexes below count
    // from the group's own.
    host.replacements.clear();
    group->Unlink();
    EXPECT_EQ(group->GetButtonCount(), 0);
    ASSERT_EQ(host.replacements.size(), 3) << "both states, then the group";
    EXPECT_EQ(host.replacements[2].oldObject, group);

    // So does a button group, its buttons' triggers with them.
    CButtonGroup* box = AddGroup(device, "Box");
    CUserButton* inner = AddButton(*box, "Inner");
    inner->m_dwKeyTrigger = 0x42;
    inner->UpdateKeyTriggerRegistration();
    // A button inside a group registers its trigger with the device, not with the group.
    ASSERT_EQ(device.GetKeyTriggers().size(), 1);
    host.replacements.clear();
    box->Unlink();
    EXPECT_EQ(box->GetButtonCount(), 0);
    EXPECT_TRUE(device.GetKeyTriggers().isEmpty());
    ASSERT_EQ(host.replacements.size(), 2) << "the button, then the group";
    EXPECT_EQ(host.replacements[1].oldObject, box);
}

TEST_F(ButtonCommands, SetFunctionKeyFollowsTheFunctionWhereLabelAndIconCameFromIt)
{
    // Icons 0 and 1 bear the names of functions 1 and 4. Mine names no function, so it stands for
    // the user's own choice.
    host.iconNames = {{0, "Play"}, {1, "Stop"}, {2, "Mine"}};
    struct Case {
        const char* name;
        int startFunction;
        const char* startLabel;
        int startIcon;
        int function;
        // For a function inside the table, or -1 for none, the result is the function before the
        // call: from 1 to 4 gives 1. For one beyond the table it is the function derived instead:
        // 5 with the label Input gives 2, and -1 if nothing matches.
        int result;
        int functionAfter;
        const char* labelAfter;
        int iconAfter;
        int startTextSize = -1;
        int textSizeAfter = -1; // the setting, -1 best fit
    } cases[] = {
        {"function's icon follows, its name the label", 1, "", 0, 4, 1, 4, "Stop", 1},
        {"own icon stays, label empty", 1, "", 2, 4, 1, 4, "", 2},
        {"label of the old function follows", 2, "Input", -1, 3, 2, 3, "[User Value]", -1},
        {"own label stays", 2, "Mine", -1, 3, 2, 3, "Mine", -1},
        {"none clears the function's label", 2, "Input", -1, -1, 2, -1, "", -1},
        {"an icon named like the new function", -1, "", -1, 1, -1, 1, "Play", 0},
        // At or beyond the table's end the function is derived again from icon or label.
        {"beyond: derived from the label", -1, "Input", -1, 5, 2, 2, "Input", -1},
        {"beyond: derived from the icon", 3, "", 1, 99, 4, 4, "", 1},
        {"beyond: nothing matches", 1, "Mine", -1, 5, -1, -1, "Mine", -1},
        // The new function's label is fitted; the user's own keeps its size.
        {"the function's label takes the best fit", 2, "Input", -1, 3, 2, 3, "[User Value]", -1, 7, -1},
        {"an own label keeps its size", 2, "Mine", -1, 3, 2, 3, "Mine", -1, 7, 7},
    };
    for (const Case& c : cases) {
        CUserButton* button = AddButton(device, c.startLabel);
        // The field is set directly, because SetFunctionKey would already change the label and
        // icon that the case starts from.
        button->m_nFunctionKey = c.startFunction;
        if (c.startIcon >= 0)
            button->CreateButton(&device, c.startLabel, 0, RECT{0, 0, 20, 20}, c.startIcon, -1, -1);
        if (c.startTextSize >= 0)
            button->UpdateLabelLayout(c.startLabel, c.startTextSize, 1);
        EXPECT_EQ(button->SetFunctionKey(c.function), c.result) << c.name;
        EXPECT_EQ(button->GetFunctionKey(), c.functionAfter) << c.name;
        EXPECT_EQ(button->GetName(-1), c.labelAfter) << c.name;
        EXPECT_EQ(button->GetIconIndex(), c.iconAfter) << c.name;
        // Argument 0 reads the setting, not the font in use, so a best fit shows as -1.
        EXPECT_EQ(button->GetTextSize(0), c.textSizeAfter) << c.name;
    }
}

TEST_F(ButtonCommands, AStateGroupTakesTheFunctionsLabelOnlyWhereItCameFromThere)
{
    CStateGroup* group = AddStateGroup("Input");
    EXPECT_EQ(group->GetFunctionKey(), 2) << "derived from the label";
    EXPECT_EQ(group->SetFunctionKey(1), 2);
    EXPECT_EQ(group->GetName(-1), "Play");
    // Unlike a user button, a state group derives nothing here: it returns its current function 1
    // and keeps it.
    EXPECT_EQ(group->SetFunctionKey(KeyFunctionCount()), 1) << "beyond the table nothing changes";
    EXPECT_EQ(group->GetFunctionKey(), 1);
    group->SetLabel("Mode");
    EXPECT_EQ(group->GetFunctionKey(), kUserValue) << "an unknown label is a user value";
    // Mode is not the name of the function held before, so the new function leaves the label
    // alone.
    group->SetFunctionKey(4);
    EXPECT_EQ(group->GetName(-1), "Mode");
}

TEST_F(ButtonCommands, SignalPakGivesAUserValueButtonOnlyTheSignalOfItsName)
{
    // The keys run parallel to the signals: entry i is the function of signal i. The last one is a
    // user value without a signal, which a search by name must pass over.
    QList<quint32> keys{quint32(kUserValue), quint32(kUserValue), 1, quint32(kUserValue)};
    CObArray signalList;
    signalList.m_items = {PakSignal("Cinema"), PakSignal("Music"), PakSignal("Play"), nullptr};
    const struct {
        // A user value is matched by the button's label or its signal's name, so Other with the
        // signal name Cinema still finds one. Function 1 is matched by its key alone, whatever the
        // label. Function 0 finds nothing, though its label is Music.
        int function;
        const char* label;
        const char* signalName;
        int result;
        const char* nameAfter;
    } cases[] = {
        {kUserValue, "Music", "", 1, "Music"},
        {kUserValue, "Other", "Cinema", 1, "Cinema"},
        {kUserValue, "Other", "", 0, ""},
        {1, "Anything", "", 1, "Play"},
        {4, "Stop", "", 0, ""},
        {0, "Music", "", 0, ""},
    };
    for (const auto& c : cases) {
        CUserButton* button = AddButton(device, c.label);
        button->m_nFunctionKey = c.function;
        button->m_sigCommand.SetName(c.signalName);
        // Direction 1 loads from the lists and 0 saves into them; the result counts the buttons or
        // groups that took part.
        EXPECT_EQ(button->ExchangeSignalPak(1, keys, signalList), c.result) << c.label;
        EXPECT_EQ(button->m_sigCommand.IsEmpty(0), c.result == 0) << c.label;
        EXPECT_EQ(button->m_nAction, c.result ? ACTION_SEND : ACTION_NONE) << c.label;
        if (c.result) {
            EXPECT_EQ(button->m_sigCommand.GetName(), c.nameAfter) << c.label;
        }
    }
    // Loading leaves the signals with the list; deleting its null entry does nothing.
    qDeleteAll(signalList.m_items);
}

TEST_F(ButtonCommands, SavingASignalPakNamesUserValuesByTheirLabel)
{
    CUserButton* named = AddButton(device, "Cinema");
    named->m_nFunctionKey = kUserValue;
    named->m_sigCommand.SetData(QByteArray::fromHex("0a14"), 0, 0, 1);
    CUserButton* empty = AddButton(device, "Nothing");
    // This button has a function but no signal, so saving skips it and the count is 2, not 3.
    empty->m_nFunctionKey = 1;
    CStateGroup* group = AddStateGroup("Mode");
    group->m_sigShiftPrev.SetData(QByteArray::fromHex("1e28"), 0, 0, 1);

    QList<quint32> keys;
    CObArray signalList;
    EXPECT_EQ(device.ExchangeSignalPak(0, keys, signalList), 2);
    // Mode is no function's name, so the group is saved as a user value too, in the order of the
    // device's items.
    EXPECT_EQ(keys, (QList<quint32>{quint32(kUserValue), quint32(kUserValue)}));
    ASSERT_EQ(signalList.m_items.size(), 2);
    EXPECT_EQ(static_cast<CIRSignal*>(signalList.m_items[0])->GetName(), "Cinema");
    EXPECT_EQ(static_cast<CIRSignal*>(signalList.m_items[1])->GetName(), "Mode");

    // Loading back: the group's name comes from its label, so the forward signals take it.
    CStateGroup* again = AddStateGroup("Mode");
    EXPECT_EQ(again->ExchangeSignalPak(1, keys, signalList), 1);
    // The one signal loaded goes to both forward signals; the backward one stays empty, although
    // the saved signal came from a backward one.
    EXPECT_FALSE(again->m_sigShiftNext.IsEmpty(0));
    EXPECT_FALSE(again->m_sigTrackNext.IsEmpty(0));
    EXPECT_TRUE(again->m_sigShiftPrev.IsEmpty(0));
    // The signals made by saving belong to the caller.
    qDeleteAll(signalList.m_items);
}

TEST_F(ButtonCommands, UeiCodesGoOnlyToFunctionsWithAUeiKey)
{
    CUserButton* play = AddButton(device, "Play");
    play->m_nFunctionKey = 1;
    CUserButton* input = AddButton(device, "Input");
    input->m_nFunctionKey = 2;
    CUserButton* macro = AddButton(device, "Macro");
    macro->m_nFunctionKey = 1;
    macro->m_nAction = ACTION_MACRO;
    EXPECT_EQ(play->SetCodeSignal(1, 123, 2), 1);
    EXPECT_EQ(play->m_nAction, ACTION_SEND);
    int type = 0, code = 0, key = 0, repeat = 0;
    ASSERT_TRUE(play->m_sigCommand.GetUeiCode(&type, &code, &key, &repeat));
    // The key comes from Play's row in the table, not from the arguments.
    EXPECT_EQ(key, 20);
    EXPECT_EQ(code, 123);
    // Two different refusals: Input has UEI key 0, while the macro has Play's key but an action
    // that a code must not replace.
    EXPECT_EQ(input->SetCodeSignal(1, 123, 2), 0);
    EXPECT_EQ(macro->SetCodeSignal(1, 123, 2), 0);

    CStateGroup* group = AddStateGroup("Stop");
    group->m_sigShiftPrev.SetData(QByteArray::fromHex("0a14"), 0, 0, 1);
    EXPECT_EQ(group->SetCodeSignal(1, 7, 0), 1);
    EXPECT_FALSE(group->m_sigShiftNext.IsEmpty(0));
    // Taking a code also empties the backward signal set before.
    EXPECT_TRUE(group->m_sigShiftPrev.IsEmpty(0));
}
