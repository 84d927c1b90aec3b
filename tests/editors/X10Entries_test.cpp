/*
 * Checks the conversions between the editor's list rows, the 32-bit entries, their bytes and their
 * texts. Rows go in through AddressEntry or FunctionEntry, an entry becomes bytes through
 * EntryBytes or SequenceBytes, and ReadSequence turns bytes back into rows with the same entry and
 * text. A ListState travels along with reading and text making, and stands on the last entry's
 * rows afterwards. Further cases cover damaged input, commands without a row, and row numbers
 * outside their lists.
 */
#include "editors/X10Entries.h"

#include <gtest/gtest.h>

using namespace X10Entries;

namespace
{

// These are rows of the function list and not the function codes in the bytes: Dim is row 5, while
// its code in the byte "24" is 4.
constexpr int kOn = 0, kOff = 2, kDim = 5, kPreset1 = 7, kPreset2 = 8, kSceneOn = 10, kSceneOff = 11, kExtDim = 15;
constexpr int kA = 0, kB = 1, kC = 2, kP = 15;

std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

} // namespace

// The entries and texts the editor's buttons make, as the user meets them.
TEST(X10Entries, TheButtonsBuildTheseBytesAndTexts)
{
    // An address is two bytes and begins with 04. A plain function begins with 06, and Dim adds
    // its amount above the low three bits: row 10 gives 10 x 8 + 6 = 0x56, and row 25 gives 0xCE.
    // The high half of the second byte is the house, except for the Pre-Sets, which put their
    // value there; that is why houses C and P give the same "06 aa". Extended functions begin with
    // 07 and take five bytes.
    const struct {
        const char* name;
        bool bAddress;
        int function; // row, for a function
        int value;    // row
        int house;
        int unit;
        const char* bytes;
        const char* text;
    } cases[] = {
        {"address B 03", true, 0, 0, kB, 2, "04 e2", "B - 03"},
        {"address P 16", true, 0, 0, kP, 15, "04 cc", "P - 16"},
        {"OFF for house B", false, kOff, 0, kB, 0, "06 e3", "B- OFF"},
        {"Dim 48 per cent for house C", false, kDim, 10, kC, 0, "56 24", "C- Dim - 48%"},
        {"Dim with no amount", false, kDim, 0, kC, 0, "06 24", "C- Dim ----"},
        {"Dim by a raw amount", false, kDim, 25, kC, 0, "ce 24", "C- Dim - [25]"},
        {"Pre-Set 1 16 per cent", false, kPreset1, 5, kC, 0, "06 aa", " Dim Pre-Set 1 - 16%"},
        {"Pre-Set 1 ignores the house", false, kPreset1, 5, kP, 0, "06 aa", " Dim Pre-Set 1 - 16%"},
        {"Pre-Set 2 68 per cent", false, kPreset2, 5, kC, 0, "06 ab", " Dim Pre-Set 2 - 68%"},
        {"Scene ON scene 7", false, kSceneOn, 6, kA, 4, "07 67 01 ae 36", "A-05 Scene ON - Scn 07"},
        {"Scene OFF scene 7", false, kSceneOff, 6, kA, 4, "07 67 01 be 36", "A-05 Scene OFF - Scn 07"},
        {"Ext Dim Set at the top", false, kExtDim, 63, kB, 0, "07 e7 06 3f 31", "B-01 Ext Dim Set - 100%"},
    };
    for (const auto& c : cases) {
        const quint32 entry =
            c.bAddress ? AddressEntry(c.house, c.unit) : FunctionEntry(c.function, c.value, c.house, c.unit);
        EXPECT_EQ(Hex(EntryBytes(entry)), c.bytes) << c.name;
        // Separate fresh lists for making the text and for reading back, so neither result can
        // lean on the rows the other left behind.
        ListState lists;
        EXPECT_EQ(EntryText(entry, &lists), c.text) << c.name;
        ListState read;
        const QList<Row> rows = ReadSequence(EntryBytes(entry), &read);
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0].text, c.text) << c.name;
        EXPECT_EQ(rows[0].entry, entry) << c.name;
    }
}

// Every function with every one of its values reads back as that function and value, on its house and unit.
TEST(X10Entries, EveryFunctionAndValueReadsBackOnItsOwnRows)
{
    for (int function = 0; function < kFunctionRows; ++function) {
        const QList<ValueRow> values = ValueRows(function);
        // These two flags tell which lists an entry can move. A Pre-Set has its value where the
        // house would be, so the house list stays put, and only an extended entry carries a unit.
        const bool bPreset = kFunctions[size_t(function)].code == kFunctionPreset1 ||
                             kFunctions[size_t(function)].code == kFunctionPreset2;
        const bool bExtended = kFunctions[size_t(function)].code == kFunctionExtended;
        for (int value = 0; value < values.size(); ++value) {
            // House and unit vary with function and value, so that a mix-up between the lists
            // would not go unnoticed behind equal numbers.
            const int house = (function + value) % kCodeRows;
            const int unit = (3 * value + 1) % kCodeRows;
            const quint32 entry = FunctionEntry(function, value, house, unit);
            // Lists left elsewhere, so every move onto the entry shows.
            const ListState before{kP - house == house ? 0 : kP - house, kP - unit == unit ? 0 : kP - unit,
                                   (function + 1) % kFunctionRows, 1};
            ListState lists = before;
            const QList<Row> rows = ReadSequence(SequenceBytes({entry}), &lists);
            const std::string at = std::string(kFunctions[size_t(function)].text) + " value " + std::to_string(value);
            ASSERT_EQ(rows.size(), 1) << at;
            EXPECT_EQ(rows[0].entry, entry) << at;
            EXPECT_EQ(lists.function, function) << at;
            EXPECT_EQ(lists.value, value) << at;
            EXPECT_EQ(lists.house, bPreset ? before.house : house) << at;
            EXPECT_EQ(lists.unit, bExtended ? unit : before.unit) << at;
            EXPECT_FALSE(rows[0].text.contains(QStringLiteral("???"))) << at;
            // Making the text from the same starting lists must agree with the text that reading
            // produced, since the editor can obtain a row's text either way.
            ListState again = before;
            EXPECT_EQ(EntryText(entry, &again), rows[0].text) << at;
        }
    }
}

