/*
 * Checks how CIRDevice, a panel of buttons and nested groups, keeps its settings, items, colours,
 * dongle selection and the links between items. Tests build a small tree with AddButton and
 * AddGroup, change the device or the host around it, then compare return values, public fields or
 * recorded text with what is expected. Device and host work through shared state: the device's
 * answers follow host.dongleSlots, and its trigger updates land in host.signalTriggerUpdates.
 * Links are plain pointers, so several tests follow what becomes of them when an item is replaced,
 * copied, pruned or destroyed.
 */
#include "panels/IRDevice.h"

#include "ButtonFiles.h"
#include "PanelBuild.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "fakes/TextExport.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

class Device : public ::testing::Test
{
protected:
    // Runs before each test body but after the members below are built, so the device is
    // constructed before the classes are registered.
    void SetUp() override { RegisterPanelClasses(); }

    // Members are destroyed in reverse order: the device goes first, while the host and the button
    // files still exist. Keep the device last.
    ButtonFileEnvironment env;
    PanelHost host;
    CIRDevice device;
};

} // namespace

TEST_F(Device, StartsWithTheDefaults)
{
    // The selection holds one byte per dongle slot, so 01000000 selects slot 0 and leaves slots 1
    // to 3 out. The -1 values below mean "not set", and the GUID stays empty until the first
    // SetName.
    EXPECT_EQ(device.m_aDongles.toHex(), "01000000");
    EXPECT_EQ(device.m_nDelayFactor, 25);
    EXPECT_EQ(device.m_nDeviceType, -1);
    EXPECT_EQ(device.m_nUeiType, -1);
    EXPECT_EQ(device.m_nUeiCode, -1);
    EXPECT_TRUE(device.m_aGuid.isEmpty());
    EXPECT_EQ(device.GetItemCount(), 0);
}

TEST_F(Device, NameHasNoLineBreaksOrTabsAndAnEmptyNameIsIgnored)
{
    // m_strName keeps the text exactly as given; GetName returns it with the control characters
    // taken out, not turned into spaces, so "Living\r\nRoom\tTV" reads back as "LivingRoomTV".
    EXPECT_EQ(device.SetName("Living\r\nRoom\tTV"), -1);
    EXPECT_EQ(device.GetName(), "LivingRoomTV");
    EXPECT_EQ(device.m_strName, "Living\r\nRoom\tTV");
    ASSERT_EQ(device.m_aGuid.size(), 16) << "naming gives the device its GUID";
    const QByteArray guid = device.m_aGuid;

    device.SetName("");
    EXPECT_EQ(device.GetName(), "LivingRoomTV");
    EXPECT_EQ(device.m_aGuid, guid) << "a GUID once given stays";

    // A second, unnamed device separates the two effects of SetName: the GUID is made even though
    // the name is ignored, and it differs from the first device's.
    CIRDevice other;
    other.SetName("");
    EXPECT_EQ(other.m_aGuid.size(), 16) << "an empty name still gets a GUID";
    EXPECT_NE(other.m_aGuid, guid);
}

TEST_F(Device, ItemsAreReachedByIndexAndWithinGroups)
{
    CUserButton* power = AddButton(device, "Power");
    CButtonGroup* group = AddGroup(device, "Numbers");
    CUserButton* one = AddButton(*group, "1");
    CButtonGroup* inner = AddGroup(*group, "Inner");
    CUserButton* deep = AddButton(*inner, "Deep");
    CUserButton stranger;

    EXPECT_EQ(device.GetItemAt(1), group);
    // Two items make 0 and 1 the valid indexes. GetItemAt throws outside that range, while
    // DetachItemAt further down answers a bad index with null.
    EXPECT_THROW(device.GetItemAt(2), std::invalid_argument);
    EXPECT_THROW(device.GetItemAt(-1), std::invalid_argument);
    // Contains must descend through groups: "1" is one level down and "Deep" two. The casts give
    // the list a single element type.
    for (CObject* held : {static_cast<CObject*>(power), static_cast<CObject*>(one), static_cast<CObject*>(deep)})
        EXPECT_TRUE(device.Contains(held));
    EXPECT_FALSE(device.Contains(&stranger));
    EXPECT_FALSE(device.Contains(nullptr));
    // This layout gives 2 either way: two buttons at any depth ("1" and "Deep") and two direct
    // items in the group ("1" and "Inner").
    EXPECT_EQ(group->CountAllButtons(), 2);
    EXPECT_EQ(group->GetButtonCount(), 2);

    EXPECT_EQ(device.DetachItemAt(5), nullptr);
    // Detaching hands ownership to the caller, so the test deletes the button itself. The group
    // moves up, and the count falls from 2 to 1.
    EXPECT_EQ(device.DetachItemAt(0), power);
    EXPECT_EQ(device.GetItemCount(), 1);
    delete power;
}

