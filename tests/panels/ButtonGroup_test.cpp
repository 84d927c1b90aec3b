/*
 * Checks how a button group resolves colours, joins names, reacts to clicks, edits its child list,
 * copies itself and writes itself out. Objects are hung below the fixture's device by AddGroup and
 * AddButton, while PanelHost plays the surrounding application: tests set its state first and then
 * read back the commands and offers it collected. The colour rules run as a table over one fixed
 * nesting of device, outer group, inner group and button; the remaining tests build the small tree
 * they need. Many expectations depend on child positions, so the order of the Add calls is part of
 * each test.
 */
#include "panels/ButtonGroup.h"

#include "ButtonFiles.h"
#include "PanelBuild.h"
#include "drivers/DongleTypes.h"
#include "fakes/TextExport.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

// Members are destroyed in reverse order, so the device goes first, while the host and the
// environment still exist. Keep the device last when adding members.
class Group : public ::testing::Test
{
protected:
    // Runs after the fixture's members are constructed and before the test body creates its first
    // group or button.
    void SetUp() override { RegisterPanelClasses(); }

    ButtonFileEnvironment env;
    PanelHost host;
    CIRDevice device;
};

// A COLORREF holds red in its lowest byte and blue in its third, so 0x0000FF is red and 0xFF0000
// is blue, the reverse of web notation.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kWhite = 0xFFFFFF;
// The set high byte keeps this marker apart from the plain RGB values in the table. The test swaps
// it for SystemButtonColor of the row's selector before comparing.
constexpr COLORREF kSystem = 0xFFFFFFFF; // stands for the system colour of the selector

// A button inside an inner group inside an outer group on the device.
struct Chain {
    explicit Chain(CIRDevice& device)
        : outer(AddGroup(device, "Outer")), inner(AddGroup(*outer, "Inner")), button(AddButton(*inner, "B"))
    {
    }
    // Declaration order matters: members are initialised in this order, and each AddGroup or
    // AddButton call dereferences the pointer made just before it.
    CButtonGroup* outer;
    CButtonGroup* inner;
    CUserButton* button;
};

// One row of the colour table: paint sets colours on the finished chain, then the object picked by
// asked is queried with selector. In result, 1 means the object's own colour, 2 one inherited from
// an enclosing object, 0 the system colour and -1 a refused question.
struct ChainCase {
    const char* name;
    std::function<void(CIRDevice&, Chain&)> paint;
    std::function<CQuilvaneButton*(Chain&)> asked;
    // Combines a part (fill or text) with an optional kind bit. Without a kind bit it asks for the
    // object's own colour, with CLRSEL_BUTTON_DEFAULT for what it hands to buttons.
    DWORD selector;
    int result;
    COLORREF color;
};

// Each row gets a fresh fixture and so a fresh device, which keeps colours painted by one row out
// of the next.
class ColorChain : public Group, public ::testing::WithParamInterface<ChainCase>
{
};

// The three pickers return the common base pointer, so one GetColor call in the test body serves
// buttons and groups alike.
CQuilvaneButton* TheButton(Chain& c)
{
    return c.button;
}
CQuilvaneButton* TheInner(Chain& c)
{
    return c.inner;
}
CQuilvaneButton* TheOuter(Chain& c)
{
    return c.outer;
}
void Nothing(CIRDevice&, Chain&) {}

} // namespace

