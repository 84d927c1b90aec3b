// The key capture controls: the keyboard trigger dialog and the keystroke list of the keyboard action dialog,
// with key events as the window system hands them on.
#include "DragRows.h"
#include "KeyStrokes.h"
#include "MainDlgHarness.h"
#include "editors/KeyMessages.h"
#include "editors/KeyTriggerDialog.h"
#include "editors/KeybdListCtrl.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <vector>

namespace
{

// Strokes carry the modifiers held before the event, so Shift goes down with kNone and comes up
// with kShift.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// One run of strokes on the trigger dialog, with the key word it holds before and after them.
struct TriggerCase {
    const char* name;
    // Written straight into the dialog. A value equal to the expected key shows that the strokes
    // left the trigger alone, as with Ctrl pressed by itself or Alt+A.
    DWORD before;
    std::vector<KeyStroke> strokes;
    // The word after the last stroke. For Shift+F2 it is 0x003C0471: scan code 0x3C in the high
    // word, 0x400 for Shift and virtual key 0x71. For Delete, 0x0153002E has the extended flag
    // 0x100 on top of scan code 0x53.
    DWORD key;
    const char* text; // null: not compared
};

// The words the file keeps: (flags & 0x21FF) << 16 | Shift 0x400 | Ctrl 0x200 | virtual key.
const TriggerCase kTriggerCases[] = {
    {"Shift+F2",
     0,
     {Down(Qt::Key_Shift, kNone, XKey::ShiftL), Down(Qt::Key_F2, kShift, XKey::F2), Up(Qt::Key_F2, kShift, XKey::F2),
      Up(Qt::Key_Shift, kShift, XKey::ShiftL)},
     0x003C0471,
     "Shift-F2"},
    {"Shift+F2 without native scan codes",
     0,
     {Down(Qt::Key_Shift), Down(Qt::Key_F2, kShift), Up(Qt::Key_F2, kShift), Up(Qt::Key_Shift, kShift)},
     0x003C0471,
     "Shift-F2"},
    {"the Delete key", 0, {Down(Qt::Key_Delete, kNone, XKey::Delete)}, 0x0153002E, "Delete"},
    {"Ctrl alone keeps the last key",
     0x0153002E,
     {Down(Qt::Key_Control, kNone, XKey::CtrlL), Up(Qt::Key_Control, kCtrl, XKey::CtrlL)},
     0x0153002E,
     "Delete"},
    {"Escape", 0, {Down(Qt::Key_Escape, kNone, XKey::Escape)}, 0x0001001B, "Esc"},
    {"Return", 0, {Down(Qt::Key_Return, kNone, XKey::Return)}, 0x001C000D, "Enter"},
    {"Escape and Return without native scan codes",
     0,
     {Down(Qt::Key_Escape), Up(Qt::Key_Escape), Down(Qt::Key_Return), Up(Qt::Key_Return)},
     0x001C000D,
     "Enter"},
    {"F1 is a key, not help", 0, {Down(Qt::Key_F1), Up(Qt::Key_F1)}, 0x003B0070, "F1"},
    {"Tab", 0, {Down(Qt::Key_Tab, kNone, XKey::Tab)}, 0x000F0009, "Tab"},
    {"Ctrl and the keypad's Enter",
     0,
     {Down(Qt::Key_Control, kNone, XKey::CtrlL), Down(Qt::Key_Enter, kCtrl | Qt::KeypadModifier, XKey::KPEnter)},
     0x011C020D,
     "Ctrl-Num Enter"},
    {"the right Ctrl holds Ctrl",
     0,
     {Down(Qt::Key_Control, kNone, XKey::CtrlR), Down(Qt::Key_F5, kCtrl, XKey::F5)},
     0x003F0274,
     "Ctrl-F5"},
    // Num Lock off: Qt says Home, the key's place says keypad 7, which Windows reports without the extended flag.
    {"keypad 7 without Num Lock", 0, {Down(Qt::Key_Home, Qt::KeypadModifier, XKey::KP7)}, 0x00470024, nullptr},
    {"Alt+A is a system key",
     0x0153002E,
     {Down(Qt::Key_Alt, kNone, XKey::AltL), Down(Qt::Key_A, kAlt, XKey::A), Up(Qt::Key_A, kAlt, XKey::A),
      Up(Qt::Key_Alt, kAlt, XKey::AltL)},
     0x0153002E,
     "Delete"},
};

class KeyTrigger : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }
    void Open(DWORD key)
    {
        // Set before the dialog is shown, because its text must already name this key when it
        // opens.
        dialog.m_dwKey = key;
        dialog.m_rcButton = RECT{100, 100, 160, 124};
        dialog.show();
        // Active, so the dialog's shortcuts (F1 for help) would take their keys if the dialog let them.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QString Text() const
    {
        // Controls are found by object name, which is their id written as a decimal number; Click
        // looks up buttons in the same way.
        return dialog.findChild<QLabel*>(QString::number(CIRKeyTriggerDialog::IDC_KEY_TEXT))->text();
    }
    void Click(int id) { QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton); }

    // Members are destroyed in reverse order, so the dialog goes before the harness with the main
    // window.
    CMainDlgHarness h;
    CIRKeyTriggerDialog dialog;
};

} // namespace

