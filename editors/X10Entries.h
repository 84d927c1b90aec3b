#pragma once
// The X10 signal editor's rules, without widgets: the house, unit, function and value lists, the entry each
// choice builds, the row texts of entries and the reading and writing of an X10 part (address entries 0x04,
// code; function entries header, code; extended entries 0x07, house, unit, data, command).
//
// A row of the editor keeps its entry as 32 bits, lowest byte first: header and code byte for an address or a
// standard function; (unit code x 16 + 7), (house code x 16 + 7), command, data for an extended one, whose
// lowest bit is thus the only one set.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace X10Entries
{

constexpr int kCodeRows = 16;
// The X10 code of house A..P and of unit 01..16, by row.
constexpr std::array<BYTE, kCodeRows> kCodeTable{0x6, 0xE, 0x2, 0xA, 0x1, 0x9, 0x5, 0xD,
                                                 0x7, 0xF, 0x3, 0xB, 0x0, 0x8, 0x4, 0xC};
// The row of a code (its low four bits); -1 for none.
int CodeRow(int code);
QString HouseText(int row); // "A".."P"
QString UnitText(int row);  // "01".."16"

constexpr BYTE kAddressHeader = 0x04;
constexpr BYTE kFunctionHeader = 0x06;
constexpr BYTE kExtendedHeader = 0x07;
constexpr int kFunctionExtended = 7;
constexpr int kFunctionPreset1 = 10;
constexpr int kFunctionPreset2 = 11;
constexpr BYTE kCommandExtDimSet = 0x31;
constexpr int kPreset2Percent = 52; // "Dim Pre-Set 2" covers the upper half of the range

struct FunctionRow {
    const char* text;
    BYTE code;
    BYTE command; // extended functions only
    BYTE mask;    // OR-ed into an extended function's data
};
constexpr int kFunctionRows = 16;
extern const std::array<FunctionRow, kFunctionRows> kFunctions;

struct PresetLevel {
    BYTE code; // goes into the high nibble of the pre-set function's code byte
    BYTE percent;
};
extern const std::array<PresetLevel, 16> g_abX10PresetLevels;

struct ValueRow {
    QString text;
    quint32 data;
};
// The value list of a function row.
QList<ValueRow> ValueRows(int functionRow);

// Where the editor's four lists stand; the value list always holds ValueRows(function). Showing an entry moves
// them onto its house, unit, function and value.
struct ListState {
    int house = 0;
    int unit = 0;
    int function = 0;
    int value = 0;
};

// The entries the "Set Address" and "Set Function" buttons build from the rows chosen.
quint32 AddressEntry(int houseRow, int unitRow);
quint32 FunctionEntry(int functionRow, int valueRow, int houseRow, int unitRow);

constexpr bool IsExtended(quint32 entry)
{
    return entry & 1;
}
constexpr bool IsAddress(quint32 entry)
{
    return !IsExtended(entry) && (entry & 3) == 0;
}
// The bytes an entry is sent as: 2, or 5 for an extended one.
QByteArray EntryBytes(quint32 entry);
QByteArray SequenceBytes(const QList<quint32>& entries);

// The row texts of an address (its code byte) and of a function; an extended function passes its unit,
// command and data bytes. Both move the lists onto what they show.
struct Extension {
    int unit;
    BYTE command;
    BYTE data;
};
QString AddressText(BYTE code, ListState* lists);
QString FunctionText(BYTE code, int amount, const Extension* extension, ListState* lists);
QString EntryText(quint32 entry, ListState* lists);

struct Row {
    quint32 entry;
    QString text;
};
// Reads the entry at offset into a row: its length, or -1 when it cannot be shown or runs past the end (an
// extended entry whose command byte alone is missing is read with command 0).
int ReadEntry(const QByteArray& bytes, qsizetype offset, Row* row, ListState* lists);
// The rows of a sequence, up to the end or to the first entry that cannot be read.
QList<Row> ReadSequence(const QByteArray& bytes, ListState* lists);

} // namespace X10Entries
