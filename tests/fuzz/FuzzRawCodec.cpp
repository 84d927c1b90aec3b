// What an IR interface delivers, through the decoder of its format: byte 0 picks the format (low nibble)
// and the time base (high nibble), byte 1 the debloom and pre-pad a slot sets and the encode's segment and
// raw mode; the rest is the interface's data. The decoded signal is encoded back in its format, measured
// first and then written, as a driver sends it.
#include "FuzzCheck.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace
{

const int kFormats[] = {DTYPE_SPECIAL, DTYPE_IR200L, DTYPE_TIRA2, DTYPE_MYBLASTER, DTYPE_UIRT,
                        DTYPE_ADS,     DTYPE_IGUANA, DTYPE_ITACH, DTYPE_WINMCE};
const int kTimeBases[] = {1, 30720, 46080, 125000, 500000, 1000000, 4145146, 0};
// A sampled format at a high rate can need far more room than a driver's buffer; such signals are only measured.
constexpr int kLargestWrite = 1 << 20;
constexpr char kGuard = char(0xA5);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int format = kFormats[(data[0] & 0x0F) % std::size(kFormats)];
    const int timeBase = kTimeBases[(data[0] >> 4) % std::size(kTimeBases)];
    const int debloom = data[1] & 0x0F;
    const int prePad = (data[1] >> 4) & 0x03;
    const int segment = ((data[1] >> 6) & 0x01) ? -4 : -1;
    const int rawMode = data[1] >> 7;

    CIRSignal signal;
    const int decoded = signal.Decode(data + 2, int(size - 2), debloom, prePad, timeBase, 0, format);
    FUZZ_CHECK(decoded >= 0);
    QByteArray timing;
    signal.GetData(timing, 0);
    FUZZ_CHECK(decoded > 0 || timing.isEmpty());

    int carrier = 0;
    int repeat = 1;
    const int measured = signal.Encode(nullptr, timeBase, &carrier, &repeat, rawMode, format, segment);
    FUZZ_CHECK(measured >= 0);
    if (measured > kLargestWrite)
        return 0;
    QByteArray buffer(measured + 64, kGuard);
    const int written =
        signal.Encode(reinterpret_cast<BYTE*>(buffer.data()), timeBase, &carrier, &repeat, rawMode, format, segment);
    FUZZ_CHECK(written == measured);
    FUZZ_CHECK(buffer.mid(written) == QByteArray(64, kGuard));
    return 0;
}
