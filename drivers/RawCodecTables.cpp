#include "drivers/RawCodecTables.h"

#include "drivers/IRSignal.h"

#include <QList>
#include <cstdlib>

namespace RawCodec
{

namespace
{

using Step = CStretchWalk::Step;

constexpr int kTiraHeaderSize = 28; // "IX", carrier / 4, 0, 12 durations
constexpr int kTiraEntries = 12;
constexpr int kTiraTolerance = 10;
constexpr int kTiraLastSpace = 15; // space index that ends the data
constexpr int kTiraTrailerSize = 4;
constexpr BYTE kTiraTrailerEnd = 0xB2;
constexpr int kTiraMinCapture = 7;
constexpr int kTiraCarrierScale = 4;

constexpr int kBlasterHeaderSize = 8;
constexpr int kBlasterEntries = 16;
constexpr int kBlasterTolerance = 40;
constexpr int kBlasterMaxPairs = 127;
constexpr int kBlasterFirstRecord = 2;
constexpr int kBlasterRecordFraming = 5; // bytes around a record's counted length
constexpr int kBlasterMinRaw = 6;

// Distinct durations (a single value, or a mark and space pair) of a table format; a value within the
// tolerance of an entry takes that entry.
class CDurationTable
{
public:
    CDurationTable(int capacity, int tolerance) : m_capacity(capacity), m_tolerance(tolerance) {}

    // The entry's index, -1 when a new entry would not fit.
    int Index(int first, int second = 0)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (Near(m_entries[i].first, first) && Near(m_entries[i].second, second))
                return int(i);
        if (m_entries.size() >= m_capacity)
            return -1;
        m_entries.append({first, second});
        return int(m_entries.size() - 1);
    }
    const QList<std::pair<int, int>>& Entries() const { return m_entries; }

private:
    bool Near(int a, int b) const { return std::abs(a - b) < m_tolerance; }

    int m_capacity;
    int m_tolerance;
    QList<std::pair<int, int>> m_entries;
};

void AppendWord(QByteArray& out, int v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

int WordAt(const BYTE* p)
{
    return (p[0] << 8) | p[1];
}

bool IsTrailerAt(const BYTE* raw, qsizetype p)
{
    return raw[p] == 0 && raw[p + 1] == 0 && raw[p + 3] == kTiraTrailerEnd;
}

// Offset of the first or last trailer (00 00 C B2), -1 when there is none.
qsizetype FindTrailer(const BYTE* raw, int nLen, bool last)
{
    const qsizetype lastStart = nLen - kTiraTrailerSize;
    for (qsizetype i = 0; i <= lastStart; ++i) {
        const qsizetype p = last ? lastStart - i : i;
        if (IsTrailerAt(raw, p))
            return p;
    }
    return -1;
}

// Where a capture's duration words start: 0 when the last trailer is aligned with them, else just after
// the first trailer (a stray byte came before it); -1 when there is no such start.
qsizetype TiraStart(const BYTE* raw, int nLen, qsizetype lastTrailer)
{
    if (lastTrailer % 2 == 0)
        return 0;
    const qsizetype first = FindTrailer(raw, nLen, false);
    return first == lastTrailer ? -1 : first + kTiraTrailerSize;
}

// Table index of each run; a pass that ends after a mark ends the walk, as a full table does.
void WalkTira(CStretchWalk& walk, CDurationTable& table, int timeBase, QByteArray& out, int* pMark)
{
    do {
        int ticks = 0;
        for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
            if (step == Step::Marker)
                continue;
            const int index = table.Index(Hold16(ToUnits(ticks, timeBase)));
            if (index < 0)
                return;
            if (step == Step::Mark) {
                *pMark = index;
            } else {
                out.append(char(*pMark * 16 + index));
                *pMark = -1;
            }
        }
    } while (*pMark < 0 && walk.Replay());
}

struct BlasterPairs {
    CDurationTable table{kBlasterEntries, kBlasterTolerance};
    QList<int> indexes;

    bool Add(int mark, int space)
    {
        if (indexes.size() >= kBlasterMaxPairs)
            return false;
        const int index = table.Index(mark, space);
        if (index >= 0)
            indexes.append(index);
        return index >= 0;
    }
};

void WalkMyBlaster(CStretchWalk& walk, int timeBase, BlasterPairs& pairs)
{
    int mark = -1;
    do {
        int ticks = 0;
        for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
            if (step == Step::Marker)
                continue;
            const int units = Hold16(ToUnits(ticks, timeBase));
            if (step == Step::Mark) {
                mark = units;
            } else if (!pairs.Add(mark, units)) {
                return;
            } else {
                mark = -1;
            }
        }
    } while (mark < 0 && walk.Replay());
    if (mark >= 0)
        pairs.Add(mark, 0); // the stretch ended with a mark
}

