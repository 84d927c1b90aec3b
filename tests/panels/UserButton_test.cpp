/*
 * Checks how a button derives, copies, exports and gives up its data, setting fields directly and
 * reading them back. The fixture puts up button files and a fake host before a test makes its
 * buttons. Tests seed the host with references or held buttons, run one method, then read which
 * questions, replacements or updates the host recorded. Export is compared as one text, so the
 * order of the fields is fixed too.
 */
#include "panels/UserButton.h"

#include "ButtonFiles.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/TextExport.h"
#include "support/QtPrinters.h"

#include <QSize>
#include <gtest/gtest.h>

namespace
{

class UserButton : public ::testing::Test
{
protected:
    // Built before host and destroyed after it, as declaration order rules; the buttons are locals
    // of the test bodies and go before both.
    ButtonFileEnvironment env;
    FakeButtonHost host;
};

// At 1.5 pixels per dialog unit a pixel is 66.7 panel units; two pixels are 133.
struct SyncCase {
    const char* name;
    // In pixels, while layout is in panel units, 100 to a dialog unit: 30 / 1.5 * 100 = 2000.
    RECT window;
    BOOL force;
    RECT layout;
};

class LayoutSync : public UserButton, public ::testing::WithParamInterface<SyncCase>
{
};

} // namespace

// A shift of one pixel, 67 panel units, leaves the stored rectangle alone; two pixels, 133,
// replace it. The force flag lets the single pixel through as well and is cleared by the call, so
// it lasts for one sync.
TEST_P(LayoutSync, OnlyRealMovesReachTheStoredRectangle)
{
    CUserButton b;
    b.CreateButton(nullptr, "A", 0, RECT{30, 24, 60, 48}, -1, -1, -1);
    ASSERT_EQ(b.m_rcLayout, (RECT{2000, 1600, 4000, 3200}));
    // Written straight into the field, so SyncLayoutRect is the first to see the move.
    b.m_rcWindow = GetParam().window;
    b.m_bForceLayoutSync = GetParam().force;
    b.SyncLayoutRect();
    EXPECT_EQ(b.m_rcLayout, GetParam().layout);
    EXPECT_EQ(b.m_bForceLayoutSync, 0);
}

