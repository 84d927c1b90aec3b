#include "drivers/RawCodecSampled.h"

namespace RawCodec
{

namespace
{

constexpr int kSamplesPerByte = 8;
constexpr char kAllMark = char(0x00);
constexpr char kAllSpace = char(0xFF);

BYTE Reversed(BYTE b)
{
    BYTE r = 0;
    for (int bit = 0; bit < kSamplesPerByte; ++bit)
        r = BYTE(r | (((b >> bit) & 1) << (kSamplesPerByte - 1 - bit)));
    return r;
}

void ReverseEach(QByteArray& bytes)
{
    for (char& b : bytes)
        b = char(Reversed(BYTE(b)));
}

// Packs samples into bytes as the stream is written.
class CSampleStream
{
public:
    explicit CSampleStream(QByteArray& out) : m_out(out) {}

    void Put(bool space, int count)
    {
        for (; count > 0 && m_bits > 0; --count)
            PutOne(space);
        m_out.append(count / kSamplesPerByte, space ? kAllSpace : kAllMark);
        for (count %= kSamplesPerByte; count > 0; --count)
            PutOne(space);
    }
    // Fills a started byte with the level of the last run.
    void Complete(bool space)
    {
        if (m_bits > 0)
            Put(space, kSamplesPerByte - m_bits);
    }

private:
    void PutOne(bool space)
    {
        m_byte = BYTE(m_byte | (space ? 1 << m_bits : 0));
        if (++m_bits < kSamplesPerByte)
            return;
        m_out.append(char(m_byte));
        m_byte = 0;
        m_bits = 0;
    }

    QByteArray& m_out;
    BYTE m_byte = 0;
    int m_bits = 0;
};

} // namespace

bool EncodeSamples(CEncodeJob& job, QByteArray& out)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    CSampleStream stream(out);
    qsizetype repeatStart = 0;
    bool lastIsSpace = false;
    do {
        int ticks = 0;
        for (auto step = walk.Next(&ticks); step != CStretchWalk::Step::End; step = walk.Next(&ticks)) {
            if (step == CStretchWalk::Step::Marker) {
                repeatStart = out.size();
                continue;
            }
            lastIsSpace = step == CStretchWalk::Step::Space;
            stream.Put(lastIsSpace, ToUnits(ticks, job.nTimeBase));
        }
        stream.Complete(lastIsSpace);
    } while (walk.Replay());
    if (job.nRawMode == 2 && job.bMeasuring)
        job.nRepeat = int(repeatStart); // where a viewer starts drawing the repeat part
    return true;
}

bool EncodeReversedSamples(CEncodeJob& job, QByteArray& out)
{
    if (!EncodeSamples(job, out))
        return false;
    ReverseEach(out);
    return true;
}

void DecodeSamples(CDecodeJob& job)
{
    CDecodedRuns runs(job.timing);
    bool space = false;
    int count = 0;
    for (int i = 0; i < job.nLen; ++i) {
        const BYTE b = job.pRaw[i];
        if (b == BYTE(space ? kAllSpace : kAllMark)) {
            count += kSamplesPerByte; // the run goes on through the whole byte
            continue;
        }
        for (int bit = 0; bit < kSamplesPerByte; ++bit) {
            const bool sample = (b >> bit) & 1;
            if (sample != space) {
                runs.Add(ToTicks(count, job.nTimeBase));
                space = sample;
                count = 0;
            }
            ++count;
        }
    }
    if (job.nLen > 0)
        runs.Add(count); // the last run is written as counted
    if (!job.timing.isEmpty()) {
        job.bCarrier = true;
        job.nCarrier = 0;
    }
}

void DecodeReversedSamples(CDecodeJob& job)
{
    // A copy: measuring and decoding the same caller's bytes must see the same runs.
    QByteArray copy(reinterpret_cast<const char*>(job.pRaw), job.nLen);
    ReverseEach(copy);
    const BYTE* pRaw = job.pRaw;
    job.pRaw = reinterpret_cast<const BYTE*>(copy.constData());
    DecodeSamples(job);
    job.pRaw = pRaw;
}

} // namespace RawCodec