TEST_F(Device, ReplaceItemTakesTheOldItemOffThePanel)
{
    CUserButton* old = AddButton(device, "Old");
    AddButton(device, "Next");
    CUserButton replacement;
    CUserButton stranger;

    EXPECT_TRUE(device.ReplaceItem(old, old));
    EXPECT_EQ(old->GetDevice(), &device) << "the same item stays as it is";
    // The stranger is not on the panel, so nothing is replaced and the stack-allocated replacement
    // does not become an item of the device.
    EXPECT_FALSE(device.ReplaceItem(&stranger, &replacement));

    // Replacing by null removes the item without deleting it. The unique_ptr takes over the
    // button, so it is freed even if an assertion below ends the test early.
    std::unique_ptr<CUserButton> taken(old);
    EXPECT_TRUE(device.ReplaceItem(old, nullptr));
    EXPECT_EQ(old->GetDevice(), nullptr);
    EXPECT_EQ(old->GetParentView(), nullptr);
    ASSERT_EQ(device.GetItemCount(), 1);
    EXPECT_EQ(AsClickable(device.GetItemAt(0))->GetName(0), "Next");
}

TEST_F(Device, AttachGroupsGivesEveryGroupTheDevice)
{
    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* button = AddButton(device, "B");
    // Clearing both back pointers sets up the state that AttachGroups has to mend; only the group
    // gets its device back.
    group->SetDevice(nullptr);
    button->SetDevice(nullptr);
    device.AttachGroups();
    EXPECT_EQ(group->GetDevice(), &device);
    EXPECT_EQ(button->GetDevice(), nullptr) << "buttons carry their device already";
}

namespace
{
// One GetColor call and its outcome: result 1 means a colour set on the panel, 0 means the system
// colour stands in, and -1 means the selector is refused, in which case color is not looked at.
struct ColorCase {
    const char* name;
    DWORD selector;
    int result;
    COLORREF color; // kSystem: the system colour of the selector
};
// A COLORREF built from red, green and blue has a zero top byte, so this marker cannot be mistaken
// for a real colour in the table.
constexpr COLORREF kSystem = 0xFFFFFFFF;
constexpr COLORREF kPanelFill = 0x000011;
constexpr COLORREF kGroupFill = 0x002200;
constexpr COLORREF kButtonText = 0x330000;

// Device already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeviceColors : public Device, public ::testing::WithParamInterface<ColorCase>
{
};
} // namespace

// Panel fill set, group default fill set, button default text set; nothing else.
TEST_P(DeviceColors, SelectorChoosesTheDefinition)
{
    // Each kind gets a different value in a different byte, so a lookup in the wrong definition
    // shows up as a wrong colour.
    device.SetColor(CLRSEL_FILL, &kPanelFill);
    device.SetColor(CLRSEL_GROUP_DEFAULT | CLRSEL_FILL, &kGroupFill);
    device.SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_TEXT, &kButtonText);
    const ColorCase& c = GetParam();
    // A recognisable starting value proves that a refused selector leaves the output alone.
    COLORREF out = 0xABCDEF;
    EXPECT_EQ(device.GetColor(c.selector, &out), c.result);
    if (c.result >= 0)
        EXPECT_EQ(out, c.color == kSystem ? SystemButtonColor(c.selector) : c.color);
    else
        EXPECT_EQ(out, 0xABCDEFu) << "nothing is written";
}

