/*
 * Drives the manual signal entry dialog in its three text modes, byte list, Pronto and sendir, and
 * checks what reaches the signal behind it. A test fills a CSignalProbe, opens a COpenEntry over
 * it, types a text and presses OK or Cancel, then reads the timing and carrier back from the same
 * probe. Message boxes land in the fake prompts instead of on screen, so a refusal can be checked
 * by its wording, by the word it selects and by the dialog staying open. Where a text has to be
 * decoded for comparison, the expected timing comes from a separate probe that bypasses the
 * dialog.
 */
#include "MainDlgHarness.h"
#include "OpenSigEntry.h"
#include "drivers/SignalTestUtil.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace
{

// The mode is handed to COpenEntry and selects both the text shown for the signal and the way OK
// reads it back.
constexpr int kModePronto = 1;
constexpr int kModeSendir = 2;
constexpr int kModeByteList = 0;

// Prompts that record the beep.
class SigEntryTest : public ::testing::Test
{
protected:
    // Declared before prompts, which keeps its address: members are built in this order and
    // destroyed in reverse, so the journal outlives the prompts that write to it.
    QStringList journal;
    CFakePrompts prompts{&journal};
    CSignalProbe signal;
};

// Each value is narrowed to one byte, so 255 is stored as the byte FF; the lists in these tests
// stay within 0 to 255.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

// A received-looking signal: two frames with a repeat marker between them.
QByteArray TwoFrames()
{
    // Each frame is three mark and space pairs, so the whole timing holds six marks, the number
    // the Pronto and sendir test counts after reading its text back.
    QByteArray timing = Runs({400, 200, 50, 150, 50, 700});
    timing.append(Bytes({0, 0}));
    timing.append(Runs({400, 200, 50, 150, 50, 700}));
    return timing;
}

// Decodes the text straight into a fresh probe, without the dialog, to give the timing a typed
// text should produce. The type must fit the text: the callers pass 6 with a Pronto code and 13
// with a sendir line.
QByteArray DecodedTiming(const QByteArray& text, int type)
{
    CSignalProbe reference;
    reference.Decode(reinterpret_cast<const BYTE*>(text.constData()), int(text.size()), 0, 0, 4145146, 0, type);
    return reference.Timing();
}

} // namespace

// The first number of the list is the carrier, 0 for this signal, and the timing bytes follow as
// unsigned numbers: FF shows as 255, not -1. Typing "0,10,20" therefore leaves two timing bytes,
// not three.
TEST_F(SigEntryTest, TheByteListShowsTheCarrierAndEveryTimingByte)
{
    signal.SetData(Bytes({10, 20, 255, 5}), 0, false, false);
    COpenEntry entry(signal, kModeByteList);
    EXPECT_EQ(entry.dialog.windowTitle(), "Manual Signal Entry - QVN4");
    EXPECT_EQ(entry.Text(), "0,10,20,255,5");

    entry.Type("0,10,20");
    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(signal.Timing(), Bytes({10, 20}));
    EXPECT_EQ(signal.TimeBase(), 46080u);
}

// What a typed byte list leaves: the carrier and the timing bytes.
TEST_F(SigEntryTest, ATypedByteListBecomesTheCarrierAndTheTiming)
{
    // The first number found is the carrier, even after empty tokens, and the rest are timing. In
    // the first case 300 is 256 + 44, which leaves 44, and -1 leaves 255.
    const struct {
        const char* text;
        int carrier;
        QByteArray timing;
    } cases[] = {
        {"206,300,-1", 206, Bytes({44, 255})}, // the low 8 bits
        {",,5,,6", 5, Bytes({6})},             // empty tokens are skipped
        {" 7, 8 ,\n9,\n", 7, Bytes({8, 9})},   // blanks and line ends around numbers
        {"", 144, {}},                         // the carrier stays, the timing goes
        {"-3,1,2", 144, Bytes({1, 2})},        // a negative carrier leaves it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CSignalProbe edited;
        // Every case starts from a filled timing and carrier 144, so a carrier of 144 afterwards
        // shows that it was kept and an empty timing shows that it was really cleared.
        edited.SetData(TwoFrames(), 0, false, false);
        edited.SetCarrier(144);
        COpenEntry entry(edited, kModeByteList);
        entry.Type(c.text);
        EXPECT_TRUE(entry.Ok());
        EXPECT_EQ(edited.GetCarrier(), c.carrier);
        EXPECT_EQ(edited.Timing(), c.timing);
    }
    // None of these lists raises a message. That includes the empty text, which this mode accepts
    // although Pronto and sendir refuse it.
    EXPECT_TRUE(journal.isEmpty()) << journal.join(", ").toStdString();
}

