#pragma once
// The USB frames of the CM15A and CM19A X10 interfaces and how the X10 entries of a signal and the CM11A
// upload the worker decodes map onto them.
//
// X10 RF code bytes b1, b2 (sent as b1 ~b1 b2 ~b2): b1 bits 7..4 hold bits 0..3 of the power-line house
// nibble, b1 bit 2 bit 3 of the unit index; b2 bits 4, 3, 6 hold unit index bits 0, 1, 2, b2 bit 5 means Off,
// and b2 bit 7 marks a command without unit chosen by b2 bits 4-3 (All Units Off, Bright, All Lights On,
// Dim). The unit index is the position of the unit nibble in the X10 code table.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <functional>

namespace X10UsbFrames
{

// The unit index of no address sent yet.
constexpr BYTE kNoUnit = 0xF0;
// Receive modes (a slot's receive mode minus 1).
constexpr int kListenPowerLine = 0;
constexpr int kListenRf = 1;
constexpr int kListenBoth = 2;

// The position of a unit or house nibble in the X10 code table.
BYTE UnitIndex(BYTE nibble);

// The upload (mask byte, then the data bytes) a CM15A frame gives in a receive mode, with the clock request
// (0xA5) told apart; empty for frames that give none: other kinds, a kind the mode does not listen to, an
// unknown mask, or a frame too short for what it announces.
struct CM15A_FRAME {
    bool bClockRequest = false;
    QByteArray upload;
};
CM15A_FRAME Cm15aFrame(const QByteArray& frame, int nMode);
// The upload a CM19A frame (0x20 b1 ~b1 b2 ~b2) gives; empty for other or short frames.
QByteArray Cm19aUpload(const QByteArray& frame);

// Calls write for each entry of X10 bytes (bytes without the header bit skipped) with the entry and its size
// (2, or 5 for an extended function); an entry running past the end ends the walk. False as soon as write
// is.
bool ForEachEntry(const BYTE* pEntries, int nLen, const std::function<bool(const BYTE*, int)>& write);

// The CM15A's power-line frame of an entry: Dim and Bright as 0x06, code, level (10 per step, at most 210),
// the rest as they stand.
QByteArray PowerLineFrame(const BYTE* pEntry, int nSize);

// The RF frame (prefix b1 ~b1 b2 ~b2) of an entry, given the unit index of the last address sent, which an
// address entry updates. Empty for entries not sent by RF: addresses, extended codes, functions without an
// RF code, and On or Off before any address.
QByteArray RfFrame(const QByteArray& prefix, const BYTE* pEntry, int nSize, BYTE* pUnit);

} // namespace X10UsbFrames