// Selectors are sums of bits. 49 is 32 + 16 + 1: group and button default are both asked for, and
// the answer is the group fill 0x002200; had the button default won, its unset fill would have
// given result 0. 82 is 64 + 16 + 2 and still finds the button text, whereas 64 alone and 129 (128
// + 1) are refused with -1.
INSTANTIATE_TEST_SUITE_P(Selectors, DeviceColors,
                         ::testing::Values(ColorCase{"PanelFill", 1, 1, kPanelFill},
                                           ColorCase{"PanelTextUnset", 2, 0, kSystem},
                                           ColorCase{"GroupDefaultFill", 33, 1, kGroupFill},
                                           ColorCase{"GroupDefaultWinsOverButtonDefault", 49, 1, kGroupFill},
                                           ColorCase{"GroupDefaultTextUnset", 34, 0, kSystem},
                                           ColorCase{"ButtonDefaultText", 18, 1, kButtonText},
                                           ColorCase{"ButtonDefaultFillUnset", 17, 0, kSystem},
                                           ColorCase{"Bit6Alone", 64, -1, 0}, ColorCase{"Bit7WithFill", 129, -1, 0},
                                           ColorCase{"Bit6WithButtonDefault", 82, 1, kButtonText}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Device, SetColorClearsWithNullAndRefusesUnknownKinds)
{
    const COLORREF red = 0x0000FF;
    // The colour is passed by pointer so that null can mean "clear"; both calls report 1 for
    // success.
    EXPECT_EQ(device.SetColor(CLRSEL_TEXT, &red), 1);
    EXPECT_EQ(device.m_cdPanel.m_bySetFlags, CColor_Def::kTextSet);
    EXPECT_EQ(device.SetColor(CLRSEL_TEXT, nullptr), 1);
    EXPECT_EQ(device.m_cdPanel.m_bySetFlags, 0);
    EXPECT_EQ(device.m_cdPanel.m_clrText, red) << "clearing keeps the value, only the flag goes";
    // With 0x40 added SetColor returns 0, and the flags checked next show that the panel's fill
    // was not set by mistake.
    EXPECT_EQ(device.SetColor(0x40 | CLRSEL_FILL, &red), 0);
    EXPECT_EQ(device.m_cdPanel.m_bySetFlags, 0);
}

namespace
{
// The four array entries match dongle slots 0 to 3, and dongles is the selection as hex, two
// digits per slot. A slot result of -1 means that no selected slot fits.
struct SlotCase {
    const char* name;
    const char* dongles;
    std::array<DWORD, 4> types;
    std::array<DWORD, 4> statuses;
    int family;
    int learnSlot; // FindDongleSlot (TRUE, -1, 1)
    int ueiSlot;   // FindDongleSlot (FALSE, 1, -1)
};

class DongleSelection : public Device, public ::testing::WithParamInterface<SlotCase>
{
};
} // namespace

TEST_P(DongleSelection, FamilyAndSlotFollowTheSelectedSlots)
{
    const SlotCase& c = GetParam();
    for (int i = 0; i < 4; ++i) {
        // The slots must be filled before the queries below, since the device only stores which
        // slots are selected and their types come from the host.
        host.dongleSlots[i].Type = c.types[i];
        host.dongleSlots[i].dwStatus = c.statuses[i];
    }
    device.m_aDongles = QByteArray::fromHex(c.dongles);
    EXPECT_EQ(device.GetSignalFamily(), c.family);
    EXPECT_EQ(device.FindDongleSlot(1, -1, 1), c.learnSlot);
    EXPECT_EQ(device.FindDongleSlot(0, 1, -1), c.ueiSlot);
}

// The family comes from the first selected slot alone, while FindDongleSlot goes on until a slot
// fits. In EmptySlotStillDecidesTheFamily slot 0 is selected but has type 0, so the family is IR
// although the CM11A in slot 1 is found for learning. In the failed-slot case slot 0 has status 5:
// the first search passes it and returns 3, the second accepts it and returns 0. An empty status
// list fills all four entries with zero.
INSTANTIATE_TEST_SUITE_P(
    Slots, DongleSelection,
    ::testing::Values(
        SlotCase{"NothingSelected", "00000000", {DTYPE_CM11A, 0, 0, 0}, {0, 0, 0, 0}, SIGFAM_IR, -1, -1},
        SlotCase{"FirstSelectedDecides", "00010100", {0, DTYPE_CM11A, DTYPE_FIREFLY, 0}, {}, SIGFAM_X10, 1, -1},
        SlotCase{"EmptySlotStillDecidesTheFamily", "01010000", {0, DTYPE_CM11A, 0, 0}, {}, SIGFAM_IR, 1, -1},
        SlotCase{"FailedSlotIsSkippedOnlyWhenAsked",
                 "01000001",
                 {DTYPE_MYBLASTER, 0, 0, DTYPE_IR200L},
                 {5, 0, 0, 0},
                 SIGFAM_IR,
                 3,
                 0},
        SlotCase{"LearnWishMustMatch", "01000100", {14, 0, DTYPE_TIRA2, 0}, {}, SIGFAM_IR, 2, -1},
        SlotCase{"TypeOutsideTheTableIsNone", "01010000", {77, DTYPE_CM15A, 0, 0}, {}, SIGFAM_IR, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Device, DropMissingDonglesKeepsSlotZeroAndReRegistersOnAFamilyChange)
{
    CUserButton* button = AddButton(device, "B");
    host.dongleSlots[0].Type = DTYPE_CM11A;
    host.dongleSlots[2].Type = DTYPE_TIRA2;
    // All four slots are selected, but only 0 and 2 hold an interface. Slot 0 comes first, so its
    // CM11A makes the family X10.
    device.m_aDongles = QByteArray::fromHex("01010101");
    device.UpdateSignalFamily(0);
    EXPECT_EQ(device.m_nSignalFamily, SIGFAM_X10);
    ASSERT_EQ(host.signalTriggerUpdates, QList<CUserButton*>{button});

    // Emptying slot 0 changes the family even though its selection byte survives: it is still the
    // first selected slot, and an empty one counts as IR.
    host.dongleSlots[0].Type = 0;
    device.DropMissingDongles();
    EXPECT_EQ(device.m_aDongles.toHex(), "01000100") << "slot 0 stays selected; slots 1 and 3 have no interface";
    EXPECT_EQ(device.m_nSignalFamily, SIGFAM_IR);
    EXPECT_EQ(host.signalTriggerUpdates.size(), 2) << "the family changed";

    device.UpdateSignalFamily(0);
    EXPECT_EQ(host.signalTriggerUpdates.size(), 2) << "unchanged family, no force";
    // A nonzero argument forces the update, so the button is registered again although the family
    // is still IR.
    device.UpdateSignalFamily(1);
    EXPECT_EQ(host.signalTriggerUpdates.size(), 3);
}

TEST_F(Device, UeiCodeIsSetOnlyWithTypeAndCode)
{
    int type = 0, code = 0, repeat = 0;
    EXPECT_FALSE(device.GetUeiCode(&type, &code, &repeat));
    // If type or code is -1 the whole call is ignored, including the repeat count, which stays 0
    // here.
    device.SetUeiCode(5, -1, 3);
    EXPECT_EQ(device.m_nUeiType, -1);
    EXPECT_EQ(device.m_nRepeat, 0);
    device.SetUeiCode(-1, 7, 3);
    EXPECT_EQ(device.m_nUeiCode, -1);
    device.SetUeiCode(5, 1234, 2);
    // A null output pointer makes the call fail even though a code is now set.
    EXPECT_FALSE(device.GetUeiCode(&type, nullptr, &repeat));
    ASSERT_TRUE(device.GetUeiCode(&type, &code, &repeat));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(code, 1234);
    EXPECT_EQ(repeat, 2);
}

TEST_F(Device, KeyTriggerListHoldsTheButtonsWithAKeyTriggerOnce)
{
    CUserButton* a = AddButton(device, "A");
    CButtonGroup* group = AddGroup(device, "G");
    CUserButton* inGroup = AddButton(*group, "In");
    CUserButton* none = AddButton(device, "None");
    a->m_dwKeyTrigger = 0x241;
    inGroup->m_dwKeyTrigger = 0x42;
    // AfterLoad builds the list by walking the items and their groups, which is why the grouped
    // button appears and the one with trigger 0 does not.
    device.AfterLoad();
    EXPECT_EQ(device.GetKeyTriggers(), (QList<CUserButton*>{a, inGroup}));

    a->UpdateKeyTriggerRegistration();
    EXPECT_EQ(device.GetKeyTriggers().size(), 2) << "once each";
    // Later changes to m_dwKeyTrigger reach the list only through UpdateKeyTriggerRegistration. A
    // new trigger is appended and a cleared one is taken out, so {a, inGroup} becomes {inGroup,
    // none}.
    none->m_dwKeyTrigger = 0x43;
    none->UpdateKeyTriggerRegistration();
    a->m_dwKeyTrigger = 0;
    a->UpdateKeyTriggerRegistration();
    EXPECT_EQ(device.GetKeyTriggers(), (QList<CUserButton*>{inGroup, none}));
    device.UpdateKeyTriggerList(group);
    EXPECT_EQ(device.GetKeyTriggers().size(), 2) << "only user buttons are listed";
}

namespace
{
// A path to search for and the full name of the item it should reach, parents included.
struct FindCase {
    const char* path;
    const char* found; // "" when nothing matches
};

class FindItem : public Device, public ::testing::WithParamInterface<FindCase>
{
};
} // namespace

// Power, Numbers (1..5), Deck (Transport (Play)), Numbers (9), Power, Vol-Up.
TEST_P(FindItem, PathNamesItemsAndTheirChildren)
{
    // The two "Power" buttons have equal names, so this field marks which one was found.
    AddButton(device, "Power")->m_dwReserved = 1;
    CButtonGroup* numbers = AddGroup(device, "Numbers");
    for (const char* label : {"1", "2", "3", "4", "5"})
        AddButton(*numbers, label);
    CButtonGroup* deck = AddGroup(device, "Deck");
    AddButton(*AddGroup(*deck, "Transport"), "Play");
    AddButton(*AddGroup(device, "Numbers"), "9");
    AddButton(device, "Power")->m_dwReserved = 2;
    AddButton(device, "Vol-Up");

    // The sentinel's address stands for "not written". Null would not do, because it could not be
    // told apart from a search that stores null.
    CUserButton sentinel;
    CQuilvaneButton* const untouched = &sentinel;
    CQuilvaneButton* out = untouched;
    device.FindItemByName(GetParam().path, &out);
    const QString expected = GetParam().found;
    if (expected.isEmpty()) {
        EXPECT_EQ(out, untouched) << "the output stays as it was";
        return;
    }
    ASSERT_NE(out, untouched);
    EXPECT_EQ(out->GetName(1), expected);
    // The mark exists only on user buttons, so the cast passes over groups.
    if (auto* button = dynamic_cast<CUserButton*>(out); button && expected == "Power") {
        EXPECT_EQ(button->m_dwReserved, 1u) << "the first of two equal names";
    }
}

// A hyphen separates levels. "Numbers-9" lies in the second "Numbers" group, so the search must go
// on after the first one fails. A trailing hyphen still names the group. An item's own hyphen is
// left out of the comparison: "VolUp" finds "Vol-Up", while "Vol-Up" is read as a child "Up" of
// "Vol" and finds nothing. Case counts, and "Deck-Play" fails because it skips a level.
INSTANTIATE_TEST_SUITE_P(Paths, FindItem,
                         ::testing::Values(FindCase{"Power", "Power"}, FindCase{"Numbers-5", "Numbers-5"},
                                           FindCase{"Numbers-9", "Numbers-9"}, FindCase{"Numbers-7", ""},
                                           FindCase{"Deck-Transport-Play", "Deck-Transport-Play"},
                                           FindCase{"Deck-Transport", "Deck-Transport"},
                                           FindCase{"Numbers-", "Numbers"}, FindCase{"VolUp", "Vol-Up"},
                                           FindCase{"Vol-Up", ""}, FindCase{"power", ""}, FindCase{"Deck-Play", ""}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so hyphens are replaced and the index is appended:
                             // "Numbers-" becomes "Numbers__6".
                             QString name = QString::fromLatin1(info.param.path);
                             return (name.replace('-', '_') + "_" + QString::number(info.index)).toStdString();
                         });

TEST_F(Device, ReplacingByNullDropsPowerOnButtonActivatorsAndMacroSteps)
{
    CUserButton* power = AddButton(device, "Power");
    CUserButton* macro = AddButton(device, "Macro");
    CButtonGroup* group = AddGroup(device, "G");
    device.m_pPowerOnButton = power;
    // Power is added twice, around macro, to show that every matching entry is dropped and the one
    // between them is kept.
    device.m_aActivators.Add(power, 3);
    device.m_aActivators.Add(macro, 0);
    device.m_aActivators.Add(power, 0);
    macro->m_macroSteps.Add(power, 4);
    group->m_aActivators.Add(power, 0);

    QList<QPair<CObject*, UINT>> reports;
    // The five references are the power-on button, two device activators, one macro step and one
    // group activator. The device reports its own before those of its items, and a holder is
    // reported once per reference, so the device appears three times.
    EXPECT_EQ(device.ReportReferences(power, [&](CObject* by, UINT id) { reports.append({by, id}); }), 5);
    const QList<QPair<CObject*, UINT>> expected{
        {&device, 2361}, {&device, 2362}, {&device, 2362}, {macro, 2360}, {group, 2362}};
    EXPECT_EQ(reports, expected);

    // The count matches the report above, so a caller can learn the number of references
    // beforehand without changing them.
    EXPECT_EQ(device.ReplaceReference(power, nullptr), 5);
    EXPECT_EQ(device.m_pPowerOnButton, nullptr);
    ASSERT_EQ(device.m_aActivators.GetSize(), 1);
    EXPECT_EQ(device.m_aActivators.GetAt(0), macro);
    EXPECT_EQ(macro->m_macroSteps.GetSize(), 0);
    EXPECT_EQ(group->m_aActivators.GetSize(), 0);
}

TEST_F(Device, OnlyAUserButtonReplacesPowerOnButtonAndActivators)
{
    CUserButton* power = AddButton(device, "Power");
    CUserButton* macro = AddButton(device, "Macro");
    CButtonGroup* group = AddGroup(device, "G");
    device.m_pPowerOnButton = power;
    device.m_aActivators.Add(power, 3);
    macro->m_macroSteps.Add(power, 4);
    macro->m_activators.Add(power, 4);

    // All four references count as handled, though a group can take only the macro step's place.
    // The other three must hold user buttons and are cleared or removed instead. The step's code
    // falls from 4 to 0 because the new target is of another kind.
    EXPECT_EQ(device.ReplaceReference(power, group), 4);
    EXPECT_EQ(device.m_pPowerOnButton, nullptr);
    EXPECT_EQ(device.m_aActivators.GetSize(), 0);
    EXPECT_EQ(macro->m_activators.GetSize(), 0);
    ASSERT_EQ(macro->m_macroSteps.GetSize(), 1) << "a macro step may be a group";
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), group);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(0), 0);

    CUserButton* other = AddButton(device, "Other");
    device.m_pPowerOnButton = power;
    device.m_aActivators.Add(power, 3);
    // Only the two references set again just above still point at power; the macro step now points
    // at the group and is not counted.
    EXPECT_EQ(device.ReplaceReference(power, other), 2);
    EXPECT_EQ(device.m_pPowerOnButton, other);
    EXPECT_EQ(device.m_aActivators.GetAt(0), other);
    EXPECT_EQ(device.m_aActivators.GetCodeAt(0), 3) << "a button of the same kind keeps the code";
}

