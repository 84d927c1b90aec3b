#include "drivers/RawCodecText.h"

#include "drivers/IRSignal.h"

#include <QList>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace RawCodec
{

namespace
{

using Step = CStretchWalk::Step;

constexpr int kProntoHeaderWords = 4;
constexpr int kProntoWordChars = 5;                                // four digits and a space (the last a NUL)
constexpr int kProntoMaxWords = (kMaxText + 1) / kProntoWordChars; // 2044 characters
constexpr int kProntoDefaultFrequency = 38000;                     // for a carrier of 0: the common IR carrier

constexpr int kSendirMaxRepeat = 49;
constexpr int kSendirMinCarrier = 16;
constexpr int kSendirMaxCarrier = 533;
constexpr int kSendirCutLength = 1946;
// The longest header: "sendir,1:1,000," then a frequency of six digits, a repeat of two and an offset of
// four; the values get the rest but for the CR and the NUL.
constexpr int kSendirMaxHeader = 15 + 6 + 1 + 2 + 1 + 4;
constexpr int kSendirValuesRoom = kMaxText - kSendirMaxHeader - 2;
constexpr int kSendirPairs = 15; // pairs A..O
constexpr int kSendirFirstValueToken = 6;

// Pronto digits: anything below "0" is skipped and every other character counts modulo 16, so
// lower-case digits read right.
QList<int> ProntoWords(const BYTE* raw, int nLen)
{
    QList<int> words;
    int word = 0;
    int digits = 0;
    for (int i = 0; i < nLen; ++i) {
        const int c = raw[i];
        if (c < '0')
            continue;
        word = (word << 4) | ((c < 'A' ? c : c - 7) % 16);
        if (++digits == 4) {
            words.append(word);
            word = 0;
            digits = 0;
        }
    }
    return words;
}

// Pair counts of a Pronto text as it grows, and where it can be cut back to.
struct ProntoCounts {
    qsizetype words = 0;
    int once = 0;
    int pairs = 0; // since the marker, or since the start without one
    bool afterMarker = false;
    bool beforeMarker = false; // of a cut point: the repeat marker lies after it
};

QByteArray ProntoText(const QList<int>& words)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QByteArray text(words.size() * kProntoWordChars, Qt::Uninitialized);
    char* p = text.data();
    for (const int w : words) {
        for (int shift = 12; shift >= 0; shift -= 4)
            *p++ = kHexDigits[(w >> shift) & 0xF];
        *p++ = ' ';
    }
    text.back() = '\0';
    return text;
}

// strtok's view of a "sendir" line: the tokens between delimiters, empty ones skipped; an empty view at the end.
class CTokens
{
public:
    explicit CTokens(QByteArrayView text) : m_text(text) {}

    QByteArrayView Next()
    {
        while (m_pos < m_text.size() && IsDelimiter(m_text[m_pos]))
            ++m_pos;
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !IsDelimiter(m_text[m_pos]))
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

private:
    static bool IsDelimiter(char c) { return c == ',' || c == '-' || c == '\r' || c == '\n'; }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

int SaturatedDigit(qint64 value, char digit)
{
    return int(qMin<qint64>(value * 10 + (digit - '0'), INT_MAX));
}

// A frequency must be a number above 0: it divides every value.
bool ParseFrequency(QByteArrayView token, int* pFrequency)
{
    const QByteArrayView digits = token.trimmed();
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = SaturatedDigit(value, c);
    }
    *pFrequency = int(value);
    return value > 0;
}

// The leading decimal number of a token, as atoi reads it.
int LeadingNumber(QByteArrayView token)
{
    const QByteArrayView text = token.trimmed();
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = SaturatedDigit(value, text[i]);
    return int(negative ? -value : value);
}

// The pulse values of a "sendir" line, numbered from 1 (odd marks, even spaces), into runs.
class CSendirValues
{
public:
    CSendirValues(CDecodedRuns& runs, int frequency, int repeat, int offset)
        : m_runs(runs), m_frequency(frequency), m_markerAt(repeat > 0 && offset > 1 ? offset : 0)
    {
    }

    // False when decoding stops.
    bool Token(QByteArrayView token)
    {
        qint64 value = -1;
        for (const char c : token) {
            if (c >= '0' && c <= '9') {
                value = SaturatedDigit(qMax<qint64>(value, 0), c);
                continue;
            }
            if (value >= 0 && !Numeric(int(value)))
                return false;
            value = -1;
            if (c >= 'A' && c < 'A' + kSendirPairs && !Letter(c - 'A'))
                return false;
        }
        return value < 0 || Numeric(int(value));
    }

private:
    bool NextIsMark() const { return m_count % 2 == 0; }

    bool Numeric(int value)
    {
        if (NextIsMark()) {
            m_mark = value;
        } else if (m_mark >= 0 && m_pairs.size() < kSendirPairs) {
            m_pairs.append({m_mark, value});
        }
        return Put(value);
    }

    // A letter in a mark position gives its pair's mark and space, in a space position its space.
    bool Letter(int index)
    {
        const auto pair = index < m_pairs.size() ? m_pairs[index] : std::pair<int, int>{0, 0};
        const bool mark = NextIsMark();
        return (!mark || Put(pair.first)) && Put(pair.second);
    }

    bool Put(int cycles)
    {
        const bool mark = NextIsMark();
        if (!mark)
            m_mark = -1; // a space completes the pair, or a letter gave one of its values
        ++m_count;
        if (mark && m_count == m_markerAt)
            m_runs.AddMarker();
        return m_runs.Add(ToTicks(cycles, m_frequency));
    }

    CDecodedRuns& m_runs;
    int m_frequency;
    int m_markerAt; // value number before which the repeat marker goes, 0 for none
    int m_count = 0;
    int m_mark = -1; // the numeric mark waiting for its space
    QList<std::pair<int, int>> m_pairs;
};

CDecodedRuns::Frames SendirFrames(int repeat, int offset)
{
    if (repeat <= 0 || offset > 1)
        return CDecodedRuns::Frames::Off;
    return offset == 1 ? CDecodedRuns::Frames::MarkerThenStop : CDecodedRuns::Frames::StopAtFirst;
}

// The values of a "sendir" line as it grows, and where it can be cut back to.
struct SendirValues {
    qsizetype length = 0;
    int count = 0;
    int offset = 1;
    qint64 once = 0;   // ticks before the marker
    qint64 repeat = 0; // ticks after it
};

} // namespace

