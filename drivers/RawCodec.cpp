/*
 * Converts durations between ticks and format units, looks up a format's encoder and decoder, and
 * runs the two state machines they build on. An encoder calls Select on a CStretchWalk, then Next
 * until End, and may use Replay to go round again. A decoder feeds CDecodedRuns marks and spaces
 * in turn, and a false from Add tells it to stop. Both classes keep a reference to the timing,
 * which must outlive them.
 */
#include "drivers/RawCodec.h"

#include "drivers/DongleTypes.h"
#include "drivers/RawCodecLists.h"
#include "drivers/RawCodecSampled.h"
#include "drivers/RawCodecTables.h"
#include "drivers/RawCodecText.h"
#include "platform/MulDiv.h"

namespace RawCodec
{

int Scale(int v, int num, int den)
{
    if (den <= 0)
        return 0;
    // MulDiv reports failure as -1, which the lower bound turns into 0.
    return qMax(MulDiv(v, num, den), 0);
}

int ToUnits(int ticks, int timeBase)
{
    return Scale(ticks, timeBase, IRTiming::kTicksPerSecond);
}

int ToTicks(int units, int timeBase)
{
    return Scale(units, IRTiming::kTicksPerSecond, timeBase);
}

int DividerOf(int frequency)
{
    // Rounding makes this lossy: 38000 Hz gives 210.53, so divider 211, and FrequencyOf(211) gives
    // 37915 Hz.
    return Scale(kCarrierClock, 1, frequency);
}

int FrequencyOf(int divider)
{
    return Scale(kCarrierClock, 1, divider);
}

int Hold16(int v)
{
    return qBound(0, v, kMax16);
}

bool TakeOwnCode(CDecodeJob& job, BYTE nKind)
{
    constexpr int kOwnCodeSize = 6;
    if (job.nLen != kOwnCodeSize)
        return false;
    job.verbatim = QByteArray(1, char(nKind)) + QByteArray(reinterpret_cast<const char*>(job.pRaw), job.nLen);
    return true;
}

Encoder EncoderFor(int nType)
{
    switch (nType) {
    case DTYPE_SPECIAL:
        return EncodeReversedSamples;
    case DTYPE_IR200L:
        return EncodeSamples;
    case DTYPE_TIRA2:
        return EncodeTira;
    case DTYPE_MYBLASTER:
        return EncodeMyBlaster;
    case DTYPE_UIRT:
    case DTYPE_ADS:
        return EncodePronto;
    case DTYPE_IGUANA:
        return EncodeIguana;
    case DTYPE_ITACH:
        return EncodeSendir;
    case DTYPE_WINMCE:
        return EncodeMediaCenter;
    default:
        return nullptr;
    }
}

Decoder DecoderFor(int nType)
{
    switch (nType) {
    case DTYPE_SPECIAL:
        return DecodeReversedSamples;
    case DTYPE_IR200L:
        return DecodeSamples;
    case DTYPE_TIRA2:
        return DecodeTira;
    case DTYPE_MYBLASTER:
        return DecodeMyBlaster;
    case DTYPE_UIRT:
    case DTYPE_ADS:
        return DecodePronto;
    case DTYPE_IGUANA:
        return DecodeIguana;
    case DTYPE_ITACH:
        return DecodeSendir;
    case DTYPE_WINMCE:
        return DecodeMediaCenter;
    default:
        return nullptr;
    }
}

CStretchWalk::CStretchWalk(const QByteArray& timing, int nRawMode, Gaps gaps)
    : m_timing(timing), m_rawMode(nRawMode), m_gaps(gaps)
{
}

bool CStretchWalk::Select(int nSegment, int nRepeat)
{
    m_repeat = qMax(nRepeat, 0);
    m_segment = nSegment == -2 && m_repeat == 0 ? -1 : nSegment;
    if (!IRTiming::SelectStretch(m_timing, m_segment, &m_start, &m_end))
        return false;
    m_pos = m_start;
    m_marker = IRTiming::FindRepeatMarker(m_timing);
    return true;
}

int CStretchWalk::Halved(int space, qsizetype end) const
{
    // end lies just past the space, so it equals m_marker when the marker comes next. A space of
    // 900 ticks there becomes 450; one of 600 stays.
    const bool atEnd = end == m_marker || end >= m_end;
    const bool sent = m_rawMode == 0;
    return m_gaps == Gaps::Halved && sent && space > kHalvedGap && m_marker > 0 && atEnd ? space / 2 : space;
}

CStretchWalk::Step CStretchWalk::Next(int* pTicks)
{
    if (m_spaceDue) {
        m_spaceDue = false;
        *pTicks = m_space;
        return Step::Space;
    }
    while (m_pos < m_end) {
        const qsizetype pairStart = m_pos;
        // Mark and space are read as a pair, because the mark decides whether both are dropped; a
        // kept space waits in m_space for the next call.
        IRTiming::CRunReader reader(m_timing, m_pos);
        const int mark = reader.Next();
        m_spaceDue = reader.Pos() < m_end;
        const int space = m_spaceDue ? reader.Next() : 0;
        m_pos = reader.Pos();
        if (mark == 0 || (mark == 1 && m_rawMode == 0)) {
            m_spaceDue = false;
            // A 0-tick mark at the very start of the stretch is skipped unreported, and later ones
            // do not move the loop start.
            if (mark == 0 && m_loopStart < 0 && pairStart > m_start) {
                m_loopStart = m_pos;
                return Step::Marker;
            }
            continue;
        }
        m_space = Halved(space, m_pos);
        *pTicks = mark;
        return Step::Mark;
    }
    return Step::End;
}

bool CStretchWalk::Replay()
{
    // With a loop start, the first pass has already played the repeat part once: a repeat count of
    // 3 allows 2 replays, but 3 without one.
    if (m_repeat <= (HasLoopStart() ? 1 : 0))
        return false;
    --m_repeat;
    m_pos = HasLoopStart() ? m_loopStart : m_start;
    m_spaceDue = false;
    return true;
}

CDecodedRuns::CDecodedRuns(QByteArray& timing, Frames frames) : m_timing(timing), m_frames(frames) {}

bool CDecodedRuns::StartsFrame(int mark) const
{
    // After a first mark of 414 ticks, 395 or more counts as a new frame; there is no upper limit.
    return m_frames != Frames::Off && m_lastSpace >= kLongSpace && m_firstMark > kFrameMinLead &&
           mark + kFrameMarkSlack > m_firstMark;
}

bool CDecodedRuns::Add(int ticks)
{
    ticks = Hold16(ticks);
    if (!m_nextIsMark) {
        m_lastSpace = ticks;
    } else if (m_firstMark < 0) {
        m_firstMark = ticks;
    } else {
        if (StartsFrame(ticks)) {
            // Returning before the write leaves m_nextIsMark true, so a later EndWithSpace adds
            // nothing.
            if (m_frames == Frames::StopAtFirst || m_markerWritten)
                return false;
            AddMarker();
            m_markerWritten = true;
        }
        if (m_lastSpace >= kLongSpace)
            m_lastLongSpace = m_lastSpace;
    }
    IRTiming::AppendRun(m_timing, ticks);
    m_nextIsMark = !m_nextIsMark;
    return true;
}

void CDecodedRuns::AddMarker()
{
    // Bypasses Add, so the mark and space turn and the frame state stay as they were.
    IRTiming::AppendRun(m_timing, 0);
    IRTiming::AppendRun(m_timing, 0);
}

void CDecodedRuns::EndWithSpace()
{
    if (!m_nextIsMark)
        Add(m_lastLongSpace);
}

} // namespace RawCodec