TEST_F(Device, CopyOntoItselfChangesNothing)
{
    AddButton(device, "A");
    device.m_nBand = 7;
    // A copy that emptied the target before reading the source would lose the button here.
    device.CopyFrom(&device);
    EXPECT_EQ(device.GetItemCount(), 1);
    EXPECT_EQ(device.m_nBand, 7);
}

TEST_F(Device, CopyTakesSettingsAndItemsAndPointsTheCopiesLinksAtTheCopies)
{
    CIRDevice source;
    CIRDevice elsewhere;
    host.devices = {&source, &elsewhere, &device};
    CUserButton* outside = AddButton(elsewhere, "Outside");
    CUserButton* power = AddButton(source, "Power", {10, 12, 70, 40});
    CButtonGroup* group = AddGroup(source, "Transport");
    CUserButton* play = AddButton(*group, "Play");
    CUserButton* macro = AddButton(source, "Macro");
    power->m_colors.m_bySetFlags = CColor_Def::kFillSet;
    power->m_colors.m_clrFill = 0x123456;
    macro->m_nAction = ACTION_MACRO;
    // The three steps cover the three kinds of target: a direct item of the source, one inside a
    // group, and one on another device. Only the first two have a copy to point at.
    macro->m_macroSteps.Add(power, 0);
    macro->m_macroSteps.Add(play, 0x10);
    macro->m_macroSteps.Add(outside, 4);
    macro->m_activators.Add(power, 0);
    // This link points forward, since the group is item 1 and Macro is item 2. Links can therefore
    // be redirected only after all items have been copied.
    group->m_aActivators.Add(macro, 0);
    group->m_nTextSizeLimit = 9;
    source.m_dwEditLock = 1;
    source.m_aDongles = QByteArray::fromHex("00010100");
    source.m_nDelayFactor = 40;
    source.m_nBand = 1;
    source.m_wFlags = DEVF_NO_WEB;
    source.m_nDeviceType = 3;
    source.m_dwReserved2 = 9;
    source.m_cdButtonDefault.m_bySetFlags = CColor_Def::kTextSet;
    source.m_nRepeat = 4;
    source.m_nUnitCode = 6;
    source.SetZone(2);
    source.m_pPowerOnButton = power;
    source.m_aActivators.Add(power, 0);
    source.SetName("Source");
    // Naming both devices beforehand gives each its own GUID, so the comparison after the copy
    // shows that the target keeps its identity.
    device.SetName("Copy");

    device.CopyFrom(&source);

    EXPECT_EQ(device.m_dwEditLock, 1u);
    EXPECT_EQ(device.m_aDongles.toHex(), "00010100");
    EXPECT_EQ(device.m_nDelayFactor, 40);
    EXPECT_EQ(device.m_nBand, 1);
    EXPECT_EQ(device.m_wFlags, DEVF_NO_WEB);
    EXPECT_EQ(device.m_nDeviceType, 3);
    EXPECT_EQ(device.m_dwReserved2, 9u);
    EXPECT_EQ(device.m_cdButtonDefault.m_bySetFlags, CColor_Def::kTextSet);
    EXPECT_EQ(device.GetName(), "Copy") << "name, GUID, repeat, unit code, zone, power-on button stay";
    EXPECT_NE(device.m_aGuid, source.m_aGuid);
    EXPECT_EQ(device.m_nRepeat, 0);
    EXPECT_EQ(device.m_nUnitCode, 0);
    EXPECT_EQ(device.GetZone(), 0);
    EXPECT_EQ(device.m_pPowerOnButton, nullptr);
    EXPECT_EQ(device.m_aActivators.GetSize(), 0);

    ASSERT_EQ(device.GetItemCount(), 3);
    auto* powerCopy = dynamic_cast<CUserButton*>(device.GetItemAt(0));
    auto* groupCopy = dynamic_cast<CButtonGroup*>(device.GetItemAt(1));
    auto* macroCopy = dynamic_cast<CUserButton*>(device.GetItemAt(2));
    // The following checks use these pointers, so the test has to stop here if an item came back
    // as another class.
    ASSERT_TRUE(powerCopy && groupCopy && macroCopy);
    ASSERT_EQ(groupCopy->GetButtonCount(), 1);
    auto* playCopy = dynamic_cast<CUserButton*>(groupCopy->GetItemAt(0));
    ASSERT_NE(playCopy, nullptr);
    EXPECT_EQ(powerCopy->GetName(-1), "Power");
    EXPECT_EQ(powerCopy->m_rcWindow, (RECT{10, 12, 70, 40}));
    EXPECT_EQ(powerCopy->m_colors.m_clrFill, 0x123456u);
    EXPECT_EQ(powerCopy->GetDevice(), &device);
    EXPECT_EQ(powerCopy->GetParentView(), &device);
    EXPECT_NE(powerCopy->m_aGuid, power->m_aGuid);
    EXPECT_EQ(playCopy->GetParentView(), groupCopy);
    EXPECT_EQ(playCopy->GetDevice(), &device);
    EXPECT_EQ(groupCopy->GetName(1), "Transport");
    EXPECT_EQ(groupCopy->GetTextSizeLimit(), 9);

    ASSERT_EQ(macroCopy->m_macroSteps.GetSize(), 3);
    EXPECT_EQ(macroCopy->m_macroSteps.GetAt(0), powerCopy);
    EXPECT_EQ(macroCopy->m_macroSteps.GetAt(1), playCopy) << "inside a group too";
    EXPECT_EQ(macroCopy->m_macroSteps.GetAt(2), outside) << "another device's button stays";
    EXPECT_EQ(macroCopy->m_activators.GetAt(0), powerCopy);
    // The links end up inside the copied tree, and the next line makes sure the redirect did not
    // also rewrite the source's steps.
    EXPECT_EQ(groupCopy->m_aActivators.GetAt(0), macroCopy);
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), power) << "the source keeps its own links";
}