// The list as shown keeps them (OK on a text as shown changes nothing); one typed in, the same bytes again, not.
TEST_F(SigEntryTest, ATypedByteListEmptiesTheNativeAndShortCodes)
{
    signal.SetData(Bytes({10, 20}), 0, false, false);
    signal.SetNative(Bytes({0x12, 0x34, 0x56, 0x78, 0x9A}));
    signal.SetVerbatim(Bytes({6, 1, 2, 3, 4, 5, 6}));
    COpenEntry entry(signal, kModeByteList);
    // The extra comma makes the text differ from the one shown, so OK reads it instead of keeping
    // the signal. As an empty token is skipped, the numbers stay the same and the timing is still
    // 10, 20.
    entry.Type(entry.Text() + ",");
    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(signal.Timing(), Bytes({10, 20}));
    EXPECT_TRUE(signal.Native().isEmpty());
    EXPECT_TRUE(signal.Verbatim().isEmpty());
}

// A token that is no number refuses the list as a whole: nothing is guessed into the timing.
TEST_F(SigEntryTest, AByteListWithAWordInItIsRefused)
{
    signal.SetData(Bytes({10, 20}), 0, false, false);
    signal.SetCarrier(206);
    COpenEntry entry(signal, kModeByteList);
    entry.Type("206,10,x,30");
    EXPECT_FALSE(entry.Ok());
    EXPECT_TRUE(entry.dialog.isVisible());
    // Words are counted from 1 with the carrier as the first, so x is word 3. The 10 before it is
    // a good number, yet it must not reach the timing either.
    EXPECT_EQ(journal, QStringList{"box Word 3, \"x\", is not a whole decimal number."});
    EXPECT_EQ(signal.Timing(), Bytes({10, 20}));
    EXPECT_EQ(signal.GetCarrier(), 206);
}