// Edges that did not move keep their stored value: growing by two pixels to 62 and 50 gives 4133
// and 3333 and leaves 2000 and 1600. The names become part of the test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Moves, LayoutSync,
    ::testing::Values(SyncCase{"Unmoved", {30, 24, 60, 48}, 0, {2000, 1600, 4000, 3200}},
                      SyncCase{"OnePixelRight", {31, 24, 61, 48}, 0, {2000, 1600, 4000, 3200}},
                      SyncCase{"TwoPixelsRight", {32, 24, 62, 48}, 0, {2133, 1600, 4133, 3200}},
                      SyncCase{"OnePixelUp", {30, 23, 60, 47}, 0, {2000, 1600, 4000, 3200}},
                      SyncCase{"TwoPixelsDown", {30, 26, 60, 50}, 0, {2000, 1733, 4000, 3333}},
                      SyncCase{"OnePixelWider", {30, 24, 61, 48}, 0, {2000, 1600, 4000, 3200}},
                      SyncCase{"TwoPixelsWiderAndTaller", {30, 24, 62, 50}, 0, {2000, 1600, 4133, 3333}},
                      SyncCase{"OnePixelForced", {31, 24, 61, 48}, 1, {2067, 1600, 4067, 3200}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call must respect a rectangle that is already stored instead of deriving one from the
// window. The second shows what a repeated call keeps, the GUID and the icon size setting, and
// what it replaces, the style and the font.
TEST_F(UserButton, CreateButtonKeepsAStoredRectangleAndGivesAGuid)
{
    CUserButton b;
    b.m_rcLayout = RECT{100, 200, 300, 400};
    CObject parent;
    // The last three arguments are icon, text size and icon size; the result is the icon.
    EXPECT_EQ(b.CreateButton(&parent, "Go", BS_MULTILINE, RECT{1, 2, 3, 4}, 3, 30, 2), 3);
    EXPECT_EQ(b.m_rcLayout, (RECT{100, 200, 300, 400}));
    EXPECT_EQ(b.m_rcWindow, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(b.m_pParentView, &parent);
    EXPECT_EQ(b.m_dwStyle, BS_MULTILINE | BS_ICON | WS_CLIPSIBLINGS) << "an icon brings the icon style";
    EXPECT_EQ(b.m_nIconSizeUsed, 2);
    EXPECT_EQ(b.m_nTextSize, -1) << "a size outside the font table is best fit";
    ASSERT_EQ(b.m_aGuid.size(), 16);

    const QByteArray guid = b.m_aGuid;
    // Icon -1 means none, so the BS_ICON passed in is dropped and the icon size 4 is ignored.
    b.CreateButton(&parent, "Go", BS_ICON, RECT{1, 2, 3, 4}, -1, 5, 4);
    EXPECT_EQ(b.m_aGuid, guid) << "a GUID once given stays";
    EXPECT_EQ(b.m_dwStyle, WS_CLIPSIBLINGS) << "no icon, no icon style";
    EXPECT_EQ(b.m_nIconSize, 2) << "removing the icon keeps the size setting";
    EXPECT_EQ(b.FontUsed(), 5);
}

// The smaller side of the content rectangle plus 2 decides: a 100 by 60 window has a content of 93
// by 53, and 53 + 2 = 55 gives index 3.
TEST_F(UserButton, BestIconSizeIsTheLargestThatFitsInsideTheThemedFrame)
{
    struct Case {
        QSize window;
        RECT content;
        int best;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0, 0, 0}, 0},         {{20, 20}, {3, 3, 18, 18}, 0}, // 15 + 2 is below 23; index 0 is the fallback
        {{40, 40}, {4, 4, 37, 37}, 2},     // sides over 22 pixels lose one more pixel each
        {{100, 60}, {4, 4, 97, 57}, 3},    // the smaller side counts
        {{40, 23}, {4, 4, 37, 20}, 0},     // 16 + 2
        {{129, 129}, {4, 4, 126, 126}, 5}, // 122 + 2 falls short of 126 ...
        {{131, 131}, {4, 4, 128, 128}, 6}, // ... 124 + 2 reaches it
        {{128, 128}, {4, 4, 125, 125}, 5},
    };
    for (const Case& c : cases) {
        CUserButton b;
        // Placed at 10, 20 to show that the content rectangle is relative to the button itself.
        b.m_rcWindow = RECT{10, 20, 10 + c.window.width(), 20 + c.window.height()};
        EXPECT_EQ(b.GetContentRect(), c.content) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(b.GetBestIconSize(), c.best) << c.window.width() << "x" << c.window.height();
    }
}

// The first argument is cleared before the second is set: 0x0006 without 0x0004 is 0x0002, and
// 0x0001 added makes 0x0003. The result is the new value, so passing 0, 0 just reads it.
TEST_F(UserButton, ModifyFlagsClearsThenSets)
{
    CUserButton b;
    b.m_wFlags = 0x0006;
    EXPECT_EQ(b.ModifyFlags(0x0004, BTNFLAG_HIDE_LABEL), 0x0003);
    EXPECT_EQ(b.ModifyFlags(0, 0), 0x0003);
    EXPECT_EQ(b.ModifyFlags(0x0003, 0x0002), 0x0002) << "a bit in both lists ends up set";
    EXPECT_EQ(b.GetFlags(), 0x0002);
}

// DeriveIcon changes label and style in place. A hit empties the label and keeps BS_ICON; a miss
// returns -1, leaves the label as text and takes BS_ICON away. Without BS_ICON nothing is looked
// up, as the second row shows with a name that the first row finds.
TEST_F(UserButton, DeriveIconLooksUpTheLabelWithoutItsSizeSuffix)
{
    struct Case {
        QString label;
        DWORD style;
        int icon;
        QString labelAfter;
        DWORD styleAfter;
    };
    const QList<Case> cases = {
        {"IDI_PLAY_L", BS_ICON, 3, "", BS_ICON},
        {"IDI_PLAY_L", BS_MULTILINE, -1, "IDI_PLAY_L", BS_MULTILINE},
        {"IDI_PLAY_XL", BS_ICON | BS_MULTILINE, -1, "IDI_PLAY_XL", BS_MULTILINE},
        {"IDI_PLAY", BS_ICON, -1, "IDI_PLAY", 0},
        {"X", BS_ICON, -1, "X", 0},
    };
    // A copy, because the list is const and DeriveIcon writes to both fields.
    for (Case c : cases) {
        const QString label = c.label;
        EXPECT_EQ(CUserButton::DeriveIcon(c.label, c.style), c.icon) << label.toStdString();
        EXPECT_EQ(c.label, c.labelAfter) << label.toStdString();
        EXPECT_EQ(c.style, c.styleAfter) << label.toStdString();
    }
}

TEST_F(UserButton, ExportWritesTheBodyInStreamOrder)
{
    CUserButton b;
    b.CreateButton(nullptr, "Go", 0, RECT{30, 24, 60, 48}, 3, 9, 1);
    // Both settings go to -1 while the values in use stay 9 and 1, so the text shows which of the
    // two is written.
    b.m_nTextSize = -1;
    b.m_nIconSize = -1;
    b.m_aGuid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    b.m_dwReserved = 0x77;
    b.m_nAction = ACTION_SEND;
    b.m_nFunctionKey = -1;
    b.m_wFlags = BTNFLAG_HIDE_LABEL;
    b.m_dwKeyTrigger = 0x241;
    b.m_bMenuLocked = 1;
    b.m_keyAction.m_strProgram = "never exported";
    // Moved without a sync: 32 / 1.5 * 100 = 2133 = 0x855, where the old layout would give 0x7d0.
    b.m_rcWindow = RECT{32, 24, 62, 48};
    CTextExport ex;
    b.Export(ex);
    // The rectangle goes out as top, left, bottom, right, so 0x640 = 1600 comes before 0x855.
    // Objects appear as a running number and a class name, with number 0 for none; arrays have a
    // leading byte, then the element count. The style holds BS_ICON because the button has icon 3.
    EXPECT_EQ(ex.text, "{!0x00000001,CIRSignal!}{!0x00000002,CIRSignal!}"
                       ",\"Go\",0x04000040"
                       "[0x03,0x00000004,0x00000640,0x00000855,0x00000c80,0x00001025]"
                       ",0x00000009"
                       "{!0x00000000,0x00!},0x00000001{!0x00000000,0x00!},0x00000241,0x00000077"
                       "[0x01,0x00000010,0x00,0x11,0x22,0x33,0x44,0x55,0x66,0x77,0x88,0x99,0xaa,0xbb,0xcc,0xdd,0xee,"
                       "0xff],0x00000001{!0x00000003,CTimeTrigger!}"
                       ",0x00000003,0x00000001,0xffffffff,0x0001{!0x00000004,CColor_Def!}")
        << "the layout synced first: a two-pixel move is written; the font and icon size in use, not the settings";

    CTextExport reading;
    reading.storing = false;
    b.Export(reading);
    b.ExportLinks(reading);
    EXPECT_TRUE(reading.text.isEmpty());
}

// Created at size 5, then given 2 as the size in use and -1 as the setting, so the 2 in the text
// can come from m_nIconSizeUsed alone.
TEST_F(UserButton, ImagePassAddsTheIconAtTheSizeInUse)
{
    CUserButton b;
    b.CreateButton(nullptr, "Go", 0, RECT{30, 24, 60, 48}, 7, 9, 5);
    b.m_nIconSize = -1;
    b.m_nIconSizeUsed = 2;
    CTextExport ex;
    b.CollectExportImages(ex);
    EXPECT_EQ(ex.text, "<7:2>");

    CTextExport reading;
    reading.storing = false;
    b.CollectExportImages(reading);
    EXPECT_TRUE(reading.text.isEmpty());
}

TEST_F(UserButton, ExportLinksWritesPrunedStepsThenActivators)
{
    CUserButton b, kept, gone;
    // A button missing from this list counts as gone, and ExportLinks drops it from both arrays.
    host.held = {&kept};
    b.m_macroSteps.Add(&kept, 0);
    b.m_macroSteps.Add(&gone, 0);
    b.m_activators.Add(&gone, 0);
    CTextExport ex;
    b.ExportLinks(ex);
    EXPECT_EQ(ex.text, "{!0x00000001,CUserButtonArray!}{!0x00000002,CUserButtonArray!}");
    // The text does not show the entries, so the pruning is checked on the button, whose own lists
    // are shortened.
    EXPECT_EQ(b.m_macroSteps.GetSize(), 1);
    EXPECT_EQ(b.m_activators.GetSize(), 0);
}

namespace
{
// A source button with data for every action and an IR trigger.
void FillSource(CUserButton& s, DWORD action)
{
    s.CreateButton(nullptr, "Play", BS_MULTILINE, RECT{0, 0, 40, 20}, 3, 12, 2);
    s.m_nAction = action;
    s.m_bMenuLocked = 1;
    s.m_dwKeyTrigger = 0x250;
    s.m_dwReserved = 5;
    s.m_wFlags = BTNFLAG_HIDE_LABEL;
    s.m_nFunctionKey = 2;
    const COLORREF blue = 0xFF0000;
    s.m_colors.SetColor(CLRSEL_TEXT, &blue);
    // The command gets parts 0 and 1 and the trigger parts 0 and 2, so a copy of the first part
    // alone would be noticed.
    s.m_sigCommand.SetData(QByteArray::fromHex("6432"), 0, 0, 1);
    s.m_sigCommand.SetX10Bytes(reinterpret_cast<const BYTE*>("\x06\x02"), 2);
    s.m_sigTrigger.SetData(QByteArray::fromHex("1111"), 0, 0, 1);
    s.m_sigTrigger.SetName("Trigger");
    s.m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4);
    s.m_keyAction.m_adwKeys = {0x41};
    s.m_keyAction.m_adwSpare = {9};
    s.m_keyAction.m_strProgram = "/usr/bin/player";
    s.m_keyAction.m_strArguments = "-x";
    s.m_keyAction.m_strDirectory = "/srv";
    s.m_keyAction.m_strExePath = "/usr/bin/player";
    s.m_keyAction.m_strTitleBar = "Player";
    s.m_macroSteps.Add(&s, CLICKCODE_NO_HOLD);
    // Set so that a time trigger copied by mistake would show.
    s.m_timeTrigger.m_dwFlags = TT_ENABLED | 1;
}

// What of the action data arrived: s signal, k keys, p program, m macro steps.
QString ActionData(CUserButton& b)
{
    // A letter stands for a whole group: s needs both signal parts, p all five strings. The
    // expected strings must keep the order s, k, p, m.
    QString out;
    if (!b.m_sigCommand.IsEmpty(0) && !b.m_sigCommand.IsEmpty(1))
        out += 's';
    if (!b.m_keyAction.m_adwKeys.isEmpty())
        out += 'k';
    if (!b.m_keyAction.m_strProgram.isEmpty() && !b.m_keyAction.m_strTitleBar.isEmpty() &&
        !b.m_keyAction.m_strExePath.isEmpty() && !b.m_keyAction.m_strArguments.isEmpty() &&
        !b.m_keyAction.m_strDirectory.isEmpty())
        out += 'p';
    if (b.m_macroSteps.GetSize())
        out += 'm';
    return out;
}
} // namespace

