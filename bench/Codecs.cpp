#include "drivers/IRSignal.h"
#include "platform/MulDiv.h"

#include <benchmark/benchmark.h>

namespace
{

struct Format {
    int type;
    int timeBase;
};

// Each raw format at the time base its interface works in.
const Format kFormats[] = {
    {DTYPE_SPECIAL, 115200}, {DTYPE_IR200L, 115200}, {DTYPE_TIRA2, 125000}, {DTYPE_MYBLASTER, 500000},
    {DTYPE_UIRT, 4145146},   {DTYPE_IGUANA, 46080},  {DTYPE_ITACH, 0},      {DTYPE_WINMCE, 1000000},
};

// A learned 70-run signal: lead, 33 bits of short marks with short or long spaces, stop mark and gap.
QByteArray SeventyRuns()
{
    QByteArray timing;
    IRTiming::AppendRun(timing, 415);
    IRTiming::AppendRun(timing, 207);
    for (int bit = 0; bit < 33; ++bit) {
        IRTiming::AppendRun(timing, 26);
        IRTiming::AppendRun(timing, (0x1A5C3E0F1ull >> bit) & 1 ? 78 : 26);
    }
    IRTiming::AppendRun(timing, 26);
    IRTiming::AppendRun(timing, 1800);
    return timing;
}

const Format& FormatOf(const benchmark::State& state)
{
    return kFormats[state.range(0)];
}

void SetLabel(benchmark::State& state)
{
    state.SetLabel(QString::fromUtf16(g_aDongleTypes[FormatOf(state).type].szName).toStdString());
}

QByteArray Encoded(CIRSignal& signal, const Format& f, int carrier = 210)
{
    int repeat = 0;
    QByteArray raw(signal.Encode(nullptr, f.timeBase, &carrier, &repeat, 0, f.type, -2), 0);
    signal.Encode(reinterpret_cast<BYTE*>(raw.data()), f.timeBase, &carrier, &repeat, 0, f.type, -2);
    return raw;
}

// Measure and write, as a driver sends a signal. The carrier changes from one send to the next, so that every
// measuring call encodes anew (the write after it copies what it made).
void BM_Encode(benchmark::State& state)
{
    const Format& f = FormatOf(state);
    CIRSignal signal;
    signal.SetData(SeventyRuns(), SIGFAM_IR, false, true);
    int carrier = 210;
    for (auto _ : state) {
        carrier ^= 1;
        benchmark::DoNotOptimize(Encoded(signal, f, carrier));
    }
    SetLabel(state);
}
BENCHMARK(BM_Encode)->DenseRange(0, std::size(kFormats) - 1);

// What an interface delivers for the signal: its send form, or the capture form where the two differ.
QByteArray Captured(const Format& f)
{
    const QByteArray timing = SeventyRuns();
    if (f.type != DTYPE_TIRA2 && f.type != DTYPE_WINMCE) {
        CIRSignal source;
        source.SetData(timing, SIGFAM_IR, false, true);
        const QByteArray sent = Encoded(source, f);
        return f.type == DTYPE_IGUANA ? sent.mid(2) : sent;
    }
    QByteArray capture = f.type == DTYPE_WINMCE ? QByteArray(32, 0) : QByteArray();
    IRTiming::CRunReader reader(timing);
    int count = 0;
    for (; !reader.AtEnd(); ++count) {
        const int units = MulDiv(reader.Next(), f.timeBase, IRTiming::kTicksPerSecond);
        if (f.type == DTYPE_WINMCE)
            capture.append(reinterpret_cast<const char*>(&units), 4); // little-endian host
        else
            capture.append(char(units >> 8)).append(char(units & 0xFF));
    }
    if (f.type == DTYPE_TIRA2)
        return capture + QByteArray::fromHex("000034b2");
    capture[16] = char(count);
    return capture;
}

// The raw form back into a signal, with the slots' default debloom.
void BM_Decode(benchmark::State& state)
{
    const Format& f = FormatOf(state);
    const QByteArray raw = Captured(f);
    const int decodeBase = f.type == DTYPE_IGUANA ? 8000000 / 210 : f.timeBase; // the Iguana counts cycles
    CIRSignal signal;
    const auto decode = [&] {
        return signal.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), 13, 0, decodeBase, 0,
                             f.type);
    };
    if (decode() < 1)
        state.SkipWithError("the capture does not decode");
    for (auto _ : state)
        benchmark::DoNotOptimize(decode());
    SetLabel(state);
}
BENCHMARK(BM_Decode)->DenseRange(0, std::size(kFormats) - 1);

} // namespace
