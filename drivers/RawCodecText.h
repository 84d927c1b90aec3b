#pragma once
// Text formats: Pronto hex (codes 6 and 8; durations in carrier cycles, the frequency word is the time
// base divided by the frequency) and the iTach "sendir" line (code 13). Encoders write the text with a
// terminating NUL and count it in their length, which never passes kMaxText: a text stops at the last
// value that fits.
#include "drivers/RawCodec.h"

namespace RawCodec
{

constexpr int kMaxText = 2048;

bool EncodePronto(CEncodeJob& job, QByteArray& out);
void DecodePronto(CDecodeJob& job);
bool EncodeSendir(CEncodeJob& job, QByteArray& out);
void DecodeSendir(CDecodeJob& job);

} // namespace RawCodec