// The source holds data for every action in each round, so a letter that is missing was held back
// by CopyFrom because of the action.
TEST_F(UserButton, CopyFromTakesWhatTheActionNeeds)
{
    const QList<std::pair<DWORD, QString>> cases = {{ACTION_NONE, ""},         {ACTION_SEND, "skp"},
                                                    {ACTION_SEND_HOLD, "skp"}, {ACTION_KEYBOARD, "kp"},
                                                    {ACTION_RUN, "p"},         {ACTION_MACRO, "m"}};
    for (const auto& [action, expected] : cases) {
        CUserButton source, target;
        FillSource(source, action);
        target.CopyFrom(&source, 0, 0);
        EXPECT_EQ(ActionData(target), expected) << action;
        EXPECT_EQ(target.m_nAction, action);
        EXPECT_TRUE(target.m_keyAction.m_adwSpare.isEmpty()) << "spare words are never copied";
    }
}

TEST_F(UserButton, CopyFromTakesPropertiesButNotPlaceOrIdentity)
{
    CUserButton source, target;
    FillSource(source, ACTION_SEND);
    CObject parent;
    // The target gets its own GUID, place and parent but no icon, so that both what arrives and
    // what must stay can be seen.
    target.CreateButton(&parent, "Old", 0, RECT{50, 50, 80, 70}, -1, -1, -1);
    const QByteArray guid = target.m_aGuid;
    const RECT layout = target.m_rcLayout;

    target.CopyFrom(&source, 0, 0);
    EXPECT_EQ(target.m_strLabel, "Play");
    EXPECT_EQ(target.m_nTextSize, 12);
    EXPECT_EQ(target.m_nIcon, 3);
    EXPECT_EQ(target.m_nIconSize, 2);
    EXPECT_EQ(target.m_wFlags, BTNFLAG_HIDE_LABEL);
    EXPECT_EQ(target.m_bMenuLocked, 1);
    EXPECT_EQ(target.m_dwKeyTrigger, 0x250u);
    EXPECT_EQ(target.m_dwReserved, 5u);
    EXPECT_EQ(target.m_nFunctionKey, 2);
    EXPECT_EQ(target.m_colors.m_clrText, 0xFF0000u);
    EXPECT_EQ(target.m_sigTrigger.GetName(), "Trigger");
    EXPECT_EQ(target.m_sigTrigger.GetDataSize(0), 2);
    EXPECT_EQ(target.m_sigTrigger.GetDataSize(2), 4) << "every part of the trigger";
    EXPECT_EQ(host.signalTriggerUpdates, QList<CUserButton*>{&target});

    EXPECT_EQ(target.m_aGuid, guid);
    EXPECT_EQ(target.m_rcLayout, layout);
    EXPECT_EQ(target.m_pParentView, &parent);
    EXPECT_FALSE(target.m_timeTrigger.IsDefined());
    EXPECT_EQ(target.m_dwStyle, BS_ICON | WS_CLIPSIBLINGS) << "only the icon style follows the icon";
}