bool EncodePronto(CEncodeJob& job, QByteArray& out)
{
    CStretchWalk walk(job.timing, job.nRawMode);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    const int carrierFrequency = job.nCarrier > 0 ? FrequencyOf(job.nCarrier) : kProntoDefaultFrequency;
    const int frequencyWord = Hold16(Scale(job.nTimeBase, 1, carrierFrequency));
    // Durations count cycles of the frequency the word stands for, as every reader of the text counts them;
    // the carrier's own frequency differs from it by the rounding of both, which each reading would add.
    const int frequency = frequencyWord > 0 ? Scale(job.nTimeBase, 1, frequencyWord) : carrierFrequency;
    QList<int> words{0, frequencyWord, 0, 0};
    ProntoCounts now;
    ProntoCounts cut;
    bool full = false;
    int ticks = 0;
    for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
        if (step == Step::Marker) {
            now.once = now.pairs;
            now.pairs = 0;
            now.afterMarker = true;
            continue;
        }
        full = words.size() >= kProntoMaxWords;
        if (full)
            break;
        words.append(Hold16(ToUnits(ticks, frequency)));
        now.words = words.size();
        if (step != Step::Space)
            continue;
        ++now.pairs;
        if (ticks > kLongSpace) {
            cut = now;
            cut.beforeMarker = walk.BeforeMarker();
        }
    }
    if (full && job.nRawMode == 0 && cut.words > 0) {
        // Too long for the interface: keep whole frames.
        words.resize(cut.words);
        now = cut;
        if (cut.beforeMarker)
            job.nRepeat = 0;
    }
    words[2] = now.afterMarker ? now.once : 0;
    words[3] = now.pairs;
    out = ProntoText(words);
    return true;
}

