/*
 * Loads buttons from hand-built files of many versions and checks which fields each layout fills,
 * converts or leaves at a default, then stores buttons and reads them back. The global
 * `g_nConfigVersion` selects the layout, so it must be set before anything is loaded. A button is
 * read in two passes: Serialize takes its own fields, and SerializeLinks later takes its macro
 * steps and activators, which refer to objects already read. The fixture's fake host supplies the
 * icon names and the template mode.
 */
#include "panels/UserButton.h"

#include "ButtonFiles.h"
#include "StandIns.h"
#include "fakes/FakeButtonHost.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

class UserButtonArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An archive creates the objects it reads through their classes, so these are registered
        // before any load.
        RegisterPanelClasses();
        RegisterStandIns();
        // Icons 1 and 2 share a name on purpose: tests tell them apart by number, while the name
        // leads to the same key function.
        host.iconNames = {{1, "Clock"}, {2, "Clock"}, {3, "Play"}};
    }

    // Loads the file into a new button and checks that every byte was read.
    std::unique_ptr<CUserButton> Load(const ButtonFile& file)
    {
        g_nConfigVersion = file.Version();
        auto button = std::make_unique<CUserButton>();
        CArchive ar(file.Data());
        button->Serialize(ar);
        // Bytes left over mean that the load took fewer fields than this version holds, even if
        // the checked fields look right.
        EXPECT_EQ(ar.Remaining(), 0) << "version " << file.Version();
        return button;
    }

    static std::unique_ptr<CUserButton> LoadObject(const QByteArray& bytes)
    {
        return LoadStored<CUserButton>(bytes, kCurrentConfigVersion);
    }

    // Members are destroyed in reverse order, so the environment outlives the host.
    ButtonFileEnvironment env;
    FakeButtonHost host;
};

// Rows 1 to 10 of every version, from the command signal to the key trigger.
ButtonFile& FirstRows(ButtonFile& f, const QString& label, DWORD style, DWORD keyTrigger = 0x241)
{
    // The 7 is the text size, the 1 the menu lock and the second empty reference the owning
    // device. Callers write the command signal and the trigger first, because the trigger changes
    // form: raw bytes in the files up to 316, a whole signal in those from 318.
    return f.Str(label).Dw(style).Rect(30, 24, 60, 48).Dw(7).NoObject().Dw(1).NoObject().Dw(keyTrigger);
}

} // namespace

TEST_F(UserButtonArchive, Version100CarriesTheFirstTenRowsOnly)
{
    ButtonFile f(100);
    f.Signal("6432").Bytes("1020");
    FirstRows(f, "Vol+", 0);
    auto b = Load(f);

    EXPECT_EQ(b->m_sigCommand.GetDataSize(0), 2);
    // The expected bytes come from the same conversion, so the test shows that loading applies it,
    // not which numbers it yields.
    CIRSignal converted;
    converted.SetData(QByteArray::fromHex("1020"), 0, 0, 1);
    converted.ConvertOldTiming();
    QByteArray expected;
    converted.GetData(expected, 0);
    QByteArray trigger;
    b->m_sigTrigger.GetData(trigger, 0);
    EXPECT_EQ(trigger, expected) << "old trigger timing is converted once on load";
    // Trigger bytes without a description get this name; the next test shows that an empty trigger
    // gets none.
    EXPECT_EQ(b->m_sigTrigger.GetName(), "<IR Trigger>");
    EXPECT_EQ(b->m_strLabel, "Vol+");
    EXPECT_EQ(b->m_dwStyle, WS_CLIPSIBLINGS);
    // A pixel is 200/3 units: 30 becomes 2000, 24 becomes 1600, 60 becomes 4000 and 48 becomes
    // 3200. The window rectangle keeps the pixels.
    EXPECT_EQ(b->m_rcLayout, (RECT{2000, 1600, 4000, 3200})) << "pixels of old files become panel units";
    EXPECT_EQ(b->m_rcWindow, (RECT{30, 24, 60, 48}));
    // The file does hold a text size, the 7 of the first rows; it is read to stay in step and then
    // dropped.
    EXPECT_EQ(b->m_nTextSize, -1) << "files before 328 get best fit";
    EXPECT_EQ(b->m_bMenuLocked, 1);
    EXPECT_EQ(b->m_dwKeyTrigger, 0x241u);
    EXPECT_EQ(b->m_dwReserved, 0u);
    EXPECT_EQ(b->m_aGuid.size(), 16) << "a new GUID";
    EXPECT_EQ(b->m_nAction, ACTION_NONE);
    EXPECT_FALSE(b->m_timeTrigger.IsDefined());
    EXPECT_EQ(b->m_nIcon, -1);
    EXPECT_EQ(b->m_nIconSize, -1);
    EXPECT_EQ(b->m_nFunctionKey, -1);
}

