#include "drivers/IRTiming.h"

#include <QList>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace IRTiming
{

namespace
{

constexpr BYTE kContinued = 255;
constexpr int kMinByte = 1;
constexpr int kMaxByte = 254;
constexpr int kLongSpace = 300;

// A mark and the space after it.
struct RunPair {
    int mark = 0;
    int space = 0;
    qsizetype spacePos = 0;
    qsizetype next = 0; // where the next mark starts
};

RunPair ReadPair(const QByteArray& timing, qsizetype pos)
{
    CRunReader reader(timing, pos);
    RunPair pair;
    pair.mark = reader.Next();
    pair.spacePos = reader.Pos();
    pair.space = reader.Next();
    pair.next = reader.Pos();
    return pair;
}

bool IsSeparatorAt(const QByteArray& timing, qsizetype pos)
{
    return pos < timing.size() && BYTE(timing[pos]) == 1;
}

bool IsMarkerAt(const QByteArray& timing, qsizetype pos)
{
    return pos + 1 < timing.size() && timing[pos] == 0 && timing[pos + 1] == 0;
}

// Past the separator pair that ends the segment before it.
qsizetype NextSegmentStart(const QByteArray& timing, qsizetype start)
{
    const qsizetype end = SegmentEnd(timing, start);
    return end < timing.size() ? ReadPair(timing, end).next : end;
}

// Adds delta to the byte at pos when the result stays within 1..254.
void AdjustByte(QByteArray& timing, qsizetype pos, int delta)
{
    const int value = BYTE(timing[pos]) + delta;
    if (value >= kMinByte && value <= kMaxByte)
        timing[pos] = char(value);
}

// Only a run's closing byte changes; data that ends inside a run has none.
void AdjustRunEnd(QByteArray& timing, qsizetype pos, int delta)
{
    if (BYTE(timing[pos]) != kContinued)
        AdjustByte(timing, pos, delta);
}

void ReplaceTail(QByteArray& timing, qsizetype pos, int ticks)
{
    timing.truncate(pos);
    AppendRun(timing, ticks);
}

// The running state of the short-code hash: bits gathered eight at a time into bytes 2..6.
struct HashState {
    BYTE* out;
    int accumulator = 1;
    int index = 6;
    int counted = 0;
    qint64 total = 0;
    qint64 previous[2] = {0, 0};

    void Shift(int bit)
    {
        accumulator = (accumulator << 1) | bit;
        if (!(accumulator & 0x100))
            return;
        out[index] ^= BYTE(accumulator);
        if (--index < 2) {
            const BYTE old5 = out[5];
            out[5] = out[4];
            out[4] = out[3];
            out[3] = out[2];
            out[2] = old5;
            index = 5;
        }
        accumulator = 1;
    }

    // Takes one run; returns whether it was counted. nextByte is the byte after the run, -1 at the end.
    bool Take(int ticks, int nextByte)
    {
        total += ticks;
        const int phase = counted & 1; // 0 mark, 1 space
        if (ticks == 1 || (phase == 1 && nextByte == 1))
            return false;
        Shift(std::llabs(total - previous[phase]) > 11 ? 1 : 0);
        previous[phase] = total;
        total = 0;
        ++counted;
        return true;
    }
};

void WalkHash(HashState& state, const QByteArray& timing, qsizetype start, qsizetype end, int nRuns)
{
    CRunReader reader(timing, start);
    bool countedThisPass = false;
    while (nRuns == 0 || state.counted < nRuns) {
        const int ticks = reader.Next();
        const bool reachedEnd = reader.Pos() >= end;
        if (reachedEnd && nRuns == 0)
            return; // the segment's last run (its trailing gap) is left out
        countedThisPass |= state.Take(ticks, reader.PeekByte());
        if (reachedEnd) {
            if (!countedThisPass)
                return; // a pass that counts nothing would never reach nRuns
            countedThisPass = false;
            reader.Seek(0);
        }
    }
}

} // namespace

CRunReader::CRunReader(const QByteArray& timing, qsizetype pos)
    : m_data(reinterpret_cast<const BYTE*>(timing.constData())), m_size(timing.size()), m_pos(pos)
{
}

int CRunReader::Next()
{
    int sum = 0;
    while (m_pos < m_size) {
        const BYTE b = m_data[m_pos++];
        sum = sum > INT_MAX - b ? INT_MAX : sum + b;
        if (b < kContinued)
            break;
    }
    return sum;
}

// A run of 1 tick is a lone byte 1 where a run starts: at the read position, or after a byte that ends a run.
// Searched for rather than read run by run, as matching skips most of every stored trigger this way.
void CRunReader::SkipPastSeparator()
{
    for (qsizetype from = m_pos; from < m_size;) {
        const auto* hit = static_cast<const BYTE*>(std::memchr(m_data + from, 1, size_t(m_size - from)));
        if (!hit)
            break;
        const qsizetype at = hit - m_data;
        if (at == m_pos || m_data[at - 1] != kContinued) {
            m_pos = at + 1;
            Next();
            return;
        }
        from = at + 1;
    }
    m_pos = m_size;
}

void AppendRun(QByteArray& timing, int ticks)
{
    ticks = qMax(ticks, 0);
    const int whole = ticks / kContinued;
    timing.append(whole, char(kContinued));
    timing.append(char(ticks % kContinued));
}

qsizetype FindRepeatMarker(const QByteArray& timing)
{
    for (qsizetype pos = ReadPair(timing, 0).next; pos < timing.size(); pos = ReadPair(timing, pos).next)
        if (IsMarkerAt(timing, pos))
            return pos;
    return -1;
}

qsizetype SegmentEnd(const QByteArray& timing, qsizetype start)
{
    for (qsizetype pos = ReadPair(timing, start).next; pos < timing.size(); pos = ReadPair(timing, pos).next)
        if (IsSeparatorAt(timing, pos) || IsMarkerAt(timing, pos))
            return pos;
    return timing.size();
}

int SegmentCount(const QByteArray& timing)
{
    if (timing.isEmpty())
        return 0;
    int count = 1;
    for (qsizetype end = SegmentEnd(timing, 0); end < timing.size() && !IsMarkerAt(timing, end);
         end = SegmentEnd(timing, ReadPair(timing, end).next))
        ++count;
    return count;
}

bool SelectStretch(const QByteArray& timing, int nSegment, qsizetype* pStart, qsizetype* pEnd)
{
    if (timing.isEmpty())
        return false;
    qsizetype start = 0;
    qsizetype end = timing.size();
    if (nSegment >= 0) {
        for (int skip = nSegment % SegmentCount(timing); skip > 0; --skip)
            start = NextSegmentStart(timing, start);
        end = SegmentEnd(timing, start);
    } else if (nSegment >= -3) {
        const qsizetype marker = FindRepeatMarker(timing);
        if (marker >= 0) {
            const qsizetype repeatStart = ReadPair(timing, marker).next;
            end = nSegment == -1 ? marker : SegmentEnd(timing, repeatStart);
            start = nSegment == -3 ? repeatStart : 0;
        }
    }
    *pStart = start;
    *pEnd = end;
    return true;
}

int CountPulses(const QByteArray& timing)
{
    int count = 0;
    for (qsizetype pos = 0; pos < timing.size();) {
        const RunPair pair = ReadPair(timing, pos);
        count += pair.mark > 1 ? 1 : 0;
        pos = pair.next;
    }
    return count;
}

bool HasRepeatPart(const QByteArray& timing)
{
    return FindRepeatMarker(timing) > 0;
}

void PrePad(QByteArray& timing, int nPrePad)
{
    if (nPrePad != 0 && !timing.isEmpty())
        AdjustByte(timing, 0, nPrePad);
}

void Debloom(QByteArray& timing, int nDebloom)
{
    if (nDebloom == 0)
        return;
    for (qsizetype pos = 0; pos < timing.size();) {
        const RunPair pair = ReadPair(timing, pos);
        // The repeat marker must stay 0 and 0, or the decoders' marker would be lost.
        if (pair.mark != 0 || pair.space != 0) {
            AdjustRunEnd(timing, pair.spacePos - 1, -nDebloom);
            if (pair.next > pair.spacePos)
                AdjustRunEnd(timing, pair.next - 1, nDebloom);
        }
        pos = pair.next;
    }
}

void NormaliseEnd(QByteArray& timing)
{
    if (timing.size() < 2)
        return;
    int longest = 0;          // longest space before the last run
    qsizetype lastSpace = -1; // where the last space after a mark longer than 1 tick began
    qsizetype cutAt = timing.size();
    int finalSpace = kSeparatorSpace;
    CRunReader reader(timing);
    for (;;) {
        const int mark = reader.Next();
        if (reader.AtEnd())
            break; // ends with a mark: the final space is appended
        const qsizetype spacePos = reader.Pos();
        const int space = reader.Next();
        if (mark > 1)
            lastSpace = spacePos;
        if (reader.AtEnd()) {
            finalSpace = space;
            cutAt = lastSpace >= 0 ? lastSpace : spacePos;
            break;
        }
        longest = qMax(longest, space);
    }
    if (finalSpace > longest)
        finalSpace = longest >= kLongSpace ? longest : qMin(finalSpace, kSeparatorSpace);
    ReplaceTail(timing, cutAt, finalSpace);
}

bool TrimStart(QByteArray& timing, int nGap)
{
    if (timing.size() < 2)
        return false;
    qint64 gap = 0;
    for (qsizetype pos = 0; pos < timing.size();) {
        const RunPair pair = ReadPair(timing, pos);
        if (pair.mark != 1 && gap > nGap) {
            timing.remove(0, pos);
            return true;
        }
        gap = pair.mark == 1 ? gap + pair.mark + pair.space : pair.space;
        pos = pair.next;
    }
    return false;
}

bool TrimEnd(QByteArray& timing, int nGap)
{
    if (timing.size() < 2)
        return false;
    struct Space {
        qsizetype pos;
        int ticks;
    };
    QList<Space> significant;
    Space previous{-1, 0};
    for (qsizetype pos = 0; pos < timing.size();) {
        const RunPair pair = ReadPair(timing, pos);
        const Space space{pair.spacePos, pair.space};
        if (pair.mark == 1) {
            // The separator goes with the space before it.
            if (previous.pos >= 0 && (significant.isEmpty() || significant.last().pos != previous.pos))
                significant.append(previous);
        } else if (pair.space > nGap || pair.next >= timing.size()) {
            significant.append(space);
        }
        previous = space;
        pos = pair.next;
    }
    if (significant.size() < 2)
        return false;
    const Space cut = significant[significant.size() - 2];
    ReplaceTail(timing, cut.pos, cut.ticks == 0 ? kSeparatorSpace : cut.ticks);
    return true;
}

bool ShortCodeHash(const QByteArray& timing, BYTE nKind, int nSegment, int nRuns, BYTE out[kHashSize])
{
    std::fill(out, out + kHashSize, BYTE(0));
    out[0] = nKind;
    if (nSegment < 0 || nSegment >= SegmentCount(timing))
        return false;
    if (nKind != 6)
        return true;
    qsizetype start = 0;
    qsizetype end = 0;
    SelectStretch(timing, nSegment, &start, &end);
    HashState state{out};
    if (start < end)
        WalkHash(state, timing, start, end, nRuns);
    out[state.index] ^= BYTE(state.accumulator);
    out[1] = BYTE(state.counted);
    return true;
}

} // namespace IRTiming