TEST_P(ColorChain, UnsetColoursComeFromTheEnclosingObjects)
{
    Chain chain(device);
    const ChainCase& c = GetParam();
    c.paint(device, chain);
    // A value no row paints. The row with the unknown kind expects it back, which shows that a
    // refused question leaves the output untouched.
    COLORREF out = 0x123456;
    EXPECT_EQ(c.asked(chain)->GetColor(c.selector, &out), c.result);
    EXPECT_EQ(out, c.color == kSystem ? SystemButtonColor(c.selector) : c.color);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ColorChain,
    ::testing::Values(
        ChainCase{"ButtonWithNothingSetGetsTheSystemColour", Nothing, TheButton, CLRSEL_FILL, 0, kSystem},
        ChainCase{"ButtonOwnColour", [](CIRDevice&, Chain& c) { c.button->SetColor(CLRSEL_FILL, &kWhite); }, TheButton,
                  CLRSEL_FILL, 1, kWhite},
        ChainCase{"ButtonFromTheDeviceButtonDefault",
                  [](CIRDevice& d, Chain&) { d.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kGreen); }, TheButton,
                  CLRSEL_FILL, 2, kGreen},
        ChainCase{"ButtonFromTheOuterGroupBeforeTheDevice",
                  [](CIRDevice& d, Chain& c) {
                      // Device and outer group both offer a button fill. The nearer blue wins over
                      // green, and the result is 2 from either level, so the colour is what tells
                      // them apart.
                      d.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kGreen);
                      c.outer->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kBlue);
                  },
                  TheButton, CLRSEL_FILL, 2, kBlue},
        ChainCase{"ButtonFromTheInnerGroupFirst",
                  [](CIRDevice&, Chain& c) {
                      // The inner group is the button's direct parent, so its grey hides the blue
                      // one level further out.
                      c.outer->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kBlue);
                      c.inner->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kGrey);
                  },
                  TheButton, CLRSEL_FILL, 2, kGrey},
        ChainCase{"ButtonTextPassesAGroupThatSetOnlyFill",
                  [](CIRDevice& d, Chain& c) {
                      // Fill and text are looked up separately: the inner group has a button
                      // default, but for fill alone, so the text search goes on past both groups
                      // to the device's red.
                      c.inner->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kGrey);
                      d.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_TEXT, &kRed);
                  },
                  TheButton, CLRSEL_TEXT, 2, kRed},
        ChainCase{"ButtonIgnoresTheGroupsOwnColours",
                  [](CIRDevice&, Chain& c) { c.inner->SetColor(CLRSEL_FILL, &kGrey); }, TheButton, CLRSEL_FILL, 0,
                  kSystem},
        ChainCase{"InnerGroupFromTheDeviceGroupDefault",
                  [](CIRDevice& d, Chain&) { d.SetColor(CLRSEL_GROUP_DEFAULT | CLRSEL_FILL, &kRed); }, TheInner,
                  CLRSEL_FILL, 2, kRed},
        ChainCase{"InnerGroupFromTheOuterGroupsOwnColour",
                  [](CIRDevice& d, Chain& c) {
                      // For a group inside a group, the outer group's own fill is what gets
                      // inherited, and it comes before the device's group default: blue, not red.
                      d.SetColor(CLRSEL_GROUP_DEFAULT | CLRSEL_FILL, &kRed);
                      c.outer->SetColor(CLRSEL_FILL, &kBlue);
                  },
                  TheInner, CLRSEL_FILL, 2, kBlue},
        ChainCase{"InnerGroupIgnoresTheButtonDefaults",
                  [](CIRDevice& d, Chain& c) {
                      // Button defaults at two levels must not leak into a group's own fill, so
                      // the search runs out and ends at the system colour with result 0.
                      d.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kGreen);
                      c.outer->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kBlue);
                  },
                  TheInner, CLRSEL_FILL, 0, kSystem},
        ChainCase{"GroupOwnColour", [](CIRDevice&, Chain& c) { c.inner->SetColor(CLRSEL_TEXT, &kWhite); }, TheInner,
                  CLRSEL_TEXT, 1, kWhite},
        ChainCase{"OuterGroupFromTheDeviceGroupDefault",
                  [](CIRDevice& d, Chain&) { d.SetColor(CLRSEL_GROUP_DEFAULT | CLRSEL_TEXT, &kGreen); }, TheOuter,
                  CLRSEL_TEXT, 2, kGreen},
        ChainCase{"GroupAskedForItsButtonDefault",
                  [](CIRDevice&, Chain& c) { c.outer->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kBlue); },
                  TheInner, CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, 2, kBlue},
        ChainCase{"GroupAskedWithAnUnknownKind", Nothing, TheInner, 0x40 | CLRSEL_FILL, -1, 0x123456}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Group, ColourWithoutAParentIsUnknown)
{
    // Neither object is attached to anything. The answer is then -1, not the 0 with a system
    // colour that an attached object without any set colour gives.
    CButtonGroup group;
    CUserButton button;
    COLORREF out = 7;
    EXPECT_EQ(group.GetColor(CLRSEL_FILL, &out), -1);
    EXPECT_EQ(button.GetColor(CLRSEL_FILL, &out), -1);
    EXPECT_EQ(out, 7u);
}

