#pragma once
// Formats that list every run: IguanaWorks run bytes with a level bit (code 12; sent in zero-ended
// blocks of carrier cycles) and the Media Center lists of 32-bit microseconds behind a header (code 15).
#include "drivers/RawCodec.h"

namespace RawCodec
{

bool EncodeIguana(CEncodeJob& job, QByteArray& out);
void DecodeIguana(CDecodeJob& job);
bool EncodeMediaCenter(CEncodeJob& job, QByteArray& out);
void DecodeMediaCenter(CDecodeJob& job);

} // namespace RawCodec