void DecodePronto(CDecodeJob& job)
{
    if (TakeOwnCode(job, VERBATIM_UIRT))
        return;
    const QList<int> words = ProntoWords(job.pRaw, job.nLen);
    if (words.size() < kProntoHeaderWords || words[0] != 0 || words[1] == 0)
        return;
    const int once = words[2];
    const int repeat = words[3];
    const int frequency = Scale(job.nTimeBase, 1, words[1]);
    // A text shorter than its pair counts is cut off.
    if (words.size() < kProntoHeaderWords + 2 * (once + repeat) || frequency <= 0)
        return;
    job.bCarrier = true;
    job.nCarrier = DividerOf(frequency);
    CDecodedRuns runs(job.timing);
    for (int i = 0; i < 2 * (once + repeat); ++i) {
        if (i == 2 * once && once > 0 && repeat > 0)
            runs.AddMarker();
        const int cycles = words[kProntoHeaderWords + i];
        if (cycles != 0)
            runs.Add(ToTicks(cycles, frequency));
    }
}

bool EncodeSendir(CEncodeJob& job, QByteArray& out)
{
    if (job.nRepeat > kSendirMaxRepeat || job.nRepeat < 0)
        job.nRepeat = 0;
    CStretchWalk walk(job.timing, job.nRawMode, CStretchWalk::Gaps::AsStored);
    if (!walk.Select(job.nSegment, job.nRepeat))
        return false;
    job.nCarrier = qBound(kSendirMinCarrier, job.nCarrier, kSendirMaxCarrier);
    const int frequency = FrequencyOf(job.nCarrier);
    QByteArray values;
    values.reserve(kSendirValuesRoom);
    SendirValues now;
    SendirValues cut;
    bool afterMarker = false;
    int ticks = 0;
    char value[8] = {','};
    for (Step step = walk.Next(&ticks); step != Step::End; step = walk.Next(&ticks)) {
        if (step == Step::Marker) {
            now.offset = now.count + 1;
            afterMarker = true;
            continue;
        }
        const qsizetype length =
            std::to_chars(value + 1, std::end(value), Hold16(ToUnits(ticks, frequency))).ptr - value;
        if (values.size() + length > kSendirValuesRoom)
            break; // the next value would not fit the interface's line
        values.append(value, length);
        now.length = values.size();
        ++now.count;
        (afterMarker ? now.repeat : now.once) += ticks;
        if (step == Step::Space && ticks > kLongSpace)
            cut = now;
        if (job.nRawMode == 0 && values.size() > kSendirCutLength && cut.length > 0) {
            values.truncate(cut.length);
            now = cut;
            break;
        }
    }
    const int repeat = job.nRepeat == 0 && walk.Segment() > -4 ? 1 : job.nRepeat;
    char header[64]; // room for any header: the numbers are clamped
    const int headerLength =
        std::snprintf(header, sizeof header, "sendir,1:1,000,%d,%d,%d", frequency, repeat, now.offset);
    out.reserve(headerLength + values.size() + 2);
    out.append(header, headerLength).append(values).append('\r').append('\0');
    const bool oncePartOnly = walk.Segment() == -3 || !afterMarker;
    job.bDuration = true;
    job.nDuration = DWORD(qMin<qint64>(oncePartOnly ? repeat * now.once : repeat * now.repeat + now.once, UINT_MAX));
    return true;
}

void DecodeSendir(CDecodeJob& job)
{
    const qsizetype end = std::find(job.pRaw, job.pRaw + job.nLen, BYTE(0)) - job.pRaw;
    CTokens tokens(QByteArrayView(job.pRaw, end));
    QByteArrayView header[kSendirFirstValueToken];
    for (QByteArrayView& token : header)
        token = tokens.Next();
    const QByteArrayView first = tokens.Next();
    int frequency = 0;
    if (first.isEmpty() || header[0] != "sendir" || !ParseFrequency(header[3], &frequency))
        return;
    job.bCarrier = true;
    job.nCarrier = DividerOf(frequency);
    const int repeat = LeadingNumber(header[4]);
    const int offset = LeadingNumber(header[5]);
    CDecodedRuns runs(job.timing, SendirFrames(repeat, offset));
    CSendirValues values(runs, frequency, repeat, offset);
    for (QByteArrayView token = first; !token.isEmpty() && values.Token(token); token = tokens.Next()) {
    }
}

} // namespace RawCodec