TEST_F(Group, SetColorTakesOwnAndButtonDefaultOnly)
{
    CButtonGroup group;
    EXPECT_EQ(group.SetColor(CLRSEL_TEXT, &kRed), 1);
    EXPECT_EQ(group.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &kBlue), 1);
    // The group default belongs to the device, which accepts this selector in the colour table; a
    // group refuses it just as it refuses the unknown kind bit below.
    EXPECT_EQ(group.SetColor(CLRSEL_GROUP_DEFAULT | CLRSEL_FILL, &kGreen), -1);
    EXPECT_EQ(group.SetColor(0x80 | CLRSEL_FILL, &kGreen), -1);
    // Compared for equality, not by testing a bit, so a flag left behind by one of the refused
    // calls would show up here.
    EXPECT_EQ(group.m_cdGroup.m_bySetFlags, CColor_Def::kTextSet);
    EXPECT_EQ(group.m_cdGroup.m_clrText, kRed);
    EXPECT_EQ(group.m_cdButtonDefault.m_bySetFlags, CColor_Def::kFillSet);
    // A null colour unsets the part: the call still returns 1, and the flag set by the first call
    // is gone.
    EXPECT_EQ(group.SetColor(CLRSEL_TEXT, nullptr), 1);
    EXPECT_EQ(group.m_cdGroup.m_bySetFlags, 0);
}

TEST_F(Group, NamesJoinTheEnclosingGroups)
{
    CButtonGroup* deck = AddGroup(device, "Deck");
    // The hyphen before the line break is a soft one. Modes 0 and 1 drop just the break, mode 2
    // drops hyphen and break and leaves out the enclosing groups, and mode -1 returns the label as
    // stored.
    CButtonGroup* transport = AddGroup(*deck, "Trans-\nport");
    CUserButton* play = AddButton(*transport, "Play");
    // An empty label adds neither text nor separator, whether it sits in the middle of the path
    // (Deck-Stop) or at its end (Deck-Trans-port).
    CButtonGroup* unnamed = AddGroup(*deck, "");
    CUserButton* stop = AddButton(*unnamed, "Stop");
    CUserButton* blank = AddButton(*transport, "");

    EXPECT_EQ(play->GetName(0), "Deck-Trans-port-Play");
    EXPECT_EQ(play->GetName(1), "Deck-Trans-port-Play");
    EXPECT_EQ(play->GetName(2), "Play");
    EXPECT_EQ(transport->GetName(2), "Transport");
    EXPECT_EQ(transport->GetName(-1), "Trans-\nport");
    EXPECT_EQ(stop->GetName(0), "Deck-Stop");
    EXPECT_EQ(blank->GetName(0), "Deck-Trans-port");
    EXPECT_EQ(deck->GetName(0), "Deck") << "the device is never part of a name";
    EXPECT_EQ(play->GetDeviceName(), "");
    device.SetName("TV");
    EXPECT_EQ(play->GetDeviceName(), "TV");
    EXPECT_EQ(deck->GetDeviceName(), "TV");
}

TEST_F(Group, APlainGroupActsOnlyAsAPick)
{
    CButtonGroup* group = AddGroup(device, "G");
    EXPECT_EQ(group->Click(0, 0, 0), 1);
    QString name;
    EXPECT_EQ(group->GetSignalName(0, name), 0);
    EXPECT_EQ(name, "None (ButtonGroup)");
    EXPECT_EQ(group->GetSignalCode("[No Hold]"), 0);

    // With a sheet open, Press turns into a pick command that carries the group itself as its
    // object.
    host.sheetOpen = true;
    group->Press();
    ASSERT_EQ(host.commands.size(), 1);
    EXPECT_EQ(host.commands[0].id, ID_PICK_GROUP);
    EXPECT_EQ(host.commands[0].object, group);

    // Once a sink waits, a click is offered to it with the second argument as code, and Click
    // returns 0 instead of 1. The flag stays set, so the direct click below is withheld although
    // someone is waiting.
    host.sinkWaiting = true;
    EXPECT_EQ(group->Click(0, 3, 0), 0);
    ASSERT_EQ(host.offers.size(), 1);
    EXPECT_EQ(host.offers[0].code, 3);
    EXPECT_EQ(group->Click(CLICK_DIRECT, 0, 0), 1);
    EXPECT_EQ(host.offers.size(), 1) << "a direct click is offered to nobody";
}

