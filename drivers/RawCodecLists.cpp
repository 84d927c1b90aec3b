/*
 * Encodes and decodes two run-list formats. Both encoders pull runs from a CStretchWalk: the
 * IguanaWorks one packs them through CIguanaBlocks, which updates its header bytes as blocks open,
 * while the Media Center one collects its list first because the header holds the list's size.
 * Both decoders feed CDecodedRuns, which writes the repeat marker at the first new frame and ends
 * decoding at the second.
 */
#include "drivers/RawCodecLists.h"

#include <QtEndian>
#include <climits>

namespace RawCodec
{

namespace
{

using Step = CStretchWalk::Step;

constexpr int kIguanaHeaderSize = 2; // block count, repeat block
constexpr BYTE kIguanaSpace = 0x80;
constexpr int kIguanaMaxUnits = 127;
constexpr int kIguanaLongUnits = 1024; // the space byte without a length
constexpr int kIguanaBlockSplit = 100;

constexpr int kMceHeaderSize = 56;
constexpr int kMceRawHeaderSize = 32;
constexpr qint64 kMceNoCarrier = 2;
constexpr int kMceMaxPeriod = 100;      // a carrier value up to this is a period in microseconds
constexpr int kMceMinFrequency = 10000; // above this a frequency in Hz

// Writes the IguanaWorks send blocks: run bytes of up to 127 carrier cycles with the level in bit 7, each
// block ended by a 0 byte.
class CIguanaBlocks
{
public:
    explicit CIguanaBlocks(QByteArray& out) : m_out(out)
    {
        // Byte 0 starts as the number of the open block, counted from 1; byte 1 stays 0 until a
        // repeat block is set.
        m_out = QByteArray(kIguanaHeaderSize, 0);
        m_out[0] = 1;
        m_blockStart = m_out.size();
    }

    void Run(bool space, int cycles)
    {
        // A mark of 300 cycles becomes 127, 127 and 46. A run of 0 cycles writes nothing, as a 0
        // byte would end the block.
        for (; cycles > kIguanaMaxUnits; cycles -= kIguanaMaxUnits)
            m_out.append(char(kIguanaMaxUnits | (space ? kIguanaSpace : 0)));
        if (cycles > 0)
            m_out.append(char(cycles | (space ? kIguanaSpace : 0)));
    }
    // At the repeat marker: what follows is the block that repeats.
    void StartRepeatBlock()
    {
        m_out[1] = char(m_out[0] + 1);
        EndBlock();
    }
    // A long gap closes a block that has grown long, so that the interface gets it in pieces.
    void SplitAfterGap()
    {
        if (m_out.size() - m_blockStart <= kIguanaBlockSplit)
            return;
        EndBlock();
        m_out[0] = char(m_out[0] + 1);
    }
    void EndBlock()
    {
        m_out.append('\0');
        m_blockStart = m_out.size();
    }

private:
    QByteArray& m_out;
    qsizetype m_blockStart;
};

void AppendLE32(QByteArray& out, qint32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

// A value of 26 gives divider 208 and 38000 gives 211; 0 and anything from 101 to 10000 fit
// neither range and give 0.
int MceCarrier(quint64 c)
{
    if (c >= 1 && c <= kMceMaxPeriod)
        return int(c) * 8; // a period in microseconds: 8 MHz counts 8 a microsecond
    if (c > kMceMinFrequency)
        return DividerOf(int(qMin<quint64>(c, INT_MAX)));
    return 0;
}

} // namespace

bool EncodeIguana(CEncodeJob& job, QByteArray& out)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    job.nCarrier = qBound(kIguanaMinCarrier, job.nCarrier, kIguanaMaxCarrier);
    // Cycles are counted at the frequency of the clamped, rounded divider. Divider 211 means 37915
    // Hz, so a mark of 415 ticks is 341 cycles, sent as 127, 127 and 87.
    const int frequency = FrequencyOf(job.nCarrier);
    CIguanaBlocks blocks(out);
    bool afterMarker = false;
    int ticks = 0;
    for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
        if (step == Step::Marker) {
            blocks.StartRepeatBlock();
            afterMarker = true;
            continue;
        }
        const bool space = step == Step::Space;
        blocks.Run(space, Hold16(ToUnits(ticks, frequency)));
        // Splitting stops at the marker, so the repeat part stays one block.
        if (space && job.nRawMode == 0 && !afterMarker && ticks > kLongSpace)
            blocks.SplitAfterGap();
    }
    blocks.EndBlock();
    // Segment -2 repeats from block 1 when no marker was met; -3 does so even if one was. The
    // walk's segment is tested because -2 has become -1 there when the repeat count is 0.
    if (walk.Segment() == -3 || (walk.Segment() == -2 && out[1] == 0))
        out[1] = 1;
    return true;
}