TEST_F(UserButtonArchive, Version100WithoutTriggerHasNoDescription)
{
    ButtonFile f(100);
    f.Signal("").Bytes("");
    FirstRows(f, "Play", 0);
    auto b = Load(f);
    EXPECT_EQ(b->m_sigTrigger.GetName(), "");
    EXPECT_EQ(b->m_nFunctionKey, 2) << "the label names a key function";
}

// Files from 226 to 303 hold two more values before the reserved word.
TEST_F(UserButtonArchive, Version300DropsTwoValuesBeforeTheReservedWord)
{
    ButtonFile f(300);
    f.Signal("64", "Mute").Bytes("");
    // The differing values show which one is kept: 0xAAAA and 0xBBBB are dropped and 0x55 is the
    // reserved word. If they were not read past, all that follows would be read eight bytes too
    // early.
    FirstRows(f, "Mute", 0).Str("Trig").Dw(0xAAAA).Dw(0xBBBB).Dw(0x55).Bytes("00112233445566778899aabbccddeeff");
    auto b = Load(f);
    EXPECT_EQ(b->m_sigCommand.GetName(), "Mute");
    EXPECT_EQ(b->m_sigTrigger.GetName(), "Trig");
    EXPECT_EQ(b->m_dwReserved, 0x55u);
    EXPECT_EQ(b->m_aGuid.toHex(), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(b->m_rcLayout, (RECT{2000, 1600, 4000, 3200}));
}

TEST_F(UserButtonArchive, Version316OldClockLabelBecomesItsIcon)
{
    ButtonFile f(316);
    f.Signal("64").Bytes("3030");
    // With BS_ICON the label of such a file is an icon's resource name, not text. The trigger's
    // description follows the rows as a string of its own.
    FirstRows(f, "IDI_LCLOCK", BS_ICON).Str("Doorbell").Dw(9).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_SEND);
    auto b = Load(f);
    EXPECT_EQ(b->m_sigTrigger.GetName(), "Doorbell");
    EXPECT_EQ(b->m_sigTrigger.GetDataSize(0), 2);
    EXPECT_EQ(b->m_nIcon, 2) << "IDI_CLOCK2";
    EXPECT_EQ(b->m_strLabel, "") << "the label read has the last word over the icon's name";
    EXPECT_EQ(b->m_dwStyle, BS_ICON | WS_CLIPSIBLINGS);
    EXPECT_EQ(b->m_nAction, ACTION_SEND);
    EXPECT_EQ(b->m_rcLayout, (RECT{30, 24, 60, 48})) << "from 307 on the file holds panel units";
    // The label is empty by now, so the key can only come from the host's name for icon 2,
    // "Clock".
    EXPECT_EQ(b->m_nFunctionKey, 3) << "from the icon's name";
}