TEST_F(Device, ExportWritesTheBodyInStreamOrder)
{
    device.m_strName = "TV";
    device.m_dwEditLock = 1;
    device.m_nDelayFactor = 0x30;
    device.m_nBand = 3;
    device.m_wFlags = DEVF_HIDE_OUTSIDE_LEARN;
    device.SetUeiCode(2, 0x99, 1);
    device.SetZone(4);
    device.m_tsPowerOnWait = 10;
    device.m_nSendMethod = SENDMETHOD_ALTERNATE;
    device.m_nUnitCode = 5;
    // A two-byte GUID set by hand keeps the expected text short and fixed; SetName would have made
    // a new 16-byte one.
    device.m_aGuid = QByteArray::fromHex("0102");
    device.m_dwReserved2 = 7;
    device.m_nDeviceType = 8;
    AddButton(device, "A");
    CTextExport ex;
    device.Export(ex);
    // The digits show each field's width: the delay factor 0x30 takes one byte, the flags two, and
    // the wait of 10 eight bytes, ending in 0a. Byte arrays carry their length, so the default
    // selection appears as 4 and then 01, 00, 00, 00. The colour definitions are objects 1 to 3,
    // which makes button A number 4. Reordering or resizing a field breaks this stream layout.
    EXPECT_EQ(ex.text, ",\"TV\",0x00000001,0x30,0x00000003,0x0001,0x00000002,0x00000099,0x00000001,0x00000004"
                       ",0x000000000000000a,0x00000001,0x00000005[0x01,0x00000004,0x01,0x00,0x00,0x00]"
                       "[0x01,0x00000002,0x01,0x02],0x00000007,0x00000008{!0x00000001,CColor_Def!}"
                       "{!0x00000002,CColor_Def!}{!0x00000003,CColor_Def!}[0x00,0x00000001{!0x00000004,CUserButton!}]");

    // With storing off, both export calls must leave the text empty.
    CTextExport reading;
    reading.storing = false;
    device.Export(reading);
    device.ExportLinks(reading);
    EXPECT_EQ(reading.text, "");
}