TEST_F(Group, AddButtonMakesAChildOfTheGroupsDeviceWithoutKeyFunction)
{
    CButtonGroup* group = AddGroup(device, "G");
    // Gives icon 3 a name from which a function key can be derived. The first two buttons share
    // the label Play, yet the one with the icon gets key 3 and the other key 2, so the icon takes
    // precedence over the label.
    host.iconNames = {{3, "Clock"}};
    CUserButton* clock = group->AddButton("Play", 0x40, RECT{10, 10, 60, 40}, 3, 5, 2);
    CUserButton* play = group->AddButton("Play", 0, RECT{}, -1, -1, -1);
    CUserButton* odd = group->AddButton("Odd", 0, RECT{}, -1, -1, -1);
    EXPECT_EQ(clock->GetDevice(), &device);
    EXPECT_EQ(clock->GetParentView(), group);
    EXPECT_EQ(clock->m_nIcon, 3);
    EXPECT_EQ(clock->m_nTextSize, 5);
    EXPECT_EQ(clock->m_nFunctionKey, 3) << "derived again from the icon";
    EXPECT_EQ(play->m_nFunctionKey, 2) << "derived again from the label";
    EXPECT_EQ(odd->m_nFunctionKey, -1);
    EXPECT_EQ(group->GetItemAt(2), odd);
    // Three children make 0 to 2 the valid indexes; one past the end throws instead of returning
    // null.
    EXPECT_THROW(group->GetItemAt(3), std::invalid_argument);
}

TEST_F(Group, ReplaceChildClearsOnlyTheParent)
{
    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* old = AddButton(*group, "Old");
    // Lives on the stack, so it has to leave the group before the test ends; the last ReplaceChild
    // call, with null, sees to that.
    CUserButton replacement;
    // ReplaceChild detaches the old child without deleting it: the test still reads it afterwards,
    // and this pointer frees it.
    std::unique_ptr<CUserButton> taken(old);
    EXPECT_TRUE(group->ReplaceChild(old, &replacement));
    EXPECT_EQ(old->GetParentView(), nullptr);
    EXPECT_EQ(old->GetDevice(), &device);
    EXPECT_EQ(group->GetItemAt(0), &replacement);
    // The old button is no longer a child, so nothing matches and the list stays as it is. With a
    // matching child, null removes the entry altogether and the count drops to 0.
    EXPECT_FALSE(group->ReplaceChild(old, nullptr));
    EXPECT_TRUE(group->ReplaceChild(&replacement, nullptr));
    EXPECT_EQ(group->GetButtonCount(), 0);
}

TEST_F(Group, MoveChildToEndKeepsTheOrderOfKitGroups)
{
    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* a = AddButton(*group, "A");
    CUserButton* b = AddButton(*group, "B");
    CUserButton stranger;
    EXPECT_EQ(group->MoveChildToEnd(&stranger), -1);
    EXPECT_EQ(group->MoveChildToEnd(a), 1);
    EXPECT_EQ(group->GetItemAt(0), b);
    // From here the group counts as one from the kit, whose child order is fixed: the move is
    // refused with -2, as opposed to -1 for a button that is not a child.
    group->m_nTemplateId = kTemplateTwoButtons;
    EXPECT_EQ(group->MoveChildToEnd(b), -2);
    EXPECT_EQ(group->GetItemAt(0), b);
}

TEST_F(Group, LabelRoomMovesTheChildrenOnce)
{
    CButtonGroup* group = AddGroup(device, "G", {20, 20, 300, 200});
    CUserButton* child = AddButton(*group, "A", {10, 10, 60, 40});
    const RECT layout = group->m_rcLayout;
    // 600 of 80000 vertical units at 1200 pixels.
    EXPECT_EQ(group->SetLabelShown(1), 9);
    // Asking again reports the same 9 pixels but must not add them twice: the bottom edge is 200 +
    // 9 = 209, and the child has moved from 10 to 19 with its height kept.
    EXPECT_EQ(group->SetLabelShown(1), 9);
    EXPECT_EQ(group->m_rcLayout.bottom, layout.bottom + 600);
    EXPECT_EQ(group->m_rcWindow.bottom, 209);
    EXPECT_EQ(child->m_rcWindow, (RECT{10, 19, 60, 49}));
    // Hiding returns the negative room and undoes every shift, so the layout matches the copy
    // saved at the start exactly, without rounding loss.
    EXPECT_EQ(group->SetLabelShown(0), -9);
    EXPECT_EQ(child->m_rcWindow, (RECT{10, 10, 60, 40}));
    EXPECT_EQ(group->m_rcLayout, layout);
    EXPECT_FALSE(group->m_bLabelShown);
}

