/*
 * Converts between the rows of the X10 editor's lists, 32-bit entries, the bytes sent and the
 * texts shown. AddressEntry() and FunctionEntry() build an entry from list rows, and EntryBytes()
 * turns it into its 2 or 5 bytes. The way back starts at ReadEntry(), which rebuilds the entry
 * from bytes and lets AddressText() or FunctionText() write its text. These also move the caller's
 * ListState, which carries over from entry to entry: what an entry does not tell keeps its earlier
 * value. Row numbers tie the parts together, so the tables' order is also the lists' order.
 */
#include "editors/X10Entries.h"

namespace X10Entries
{

namespace
{

constexpr int kDimRows = 32;
constexpr int kDimPercentRows = 21; // amounts above this are shown as they are
constexpr int kSceneRows = 64;
constexpr int kScenesPerGroup = 4;
constexpr int kExtDimRows = 64;
constexpr int kExtDimTop = 63;
const QString kNone = QStringLiteral("----");
const QString kUnknownFunction = QStringLiteral("???????????");

bool IsScene(const FunctionRow& row)
{
    return row.code == kFunctionExtended && row.command != kCommandExtDimSet;
}

// Adding 9 before the division rounds roughly to the nearest: 1 gives 109 / 21 = 5, 11 gives 1109
// / 21 = 52 and 21 gives 100.
int DimPercent(int amount)
{
    return (amount * 100 + 9) / kDimPercentRows;
}

// A row out of its list counts as the nearest row of it.
BYTE CodeOfRow(int row)
{
    return kCodeTable[size_t(qBound(0, row, kCodeRows - 1))];
}

BYTE Byte(quint32 value, int index)
{
    return BYTE(value >> (8 * index));
}

quint32 TwoByteEntry(BYTE header, BYTE code)
{
    return header | quint32(code) << 8;
}

// The low nibble 7 sets bit 0, which marks the entry as extended; the headers given to
// TwoByteEntry() have that bit clear. Unit 01 and house A (both code 6) with command 0x36 and data
// 0x26 give 0x26366767.
quint32 ExtendedEntry(int unitCode, BYTE code, BYTE command, BYTE data)
{
    return BYTE(unitCode * 16 + 7) | quint32(code) << 8 | quint32(command) << 16 | quint32(data) << 24;
}

int PresetRow(int levelCode)
{
    for (int row = 0; row < int(g_abX10PresetLevels.size()); ++row) {
        if (g_abX10PresetLevels[size_t(row)].code == levelCode)
            return row;
    }
    return 0;
}

// The first function row an entry's function shows as; -1 for none.
int FindFunctionRow(int function, const Extension* extension)
{
    for (int row = 0; row < kFunctionRows; ++row) {
        const FunctionRow& candidate = kFunctions[size_t(row)];
        if (candidate.code != function)
            continue;
        // Seven rows share function code 7 and differ in command; where the command is shared too,
        // bits 4-5 of the data decide. Command 0x36 with data 0x72 has 0x30 there and shows as
        // "Scene OFF". Without an extension the command counts as 0, which fits no row.
        if (function == kFunctionExtended) {
            const BYTE command = extension ? extension->command : 0;
            if (command != candidate.command)
                continue;
            const bool bMasked = command == 0x30 || command == 0x36 || command == 0x37 || command == 0x3C;
            if (bMasked && (extension->data & 0x30) != candidate.mask)
                continue;
        }
        return row;
    }
    return -1;
}

QString ExtendedValueText(const Extension& extension, ListState* lists)
{
    const BYTE data = extension.data;
    switch (extension.command) {
    case kCommandExtDimSet:
        // Data beyond the 64 rows moves no list; lists->value then keeps the 0 set by
        // FunctionText().
        if (data < ValueRows(lists->function).size())
            lists->value = data;
        return QString::asprintf(" - %u%%", unsigned(data) * 100 / kExtDimTop);
    case 0x3B: {
        const QList<ValueRow> values = ValueRows(lists->function);
        QString text = values.first().text;
        for (const ValueRow& value : values) {
            if (value.data == data) {
                text = value.text;
                break;
            }
        }
        return QStringLiteral(" - ") + text;
    }
    case 0x37:
        return {};
    default: {
        // Undoes the scene coding of ValueRows(), passing over the mask in bits 4-5: 0x6E has 1 in
        // bits 6-7 and code 0xE, row 1, so the scene is 1 + 4 x 1 = 5, shown as "Scn 06".
        const int scene = (data >> 6) + kScenesPerGroup * qMax(CodeRow(data), 0);
        lists->value = scene;
        return QString::asprintf(" - Scn %02u", unsigned(scene + 1));
    }
    }
}

} // namespace

// The row order is the order of the function list. Rows with the same code and command need
// different masks, or FindFunctionRow() would only reach the first of them.
const std::array<FunctionRow, kFunctionRows> kFunctions{{
    {"ON", 2, 0, 0},
    {"All Lights ON", 1, 0, 0},
    {"OFF", 3, 0, 0},
    {"All Units OFF", 0, 0, 0},
    {"All Lights OFF", 6, 0, 0},
    {"Dim", 4, 0, 0},
    {"Brighten", 5, 0, 0},
    {"Dim Pre-Set 1", 10, 0, 0},
    {"Dim Pre-Set 2", 11, 0, 0},
    {"Scene JOIN", 7, 0x30, 0x20},
    {"Scene ON", 7, 0x36, 0x20},
    {"Scene OFF", 7, 0x36, 0x30},
    {"Scene QUIT", 7, 0x30, 0x10},
    {"Scene Dim", 7, 0x3C, 0x20},
    {"Scene Brite", 7, 0x3C, 0x30},
    {"Ext Dim Set", 7, kCommandExtDimSet, 0x00},
}};

// Percent rises with the row, while the code is the row's four bits in reverse order: row 1 (0001)
// has code 8 (1000).
const std::array<PresetLevel, 16> g_abX10PresetLevels{{
    {0x0, 0},
    {0x8, 3},
    {0x4, 6},
    {0xC, 10},
    {0x2, 13},
    {0xA, 16},
    {0x6, 19},
    {0xE, 23},
    {0x1, 26},
    {0x9, 29},
    {0x5, 32},
    {0xD, 35},
    {0x3, 39},
    {0xB, 42},
    {0x7, 45},
    {0xF, 48},
}};

// Only the low nibble counts, so callers pass a whole code byte for its unit and the byte shifted
// by 4 for its house.
int CodeRow(int code)
{
    for (int row = 0; row < kCodeRows; ++row) {
        if (kCodeTable[size_t(row)] == (code & 0xF))
            return row;
    }
    return -1;
}

QString HouseText(int row)
{
    return row >= 0 && row < kCodeRows ? QString(QChar(u'A' + row)) : QStringLiteral("?");
}

QString UnitText(int row)
{
    return row >= 0 && row < kCodeRows ? QString::asprintf("%02d", row + 1) : QStringLiteral("??");
}

// Gives at least one row for any argument, which FunctionEntry() relies on when it clamps the
// value row.
QList<ValueRow> ValueRows(int functionRow)
{
    QList<ValueRow> rows;
    if (functionRow < 0 || functionRow >= kFunctionRows)
        return {{kNone, 0}};
    const FunctionRow& function = kFunctions[size_t(functionRow)];
    if (function.code == 4 || function.code == 5) {
        for (int n = 0; n < kDimRows; ++n) {
            const QString text = n == 0                 ? kNone
                                 : n <= kDimPercentRows ? QString::asprintf("%u%%", unsigned(DimPercent(n)))
                                                        : QString::asprintf("[%u]", unsigned(n));
            rows.append({text, quint32(n)});
        }
    } else if (function.code == kFunctionPreset1 || function.code == kFunctionPreset2) {
        const int offset = function.code == kFunctionPreset2 ? kPreset2Percent : 0;
        for (const PresetLevel& level : g_abX10PresetLevels)
            rows.append({QString::asprintf("%u%%", unsigned(level.percent + offset)), level.code});
    } else if (function.command == kCommandExtDimSet) {
        for (int k = 0; k < kExtDimRows; ++k)
            rows.append({QString::asprintf("%u%%", unsigned(k * 100 / kExtDimTop)), quint32(k)});
    } else if (IsScene(function)) {
        // The scene group in bits 0-3 (a code of the table), the scene within the group in bits 6-7.
        for (int k = 0; k < kSceneRows; ++k)
            rows.append({QString::asprintf("Scn %02u", unsigned(k + 1)),
                         quint32(kCodeTable[size_t(k / kScenesPerGroup)] + (k % kScenesPerGroup) * 64)});
    } else {
        rows.append({kNone, 0});
    }
    return rows;
}

quint32 AddressEntry(int houseRow, int unitRow)
{
    return TwoByteEntry(kAddressHeader, BYTE(CodeOfRow(houseRow) * 16 + CodeOfRow(unitRow)));
}

quint32 FunctionEntry(int functionRow, int valueRow, int houseRow, int unitRow)
{
    functionRow = qBound(0, functionRow, kFunctionRows - 1);
    const FunctionRow& function = kFunctions[size_t(functionRow)];
    const QList<ValueRow> values = ValueRows(functionRow);
    valueRow = qBound(0, valueRow, int(values.size()) - 1);
    const quint32 valueData = values[valueRow].data;
    const int house = CodeOfRow(houseRow);
    if (function.code == kFunctionPreset1 || function.code == kFunctionPreset2) {
        // The level takes the house's place.
        return TwoByteEntry(kFunctionHeader, BYTE(g_abX10PresetLevels[size_t(valueRow)].code * 16 + function.code));
    }
    // A scene's data carries the function's mask in bits 4-5, which ValueRows() leaves clear:
    // value row 5 has 0x4E, and "Scene OFF" adds 0x30 for 0x7E. For "Ext Dim Set" the data is the
    // row number itself.
    if (function.code == kFunctionExtended) {
        const BYTE data = function.command == kCommandExtDimSet ? BYTE(valueRow) : BYTE(valueData | function.mask);
        return ExtendedEntry(CodeOfRow(unitRow), BYTE(house * 16 + kFunctionExtended), function.command, data);
    }
    // The dim amount of "Dim" and "Brighten" in bits 3-7; the others have only row 0.
    return TwoByteEntry(BYTE(valueRow * 8 + kFunctionHeader), BYTE(house * 16 + function.code));
}

// An extended entry is sent with the data before the command, the reverse of their places in the
// entry, and with the unit code moved down to the low nibble: 0x26366767 becomes 07 67 06 26 36.
QByteArray EntryBytes(quint32 entry)
{
    QByteArray bytes;
    if (IsExtended(entry)) {
        bytes.append(char(kExtendedHeader));
        bytes.append(char(Byte(entry, 1)));
        bytes.append(char(Byte(entry, 0) >> 4));
        bytes.append(char(Byte(entry, 3)));
        bytes.append(char(Byte(entry, 2)));
    } else {
        bytes.append(char(Byte(entry, 0)));
        bytes.append(char(Byte(entry, 1)));
    }
    return bytes;
}

QByteArray SequenceBytes(const QList<quint32>& entries)
{
    QByteArray bytes;
    for (const quint32 entry : entries)
        bytes += EntryBytes(entry);
    return bytes;
}

QString AddressText(BYTE code, ListState* lists)
{
    const int house = CodeRow(code >> 4);
    const int unit = CodeRow(code);
    if (house >= 0)
        lists->house = house;
    if (unit >= 0)
        lists->unit = unit;
    return HouseText(house) + QStringLiteral(" - ") + UnitText(unit);
}

// Each part found moves its list. A pre-set has its level in the nibble where other functions have
// the house, so it shows no house and leaves lists->house alone. An unknown function leaves
// lists->function as it was.
QString FunctionText(BYTE code, int amount, const Extension* extension, ListState* lists)
{
    const int function = code & 0xF;
    const bool bPreset = function == kFunctionPreset1 || function == kFunctionPreset2;
    const bool bUnitCommand = function == kFunctionExtended && extension && (extension->command & 0xF0) == 0x30;
    QString text;
    if (!bPreset) {
        const int house = CodeRow(code >> 4);
        if (house >= 0) {
            lists->house = house;
            text += HouseText(house) + QLatin1Char('-');
        }
    }
    if (bUnitCommand) {
        const int unit = extension->unit >= 0 && extension->unit < 16 ? CodeRow(extension->unit) : -1;
        if (unit >= 0)
            lists->unit = unit;
        text += UnitText(unit);
    }
    const int row = FindFunctionRow(function, extension);
    text += QLatin1Char(' ');
    if (row >= 0) {
        lists->function = row;
        lists->value = 0; // the value list is filled afresh
        text += QLatin1String(kFunctions[size_t(row)].text);
    } else {
        text += kUnknownFunction;
    }
    if (function == 4 || function == 5) {
        lists->value = amount;
        if (amount == 0)
            text += QLatin1Char(' ') + kNone;
        else if (amount <= kDimPercentRows)
            text += QString::asprintf(" - %u%%", unsigned(DimPercent(amount)));
        else
            text += QString::asprintf(" - [%u]", unsigned(amount));
    } else if (bPreset) {
        const int level = PresetRow(code >> 4);
        lists->value = level;
        const int offset = function == kFunctionPreset2 ? kPreset2Percent : 0;
        text += QString::asprintf(" - %u%%", unsigned(g_abX10PresetLevels[size_t(level)].percent + offset));
    } else if (bUnitCommand) {
        text += ExtendedValueText(*extension, lists);
    }
    return text;
}

QString EntryText(quint32 entry, ListState* lists)
{
    if (IsExtended(entry)) {
        const Extension extension{Byte(entry, 0) >> 4, Byte(entry, 2), Byte(entry, 3)};
        return FunctionText(Byte(entry, 1), 0, &extension, lists);
    }
    if (IsAddress(entry))
        return AddressText(Byte(entry, 1), lists);
    // The header's upper five bits are the dim amount: 0x2E >> 3 = 5.
    return FunctionText(Byte(entry, 1), Byte(entry, 0) >> 3, nullptr, lists);
}

// Fails before writing to row or lists, so the caller's state stays as the last good entry left
// it.
int ReadEntry(const QByteArray& bytes, qsizetype offset, Row* row, ListState* lists)
{
    if (offset < 0 || offset >= bytes.size())
        return -1;
    const BYTE header = BYTE(bytes[offset]);
    // Bit 2 must be set; the low two bits tell the kind: 0 an address, 2 a function, 3 an extended
    // function.
    if (!(header & 4) || (header & 3) == 1)
        return -1;
    const auto at = [&](qsizetype i) { return BYTE(bytes[offset + i]); };
    if ((header & 3) == 3) {
        if (offset + 4 > bytes.size())
            return -1;
        const BYTE command = offset + 4 < bytes.size() ? at(4) : 0;
        const Extension extension{at(2), command, at(3)};
        row->entry = ExtendedEntry(at(2), at(1), command, at(3));
        row->text = FunctionText(at(1), 0, &extension, lists);
        // Also 5 when the command byte is missing: the offset then passes the end, which stops the
        // loop in ReadSequence().
        return 5;
    }
    if (offset + 2 > bytes.size())
        return -1;
    row->entry = TwoByteEntry(header, at(1));
    row->text = (header & 3) == 0 ? AddressText(at(1), lists) : FunctionText(at(1), header >> 3, nullptr, lists);
    return 2;
}

QList<Row> ReadSequence(const QByteArray& bytes, ListState* lists)
{
    QList<Row> rows;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        Row row;
        const int length = ReadEntry(bytes, offset, &row, lists);
        // Without a length there is no telling where the next entry starts, so the rest is
        // dropped.
        if (length < 0)
            break;
        rows.append(row);
        offset += length;
    }
    return rows;
}

} // namespace X10Entries