TEST_F(Device, ExportLinksWritesItemsThenPowerOnButtonThenPrunedActivators)
{
    host.devices = {&device};
    CUserButton* a = AddButton(device, "A");
    // This button is on no device in host.devices, so its activator entry is dropped during the
    // export, while the entry for a stays.
    CUserButton gone;
    device.m_pPowerOnButton = a;
    device.m_aActivators.Add(&gone, 0);
    device.m_aActivators.Add(a, 0);
    CTextExport ex;
    // Writing the button first gives it object number 1. Clearing the text does not reset the
    // numbering, so the power-on button comes out as the back reference {*0x00000001*} and new
    // objects start at 2.
    ex.WriteObject(a);
    ex.text.clear();
    device.ExportLinks(ex);
    EXPECT_EQ(ex.text, "{!0x00000002,CUserButtonArray!}{!0x00000003,CUserButtonArray!}{*0x00000001*}"
                       "{!0x00000004,CUserButtonArray!}");
    // The expected text shows the activator array only as an object, so the pruning has to be
    // checked on the device itself.
    EXPECT_EQ(device.m_aActivators.GetSize(), 1);
}

namespace
{

// Writes its label to a shared journal when unlinked and when deleted, so the order of both can be
// compared. The journal is only borrowed and must outlive the button.
class UnlinkRecordingButton : public CUserButton
{
public:
    explicit UnlinkRecordingButton(QStringList* journal) : m_journal(journal) {}
    ~UnlinkRecordingButton() override { m_journal->append("delete " + m_strLabel); }
    void Unlink() override { m_journal->append("unlink " + m_strLabel); }

private:
    QStringList* m_journal;
};

// Notes which devices it was told to forget; one instance per slot shows which drivers were
// reached.
class RemoveRecordingDriver : public CBase_IO
{
public:
    int RemoveDevice(ISendDevice* device) override
    {
        removed.append(device);
        return 0;
    }
    QList<ISendDevice*> removed;
};

} // namespace