// The references and the activator argument would give an ordinary copy something to ask and move;
// a button copied onto itself must stop before that.
TEST_F(UserButton, CopyFromItselfChangesNothing)
{
    CUserButton b;
    FillSource(b, ACTION_SEND);
    host.references[&b] = 2;
    b.CopyFrom(&b, 1, 0);
    EXPECT_TRUE(host.replacements.isEmpty());
    EXPECT_TRUE(host.signalTriggerUpdates.isEmpty());
    EXPECT_EQ(b.m_macroSteps.GetSize(), 1);
}

// References that macros and activators hold to the source: asked once, moved on Yes or without asking.
TEST_F(UserButton, CopyFromMovesReferencesWhenAgreed)
{
    struct Case {
        const char* name;
        int references;
        bool answerYes;
        BOOL noAsk;
        BOOL copyActivators;
        int questions;
        bool moved;
        bool activatorsCopied;
    };
    // References move if there are some and the answer is Yes or noAsk is set. Activators are
    // copied when asked for or when the references move, so in AnsweredYes they arrive although
    // copyActivators is 0.
    const QList<Case> cases = {
        {"NoReferences", 0, true, 0, 0, 0, false, false},
        {"NoReferencesButActivatorsAsked", 0, true, 0, 1, 0, false, true},
        {"AnsweredNo", 3, false, 0, 0, 1, false, false},
        {"AnsweredNoActivatorsAsked", 3, false, 0, 1, 1, false, true},
        {"AnsweredYes", 3, true, 0, 0, 1, true, true},
        {"WithoutAsking", 3, false, 1, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        // One host per case starts with empty lists; declared before the buttons, it outlives
        // them.
        FakeButtonHost caseHost;
        CUserButton source, target, activator;
        FillSource(source, ACTION_NONE);
        source.m_activators.Add(&activator, 0);
        caseHost.references[&source] = c.references;
        caseHost.answerYes = c.answerYes;
        target.CopyFrom(&source, c.copyActivators, c.noAsk);

        EXPECT_EQ(caseHost.questions.size(), c.questions) << c.name;
        EXPECT_EQ(caseHost.references.value(&target), c.moved ? c.references : 0) << c.name;
        EXPECT_EQ(caseHost.references.value(&source), c.moved ? 0 : c.references) << c.name;
        EXPECT_EQ(target.m_activators.GetSize(), c.activatorsCopied ? 1 : 0) << c.name;
        if (c.questions) {
            EXPECT_EQ(caseHost.questions[0].text, "Source Button 'Play' is referenced by one or more Macros and/or "
                                                  "Activators.\nDo you want to move those references to the new "
                                                  "Button?");
            EXPECT_EQ(caseHost.questions[0].caption, "Copy Button");
        }
    }
}

// A send queue still holding sends of a button that goes away is asked to drop them first.
TEST_F(UserButton, DestroyedButtonHasItsQueuedSendsWithdrawn)
{
    struct Queue : IHoldOwnerHolder {
        // Notes the address without using the object, which is being destroyed when this is
        // called.
        void Withdraw(const CHoldOwner* owner) override { withdrawn.append(owner); }
        QList<const CHoldOwner*> withdrawn;
    } queue;
    auto* button = new CUserButton;
    CHoldOwner::AddPendingSend(button, 1, &queue);
    EXPECT_EQ(button->GetPendingSends(), 1);
    // Converted while the button is alive; after the delete just the address is compared.
    const CHoldOwner* owner = button;
    // Deleted through CObject, so the virtual destructor has to reach the CHoldOwner part for the
    // withdrawal to happen.
    delete static_cast<CObject*>(button);
    EXPECT_EQ(queue.withdrawn, QList<const CHoldOwner*>{owner});
}