// Structure is compared here, not bytes: both text forms count durations in carrier cycles, so a
// duration may be rounded on the way through. The repeat part and the six marks have to survive.
TEST_F(SigEntryTest, ProntoAndSendirShowTheWholeSignalAndReadItBack)
{
    const struct {
        int mode;
        const char* caption;
        const char* start;
    } cases[] = {
        {kModePronto, "Manual Signal Entry - Pronto", "0000 "},
        {kModeSendir, "Manual Signal Entry - GC iTach", "sendir,1:1,000,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        CSignalProbe shown;
        shown.SetData(TwoFrames(), 0, false, false);
        shown.SetCarrier(206);
        COpenEntry entry(shown, c.mode);
        EXPECT_EQ(entry.dialog.windowTitle(), c.caption);
        const QString text = entry.Text();
        EXPECT_TRUE(text.startsWith(c.start)) << text.toStdString();
        EXPECT_EQ(entry.dialog.m_nCarrier, 206) << "the signal's own carrier";

        // The added line end makes the text differ from the one shown; without it OK would leave
        // the signal alone and the reader would not be tested.
        entry.Type(text + "\n"); // typed in again: read, not kept
        EXPECT_TRUE(entry.Ok());
        EXPECT_TRUE(shown.HasRepeatPart());
        EXPECT_EQ(shown.CountPulses(), 6) << "both frames";
    }
}

// A signal that holds just a UEI code has no timing to write out. Pronto and sendir then show
// nothing at all, while the byte list still shows its first number, the carrier 206.
TEST_F(SigEntryTest, ASignalTheTextFormsCannotShowOpensEmpty)
{
    signal.SetUeiCode(1, 123, 4, 0);
    signal.SetCarrier(206);
    for (const int mode : {kModePronto, kModeSendir, kModeByteList}) {
        SCOPED_TRACE(mode);
        COpenEntry entry(signal, mode);
        EXPECT_EQ(entry.Text(), mode == kModeByteList ? "206" : "");
    }
}

TEST_F(SigEntryTest, LowerCaseProntoDigitsAreAccepted)
{
    // Words 3 and 4 announce 0 and 3 pairs, so the code takes 4 + 2 * 3 = 10 words and gives three
    // marks. The reference is decoded from the upper case text, the dialog gets the lower case
    // one.
    const QByteArray upper = "0000 006D 0000 0003 0010 0020 00AB 00CD 0010 0400";
    COpenEntry entry(signal, kModePronto);
    entry.Type(QString::fromLatin1(upper).toLower());
    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(signal.Timing(), DecodedTiming(upper, 6));
    EXPECT_EQ(signal.CountPulses(), 3);
}

// A text that decodes to nothing is explained, naming the word at fault, which is selected; the dialog stays
// open for the correction and the signal is left alone.
TEST_F(SigEntryTest, ARefusedTextIsExplainedAtTheWordAtFault)
{
    // Line ends separate words just as blanks do. A malformed word is reported before a missing
    // one: "0000 006D 0000 0002 0010 XY" has 6 of its 8 words, yet the message is about XY. In the
    // case that ends at word 9, the count needed is 4 + 2 * (0 + 3) = 10.
    const struct {
        int mode;
        const char* text;
        const char* message;
        const char* selected;
    } cases[] = {
        {kModePronto, "XYZ1", "Word 1, \"XYZ1\", is not four hexadecimal digits.", "XYZ1"},
        {kModePronto, "0000 006D 0000 0002 0010 XY", "Word 6, \"XY\", is not four hexadecimal digits.", "XY"},
        {kModePronto, "0000 006D 00001 0001", "Word 3, \"00001\", is not four hexadecimal digits.", "00001"},
        {kModePronto, "0001 006D 0000 0001 0010 0020", "Word 1, \"0001\", should be 0000: only a learned code can be read.",
         "0001"},
        {kModePronto, "0000 0000 0000 0001 0010 0020", "Word 2, \"0000\", gives no carrier frequency.", "0000"},
        {kModePronto, "0000 006D 0000",
         "The code is cut short: it ends at word 3, \"0000\", before the four words that start every code.", "0000"},
        {kModePronto, "0000 006D 0000 0003 0010 0020 00AB 00CD\n0010",
         "The code is cut short: it ends at word 9, \"0010\", but words 3 and 4 announce 0 and 3 pairs, which take 10 "
         "words.",
         "0010"},
        {kModePronto, "", "There is no code to read.", ""},
        {kModePronto, "abcdef", "Word 1, \"abcdef\", is not four hexadecimal digits.", "abcdef"},
        {kModeSendir, "sendit,1:1,1,38000,1,1,341,170", "Word 1, \"sendit\", should be sendir.", "sendit"},
        {kModeSendir, "sendir,1:1,1,38000,1,1",
         "The code is cut short: it ends at word 6, \"1\", before the timing values, which start at word 7.", "1"},
        {kModeSendir, "sendir,1:1,1,fast,1,1,341,170", "Word 4, \"fast\", is no carrier frequency.", "fast"},
        {kModeSendir, "", "There is no code to read.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The prompts belong to the fixture and are shared by all cases, so the boxes of the case
        // before must go or the check for exactly one box would fail.
        journal.clear();
        prompts.boxes.clear();
        CSignalProbe kept;
        kept.SetData(TwoFrames(), 0, false, false);
        kept.SetCarrier(144);
        COpenEntry entry(kept, c.mode);
        entry.Type(c.text);
        EXPECT_FALSE(entry.Ok());
        EXPECT_TRUE(entry.dialog.isVisible());
        ASSERT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(prompts.boxes[0].text, c.message);
        EXPECT_EQ(prompts.boxes[0].caption, entry.dialog.windowTitle());
        EXPECT_EQ(prompts.boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
        // For an empty text there is no word at fault, and nothing is selected.
        EXPECT_EQ(entry.Edit()->textCursor().selectedText(), c.selected);
        EXPECT_EQ(kept.Timing(), TwoFrames());
        EXPECT_EQ(kept.GetCarrier(), 144);
    }
}

// Letters beyond ASCII take more than one byte each: the whole text is decoded, its last value included.
TEST_F(SigEntryTest, ASendirTextWithLettersBeyondAsciiIsReadToItsEnd)
{
    // In UTF-8 the two umlauts take two bytes each, so the text is two bytes longer than its count
    // of letters. Were that count passed as the length, the last "00" would be lost and 1600 would
    // be read as 16.
    const QString text = QStringLiteral("sendir,1:1,Küchenwärme,38000,1,1,341,170,21,64,21,1600");
    COpenEntry entry(signal, kModeSendir);
    entry.Type(text);
    EXPECT_TRUE(entry.Ok());
    // The reference has 1 where the typed text has the long word; that third field does not affect
    // the timing.
    EXPECT_EQ(signal.Timing(), DecodedTiming("sendir,1:1,1,38000,1,1,341,170,21,64,21,1600", 13));
}

TEST_F(SigEntryTest, CancelChangesNothing)
{
    signal.SetData(Bytes({10, 20}), 0, false, false);
    COpenEntry entry(signal, kModeByteList);
    entry.Type("5,1,2,3");
    // The typed list is valid, so OK would have set carrier 5 and timing 1, 2, 3; the old values
    // below show that Cancel does not read the text.
    entry.Press(IDCANCEL);
    EXPECT_FALSE(entry.dialog.isVisible());
    EXPECT_EQ(entry.dialog.result(), IDCANCEL);
    EXPECT_EQ(signal.Timing(), Bytes({10, 20}));
    EXPECT_EQ(signal.GetCarrier(), 0);
}

// As in a dialog's text box: Tab moves the focus to the buttons and Enter presses OK, typing neither; Ctrl+Enter
// breaks the line.
TEST_F(SigEntryTest, TabMovesOnAndEnterPressesOk)
{
    signal.SetData(Bytes({10, 20}), 0, false, false);
    COpenEntry entry(signal, kModeByteList);
    // Keyboard focus belongs to the active window, so the dialog is activated first; in an
    // inactive one the check that Tab left the text would hold whatever Tab did.
    entry.dialog.activateWindow();
    entry.Edit()->setFocus();
    entry.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(entry.Edit(), Qt::Key_Tab);
    EXPECT_FALSE(entry.Edit()->hasFocus()) << "Tab stayed in the text";
    entry.Edit()->setFocus();
    QTest::keyClick(entry.Edit(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(entry.Edit(), ",30");
    // The line end and the comma after it enclose an empty token, which is skipped, so 30 becomes
    // the third timing byte. A tab typed into the text would show up here.
    EXPECT_EQ(entry.Text(), "0,10,20\n,30");
    EXPECT_TRUE(entry.dialog.isVisible());
    QTest::keyClick(entry.Edit(), Qt::Key_Return);
    EXPECT_FALSE(entry.dialog.isVisible()) << "Enter did not reach OK";
    EXPECT_EQ(entry.dialog.result(), IDOK);
    EXPECT_EQ(signal.Timing(), Bytes({10, 20, 30}));
}