TEST(X10Entries, TheValueListsOfTheFunctions)
{
    const struct {
        int function;
        qsizetype count;
        int row;
        const char* text;
        quint32 data;
    } cases[] = {
        {kOn, 1, 0, "----", 0},
        {kDim, 32, 0, "----", 0},
        {kDim, 32, 1, "5%", 1},
        {kDim, 32, 21, "100%", 21},
        {kDim, 32, 22, "[22]", 22},
        {kDim, 32, 31, "[31]", 31},
        {kPreset1, 16, 15, "48%", 0xF},
        {kPreset2, 16, 0, "52%", 0x0},
        {kSceneOn, 64, 0, "Scn 01", 0x06},
        {kSceneOn, 64, 6, "Scn 07", 0x8E},
        {kSceneOn, 64, 63, "Scn 64", 0xCC},
        {kExtDim, 64, 32, "50%", 32},
    };
    for (const auto& c : cases) {
        const QList<ValueRow> rows = ValueRows(c.function);
        ASSERT_EQ(rows.size(), c.count) << c.function;
        EXPECT_EQ(rows[c.row].text, c.text) << c.function << " row " << c.row;
        EXPECT_EQ(rows[c.row].data, c.data) << c.function << " row " << c.row;
    }
}

// Reading stops at the first entry that cannot be shown, keeping the rows before it.
TEST(X10Entries, ReadingEndsAtAnEntryItCannotShow)
{
    const struct {
        const char* name;
        const char* bytes;
        QStringList texts;
    } cases[] = {
        {"nothing", "", {}},
        {"a header without bit 2", "04e2 02e2 06e3", {"B - 03"}},
        {"a header of kind 5", "04e2 05e2 06e3", {"B - 03"}},
        {"a two-byte entry cut short", "04e2 06", {"B - 03"}},
        {"an extended entry without its data", "04e2 076701", {"B - 03"}},
        {"an extended entry without its command", "04e2 07670136", {"B - 03", "A- ???????????"}},
        {"an unknown function", "0668 04e2", {"A- ???????????", "B - 03"}},
        {"an extended command without a row", "0767013f37", {"A-05 ???????????"}},
        {"an extended command outside 0x30-0x3F", "0767013f41", {"A- ???????????"}},
        {"a unit byte beyond the table", "0767213f31", {"A-?? Ext Dim Set - 100%"}},
    };
    for (const auto& c : cases) {
        ListState lists;
        QStringList texts;
        for (const Row& row : ReadSequence(QByteArray::fromHex(c.bytes), &lists))
            texts.append(row.text);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

// Command 0x3B shows its data as the value list that stands shows it.
TEST(X10Entries, ACommandWithoutAFunctionRowShowsItsDataThroughTheValueListThatStands)
{
    ListState dim{0, 0, kDim, 0};
    // From the top byte down the entry holds data 05, command 3B, then 67 for house and function.
    // With the list of Dim standing, data 5 is shown as 5/21, which rounds to 24%. With the
    // default state the list of ON stands, whose single value is "----". The command has no
    // function row, so the function list is not moved.
    EXPECT_EQ(EntryText(0x05'3B'67'17, &dim), "A-05 ??????????? - 24%");
    EXPECT_EQ(dim.function, kDim);
    ListState on;
    EXPECT_EQ(EntryText(0x05'3B'67'17, &on), "A-05 ??????????? - ----");
}

// The entries are joined without separators. Their lengths follow from the first byte, two bytes
// for 04 and 06 and five for 07, so the order given is the order read.
TEST(X10Entries, TheRowsBecomeOneSequenceInTheirOrder)
{
    const QList<quint32> entries{AddressEntry(kB, 2), FunctionEntry(kSceneOn, 6, kA, 4), FunctionEntry(kOff, 0, kB, 0)};
    EXPECT_EQ(Hex(SequenceBytes(entries)), "04 e2 07 67 01 ae 36 06 e3");
    EXPECT_EQ(Hex(SequenceBytes({entries[2], entries[0]})), "06 e3 04 e2");
}

// Too small a row becomes the first and too large a row the last, for value, house and unit alike.
// Value -1 counts as 0, 16 as 15 for a Pre-Set, and 99 as 63 for the extended dim.
TEST(X10Entries, RowsOutsideTheirListsCountAsTheNearestRow)
{
    EXPECT_EQ(FunctionEntry(kPreset1, -1, kC, 0), FunctionEntry(kPreset1, 0, kC, 0));
    EXPECT_EQ(FunctionEntry(kPreset1, 16, kC, 0), FunctionEntry(kPreset1, 15, kC, 0));
    EXPECT_EQ(FunctionEntry(kExtDim, 99, -1, 16), FunctionEntry(kExtDim, 63, kA, kP));
    EXPECT_EQ(AddressEntry(-1, 99), AddressEntry(kA, kP));
}