TEST_F(UserButtonArchive, Version318HasTheTriggerAsSignalButNoTimeTrigger)
{
    ButtonFile f(318);
    // The trigger carries its own name here, so no description string follows the first rows.
    f.Signal("64").Signal("3030", "Doorbell");
    FirstRows(f, "IDI_SCLOCK", BS_ICON).Dw(0).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_NONE);
    auto b = Load(f);
    EXPECT_EQ(b->m_sigTrigger.GetName(), "Doorbell");
    EXPECT_EQ(b->m_nIcon, 1) << "IDI_CLOCK1";
    EXPECT_FALSE(b->m_timeTrigger.IsDefined());
}

TEST_F(UserButtonArchive, Version327KeepsItsIconButNotItsTextSize)
{
    ButtonFile f(327);
    f.Signal("64").Signal("");
    FirstRows(f, "Play", BS_ICON).Dw(0).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_SEND);
    // Time of day, trigger flags, then the icon number. The icon size is not in the file yet and
    // falls back to -1.
    f.Int64(3600).Dw(0x8004).Dw(3);
    auto b = Load(f);
    EXPECT_EQ(b->m_nIcon, 3);
    EXPECT_EQ(b->m_strLabel, "Play") << "a stored icon is not derived from the label";
    EXPECT_EQ(b->m_nTextSize, -1);
    EXPECT_EQ(b->m_nIconSize, -1);
    EXPECT_EQ(b->m_timeTrigger.m_dwFlags, 0x8004u);
    EXPECT_EQ(b->m_timeTrigger.GetTimeOfDay(), 3600);
}

TEST_F(UserButtonArchive, Version328KeepsBothSizes)
{
    ButtonFile f(328);
    f.Signal("64").Signal("");
    FirstRows(f, "TV", 0).Dw(0).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_SEND);
    // An empty time trigger, no icon, then the icon size, which completes this layout.
    f.Int64(0).Dw(0).Dw(DWORD(-1)).Dw(4);
    auto b = Load(f);
    EXPECT_EQ(b->m_nTextSize, 7);
    EXPECT_EQ(b->FontUsed(), 7) << "a fixed size is the size in use";
    EXPECT_EQ(b->m_nIconSize, 4);
    EXPECT_EQ(b->m_nFunctionKey, 0) << "derived from the label";
}

// The function key is read from 329 on and derived only for files before 330.
TEST_F(UserButtonArchive, FunctionKeyDerivedOnlyBefore330)
{
    for (const int version : {329, 330}) {
        ButtonFile f(version);
        f.Signal("64").Signal("");
        FirstRows(f, "Play", 0).Dw(0).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_SEND);
        // The last value is the function key, stored as -1 in both files.
        f.Int64(0).Dw(0).Dw(DWORD(-1)).Dw(4).Dw(DWORD(-1));
        if (version >= 330)
            f.Word(BTNFLAG_HIDE_LABEL);
        auto b = Load(f);
        // In 329 the stored -1 is replaced by the key for "Play", which is 2. From 330 on -1 is a
        // real choice of no key and must survive the load.
        EXPECT_EQ(b->m_nFunctionKey, version == 329 ? 2 : -1) << version;
        EXPECT_EQ(b->m_wFlags, version == 330 ? BTNFLAG_HIDE_LABEL : 0) << version;
        EXPECT_EQ(b->m_colors.m_bySetFlags, 0) << "colours come from 331 on";
    }
}

TEST_F(UserButtonArchive, Version335RunActionWithoutTitleBarOrKeys)
{
    ButtonFile f(335);
    f.Signal("").Signal("");
    FirstRows(f, "Editor", 0).Dw(0).Bytes("00112233445566778899aabbccddeeff").Dw(ACTION_RUN);
    f.Int64(0).Dw(0).Dw(DWORD(-1)).Dw(4).Dw(1).Word(0).Colors(0x00FF00, 0x0000FF);
    // Program, arguments and directory end this file. The title bar and the key lists are not read
    // for 335, or the load would run past the end.
    f.Str("/usr/bin/editor").Str("--new").Str("/tmp");
    auto b = Load(f);
    EXPECT_EQ(b->m_nAction, ACTION_RUN);
    EXPECT_EQ(b->m_keyAction.m_strProgram, "/usr/bin/editor");
    EXPECT_EQ(b->m_keyAction.m_strArguments, "--new");
    EXPECT_EQ(b->m_keyAction.m_strDirectory, "/tmp");
    EXPECT_EQ(b->m_keyAction.m_strTitleBar, "");
    EXPECT_TRUE(b->m_keyAction.m_adwKeys.isEmpty());
    EXPECT_EQ(b->m_colors.m_clrFill, 0x00FF00u);
    EXPECT_EQ(b->m_colors.m_clrText, 0x0000FFu);
    EXPECT_EQ(b->m_nFunctionKey, 1);
}

