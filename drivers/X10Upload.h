#pragma once
// Turns the uploads of an X10 power-line interface into X10 entries: each signal holds the addresses still
// selected followed by one function, and the selection carries over from one upload to the next as X10
// modules keep it. Each driver owns one decoder, so two interfaces decoding in turn never mix selections.
//
// An upload record: byte 0 resume position (0 = start), byte 1 upload length n (2..10), byte 2 the
// function/address mask (bit k set: data byte k is a function), bytes 3 .. n+1 the n-1 data bytes.
#include "platform/WinTypes.h"

#include <array>

constexpr int kX10UploadMaxLength = 10;
using X10_UPLOAD = std::array<BYTE, kX10UploadMaxLength + 2>;

class CX10UploadDecoder
{
public:
    // Decodes from the record's resume position into pOut (*pCount bytes used, 0: start from the addresses
    // still selected), at most nMax bytes. 1 when a signal is complete in pOut, the resume position then
    // telling where the next one starts (0: the upload is done); 0 when the upload ended in addresses,
    // which stay in pOut for the next upload. Any null argument forgets the selection and gives 1.
    int Decode(X10_UPLOAD* pRecord, BYTE* pOut, int* pCount, int nMax);
    // Forgets the addresses still selected.
    void Reset() { Decode(nullptr, nullptr, nullptr, 0); }

private:
    // Removes the 2-byte entries whose code byte has x's house (bSameHouse) or equals x.
    static void DropEntries(BYTE* pOut, int* pCount, bool bSameHouse, BYTE x);

    int m_nKeptEntries = 0;     // bytes of pOut still selected after a function
    WORD m_wFunctionHouses = 0; // bit h: a function for house h came since its last address
    BYTE m_nLastAddress = 0xFF; // house of the pre-set dim functions
};
