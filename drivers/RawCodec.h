#pragma once
// What every raw signal format shares: the job an encoder or decoder works on, the walk of the stretch an
// encoder sends, the writer of decoded runs with its frame detection, and the scalings. The formats
// themselves live in RawCodec*.cpp by family and are reached through EncoderFor / DecoderFor.
//
// Units: timing is in ticks of 1/46080 s (IRTiming.h); a format's units are 1/timeBase s, or carrier
// cycles where the format says so (the time base is then the carrier frequency in Hz). A carrier is a
// divider of 8 MHz.
#include "drivers/IRTiming.h"

#include <QByteArray>

namespace RawCodec
{

constexpr int kCarrierClock = 8000000;
constexpr int kLongSpace = 300; // ticks: a gap between frames
constexpr int kHalvedGap = 600; // ticks: a longer final gap of a repeating signal goes out halved
constexpr int kMax16 = 0xFFFF;  // formats keep durations in 16 bits; longer ones saturate
constexpr int kFrameMarkSlack = 20;
constexpr int kFrameMinLead = 200;

// v × num / den to the nearest integer (halves away from zero), for non-negative values. What MulDiv cannot
// give (a result past 32 bits, a divisor of 0 or below) counts as 0: a run of nothing.
int Scale(int v, int num, int den);
// Ticks into a format's units and back.
int ToUnits(int ticks, int timeBase);
int ToTicks(int units, int timeBase);
// The carrier divider of a frequency in Hz and the frequency of a divider.
int DividerOf(int frequency);
int FrequencyOf(int divider);
int Hold16(int v);

// One encode: the timing and native code of a signal, the caller's variables in and out.
struct CEncodeJob {
    const QByteArray& timing;
    const QByteArray& native;
    int nTimeBase;
    int nCarrier; // the signal's own carrier when it has one, else the caller's; written back
    int nRepeat;  // the requested repeat count; written back
    int nRawMode; // 0: separators are left out; else sent as pulses (2 also reports the repeat start)
    int nSegment;
    bool bMeasuring;        // the caller only asks for the length
    bool bDuration = false; // the format computed the transmission's length
    DWORD nDuration = 0;    // ticks
};

// One decode: the raw bytes in, the timing and whatever codes the format delivered out.
struct CDecodeJob {
    const BYTE* pRaw;
    int nLen;
    int nTimeBase;
    QByteArray timing{};
    bool bCarrier = false;
    int nCarrier = 0;
    QByteArray native{};   // replaces the signal's native code when not empty
    QByteArray verbatim{}; // replaces the signal's short code when not empty
};

// A raw input of 6 bytes is a code the interface decoded itself: it becomes the short code of that kind
// and there is no timing. False for any other input.
bool TakeOwnCode(CDecodeJob& job, BYTE nKind);

// Output bytes of an encode; false when nothing can be encoded (no stretch to select).
using Encoder = bool (*)(CEncodeJob& job, QByteArray& out);
using Decoder = void (*)(CDecodeJob& job);
// Null for a format code without encoder or decoder.
Encoder EncoderFor(int nType);
Decoder DecoderFor(int nType);

// The stretch an encoder sends, as runs: a 0-tick mark with its space is a repeat marker and sends
// nothing, the first one after the stretch's start marking where the repeat part begins (the loop
// start); a 1-tick mark with its space (a separator) sends nothing unless the raw mode says so. A space
// over 600 ticks that ends at the repeat marker or at the stretch's end of a signal with a repeat part
// goes out halved when sent (raw mode 0); shown timing (any other raw mode) keeps its gaps, so that its
// text or trace reads back as stored.
class CStretchWalk
{
public:
    enum class Step { Mark, Space, Marker, End };

    enum class Gaps { Halved, AsStored };

    CStretchWalk(const QByteArray& timing, int nRawMode, Gaps gaps = Gaps::Halved);
    CStretchWalk(QByteArray&&, int, Gaps = Gaps::Halved) = delete; // it keeps the timing's address
    // Selects the stretch of a segment argument; -2 becomes -1 when the repeat count is 0. False when
    // there is nothing to select.
    bool Select(int nSegment, int nRepeat);
    // The next run (its ticks in *pTicks) or event.
    Step Next(int* pTicks);
    // For formats that replay the repeat part themselves: at the stretch's end, starts the walk again
    // from the loop start (the stretch's start without one) while the repeat count asks for more. With a
    // loop start the repeat part plays repeat-count times, without one the stretch repeat-count + 1 times.
    bool Replay();
    // The segment argument as selected (after -2 became -1).
    int Segment() const { return m_segment; }
    // The walk has not yet passed the timing's repeat marker (false without one).
    bool BeforeMarker() const { return m_marker > 0 && m_pos <= m_marker; }

private:
    int Halved(int space, qsizetype end) const;
    bool HasLoopStart() const { return m_loopStart >= 0; }

    const QByteArray& m_timing;
    int m_rawMode;
    Gaps m_gaps;
    int m_segment = 0;
    int m_repeat = 0;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    qsizetype m_pos = 0;
    qsizetype m_marker = -1;    // the timing's repeat marker
    qsizetype m_loopStart = -1; // just past the marker met in the stretch
    bool m_spaceDue = false;
    int m_space = 0;
};

// Decoded runs, mark and space in turn from a mark, written in the timing encoding; each run saturates at
// 16 bits. With frame detection, a mark after a space of at least 300 ticks that is nearly as long as a
// first mark of over 200 ticks starts a new frame.
class CDecodedRuns
{
public:
    enum class Frames {
        Off,
        MarkerThenStop, // the repeat marker before the first new frame; stop at the second
        StopAtFirst,    // stop at the first new frame
    };

    explicit CDecodedRuns(QByteArray& timing, Frames frames = Frames::Off);
    // Takes the next run. False, writing nothing, when it is a mark at which decoding stops.
    bool Add(int ticks);
    // Writes a repeat marker before the next mark.
    void AddMarker();
    // When the runs end with a mark, adds the last space of at least 300 ticks seen before a mark, or 600.
    void EndWithSpace();

private:
    bool StartsFrame(int mark) const;

    QByteArray& m_timing;
    Frames m_frames;
    bool m_nextIsMark = true;
    int m_firstMark = -1;
    int m_lastSpace = 0;
    int m_lastLongSpace = IRTiming::kSeparatorSpace;
    bool m_markerWritten = false;
};

} // namespace RawCodec