TEST_F(UserButtonArchive, ShortRectangleIsEndOfFile)
{
    ButtonFile f(339);
    // After the style only three of the rectangle's four numbers follow. `Load` cannot be used,
    // since it expects a complete file.
    f.Signal("").Signal("").Str("x").Dw(0).Dw(1).Dw(2).Dw(3);
    g_nConfigVersion = 339;
    CUserButton b;
    CArchive ar(f.Data());
    try {
        b.Serialize(ar);
        FAIL() << "loaded a 12-byte rectangle";
    } catch (const CArchiveException& e) {
        // The cause is checked as well, so that a refusal for another reason does not pass for a
        // short file.
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

// The owning device must be a device; until the device class exists no object can be one.
TEST_F(UserButtonArchive, DeviceReferenceOfAnotherClassIsRefused)
{
    ButtonFile f(339);
    f.Signal("").Signal("").Str("x").Dw(0).Rect(0, 0, 1, 1).Dw(0).NoObject().Dw(0);
    CArchive other;
    ParentStandIn notADevice;
    other.WriteObject(&notADevice);
    g_nConfigVersion = 339;
    // The fields before end just ahead of the device reference, so the appended object is read in
    // its place.
    CArchive ar(f.Data() + other.Bytes());
    CUserButton b;
    EXPECT_THROW(b.Serialize(ar), CArchiveException);
    // The object was created before it was refused, and no button took it over, so the archive has
    // to free it.
    ar.DeleteLoadedObjects();
}

// Mend: a GUID of any length but 16 cannot name the button; it is replaced.
TEST_F(UserButtonArchive, StoredGuidOfWrongLengthIsReplaced)
{
    struct Case {
        const char* stored;
        bool kept;
    };
    // Lengths of 5, 17, 0 and 16 bytes; only the last is kept.
    for (const Case c : {Case{"0011223344", false}, Case{"00112233445566778899aabbccddeeff00", false}, Case{"", false},
                         Case{"00112233445566778899aabbccddeeff", true}}) {
        ButtonFile f(339);
        f.Signal("").Signal("");
        FirstRows(f, "x", 0).Dw(0).Bytes(c.stored);
        // Action, time of day and flags, icon, icon size, function key, button flags and colours;
        // the next line adds the empty key action with its four strings and two lists. The layout
        // must be complete, because `Load` checks that nothing is left.
        f.Dw(0).Int64(0).Dw(0).Dw(DWORD(-1)).Dw(DWORD(-1)).Dw(DWORD(-1)).Word(0).Colors(0, 0);
        f.Str("").Str("").Str("").Str("").Dwords({}).Dwords({});
        auto b = Load(f);
        ASSERT_EQ(b->m_aGuid.size(), 16) << c.stored;
        EXPECT_EQ(b->m_aGuid == QByteArray::fromHex(c.stored), c.kept) << c.stored;
    }
}

namespace
{
// Gives the fields values that a new button does not have, so that one lost on the way shows up as
// a difference.
void Fill(CUserButton& b)
{
    QByteArray timing = QByteArray::fromHex("6432ff10");
    b.m_sigCommand.SetData(timing, 0, 0, 1);
    b.m_sigCommand.SetName("Power");
    b.m_sigCommand.SetCarrier(105);
    b.m_sigTrigger.SetData(QByteArray::fromHex("1020"), 0, 0, 1);
    b.m_sigTrigger.SetName("Remote power");
    b.m_dwReserved = 0xDEADBEEF;
    b.m_nFunctionKey = 2;
    b.m_wFlags = BTNFLAG_HIDE_LABEL;
    b.m_strLabel = "Power\non";
    b.m_nIcon = -3;
    b.m_nIconSize = 5;
    b.m_nTextSize = 11;
    b.m_bMenuLocked = 1;
    b.m_dwKeyTrigger = 0x270;
    b.m_nAction = ACTION_KEYBOARD;
    b.m_timeTrigger.m_dwFlags = TT_ENABLED | 0x41;
    b.m_timeTrigger.m_tTimeOfDay = 7 * 3600;
    const COLORREF red = 0xFF;
    b.m_colors.SetColor(CLRSEL_FILL, &red);
    b.m_keyAction.m_strProgram = "/usr/bin/player";
    b.m_keyAction.m_strArguments = "-x";
    b.m_keyAction.m_strDirectory = "/srv";
    b.m_keyAction.m_strTitleBar = "Player";
    b.m_keyAction.m_adwKeys = {0x20041, 0x0442};
    b.m_keyAction.m_adwSpare = {7};
    // Creation takes label, icon and sizes as arguments, so the values set above are passed again
    // to keep them. The rectangle is in window pixels.
    b.CreateButton(nullptr, b.m_strLabel, BS_ICON | BS_MULTILINE, RECT{30, 24, 90, 54}, b.m_nIcon, b.m_nTextSize,
                   b.m_nIconSize);
}
} // namespace

TEST_F(UserButtonArchive, StoreLoadStoreGivesTheSameBytes)
{
    CUserButton original;
    Fill(original);
    const QByteArray first = StoreObject(original);
    auto loaded = LoadObject(first);
    ASSERT_TRUE(loaded);
    // Equal bytes prove that what was written is also read back. A field left out of the store
    // would not show here, which is why single fields are compared below.
    EXPECT_EQ(StoreObject(*loaded), first);

    EXPECT_EQ(loaded->m_aGuid, original.m_aGuid);
    EXPECT_EQ(loaded->m_rcLayout, original.m_rcLayout);
    EXPECT_EQ(loaded->m_sigCommand.GetCarrier(), 105);
    EXPECT_EQ(loaded->m_sigTrigger.GetName(), "Remote power");
    EXPECT_EQ(loaded->m_keyAction.m_adwKeys, (QList<quint32>{0x20041, 0x0442}));
    EXPECT_EQ(loaded->m_keyAction.m_adwSpare, QList<quint32>{7});
    EXPECT_EQ(loaded->m_timeTrigger.m_dwFlags, TT_ENABLED | 0x41);
    EXPECT_EQ(loaded->m_nFunctionKey, 2);
    EXPECT_EQ(loaded->m_dwReserved, 0xDEADBEEFu);
    EXPECT_EQ(loaded->m_nIcon, -3);
}

TEST_F(UserButtonArchive, ParentViewIsAReferenceToItsHolder)
{
    ParentStandIn parent;
    CUserButton button;
    button.CreateButton(&parent, "A", 0, RECT{0, 0, 30, 15}, -1, -1, -1);
    CArchive ar;
    // The parent goes first, so the button's link to it is stored as a reference to a known object
    // and not as a second copy.
    ar.WriteObject(&parent);
    ar.WriteObject(&button);

    CArchive load(ar.Bytes());
    std::unique_ptr<CObject> loadedParent(load.ReadObject(RUNTIME_CLASS(ParentStandIn)));
    // Declared after the parent and so destroyed before it; the button only points to its parent.
    std::unique_ptr<CUserButton> loaded(load.ReadObjectOf<CUserButton>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_pParentView, loadedParent.get());
}

// Storing takes a real move of the window, and only a real one.
TEST_F(UserButtonArchive, StoringSyncsTheLayoutFirst)
{
    CUserButton button;
    button.CreateButton(nullptr, "A", 0, RECT{30, 24, 60, 48}, -1, -1, -1);
    // Moved right by two pixels without touching the layout. Storing converts the new edges: 32 *
    // 200 / 3 is 2133 and 62 * 200 / 3 is 4133, while top and bottom stay.
    button.m_rcWindow = RECT{32, 24, 62, 48};
    auto loaded = LoadObject(StoreObject(button));
    EXPECT_EQ(loaded->m_rcLayout, (RECT{2133, 1600, 4133, 3200}));
}

TEST_F(UserButtonArchive, TemplateKeepsNamesButNoGuidSignalOrSchedule)
{
    CUserButton original;
    Fill(original);
    // Set around the store alone, so both loads below run as ordinary ones.
    host.savingTemplate = true;
    const QByteArray bytes = StoreObject(original);
    host.savingTemplate = false;
    EXPECT_FALSE(bytes.contains(original.m_aGuid));

    auto first = LoadObject(bytes);
    // The same bytes are loaded twice to show that the GUID is made on loading: one kept in the
    // template would be equal in both buttons.
    auto second = LoadObject(bytes);
    ASSERT_TRUE(first && second);
    for (const auto* b : {first.get(), second.get()}) {
        EXPECT_TRUE(b->m_sigCommand.IsEmpty(-1));
        EXPECT_EQ(b->m_sigCommand.GetName(), "Power");
        // The carrier of 105 goes with the signal data; only the name stays.
        EXPECT_EQ(b->m_sigCommand.GetCarrier(), 0);
        EXPECT_TRUE(b->m_sigTrigger.IsEmpty(-1));
        EXPECT_EQ(b->m_sigTrigger.GetName(), "Remote power");
        EXPECT_FALSE(b->m_timeTrigger.IsDefined());
        EXPECT_EQ(b->m_strLabel, "Power\non");
        EXPECT_EQ(b->m_keyAction.m_strProgram, "/usr/bin/player");
        EXPECT_EQ(b->m_aGuid.size(), 16);
        EXPECT_NE(b->m_aGuid, original.m_aGuid);
    }
    EXPECT_NE(first->m_aGuid, second->m_aGuid) << "every button made from a template gets its own GUID";
}

namespace
{
// The first pass stores the linked objects, the link pass the button's lists.
struct Links {
    ListedButton a, b;
};

// Writes both objects before the lists, so that the lists hold references to them. `lists` decides
// the layout of the link part.
QByteArray LinkFile(Links& objects, int version, const std::function<void(CArchive&)>& lists)
{
    CArchive ar;
    ar.WriteObject(&objects.a);
    ar.WriteObject(&objects.b);
    lists(ar);
    // Steers the load that follows, so no other version may be set before LoadLinks runs.
    g_nConfigVersion = version;
    return ar.Bytes();
}

// Writes the objects alone, without click codes, as old files hold their links.
void PlainArray(CArchive& ar, const QList<CObject*>& items)
{
    CObArray array;
    array.m_items = items;
    array.Serialize(ar);
}

struct LoadedLinks {
    std::unique_ptr<CObject> a, b;
    // Declared last and so destroyed first, while the objects its lists point to still exist.
    CUserButton button;
};

// Reads in the order LinkFile wrote: the two objects, then the links that refer to them. The
// button is passed in, so a test can prepare it before its links are read.
void LoadLinks(const QByteArray& bytes, LoadedLinks& out)
{
    CArchive ar(bytes);
    out.a.reset(ar.ReadObject(nullptr));
    out.b.reset(ar.ReadObject(nullptr));
    out.button.SerializeLinks(ar);
    EXPECT_EQ(ar.Remaining(), 0);
}
} // namespace

TEST_F(UserButtonArchive, LinksRoundTripWithTheirCodes)
{
    Links objects;
    host.held = {&objects.a, &objects.b};
    CUserButton button;
    button.m_macroSteps.Add(&objects.a, CLICKCODE_NO_HOLD);
    button.m_macroSteps.Add(&objects.b, CLICKCODE_PREV);
    // The second object is in both lists and must load as one object in both places, so pointers
    // are compared below, not contents.
    button.m_activators.Add(&objects.b, 0);
    const QByteArray bytes = LinkFile(objects, 339, [&](CArchive& ar) { button.SerializeLinks(ar); });

    LoadedLinks loaded;
    LoadLinks(bytes, loaded);
    ASSERT_EQ(loaded.button.m_macroSteps.GetSize(), 2);
    EXPECT_EQ(loaded.button.m_macroSteps.GetAt(1), loaded.b.get());
    EXPECT_EQ(loaded.button.m_macroSteps.GetCodeAt(0), CLICKCODE_NO_HOLD);
    ASSERT_EQ(loaded.button.m_activators.GetSize(), 1);
    EXPECT_EQ(loaded.button.m_activators.GetAt(0), loaded.b.get());
}

TEST_F(UserButtonArchive, OldLinksArePlainArraysClickedPlainly)
{
    struct Case {
        int version;
        bool activatorsStored;
    };
    // 318 and 319 lie on either side of the change: the older file ends after the steps, so
    // reading activators from it would run past its end.
    for (const Case c : {Case{318, false}, Case{319, true}, Case{330, true}}) {
        Links objects;
        const QByteArray bytes = LinkFile(objects, c.version, [&](CArchive& ar) {
            PlainArray(ar, {&objects.a, &objects.b});
            if (c.activatorsStored)
                PlainArray(ar, {&objects.b});
        });
        LoadedLinks loaded;
        LoadLinks(bytes, loaded);
        ASSERT_EQ(loaded.button.m_macroSteps.GetSize(), 2) << c.version;
        // Without stored codes each old step gets this one as its default.
        EXPECT_EQ(loaded.button.m_macroSteps.GetCodeAt(1), CLICKCODE_SHIFT_NEXT);
        EXPECT_EQ(loaded.button.m_activators.GetSize(), c.activatorsStored ? 1 : 0) << c.version;
    }
}

TEST_F(UserButtonArchive, OldPlainArrayOfSomethingUnclickableIsRefused)
{
    ParentStandIn notClickable;
    CArchive ar;
    ar.WriteObject(&notClickable);
    PlainArray(ar, {&notClickable});
    g_nConfigVersion = 320;
    CArchive load(ar.Bytes());
    // Reading the object itself succeeds; the refusal comes from the link pass, which checks what
    // the reference points to. `first` keeps the object owned when that throws.
    std::unique_ptr<CObject> first(load.ReadObject(nullptr));
    CUserButton button;
    EXPECT_THROW(button.SerializeLinks(load), CArchiveException);
}

// Files before 304 stored no action: the links decide it.
TEST_F(UserButtonArchive, ActionOfOldFilesComesFromStepsOrSignal)
{
    struct Case {
        bool steps;
        bool signal;
        DWORD action;
    };
    // Steps win over a signal, and a signal over nothing.
    for (const Case c :
         {Case{true, true, ACTION_MACRO}, Case{false, true, ACTION_SEND}, Case{false, false, ACTION_NONE}}) {
        Links objects;
        const QByteArray bytes = LinkFile(objects, 303, [&](CArchive& ar) {
            PlainArray(ar, c.steps ? QList<CObject*>{&objects.a} : QList<CObject*>{});
        });
        LoadedLinks loaded;
        // Set before the links are read, because SerializeLinks chooses the action and looks at
        // the signal to do so.
        if (c.signal)
            loaded.button.m_sigCommand.SetData(QByteArray::fromHex("6432"), 0, 0, 1);
        LoadLinks(bytes, loaded);
        EXPECT_EQ(loaded.button.m_nAction, c.action) << c.steps << c.signal;
    }
}