TEST_F(Group, CopyFromStopsAtTheFirstChildOfAnotherKind)
{
    CButtonGroup* source = AddGroup(device, "Source");
    CUserButton* sourceButton = AddButton(*source, "Play");
    // Children are paired by position: Play with x, Inner with y, Late with z. The second pair
    // mixes a group and a button, which ends the copy before Late is reached.
    AddGroup(*source, "Inner");
    AddButton(*source, "Late");
    source->m_cdGroup.m_bySetFlags = CColor_Def::kFillSet;
    source->m_nTextSizeLimit = 12;
    source->m_aActivators.Add(sourceButton, 0);
    sourceButton->m_wFlags = BTNFLAG_HIDE_LABEL;

    CButtonGroup* target = AddGroup(device, "");
    CUserButton* first = AddButton(*target, "x");
    CUserButton* notAGroup = AddButton(*target, "y");
    CUserButton* third = AddButton(*target, "z");
    target->CopyFrom(source, 0);

    EXPECT_EQ(target->m_strLabel, "Source");
    EXPECT_TRUE(target->m_bLabelShown);
    EXPECT_EQ(target->m_cdGroup.m_bySetFlags, CColor_Def::kFillSet);
    EXPECT_EQ(target->GetTextSizeLimit(), 12);
    EXPECT_EQ(target->m_aActivators.GetSize(), 0) << "activators only with the all flag";
    EXPECT_EQ(first->m_strLabel, "Play");
    EXPECT_EQ(first->m_wFlags, BTNFLAG_HIDE_LABEL);
    EXPECT_EQ(notAGroup->m_strLabel, "y") << "a button does not take a group's properties";
    EXPECT_EQ(third->m_strLabel, "z") << "the copy stopped at the first pair of different kinds";

    CButtonGroup* groupsFirst = AddGroup(device, "");
    // Here the very first pair differs, so no child is touched, while the group's own label is
    // still taken over.
    CButtonGroup* notAButton = AddGroup(*groupsFirst, "Kept");
    groupsFirst->CopyFrom(source, 1);
    EXPECT_EQ(notAButton->m_strLabel, "Kept") << "a group does not take a button's properties";
    EXPECT_EQ(groupsFirst->m_strLabel, "Source");

    source->m_strLabel.clear();
    target->CopyFrom(source, 1);
    EXPECT_EQ(target->m_strLabel, "Source") << "an empty label is not copied";
    EXPECT_EQ(target->m_aActivators.GetSize(), 1);
    // Copying a group onto itself must leave its activator list alone, neither emptying it nor
    // doubling the entry.
    target->CopyFrom(target, 1);
    EXPECT_EQ(target->m_aActivators.GetSize(), 1);
}

TEST_F(Group, CopyFromPassesIntoChildGroups)
{
    CButtonGroup* source = AddGroup(device, "S");
    AddButton(*AddGroup(*source, "Inner"), "Deep");
    CButtonGroup* target = AddGroup(device, "T");
    CUserButton* deep = AddButton(*AddGroup(*target, "Other"), "old");
    target->CopyFrom(source, 1);
    // The joined name checks three levels at once: T became S, Other became Inner and old became
    // Deep.
    EXPECT_EQ(deep->GetName(0), "S-Inner-Deep");
}

