#include "drivers/IRMatchKey.h"

#include "drivers/IRTiming.h"

namespace
{

// Word 0: whether a key is built, whether it refuses nothing, the stretch count and each stretch's run count (its
// runs after the lead mark up to the 0 or 1 tick that ends it). Then per stretch kSamples of its runs, spread from
// the first compared run to the last (the stretch's last run is never compared).
constexpr quint64 kBuilt = quint64(1) << 63;
constexpr quint64 kRefusesNothing = quint64(1) << 62;
constexpr int kStretchCountShift = 48;
constexpr int kRunCountBits = 24;
constexpr int kMaxRunCount = (1 << kRunCountBits) - 1;
constexpr int kSamplesPerWord = 4;
constexpr int kSampleBits = 16;
constexpr int kNotSampled = 0xFFFF; // a run too long for a sample

constexpr int kSamples = kSamplesPerWord * 2;

int RunCountOf(quint64 header, int stretch)
{
    return int((header >> (stretch * kRunCountBits)) & kMaxRunCount);
}

// Where sample i of a stretch of count runs stands among its compared runs (count - 1 of them, count >= 2).
qsizetype SampledRun(int count, int i)
{
    return qsizetype(count - 2) * i / (kSamples - 1);
}

// The word of sample i of stretch s, and the sample's place in it.
int SampleWord(int s, int i)
{
    return 1 + s * (kSamples / kSamplesPerWord) + i / kSamplesPerWord;
}

int SampleShift(int i)
{
    return i % kSamplesPerWord * kSampleBits;
}

bool EndsStretch(int ticks)
{
    return ticks == 0 || ticks == 1; // end of data, repeat marker or separator
}

// The runs of one stretch after its lead mark, up to the run that ends it; the reader ends past that run.
QList<int> ReadStretch(IRTiming::CRunReader& reader)
{
    QList<int> runs;
    for (int run = reader.Next(); !EndsStretch(run); run = reader.Next())
        runs.append(run);
    return runs;
}

QList<QList<int>> StoredStretches(const QByteArray& timing)
{
    QList<QList<int>> stretches;
    IRTiming::CRunReader reader(timing);
    while (timing.size() - reader.Pos() >= IRTiming::kMinMatchBytes) {
        reader.Next(); // lead mark
        const qsizetype afterLead = reader.Pos();
        stretches.append(ReadStretch(reader));
        reader.Seek(afterLead);
        reader.SkipPastSeparator();
    }
    return stretches;
}

} // namespace

namespace IRTiming
{

QList<int> ReceivedRuns(const QByteArray& timing)
{
    QList<int> runs;
    CRunReader reader(timing);
    reader.Next();
    while (!reader.AtEnd())
        runs.append(reader.Next());
    return runs;
}

} // namespace IRTiming

bool CMatchKey::IsBuilt() const
{
    return m_words[0].load(std::memory_order_relaxed) & kBuilt;
}

void CMatchKey::Build(const QByteArray& timing, bool bShortCode)
{
    Words words{};
    const QList<QList<int>> stretches = bShortCode ? QList<QList<int>>() : StoredStretches(timing);
    words[0] = kBuilt | quint64(stretches.size()) << kStretchCountShift;
    bool bRefusesNothing = bShortCode || stretches.size() > kStretches;
    for (qsizetype s = 0; s < stretches.size() && !bRefusesNothing; ++s) {
        const QList<int>& runs = stretches[s];
        // A stretch of no runs takes every code; one too long to count is left to the full comparison.
        bRefusesNothing = runs.isEmpty() || runs.size() > kMaxRunCount;
        words[0] |= quint64(runs.size() & kMaxRunCount) << (s * kRunCountBits);
        for (int i = 0; runs.size() >= 2 && i < kSamples; ++i) {
            const int run = runs[SampledRun(int(runs.size()), i)];
            words[SampleWord(int(s), i)] |= quint64(qMin(run, kNotSampled)) << SampleShift(i);
        }
    }
    if (bRefusesNothing)
        words = {kBuilt | kRefusesNothing};
    Store(words);
}

void CMatchKey::Reset()
{
    if (IsBuilt())
        Store({});
}

bool CMatchKey::Refuses(const QList<int>& received, qsizetype receivedBytes, int fuzz) const
{
    Words words;
    if (!Load(words) || !(words[0] & kBuilt) || (words[0] & kRefusesNothing))
        return false;
    if (receivedBytes < IRTiming::kMinMatchBytes)
        return true;
    const int stretches = int(words[0] >> kStretchCountShift) & 3;
    for (int s = 0; s < stretches; ++s) {
        const int count = RunCountOf(words[0], s);
        if (received.size() < count || received[count - 1] == 0)
            continue;
        bool bTakes = true;
        for (int i = 0; bTakes && count >= 2 && i < kSamples; ++i) {
            const qint64 sample = qint64(words[SampleWord(s, i)] >> SampleShift(i)) & kNotSampled;
            const qint64 got = received[SampledRun(count, i)];
            bTakes = sample == kNotSampled || (got != 0 && got >= sample - fuzz && got <= sample + fuzz);
        }
        if (bTakes)
            return false;
    }
    return true;
}

// A classic sequence lock: the writers are serialised by the signal's lock.
void CMatchKey::Store(const Words& words)
{
    const quint32 sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kWords; ++i)
        m_words[i].store(words[i], std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

bool CMatchKey::Load(Words& words) const
{
    const quint32 sequence = m_sequence.load(std::memory_order_acquire);
    for (int i = 0; i < kWords; ++i)
        words[i] = m_words[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return !(sequence & 1) && m_sequence.load(std::memory_order_relaxed) == sequence;
}
