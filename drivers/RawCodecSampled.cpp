#include "drivers/RawCodecSampled.h"

#include <array>

namespace RawCodec
{

namespace
{

constexpr int kSamplesPerByte = 8;
constexpr char kAllMark = char(0x00);
constexpr char kAllSpace = char(0xFF);

constexpr std::array<BYTE, 256> ReversedBytes()
{
    std::array<BYTE, 256> table{};
    for (int b = 0; b < 256; ++b) {
        for (int bit = 0; bit < kSamplesPerByte; ++bit)
            table[b] = BYTE(table[b] | (((b >> bit) & 1) << (kSamplesPerByte - 1 - bit)));
    }
    return table;
}

constexpr std::array<BYTE, 256> kReversed = ReversedBytes();

enum class BitOrder { LowFirst, HighFirst };

// Packs samples into bytes as the stream is written, each byte in the interface's bit order. Bytes of one level
// read the same in both orders.
class CSampleStream
{
public:
    CSampleStream(QByteArray& out, BitOrder order) : m_out(out), m_order(order) {}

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
        m_out.append(char(m_order == BitOrder::HighFirst ? kReversed[m_byte] : m_byte));
        m_byte = 0;
        m_bits = 0;
    }

    QByteArray& m_out;
    BitOrder m_order;
    BYTE m_byte = 0;
    int m_bits = 0;
};

bool EncodeStream(CEncodeJob& job, QByteArray& out, BitOrder order)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    CSampleStream stream(out, order);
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

// The caller's bytes are read in place: measuring and decoding the same bytes see the same runs.
void DecodeStream(CDecodeJob& job, BitOrder order)
{
    CDecodedRuns runs(job.timing);
    bool space = false;
    int count = 0;
    for (int i = 0; i < job.nLen; ++i) {
        const BYTE b = order == BitOrder::HighFirst ? kReversed[job.pRaw[i]] : job.pRaw[i];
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

} // namespace

bool EncodeSamples(CEncodeJob& job, QByteArray& out)
{
    return EncodeStream(job, out, BitOrder::LowFirst);
}

bool EncodeReversedSamples(CEncodeJob& job, QByteArray& out)
{
    return EncodeStream(job, out, BitOrder::HighFirst);
}

void DecodeSamples(CDecodeJob& job)
{
    DecodeStream(job, BitOrder::LowFirst);
}

void DecodeReversedSamples(CDecodeJob& job)
{
    DecodeStream(job, BitOrder::HighFirst);
}

} // namespace RawCodec
