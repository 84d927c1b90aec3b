#pragma once
// Sampled bit streams (codes 2 and 1): 8 samples a byte, least significant bit first, 0 a mark and 1 a
// space, at the interface's sample rate (the time base). Code 1 has the bit order of every byte reversed.
#include "drivers/RawCodec.h"

namespace RawCodec
{

bool EncodeSamples(CEncodeJob& job, QByteArray& out);
bool EncodeReversedSamples(CEncodeJob& job, QByteArray& out);
void DecodeSamples(CDecodeJob& job);
void DecodeReversedSamples(CDecodeJob& job);

} // namespace RawCodec