TEST_F(Group, CreateFromCopiesTheLayoutOfTheModel)
{
    CButtonGroup* model = AddGroup(device, "Transport", {20, 20, 300, 200});
    model->m_nTemplateId = kTemplateFiveButtonRow;
    model->m_nTemplateSize = 2;
    model->m_bLabelShown = 1;
    model->m_dwStyle = WS_BORDER;
    model->m_cdButtonDefault.m_bySetFlags = CColor_Def::kTextSet;
    model->m_nTextSizeLimit = 7;
    model->m_aActivators.Add(model, 0);
    CUserButton* play = model->AddButton("Play", 0x40, RECT{10, 20, 50, 40}, 3, 4, 1);
    play->m_colors.m_bySetFlags = CColor_Def::kFillSet;
    play->m_colors.m_clrFill = kGrey;
    CButtonGroup* inner = AddGroup(*model, "Inner", {60, 20, 150, 90});
    AddButton(*inner, "Deep", {5, 5, 30, 30});

    CIRDevice other;
    auto* copy = new CButtonGroup;
    // The device is set and the group added to it before CreateFrom, which then fills in the
    // content and creates the children for that device.
    copy->SetDevice(&other);
    other.AddItem(copy);
    copy->CreateFrom(&other, model, RECT{40, 40, 320, 220});

    EXPECT_EQ(copy->m_strLabel, "Transport");
    EXPECT_EQ(copy->m_rcWindow, (RECT{40, 40, 320, 220}));
    EXPECT_EQ(copy->GetParentView(), &other);
    EXPECT_EQ(copy->GetTemplateId(), kTemplateFiveButtonRow);
    EXPECT_EQ(copy->m_nTemplateSize, 2);
    // The flag is taken over without making label room a second time: Play keeps its top edge at
    // 20 in the check below.
    EXPECT_TRUE(copy->m_bLabelShown);
    EXPECT_EQ(copy->m_dwStyle, WS_BORDER | WS_CLIPSIBLINGS);
    EXPECT_EQ(copy->m_cdButtonDefault.m_bySetFlags, CColor_Def::kTextSet);
    EXPECT_EQ(copy->GetTextSizeLimit(), 23) << "not taken over";
    EXPECT_EQ(copy->m_aActivators.GetSize(), 0);
    ASSERT_EQ(copy->GetButtonCount(), 2);
    auto* playCopy = dynamic_cast<CUserButton*>(copy->GetItemAt(0));
    auto* innerCopy = dynamic_cast<CButtonGroup*>(copy->GetItemAt(1));
    ASSERT_TRUE(playCopy && innerCopy);
    EXPECT_EQ(playCopy->GetName(-1), "Play");
    // Child rectangles are relative to their group, so this one stays the same although the copy
    // lies 20 pixels further right and down.
    EXPECT_EQ(playCopy->m_rcWindow, (RECT{10, 20, 50, 40}));
    EXPECT_EQ(playCopy->m_nIcon, 3);
    EXPECT_EQ(playCopy->m_nTextSize, 4);
    EXPECT_EQ(playCopy->m_nIconSize, 1);
    EXPECT_EQ(playCopy->m_colors.m_clrFill, kGrey);
    EXPECT_EQ(playCopy->GetDevice(), &other);
    EXPECT_EQ(innerCopy->GetDevice(), &other);
    EXPECT_EQ(innerCopy->GetParentView(), copy);
    ASSERT_EQ(innerCopy->GetButtonCount(), 1);
    EXPECT_EQ(AsClickable(innerCopy->GetItemAt(0))->GetName(0), "Transport-Inner-Deep");
}

