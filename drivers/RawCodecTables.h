#pragma once
// Formats that send a table of distinct durations with indexes into it: the Tira "IX" format (code 4;
// captures come back as 16-bit duration words with a trailer) and MyBlaster records (code 5).
#include "drivers/RawCodec.h"

namespace RawCodec
{

bool EncodeTira(CEncodeJob& job, QByteArray& out);
void DecodeTira(CDecodeJob& job);
bool EncodeMyBlaster(CEncodeJob& job, QByteArray& out);
void DecodeMyBlaster(CDecodeJob& job);

} // namespace RawCodec
