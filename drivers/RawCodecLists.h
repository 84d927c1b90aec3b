#pragma once
// Formats that list every run: IguanaWorks run bytes with a level bit (code 12; sent in zero-ended
// blocks of carrier cycles) and the Media Center lists of 32-bit microseconds behind a header (code 15).
#include "drivers/RawCodec.h"

namespace RawCodec
{

// The carrier dividers an IguanaWorks send can use; the encoder clamps to them.
constexpr int kIguanaMinCarrier = 54;
constexpr int kIguanaMaxCarrier = 320;

bool EncodeIguana(CEncodeJob& job, QByteArray& out);
void DecodeIguana(CDecodeJob& job);
bool EncodeMediaCenter(CEncodeJob& job, QByteArray& out);
void DecodeMediaCenter(CDecodeJob& job);

} // namespace RawCodec