TEST_F(KeyTrigger, EveryKeyBecomesTheTriggerWithCtrlAndShiftAndTheDialogStaysOpen)
{
    // One dialog serves the whole table, so each case has to put back the state it depends on.
    Open(0);
    for (const TriggerCase& c : kTriggerCases) {
        SCOPED_TRACE(c.name);
        dialog.m_dwKey = c.before;
        // Some cases end with Ctrl still down, such as the one with the keypad's Enter. Without
        // this reset the next case would start with Ctrl held and get 0x200 in its word.
        dialog.m_nModifiers = 0;
        for (const KeyStroke& stroke : c.strokes)
            Type(&dialog, stroke);
        EXPECT_EQ(dialog.m_dwKey, c.key) << std::hex << dialog.m_dwKey;
        // The label is compared only when the strokes changed the key. Otherwise the test wrote
        // nothing but the field, and the label may still show the key of an earlier case.
        if (c.text && c.before != c.key)
            EXPECT_EQ(Text(), QString::fromLatin1(c.text));
        // Escape and Return would end an ordinary dialog; here they are recorded like other keys.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(h.prompts.helpContexts.isEmpty()) << "no key reaches the help shortcut";
    }
}

TEST_F(KeyTrigger, OnlyTheDeleteButtonClearsTheTrigger)
{
    Open(0x003C0471);
    EXPECT_EQ(Text(), "Shift-F2");
    // Typing Delete does not empty the trigger but makes the Delete key the new one, in place of
    // Shift-F2.
    Type(&dialog, {Down(Qt::Key_Delete, kNone, XKey::Delete), Up(Qt::Key_Delete, kNone, XKey::Delete)});
    EXPECT_EQ(dialog.m_dwKey, 0x0153002Eu);
    Click(CIRKeyTriggerDialog::IDC_DELETE);
    EXPECT_EQ(dialog.m_dwKey, 0u);
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(dialog.isVisible());
    // The click may have moved the focus to the button, yet a key typed now must still become the
    // trigger.
    Type(&dialog, Down(Qt::Key_F2, kNone, XKey::F2));
    EXPECT_EQ(dialog.m_dwKey, 0x003C0071u) << "keys still reach the dialog";
    Click(IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(KeyTrigger, ClosingTheWindowCancels)
{
    Open(0x0153002E);
    dialog.close();
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

namespace
{

// One run of strokes on an empty keystroke list, with the rows it should leave.
struct ListCase {
    const char* name;
    std::vector<KeyStroke> strokes;
    // One word for each recorded row. Alt+F4 gives 0x203E0173: flag 0x2000 for Alt held and scan
    // code 0x3E in the high word, then 0x100 for Alt and virtual key 0x73. The F5 after it,
    // 0x203F0074, keeps the flag 0x2000 but has no 0x100.
    std::vector<quint32> words;
    // The labels of the same rows, in the same order as the words.
    std::vector<const char*> texts;
};

// The keystroke words: (flags & 0x21FF) << 16 | Shift 0x400 | Ctrl 0x200 | Alt 0x100 | virtual key.
const ListCase kListCases[] = {
    {"Ctrl+Shift+F5; releasing Ctrl and Shift adds nothing",
     {Down(Qt::Key_Control, kNone, XKey::CtrlL), Down(Qt::Key_Shift, kCtrl, XKey::ShiftL),
      Down(Qt::Key_F5, kCtrl | kShift, XKey::F5), Up(Qt::Key_F5, kCtrl | kShift, XKey::F5),
      Up(Qt::Key_Control, kCtrl | kShift, XKey::CtrlL), Up(Qt::Key_Shift, kShift, XKey::ShiftL)},
     {0x003F0674},
     {"Ctrl-Shift-F5"}},
    {"Alt pressed and released alone",
     {Down(Qt::Key_Alt, kNone, XKey::AltL), Up(Qt::Key_Alt, kAlt, XKey::AltL)},
     {0x00380012},
     {"Alt"}},
    {"Alt+F4 at the release of F4, then F5 with Alt still held but without its bit",
     {Down(Qt::Key_Alt, kNone, XKey::AltL), Down(Qt::Key_F4, kAlt, XKey::F4), Up(Qt::Key_F4, kAlt, XKey::F4),
      Down(Qt::Key_F5, kAlt, XKey::F5), Up(Qt::Key_F5, kAlt, XKey::F5), Up(Qt::Key_Alt, kAlt, XKey::AltL)},
     {0x203E0173, 0x203F0074},
     {"Alt-F4", "F5"}},
    {"Tab, Return and Escape are keys like any other",
     {Down(Qt::Key_Tab, kNone, XKey::Tab), Up(Qt::Key_Tab, kNone, XKey::Tab), Down(Qt::Key_Return, kNone, XKey::Return),
      Up(Qt::Key_Return, kNone, XKey::Return), Down(Qt::Key_Escape, kNone, XKey::Escape)},
     {0x000F0009, 0x001C000D, 0x0001001B},
     {"Tab", "Enter", "Esc"}},
    {"Ctrl+A without native scan codes",
     {Down(Qt::Key_Control), Down(Qt::Key_A, kCtrl), Up(Qt::Key_A, kCtrl), Up(Qt::Key_Control, kCtrl)},
     {0x001E0241},
     {"Ctrl-A"}},
    {"the keypad's Enter keeps its extended flag",
     {Down(Qt::Key_Enter, Qt::KeypadModifier, XKey::KPEnter)},
     {0x011C000D},
     {"Num Enter"}},
};

std::vector<quint32> Words(const CKeybdListCtrl& list)
{
    // Kept in a local variable so that both iterators below belong to the same list.
    const QList<quint32> keys = list.Keys();
    return {keys.begin(), keys.end()};
}

// Keystroke words of letter keys, with their scan codes.
void AddLetters(CKeybdListCtrl& list, const char* letters)
{
    // Indexed by letter from A, so the letters must lie between A and E. The letter's code doubles
    // as its virtual key: A becomes 0x001E0041.
    const quint32 scans[] = {0x1E, 0x30, 0x2E, 0x20, 0x12};
    for (const char* letter = letters; *letter; ++letter)
        list.AddKey(scans[*letter - 'A'] << 16 | quint32(*letter));
}

QStringList Texts(const CKeybdListCtrl& list)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.append(list.topLevelItem(row)->text(0));
    return texts;
}

} // namespace

TEST(KeybdListCtrl, TypedKeysBecomeKeystrokeWords)
{
    // A new list for each case, so no row, insertion point or held modifier carries over.
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        CKeybdListCtrl list;
        list.InitColumns();
        list.show();
        for (const KeyStroke& stroke : c.strokes)
            Type(&list, stroke);
        EXPECT_EQ(Words(list), c.words);
        QStringList texts;
        for (const char* text : c.texts)
            texts.append(QString::fromLatin1(text));
        EXPECT_EQ(Texts(list), texts);
        // Each case that presses a modifier also releases it, so none may still count as held at
        // the end.
        EXPECT_EQ(list.m_nModifiers, 0u);
    }
}

TEST(KeybdListCtrl, AltF4IsRecordedWhenF4IsReleased)
{
    CKeybdListCtrl list;
    list.show();
    Type(&list, {Down(Qt::Key_Alt, kNone, XKey::AltL), Down(Qt::Key_F4, kAlt, XKey::F4)});
    // Neither the press of Alt nor that of F4 has added a row so far; the release of F4 below adds
    // the only one.
    EXPECT_EQ(list.topLevelItemCount(), 0);
    Type(&list, Up(Qt::Key_F4, kAlt, XKey::F4));
    EXPECT_EQ(Words(list), std::vector<quint32>{0x203E0173});
}

TEST(KeybdListCtrl, NewKeysGoInFrontOfTheClickedRowAndAtTheEndAfterAClickBelowTheRows)
{
    CKeybdListCtrl list;
    list.resize(200, 300);
    list.show();
    AddLetters(list, "ABC");
    QTreeWidgetItem* b = list.topLevelItem(1);
    // The click on B makes row 1 the insertion point. X goes in there, and the point then moves on
    // with B, so Y lands after X and not in front of it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(b).center());
    Type(&list, {Down(Qt::Key_X), Up(Qt::Key_X), Down(Qt::Key_Y), Up(Qt::Key_Y)});
    EXPECT_EQ(Texts(list), QStringList({"A", "X", "Y", "B", "C"}));
    // Five pixels above the bottom edge, well below the three rows in a list of this height.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
    Type(&list, {Down(Qt::Key_Z), Up(Qt::Key_Z)});
    EXPECT_EQ(Texts(list), QStringList({"A", "X", "Y", "B", "C", "Z"}));
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

TEST(KeybdListCtrl, DeletingSelectsTheRowInThePlaceOfTheLastOneDeletedAndBeepsWithNothingSelected)
{
    QStringList journal;
    // Stands in for the program's prompts, so a beep becomes an entry in the journal that the test
    // can read.
    CFakePrompts prompts(&journal);
    CKeybdListCtrl list;
    list.show();
    AddLetters(list, "ABCDE");
    // With nothing selected no row is deleted, and the beep is the only effect.
    EXPECT_EQ(list.DeleteSelected(), 0);
    EXPECT_EQ(journal, QStringList{"beep"});
    EXPECT_EQ(list.topLevelItemCount(), 5);

    list.topLevelItem(1)->setSelected(true);
    list.topLevelItem(3)->setSelected(true);
    // D was at row 3, and deleting B above it moves the place up by one, so the selection goes to
    // row 2, which is now E.
    EXPECT_EQ(list.DeleteSelected(), 2);
    EXPECT_EQ(Texts(list), QStringList({"A", "C", "E"}));
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems()[0]->text(0), "E") << "the row now where D was";
    EXPECT_EQ(list.m_nSelected, 2);

    // E was the last row. Its place, 2, is past the end of the two rows left, so the selection
    // falls back to C at row 1.
    EXPECT_EQ(list.DeleteSelected(), 1);
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems()[0]->text(0), "C") << "past the end: the row before";

    // The first call deletes C and the second A; the third finds an empty list and must leave the
    // count and m_nSelected at 0.
    list.DeleteSelected();
    list.DeleteSelected();
    list.DeleteSelected();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.m_nSelected, 0);
    // The emptied list must still take a key, which becomes its first row.
    Type(&list, {Down(Qt::Key_Q), Up(Qt::Key_Q)});
    EXPECT_EQ(Texts(list), QStringList{"Q"});
}