void DecodeIguana(CDecodeJob& job)
{
    job.bCarrier = true;
    job.nCarrier = 0;
    int i = 0;
    while (i < job.nLen && (job.pRaw[i] & kIguanaSpace))
        ++i; // a capture starts with a mark
    if (i >= job.nLen)
        return;
    CDecodedRuns runs(job.timing, CDecodedRuns::Frames::MarkerThenStop);
    bool space = false;
    qint64 ticks = 0;
    for (; i < job.nLen; ++i) {
        const BYTE b = job.pRaw[i];
        // A run may span several bytes, so it is handed over only when the level flips; the last
        // one is added after the loop.
        if (bool(b & kIguanaSpace) != space) {
            if (!runs.Add(int(ticks)))
                return;
            space = !space;
            ticks = 0;
        }
        const int units = b == kIguanaSpace ? kIguanaLongUnits : b & kIguanaMaxUnits;
        ticks = qMin<qint64>(ticks + ToTicks(units, job.nTimeBase), INT_MAX);
    }
    runs.Add(int(ticks));
}

bool EncodeMediaCenter(CEncodeJob& job, QByteArray& out)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    QByteArray list;
    int ticks = 0;
    for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
        if (step == Step::Marker)
            continue;
        const qint32 us = ToUnits(ticks, job.nTimeBase);
        AppendLE32(list, step == Step::Mark ? us : -us);
    }
    out = QByteArray(kMceHeaderSize, 0);
    // This pointer is valid only until out grows, so the header is filled before the list is
    // appended.
    char* header = out.data();
    if (job.nCarrier <= 0)
        qToLittleEndian<qint64>(kMceNoCarrier, header + 8);
    else
        qToLittleEndian<qint64>(job.nCarrier / 8, header + 16); // the period in microseconds
    qToLittleEndian<qint64>(qint64(job.nRepeat) + 1, header + 40);
    qToLittleEndian<qint32>(qint32(list.size()), header + 48);
    out += list;
    return true;
}

void DecodeMediaCenter(CDecodeJob& job)
{
    if (job.nLen < kMceRawHeaderSize)
        return;
    const quint32 count = qFromLittleEndian<quint32>(job.pRaw + 16);
    const quint32 size = qFromLittleEndian<quint32>(job.pRaw + 20);
    if (count < 2 || size > quint32(job.nLen))
        return;
    job.bCarrier = true;
    job.nCarrier = MceCarrier(qFromLittleEndian<quint64>(job.pRaw));
    CDecodedRuns runs(job.timing, CDecodedRuns::Frames::MarkerThenStop);
    // The count comes from the data, so reading also stops at the last whole word present: 50
    // bytes hold 4.
    const qsizetype available = (job.nLen - kMceRawHeaderSize) / 4;
    for (qsizetype k = 0; k < qMin<qsizetype>(count, available); ++k) {
        // The sign is dropped, as order alone tells mark from space; widening first keeps qAbs
        // from overflowing on the smallest 32-bit value.
        const qint64 us = qAbs(qint64(qFromLittleEndian<qint32>(job.pRaw + kMceRawHeaderSize + 4 * k)));
        if (us == 0 || !runs.Add(ToTicks(int(qMin<qint64>(us, INT_MAX)), job.nTimeBase)))
            break;
    }
    runs.EndWithSpace();
}

} // namespace RawCodec
