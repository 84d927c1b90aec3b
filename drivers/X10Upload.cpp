/*
 * Walks the data bytes of one upload and appends header-and-code entries to the caller's buffer,
 * stopping after a function so that a call yields at most one signal. The mask decides between
 * function and address, and the record's first byte carries the place to go on from between calls.
 * For the selection itself the decoder keeps just a byte count, so the caller must leave the start
 * of the buffer as it was from one call to the next.
 */
#include "drivers/X10Upload.h"

#include <cstring>

namespace
{

constexpr int kDataStart = 3;
constexpr BYTE kFunctionAllUnitsOff = 0;
constexpr BYTE kFunctionDim = 4;
constexpr BYTE kFunctionBright = 5;
constexpr BYTE kFunctionExtended = 7;
constexpr BYTE kFunctionPresetDimLow = 10;
constexpr BYTE kFunctionPresetDimHigh = 11;
constexpr BYTE kHeaderAddress = 4;
constexpr BYTE kHeaderFunction = 6;
constexpr BYTE kHeaderExtended = 7;
constexpr int kExtendedBytes = 3;

} // namespace

int CX10UploadDecoder::Decode(X10_UPLOAD* pRecord, BYTE* pOut, int* pCount, int nMax)
{
    if (!pRecord || !pOut || !pCount) {
        m_nKeptEntries = 0;
        return 1;
    }
    X10_UPLOAD& record = *pRecord;
    const int nLength = record[1];
    if (nLength > kX10UploadMaxLength) {
        record[0] = 0;
        return 1;
    }
    if (*pCount == 0)
        *pCount = m_nKeptEntries;
    const int nEnd = nLength + 2; // one past the last data byte
    int p = record[0] ? record[0] : kDataStart;
    // Cleared first, so that every later return except the one for data left after a function
    // tells the caller there is nothing to resume.
    record[0] = 0;
    if (p >= nEnd)
        return 0;
    unsigned bit = 1u << (p - kDataStart);
    bool bFunction = false;
    while (p < nEnd) {
        if (bFunction) {
            record[0] = BYTE(p);
            return 1;
        }
        const BYTE x = record[size_t(p++)];
        BYTE header = kHeaderAddress;
        BYTE extended[kExtendedBytes] = {};
        if (record[2] & bit) {
            const BYTE f = x & 0x0F;
            header = kHeaderFunction;
            if (f == kFunctionDim || f == kFunctionBright) {
                // The level byte belongs to the function; an upload cut before it ends here.
                if (p >= nEnd)
                    return 0;
                const int nLevel = record[size_t(p++)];
                // The level is scaled to steps in header bits 3 to 7: 210 gives 168, which is
                // 0xA8, and with the function bits 0xAE, that is 21 steps.
                header = BYTE(((nLevel * 4 / 5) & 0xF8) | kHeaderFunction);
            } else if (f == kFunctionExtended) {
                if (p + kExtendedBytes > nEnd)
                    return 0;
                header = kHeaderExtended;
                std::memcpy(extended, record.data() + p, kExtendedBytes);
                p += kExtendedBytes;
            } else if (f == kFunctionAllUnitsOff) {
                DropEntries(pOut, pCount, true, x);
            }
            // The house nibble of a pre-set dim carries level bits: its house is that of the last address.
            const bool bPreset = f == kFunctionPresetDimLow || f == kFunctionPresetDimHigh;
            const int nHouse = (bPreset ? m_nLastAddress : x) >> 4;
            m_wFunctionHouses |= WORD(1u << nHouse);
            // Counted before the function is appended: the next signal then starts with the
            // addresses and overwrites this function.
            m_nKeptEntries = *pCount;
            bFunction = true;
        } else {
            const WORD wHouse = WORD(1u << (x >> 4));
            // After addresses 0x66 and 0x6E and function 0x62, address 0x6A drops both older ones;
            // clearing the flag lets a further 0x6E join 0x6A instead of replacing it.
            if (m_wFunctionHouses & wHouse) {
                // A new selection for the house replaces the one a function has already used.
                m_wFunctionHouses &= WORD(~wHouse);
                DropEntries(pOut, pCount, true, x);
            }
            // A repeated address moves to the end rather than being listed twice.
            DropEntries(pOut, pCount, false, x);
            m_nLastAddress = x;
        }
        const int nSize = header == kHeaderExtended ? 2 + kExtendedBytes : 2;
        if (*pCount + nSize > nMax)
            return 1;
        pOut[(*pCount)++] = header;
        pOut[(*pCount)++] = x;
        if (header == kHeaderExtended) {
            std::memcpy(pOut + *pCount, extended, kExtendedBytes);
            *pCount += kExtendedBytes;
        }
        bit <<= 1;
    }
    return bFunction ? 1 : 0;
}

void CX10UploadDecoder::DropEntries(BYTE* pOut, int* pCount, bool bSameHouse, BYTE x)
{
    // Extended entries are walked over whole and always kept: only 2-byte entries name an address.
    int nKept = 0;
    for (int k = 0; k < *pCount;) {
        const int nSize = (pOut[k] & 7) == kHeaderExtended ? 2 + kExtendedBytes : 2;
        if (k + nSize > *pCount)
            break;
        const BYTE code = pOut[k + 1];
        const bool bDrop = nSize == 2 && (bSameHouse ? (code >> 4) == (x >> 4) : code == x);
        if (!bDrop) {
            // nKept never passes k, so entries only move towards the front; the two ranges can
            // overlap, hence memmove.
            std::memmove(pOut + nKept, pOut + k, size_t(nSize));
            nKept += nSize;
        }
        k += nSize;
    }
    *pCount = nKept;
}
