/*
 * Translates between USB frames and X10 bytes in both directions and keeps no state of its own.
 * Received frames are checked for kind and length and become an upload of a mask byte and data
 * bytes. For sending, the walker cuts a signal into entries, and a frame builder turns an entry
 * into a power-line or an RF frame. RF needs the entries in order, since an address yields no
 * frame but sets the caller's unit index for the On or Off that follows.
 */
#include "drivers/X10UsbFrames.h"

#include <algorithm>
#include <array>

namespace X10UsbFrames
{

namespace
{

// Holds each of the 16 nibbles once, so a search for a masked nibble always succeeds; nibble 0xA,
// for example, has index 3.
constexpr std::array<BYTE, 16> kCodeTable = {0x6, 0xE, 0x2, 0xA, 0x1, 0x9, 0x5, 0xD,
                                             0x7, 0xF, 0x3, 0xB, 0x0, 0x8, 0x4, 0xC};

// Device to host.
constexpr BYTE kPowerLineFrame = 0x5A;
constexpr BYTE kRfFrame = 0x5D;
constexpr BYTE kClockRequest = 0xA5;
constexpr BYTE kRfCode = 0x20;
constexpr qsizetype kCm15aRfFrameSize = 6;
constexpr qsizetype kCm19aRfFrameSize = 5;

// Host to device.
constexpr BYTE kDimFrame = 0x06;
constexpr int kLevelPerStep = 10;
constexpr int kMaxLevel = 210;

constexpr BYTE kHeaderBit = 0x04;
constexpr BYTE kFunctionOn = 2;
constexpr BYTE kFunctionOff = 3;
constexpr BYTE kFunctionDim = 4;
constexpr BYTE kFunctionBright = 5;
// The dim level byte a received RF Dim or Bright carries: one step.
constexpr char kRfDimLevel = 10;

// b2 of the RF commands without unit, and its flags.
constexpr BYTE kRfNoUnit = 0x80;
constexpr BYTE kRfOff = 0x20;
constexpr BYTE kRfAllUnitsOff = 0x80;
constexpr BYTE kRfBright = 0x88;
constexpr BYTE kRfAllLightsOn = 0x90;
constexpr BYTE kRfDim = 0x98;

// Bits 0..3 of a nibble in the order 3..0.
BYTE Reversed(BYTE n)
{
    // Reversing twice restores the nibble, so receiving and sending share this: 7 (0111) becomes
    // 0xE (1110) and back.
    return BYTE(((n & 1) << 3) | ((n & 2) << 1) | ((n & 4) >> 1) | ((n & 8) >> 3));
}

// The power-line house nibble of b1, in the high nibble.
char RfHouse(BYTE b1)
{
    return char(Reversed(BYTE(b1 >> 4)) << 4);
}

int RfUnitIndex(BYTE b1, BYTE b2)
{
    // b2 0x58 has bits 4, 3 and 6 set, giving 1 + 2 + 4 = 7; with b1 bit 2 set as well the index
    // is 15.
    return ((b2 >> 4) & 1) | (((b2 >> 3) & 1) << 1) | (((b2 >> 6) & 1) << 2) | (((b1 >> 2) & 1) << 3);
}

// Unit index bits 0..2 in b2.
BYTE RfUnitBits(BYTE unit)
{
    return BYTE(((unit & 1) << 4) | ((unit & 2) << 2) | ((unit & 4) << 4));
}

// The function (and its level byte) of an RF code without unit.
QByteArray RfUnitlessFunction(char house, BYTE b2)
{
    switch ((b2 >> 3) & 3) {
    case 0:
        return QByteArray(1, char(house | 0));
    case 1:
        return QByteArray(1, char(house | kFunctionBright)) + kRfDimLevel;
    case 2:
        return QByteArray(1, char(house | 1));
    default:
        return QByteArray(1, char(house | kFunctionDim)) + kRfDimLevel;
    }
}

// The upload of RF code bytes: the address and On or Off, or a command without unit, which the CM15A leads
// with the address its unit bits happen to make.
QByteArray RfUpload(BYTE b1, BYTE b2, bool bAddressAlways)
{
    // b1 0x60 with b2 0x00 gives house 0x60 and index 0, so address 0x66 and On 0x62; mask 2 marks
    // the second data byte as the function.
    const char house = RfHouse(b1);
    const char address = char(house | kCodeTable[size_t(RfUnitIndex(b1, b2))]);
    if (!(b2 & kRfNoUnit))
        return QByteArray("\x02", 1) + address + char(house | ((b2 & kRfOff) ? kFunctionOff : kFunctionOn));
    // b1 0x60 with b2 0x98 makes index 3, so the upload is 02 6A 64 0A here and 01 64 0A without
    // the address.
    if (bAddressAlways)
        return QByteArray("\x02", 1) + address + RfUnitlessFunction(house, b2);
    return QByteArray("\x01", 1) + RfUnitlessFunction(house, b2);
}

BYTE At(const QByteArray& frame, qsizetype k)
{
    return BYTE(frame[k]);
}

// A power-line frame: 0x5A, length, mask, data. The device lists the bytes of masks 2 and 8 newest first.
QByteArray PowerLineUpload(const QByteArray& frame)
{
    if (frame.size() < 3)
        return {};
    const BYTE mask = At(frame, 2);
    qsizetype nData = 0;
    if (mask == 0 || mask == 1)
        nData = 1;
    else if (mask == 2)
        nData = 2;
    else if (mask == 8)
        nData = 4;
    if (nData == 0 || frame.size() < 3 + nData)
        return {};
    // The set bit of mask 2 or 8 marks the last listed byte as the function. Reversed, it comes
    // first, so mask 1 fits both: data D2 64 under mask 2 becomes 01 64 D2.
    QByteArray upload(1, mask ? '\x01' : '\x00');
    for (qsizetype k = 3 + nData - 1; k >= 3; --k)
        upload += frame[k];
    return upload;
}

} // namespace

BYTE UnitIndex(BYTE nibble)
{
    const auto* it = std::find(kCodeTable.begin(), kCodeTable.end(), BYTE(nibble & 0x0F));
    return BYTE(it - kCodeTable.begin());
}

CM15A_FRAME Cm15aFrame(const QByteArray& frame, int nMode)
{
    CM15A_FRAME result;
    if (frame.isEmpty())
        return result;
    const bool bPowerLine = nMode == kListenPowerLine || nMode == kListenBoth;
    const bool bRf = nMode == kListenRf || nMode == kListenBoth;
    switch (At(frame, 0)) {
    case kClockRequest:
        result.bClockRequest = true;
        break;
    case kPowerLineFrame:
        if (bPowerLine)
            result.upload = PowerLineUpload(frame);
        break;
    case kRfFrame:
        if (bRf && frame.size() >= kCm15aRfFrameSize && At(frame, 1) == kRfCode)
            result.upload = RfUpload(At(frame, 2), At(frame, 4), true);
        break;
    default:
        break;
    }
    return result;
}

QByteArray Cm19aUpload(const QByteArray& frame)
{
    if (frame.size() < kCm19aRfFrameSize || At(frame, 0) != kRfCode)
        return {};
    return RfUpload(At(frame, 1), At(frame, 3), false);
}

bool ForEachEntry(const BYTE* pEntries, int nLen, const std::function<bool(const BYTE*, int)>& write)
{
    for (int k = 0; k < nLen;) {
        // Bytes inside an entry are jumped with its size and never tested here, since a code may
        // have this bit set too and must not be taken for a header.
        if (!(pEntries[k] & kHeaderBit)) {
            ++k;
            continue;
        }
        const int nSize = (pEntries[k] & 7) == 7 ? 5 : 2;
        if (k + nSize > nLen)
            return true;
        if (!write(pEntries + k, nSize))
            return false;
        k += nSize;
    }
    return true;
}

QByteArray PowerLineFrame(const BYTE* pEntry, int nSize)
{
    const BYTE f = pEntry[1] & 0x0F;
    if ((pEntry[0] & 7) == 6 && (f == kFunctionDim || f == kFunctionBright)) {
        // Five level bits can say 31 steps, which would be 310 and not fit the byte; the cap gives
        // 210, as for 21 steps.
        const int nLevel = std::min((pEntry[0] >> 3) * kLevelPerStep, kMaxLevel);
        const char frame[] = {char(kDimFrame), char(pEntry[1]), char(nLevel)};
        return QByteArray(frame, sizeof frame);
    }
    return QByteArray(reinterpret_cast<const char*>(pEntry), nSize);
}

QByteArray RfFrame(const QByteArray& prefix, const BYTE* pEntry, int nSize, BYTE* pUnit)
{
    const BYTE header = pEntry[0];
    if ((header & 0x0F) == 4) {
        *pUnit = UnitIndex(pEntry[1]);
        return {};
    }
    if (nSize != 2 || (header & 7) != 6)
        return {};
    const BYTE unit = *pUnit;
    BYTE b2 = 0;
    switch (pEntry[1] & 0x0F) {
    case kFunctionOn:
    case kFunctionOff:
        if (unit == kNoUnit)
            return {};
        b2 = BYTE(RfUnitBits(unit) | ((pEntry[1] & 0x0F) == kFunctionOff ? kRfOff : 0));
        break;
    case 0:
        b2 = kRfAllUnitsOff;
        break;
    case 1:
        b2 = kRfAllLightsOn;
        break;
    case kFunctionDim:
        b2 = kRfDim;
        break;
    case kFunctionBright:
        b2 = kRfBright;
        break;
    default:
        return {};
    }
    // The house comes from the function's own code, not from the last address. kNoUnit has bit 3
    // clear, so a command without unit sent before any address gets 0 there. Code 0x62 with unit
    // index 9 gives b1 0x64 and b2 0x10, sent as 64 9B 10 EF.
    const BYTE b1 = BYTE((Reversed(BYTE(pEntry[1] >> 4)) << 4) | (((unit >> 3) & 1) << 2));
    return prefix + char(b1) + char(~b1) + char(b2) + char(~b2);
}

} // namespace X10UsbFrames