TEST_F(Device, DestroyPanelUnlinksAndDeletesTheItemsLastFirstAndDriversForgetTheDevice)
{
    QStringList journal;
    for (const QString label : {"A", "B"}) {
        // Built by hand because the panel must hold the recording subclass. The device owns the
        // buttons from here on and DestroyPanel deletes them, while the journal still exists.
        auto* button = new UnlinkRecordingButton(&journal);
        button->SetDevice(&device);
        device.AddItem(button);
        button->CreateButton(&device, label, 0, RECT{30, 24, 90, 48}, -1, -1, -1);
    }
    // One key trigger puts something in the list, so that finding it empty after DestroyPanel
    // means something.
    static_cast<CUserButton*>(device.GetItemAt(0))->m_dwKeyTrigger = 0x41;
    device.AfterLoad();
    ASSERT_EQ(device.GetKeyTriggers().size(), 1);
    RemoveRecordingDriver first;
    RemoveRecordingDriver third;
    // Slots 1 and 3 stay without a driver and must be passed over. Slot 2 is not in the default
    // selection, yet its driver is told too, so the notice does not depend on the selected slots.
    host.dongleSlots[0].pDriver = &first;
    host.dongleSlots[2].pDriver = &third;

    device.DestroyPanel();
    // Each item is unlinked and deleted before the next one is touched, starting from the end of
    // the list.
    EXPECT_EQ(journal, (QStringList{"unlink B", "delete B", "unlink A", "delete A"}));
    EXPECT_EQ(device.GetItemCount(), 0);
    EXPECT_TRUE(device.GetKeyTriggers().isEmpty());
    EXPECT_EQ(first.removed, QList<ISendDevice*>{&device});
    EXPECT_EQ(third.removed, QList<ISendDevice*>{&device});
    host.dongleSlots[0].pDriver = host.dongleSlots[2].pDriver = nullptr; // the device outlives these drivers
}