// A dragged keystroke keeps its word, lands above the row it is dropped on (at the end when dropped below the
// rows) and is the insertion point afterwards: the next typed key goes in front of it.
TEST(KeybdListCtrl, DraggedRowsKeepTheirWordsAndTheNextKeyGoesInFrontOfThem)
{
    // The expected order includes the X typed after the drop, which marks the insertion point.
    // Dragging A onto C gives B, A, C, D, and X in front of A makes BXACD. Dropping B below the
    // rows gives A, C, D, B and then ACDXB.
    const struct {
        const char* name;
        int from;
        int onto; // -1: below the last row
        const char* order;
    } cases[] = {
        {"down onto a row", 0, 2, "BXACD"},
        {"up onto a row", 3, 1, "AXDBC"},
        {"onto itself", 1, 1, "AXBCD"},
        {"onto the next row", 1, 2, "AXBCD"},
        {"below the last row", 1, -1, "ACDXB"},
        {"the last below the rows", 3, -1, "ABCXD"},
        {"the first below the rows", 0, -1, "BCDXA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKeybdListCtrl list;
        // The height leaves room under the four rows for the point that BelowRows returns.
        list.resize(200, 300);
        list.show();
        AddLetters(list, "ABCD");
        // Taken before the drag, since the row at this index may be another one afterwards.
        const QString moved = list.topLevelItem(c.from)->text(0);
        DragRow(list, c.from, c.onto >= 0 ? RowCenter(list, c.onto) : BelowRows(list));
        EXPECT_FALSE(list.IsDragging());
        ASSERT_EQ(list.selectedItems().size(), 1);
        EXPECT_EQ(list.selectedItems()[0]->text(0), moved);
        Type(&list, {Down(Qt::Key_X), Up(Qt::Key_X)});
        EXPECT_EQ(Texts(list).join(QString()), c.order);
        // Each row's word is still its own key.
        const std::vector<quint32> words = Words(list);
        // The low byte of a word is the virtual key, which for a letter equals the code of its
        // label. A word left behind by a moved row would no longer match; the typed X is checked
        // too.
        for (int row = 0; row < list.RowCount(); ++row)
            EXPECT_EQ(words[row] & 0xFF, quint32(list.RowText(row, 0)[0].unicode())) << row;
        EXPECT_EQ(list.m_nModifiers, 0u);
    }
}

// Ctrl and Shift clicks gather rows for deleting, as they did before rows could be dragged; a Ctrl press moved
// over other rows moves nothing.
TEST(KeybdListCtrl, CtrlAndShiftClicksSelectSeveralRowsAndDragNothing)
{
    CKeybdListCtrl list;
    list.resize(200, 300);
    list.show();
    AddLetters(list, "ABCDE");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCenter(list, 0));
    // Shift extends the selection from A to C and the Ctrl click then adds E, which makes four
    // rows.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCenter(list, 2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, RowCenter(list, 4));
    EXPECT_EQ(list.selectedItems().size(), 4);
    // The Ctrl press on B takes it out of the selection, and the moves that follow must neither
    // start a drag nor reorder the rows.
    DragRow(list, 1, RowCenter(list, 3), Qt::ControlModifier);
    EXPECT_FALSE(list.IsDragging());
    EXPECT_EQ(Texts(list), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_FALSE(list.topLevelItem(1)->isSelected()) << "the Ctrl click took B out";
    // A, C and E are still selected, so B and D remain.
    EXPECT_EQ(list.DeleteSelected(), 3);
    EXPECT_EQ(Texts(list), QStringList({"B", "D"}));
}

// Keys the key-recording library reports are replayed into the list as key messages.
TEST(RecordedKeys, ReplayAsSystemKeysWithAltOrAfterAltAndAsReleasesWithBit31)
{
    // The data words follow the layout of a Windows key message: bit 31 marks a release, bit 29
    // says Alt is held, and the high word holds the scan code and flags. F4 with 0x003E0001 has
    // bit 29 clear but still becomes WM_SYSKEYDOWN, because the previous key is 0x12, Alt. Ctrl
    // and Shift stay plain keys even then.
    const struct {
        const char* name;
        UINT previous;
        UINT vk;
        DWORD data;
        UINT message;
        UINT previousAfter;
    } cases[] = {
        {"a plain key", 0, 0x41, 0x001E0001, WM_KEYDOWN, 0x41},
        {"its release", 0x41, 0x41, 0xC01E0001, WM_KEYUP, 0},
        {"Alt held (bit 29)", 0, 0x73, 0x203E0001, WM_SYSKEYDOWN, 0x73},
        {"released with Alt held", 0x73, 0x73, 0xE03E0001, WM_SYSKEYUP, 0},
        {"right after Alt went down", 0x12, 0x73, 0x003E0001, WM_SYSKEYDOWN, 0x73},
        {"Alt released right after its press", 0x12, 0x12, 0xC0380001, WM_SYSKEYUP, 0},
        {"Alt's own press", 0, 0x12, 0x20380001, WM_SYSKEYDOWN, 0x12},
        {"Ctrl is never a system key", 0x12, 0x11, 0x201D0001, WM_KEYDOWN, 0x11},
        {"Shift after Alt neither", 0x12, 0x10, 0x002A0001, WM_KEYDOWN, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // RecordedKeyMessage updates this argument, so it gets a copy and not the constant table
        // entry.
        UINT previous = c.previous;
        const KEY_MESSAGE message = RecordedKeyMessage(c.vk, c.data, previous);
        EXPECT_EQ(message.message, c.message);
        EXPECT_EQ(message.vk, c.vk);
        // The whole high word is passed on, release bit included: 0xC01E0001 gives 0xC01E.
        EXPECT_EQ(message.flags, c.data >> 16);
        // A press leaves its own key here for the next call, and a release leaves 0, so only a key
        // directly after the press of Alt counts as following it.
        EXPECT_EQ(previous, c.previousAfter);
    }
}