TEST_F(Group, NumberPadGetsTwoBlankKeysAroundTheZero)
{
    CButtonGroup* pad = AddGroup(device, "Pad");
    for (const char* label : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        pad->AddButton(label, 0x2000, RECT{}, -1, -1, -1);
    pad->FixNumberPad();
    EXPECT_EQ(pad->GetButtonCount(), 10) << "only a number pad from the kit is changed";

    pad->m_nTemplateId = kTemplateNumberPad;
    pad->FixNumberPad();
    QStringList labels;
    for (int i = 0; i < pad->GetButtonCount(); ++i)
        labels.append(AsClickable(pad->GetItemAt(i))->GetName(-1));
    EXPECT_EQ(labels, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", ""}));
    // The zero moves from index 9 to 10, with blanks at 9 and 11. A blank takes the 0x2000 style
    // of the other keys but no icon.
    auto* blank = dynamic_cast<CUserButton*>(pad->GetItemAt(9));
    EXPECT_EQ(blank->m_dwStyle, 0x2000u | WS_CLIPSIBLINGS);
    EXPECT_EQ(blank->m_nIcon, -1);
    EXPECT_EQ(blank->GetDevice(), &device);
}

TEST_F(Group, ReferencesOfChildrenAndActivators)
{
    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* a = AddButton(*group, "A");
    CUserButton* macro = AddButton(*group, "M");
    CButtonGroup* other = AddGroup(device, "Other");
    group->m_aActivators.Add(a, 5);
    macro->m_macroSteps.Add(a, 0);

    int reports = 0;
    // One use is the group's own activator entry, the other a macro step of its child M, so the
    // search has to go down into the children.
    EXPECT_EQ(group->ReportReferences(a, [&](CObject*, UINT) { ++reports; }), 2);
    EXPECT_EQ(reports, 2);
    // Both uses count as handled, although they end differently: the activator entry is dropped,
    // while the macro step now points to the other group.
    EXPECT_EQ(group->ReplaceReference(a, other), 2);
    EXPECT_EQ(group->m_aActivators.GetSize(), 0) << "a group cannot be an activator";
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), other);
}

TEST_F(Group, DeviceCodesPassOnOnlyWithAUeiSlot)
{
    CButtonGroup* group = AddGroup(device, "G");
    EXPECT_EQ(group->ApplyDeviceCode(), 0);
    host.dongleSlots[0].Type = DTYPE_MYBLASTER;
    EXPECT_EQ(group->ApplyDeviceCode(), 0) << "no child trains";
    CButtonGroup loose;
    EXPECT_EQ(loose.ApplyDeviceCode(), 0) << "no device";
}

TEST_F(Group, LayoutRectInPixelsAndOnTheScreen)
{
    CButtonGroup* group = AddGroup(device, "G", {30, 24, 60, 48});
    EXPECT_EQ(group->m_rcLayout, (RECT{2000, 1600, 4000, 3200}));
    // Takes pixels and stores layout units. At this scale 3 pixels are 200 units on both axes, so
    // 60 becomes 4000 and 48 becomes 3200.
    EXPECT_EQ(group->SetLayoutRect(RECT{60, 48, 90, 72}), 1);
    EXPECT_EQ(group->m_rcLayout, (RECT{4000, 3200, 6000, 4800}));
    host.screenX = 100;
    host.screenY = 200;
    EXPECT_EQ(group->GetLayoutRect(0), (RECT{60, 48, 90, 72}));
    // With argument 1 the host's screen origin is added: 60 + 100 = 160 and 48 + 200 = 248.
    EXPECT_EQ(group->GetLayoutRect(1), (RECT{160, 248, 190, 272}));
    EXPECT_EQ(group->GetTextSize(0), -1);
    EXPECT_EQ(group->GetTextSize(1), 2);
    EXPECT_EQ(group->GetIconIndex(), -1);
    EXPECT_EQ(group->GetFunctionKey(), -1);
}

TEST_F(Group, ExportWritesTheBodyAfterSyncingTheLayout)
{
    CButtonGroup* group = AddGroup(device, "Pad", {30, 24, 60, 48});
    group->m_nTemplateId = kTemplateNumberPad;
    group->m_nTemplateSize = 1;
    group->m_nTextSizeLimit = 9;
    // Moves the window 3 pixels right without touching the layout, so the export has to derive it
    // anew: left 33 becomes 2200 (0x898) and right 63 becomes 4200 (0x1068). The text lists top,
    // left, bottom, right.
    group->m_rcWindow = RECT{33, 24, 63, 48};
    AddButton(*group, "1");
    CTextExport ex;
    // Writing the device first gives it number 1, so the group's text can refer back to it.
    // Clearing the text keeps that numbering, which is why the new objects below start at 2.
    ex.WriteObject(&device);
    ex.text.clear();
    group->Export(ex);
    EXPECT_EQ(ex.text, ",\"Pad\",0x04800000[0x03,0x00000004,0x00000640,0x00000898,0x00000c80,0x00001068]"
                       "{*0x00000001*}{*0x00000001*},0x00000001,0x0000043d{!0x00000002,CColor_Def!}"
                       "{!0x00000003,CColor_Def!},0x00000009[0x00,0x00000001{!0x00000004,CUserButton!}]");
}