QByteArray BlasterRecord(const BlasterPairs& pairs, int carrier)
{
    QByteArray out(kBlasterHeaderSize, 0);
    out[6] = char(carrier);
    out[7] = char(pairs.table.Entries().size());
    for (const auto& [mark, space] : pairs.table.Entries()) {
        AppendWord(out, mark);
        AppendWord(out, space);
    }
    out.append(char(pairs.indexes.size()));
    for (qsizetype i = 0; i < pairs.indexes.size(); i += 2) {
        const int low = i + 1 < pairs.indexes.size() ? pairs.indexes[i + 1] : 0;
        out.append(char(pairs.indexes[i] * 16 + low));
    }
    out[4] = char(out.size() - kBlasterRecordFraming);
    return out;
}

// Decodes the record at p into runs; false when it breaks the data's bounds. *pNext: the next record.
bool DecodeBlasterRecord(CDecodeJob& job, qsizetype p, CDecodedRuns& runs, qsizetype* pNext)
{
    const BYTE* raw = job.pRaw;
    const qsizetype tableAt = p + 6;
    if (tableAt > job.nLen || raw[p] != 0 || raw[p + 1] != 0)
        return false;
    const int entries = raw[p + 5];
    const qsizetype countAt = tableAt + 4 * qsizetype(entries);
    if (countAt >= job.nLen)
        return false;
    const int pairs = raw[countAt] & 0x7F;
    if (countAt + (pairs + 1) / 2 >= job.nLen || (entries == 0 && pairs > 0))
        return false;
    if (!job.bCarrier) {
        job.bCarrier = true;
        job.nCarrier = raw[p + 4];
    }
    for (int i = 0; i < pairs; ++i) {
        const BYTE nibbles = raw[countAt + 1 + i / 2];
        const int index = (i % 2 == 0 ? nibbles >> 4 : nibbles & 0x0F) % entries;
        const BYTE* entry = raw + tableAt + 4 * index;
        runs.Add(ToTicks(WordAt(entry), job.nTimeBase));
        runs.Add(i == pairs - 1 ? IRTiming::kSeparatorSpace : ToTicks(WordAt(entry + 2), job.nTimeBase));
    }
    *pNext = p + raw[p + 2] + kBlasterRecordFraming;
    return true;
}

} // namespace

bool EncodeTira(CEncodeJob& job, QByteArray& out)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    out = QByteArray(kTiraHeaderSize, 0);
    out[0] = 'I';
    out[1] = 'X';
    out[2] = char(job.nCarrier / kTiraCarrierScale);
    CDurationTable table(kTiraEntries, kTiraTolerance);
    int mark = -1;
    WalkTira(walk, table, job.nTimeBase, out, &mark);
    if (mark >= 0)
        out.append(char(mark * 16 + kTiraLastSpace));
    else if (out.size() > kTiraHeaderSize)
        out.back() = char((out.back() & 0xF0) | kTiraLastSpace);
    else
        out.append(char(kTiraLastSpace));
    for (qsizetype i = 0; i < table.Entries().size(); ++i) {
        const int v = table.Entries()[i].first;
        out[4 + 2 * i] = char(v >> 8);
        out[5 + 2 * i] = char(v & 0xFF);
    }
    return true;
}

void DecodeTira(CDecodeJob& job)
{
    if (TakeOwnCode(job, VERBATIM_TIRA))
        return;
    const qsizetype lastTrailer = FindTrailer(job.pRaw, job.nLen, true);
    const qsizetype start = lastTrailer < 0 ? -1 : TiraStart(job.pRaw, job.nLen, lastTrailer);
    const qsizetype end = lastTrailer + kTiraTrailerSize;
    if (start < 0 || end - start < kTiraMinCapture)
        return;
    CDecodedRuns runs(job.timing, CDecodedRuns::Frames::MarkerThenStop);
    bool writing = true;
    for (qsizetype p = start; p + 1 < end; p += 2) {
        const int word = WordAt(job.pRaw + p);
        if (word == 0) {
            // The trailer's byte after the zero word is the carrier, also when frames stopped the runs.
            job.bCarrier = p + 2 < job.nLen;
            job.nCarrier = job.bCarrier ? job.pRaw[p + 2] * kTiraCarrierScale : 0;
            break;
        }
        writing = writing && runs.Add(ToTicks(word, job.nTimeBase));
    }
    runs.EndWithSpace();
}

bool EncodeMyBlaster(CEncodeJob& job, QByteArray& out)
{
    if (job.nSegment == -1 && !job.native.isEmpty()) {
        out = job.native;
        const int repeat = BYTE(job.native[0]) >> 4;
        if (repeat != 0)
            job.nRepeat = repeat;
        return true;
    }
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    BlasterPairs pairs;
    WalkMyBlaster(walk, job.nTimeBase, pairs);
    out = BlasterRecord(pairs, job.nCarrier);
    return true;
}

void DecodeMyBlaster(CDecodeJob& job)
{
    if (job.nLen < kBlasterMinRaw)
        return;
    job.native = QByteArray(reinterpret_cast<const char*>(job.pRaw), job.nLen);
    if (job.pRaw[0] == NATIVE_UEI)
        return; // the device sends a UEI code itself; there is no timing
    CDecodedRuns runs(job.timing);
    for (qsizetype p = kBlasterFirstRecord; p < job.nLen;) {
        if (!DecodeBlasterRecord(job, p, runs, &p)) {
            job.timing.clear();
            job.bCarrier = false;
            return;
        }
    }
}

} // namespace RawCodec
