/*
 * Checks the encoders and decoders of the raw signal formats against byte sequences and durations
 * worked out by hand. Timings are lists of runs, mark and space in turn, in ticks of 1/46080 s,
 * with a 0 0 pair between the once-part and the repeat part; carriers are dividers of 8 MHz. Small
 * helpers turn run lists into stored timings, encode as a driver does (measure, then write) and
 * reshape sent data into what a device would capture. The tests then go from single formats and
 * edge cases to round trips, text length limits and repeated encoding of one signal.
 */
#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "support/QtPrinters.h"

#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Units per second of each format's durations. For Pronto it is also the number that a frequency
// word divides: 006D is 109, and 4145146 / 109 gives 38029 Hz.
constexpr int kProntoTimeBase = 4145146;
constexpr int kTiraTimeBase = 125000;
constexpr int kBlasterTimeBase = 500000;
constexpr int kMceTimeBase = 1000000;
constexpr int kCarrier38k = 210; // 8 MHz / 210 = 38095 Hz

QByteArray Text(const char* text)
{
    return QByteArray(text);
}

// One NEC-like learned frame (lead, 32 bits, stop) and the short frame a held button repeats, each
// ending in a 600-tick gap.
QList<int> NecFrame()
{
    // Bits are taken from the lowest up: bit 0 of 0x20DF10EF is 1, so the first space after the
    // lead is 78 ticks, where a 0 bit has 26. The frame has 2 + 64 + 2 = 68 runs.
    QList<int> runs{415, 207};
    for (int bit = 0; bit < 32; ++bit)
        runs << 26 << ((0x20DF10EFu >> bit) & 1 ? 78 : 26);
    return runs << 26 << 600;
}

QList<int> NecRepeat()
{
    return {415, 104, 26, 600};
}

QByteArray Timing(const QList<int>& runs)
{
    QByteArray timing;
    for (const int t : runs)
        IRTiming::AppendRun(timing, t);
    return timing;
}

// The learned signal: the frame once, then the repeat frame.
QList<int> LearnedRuns(bool withMarker)
{
    // With the marker the list has 68 + 2 + 4 = 74 runs, without it 72. Formats that cannot convey
    // where the repeat part begins are compared with the shorter list.
    return NecFrame() + (withMarker ? QList<int>{0, 0} : QList<int>{}) + NecRepeat();
}

void ExpectRunsNear(const QByteArray& timing, const QList<int>& expected, int tolerance, const char* what)
{
    const QList<int> actual = RunValues(timing);
    // The assertion leaves this helper when the sizes differ, which keeps the loop below from
    // indexing past the end of expected.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " run " << i;
}

QByteArray DecodeTo(int type, const QByteArray& raw, int timeBase, int* pResult = nullptr)
{
    CSignalProbe s;
    // The two zeros after the size switch off debloom, which would otherwise move time between
    // marks and spaces; RepeatMarkerSurvivesDebloom passes 13 in the first of these places.
    const int result =
        s.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), 0, 0, timeBase, 0, type);
    if (pResult)
        *pResult = result;
    return s.Timing();
}

QByteArray Encoded(CIRSignal& s, int timeBase, int* pCarrier, int repeat, int rawMode, int type, int segment)
{
    int measured = 0;
    int written = 0;
    // The encoder may change the repeat count, but repeat is a copy here, so the caller's value
    // stays as it was. The carrier does go back through pCarrier. The guard bytes after the
    // written part are cut off on return.
    const QByteArray buffer =
        EncodeLikeDriver(s, timeBase, pCarrier, &repeat, rawMode, type, segment, &measured, &written);
    EXPECT_EQ(measured, written);
    return buffer.left(written);
}

// What the devices whose send and capture layouts differ deliver for what they were sent.
QByteArray TiraCapture(const QByteArray& ix)
{
    QByteArray capture;
    // Sent data holds 4 head bytes, then 12 table entries of 2 bytes, then index pairs from byte
    // 28. A capture has no table, so each index is replaced by its entry.
    const auto entry = [&](int i) { return ix.mid(4 + 2 * i, 2); };
    for (qsizetype p = 28; p < ix.size(); ++p) {
        capture += entry(BYTE(ix[p]) >> 4);
        // Index 15 stands for the open last space and has no table entry. A pair byte 01 adds
        // entries 0 and 1, while 1f adds entry 1 alone.
        if ((ix[p] & 0x0F) != 0x0F)
            capture += entry(ix[p] & 0x0F);
    }
    // The capture ends in 00 00, the carrier byte copied from the head, and b2. The decoder finds
    // its trailer by these bytes.
    return capture + QByteArray(2, 0) + ix.mid(2, 1) + Hex("b2");
}

QByteArray IguanaCapture(const QByteArray& blocks)
{
    QByteArray capture = blocks.mid(2);
    // Block ends are zero bytes, which a capture does not contain: 01 02 36 9b 00 36 9b 00 becomes
    // 36 9b 36 9b.
    capture.removeIf([](char b) { return b == 0; });
    return capture;
}

QByteArray MceCapture(const QByteArray& sent)
{
    QByteArray capture(32, 0);
    // A sent packet has a 56-byte head before its 4-byte durations, a capture a 32-byte one. The
    // 64 bytes checked in MediaCenterLayout would give a count of 2 and a size field of 40. The
    // carrier moves from offset 16 to offset 0.
    const int count = int(sent.size() - 56) / 4;
    qToLittleEndian<quint64>(qFromLittleEndian<quint64>(sent.constData() + 16), capture.data());
    qToLittleEndian<quint32>(quint32(count), capture.data() + 16);
    qToLittleEndian<quint32>(quint32(32 + 4 * count), capture.data() + 20);
    return capture + sent.mid(56);
}

QByteArray AsSent(const QByteArray& raw)
{
    return raw;
}

QByteArray BitReversed(QByteArray bytes)
{
    for (char& b : bytes) {
        BYTE r = 0;
        // Bit 0 goes to bit 7 and so on, so f8 becomes 1f. The two sampled formats differ only in
        // this order of the bits.
        for (int bit = 0; bit < 8; ++bit)
            r = BYTE(r | (((BYTE(b) >> bit) & 1) << (7 - bit)));
        b = char(r);
    }
    return bytes;
}

} // namespace

TEST(RawCodecs, DecodeEdgeCases)
{
    struct Case {
        const char* what;
        int type;
        QByteArray raw;
        int timeBase;
        QList<int> runs;
    };
    // At a frequency of 46080 a sendir value equals its ticks, so those rows can be read directly.
    // For Pronto 006D one cycle is 46080 / 38029 = 1.2117 ticks: 0157 is 343 cycles or 416 ticks,
    // and 0689 is 1673 cycles or 2027 ticks.
    const Case cases[] = {
        {"a sampled stream of 1 bits is a 0 mark and one long space", DTYPE_IR200L, Hex("ffffff"), 46080, {0, 24}},
        {"the same, bit-reversed", DTYPE_SPECIAL, Hex("ffffff"), 46080, {0, 24}},
        {"a sendir letter after a space stands for pair A",
         DTYPE_ITACH,
         Text("sendir,1:1,1,46080,1,1,341,170,21,64A"),
         0,
         {341, 170, 21, 64, 341, 170}},
        {"a Pronto once-part count of 0 writes no repeat marker",
         DTYPE_UIRT,
         Text("0000 006D 0000 0002 0157 00AC 0015 0689"),
         kProntoTimeBase,
         {416, 208, 25, 2027}},
        {"once and repeat pairs get the marker between them",
         DTYPE_ADS,
         Text("0000 006d 0001 0001 0157 00ac 0015 0689"),
         kProntoTimeBase,
         {416, 208, 0, 0, 25, 2027}},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.DecodeRawOnly(c.raw, c.timeBase, c.type);
        EXPECT_EQ(RunValues(s.Timing()), c.runs) << c.what;
    }
}

TEST(RawCodecs, EncodeEdgeCases)
{
    struct Case {
        const char* what;
        int type;
        QList<int> runs;
        int timeBase;
        int carrier;
        int repeat;
        int segment;
        QByteArray expected;
        int carrierAfter;
    };
    // At 38095 Hz, 100 ticks are 82.7 cycles, sent as 83, and 50 ticks are 41. At divider 16, or
    // 500000 Hz, they are 1085 and 543. The lengths given for the texts count the terminating NUL,
    // which is part of the encoder's output. The last column shows that a carrier brought into
    // range is also reported to the caller.
    const Case cases[] = {
        {"600 ticks at 30720 Hz are 400 samples",
         DTYPE_IR200L,
         {600, 600},
         30720,
         0,
         0,
         -4,
         QByteArray(50, char(0x00)) + QByteArray(50, char(0xFF)),
         0},
        {"-3 with repeat 0 still puts repeat 1 in the sendir text",
         DTYPE_ITACH,
         {100, 50, 0, 0, 100, 50},
         0,
         kCarrier38k,
         0,
         -3,
         QByteArray("sendir,1:1,000,38095,1,1,83,41\r", 32),
         kCarrier38k},
        {"an iTach carrier divider of 10 is sent as 16",
         DTYPE_ITACH,
         {100, 50},
         0,
         10,
         1,
         -4,
         QByteArray("sendir,1:1,000,500000,1,1,1085,543\r", 36),
         16},
        {"an Iguana carrier of 400 is sent as 320", DTYPE_IGUANA, {100, 50}, 0, 400, 0, -4, Hex("0100369b00"), 320},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(c.runs));
        int carrier = c.carrier;
        EXPECT_EQ(Encoded(s, c.timeBase, &carrier, c.repeat, 0, c.type, c.segment), c.expected) << c.what;
        EXPECT_EQ(carrier, c.carrierAfter) << c.what;
    }
}

TEST(RawCodecs, MyBlasterNativeCodeGoesOutVerbatimOnlyForSegmentMinusOne)
{
    CSignalProbe s;
    s.SetTiming(Timing(LearnedRuns(true)));
    s.SetNative(Hex("31000102"));
    for (const int segment : {-4, -3, -2, -1, 0, 1}) {
        int carrier = kCarrier38k;
        int repeat = 1;
        const QByteArray out = EncodeLikeDriver(s, kBlasterTimeBase, &carrier, &repeat, 0, DTYPE_MYBLASTER, segment);
        if (segment == -1) {
            // The a5 is the first guard byte behind the buffer, so this also proves that the four
            // native bytes were written and nothing after them.
            EXPECT_TRUE(out.startsWith(Hex("31000102a5")));
            // The count is taken from the first byte: 0x31 has the high nibble 3, which replaces
            // the 1 passed in.
            EXPECT_EQ(repeat, 3) << "the native code's high nibble is its repeat count";
        } else {
            EXPECT_TRUE(out.startsWith(Hex("00000000"))) << segment;
            EXPECT_EQ(repeat, 1) << segment;
        }
    }
}

TEST(RawCodecs, EveryCodecRoundTripsALearnedSignal)
{
    struct Case {
        const char* what;
        int type;
        int encodeBase;
        int decodeBase;
        std::function<QByteArray(const QByteArray&)> capture;
        bool keepsMarker;
        int tolerance;
    };
    // The encoder writes Iguana durations in carrier cycles, 8000000 / 210 = 38095 a second, so
    // the capture must be decoded with that rate and not with the 46080 used for encoding.
    const int iguanaCycles = 8000000 / kCarrier38k; // the Iguana counts carrier cycles
    const Case cases[] = {
        {"sampled stream", DTYPE_IR200L, 46080, 46080, AsSent, false, 0},
        {"reversed sampled stream", DTYPE_SPECIAL, 115200, 115200, AsSent, false, 1},
        {"Tira", DTYPE_TIRA2, kTiraTimeBase, kTiraTimeBase, TiraCapture, true, 4},
        {"MyBlaster", DTYPE_MYBLASTER, kBlasterTimeBase, kBlasterTimeBase, AsSent, false, 4},
        {"Pronto (USB-UIRT)", DTYPE_UIRT, kProntoTimeBase, kProntoTimeBase, AsSent, true, 2},
        {"Pronto (ADS)", DTYPE_ADS, kProntoTimeBase, kProntoTimeBase, AsSent, true, 2},
        {"IguanaWorks", DTYPE_IGUANA, 46080, iguanaCycles, IguanaCapture, true, 3},
        {"sendir", DTYPE_ITACH, 0, 0, AsSent, true, 2},
        {"Media Center", DTYPE_WINMCE, kMceTimeBase, kMceTimeBase, MceCapture, true, 1},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(LearnedRuns(true)));
        s.SetCarrier(kCarrier38k);
        // The interface's carrier is passed as 0, so the 210 found afterwards can only have come
        // from the signal.
        int carrier = 0;
        const QByteArray sent = Encoded(s, c.encodeBase, &carrier, 1, 0, c.type, -2);
        ASSERT_FALSE(sent.isEmpty()) << c.what;
        EXPECT_EQ(carrier, kCarrier38k) << c.what << ": the signal's own carrier is used and reported";
        int result = 0;
        const QByteArray timing = DecodeTo(c.type, c.capture(sent), c.decodeBase, &result);
        EXPECT_GT(result, 0) << c.what;
        // Formats with keepsMarker set must give the 0 0 pair back, whether it is written in the
        // data or found again by the decoder. The tolerance is in ticks and covers rounding into
        // the format's units and back.
        ExpectRunsNear(timing, LearnedRuns(c.keepsMarker), c.tolerance, c.what);
    }
}

TEST(RawCodecs, DecodedCarriers)
{
    CSignalProbe s;
    // A value that no decoder below should produce, so a carrier left untouched would be noticed.
    s.SetCarrier(99);
    s.DecodeRawOnly(Text("sendir,1:1,1,40000,1,1,10,20"), 0, DTYPE_ITACH);
    EXPECT_EQ(s.GetCarrier(), 200);
    s.DecodeRawOnly(Hex("0010002000000ab2"), kTiraTimeBase, DTYPE_TIRA2);
    EXPECT_EQ(s.GetCarrier(), 40) << "the trailer's byte times 4";
    // A sampled stream says nothing about the carrier, and the 40 from the decode before must not
    // stay behind.
    s.DecodeRawOnly(Hex("0001000000"), 46080, DTYPE_IR200L);
    EXPECT_EQ(s.GetCarrier(), 0);

    struct Mce {
        quint64 c;
        int carrier;
    };
    // Small values are a period in microseconds: 26 us is 26 * 8 = 208 periods of the 8 MHz clock,
    // and 100 is the largest value accepted this way. 38000 is taken as a frequency, 8000000 /
    // 38000 = 210.5, rounded to 211. The values 101 and 10000 fit neither reading and give 0.
    for (const Mce m : {Mce{26, 208}, Mce{100, 800}, Mce{101, 0}, Mce{10000, 0}, Mce{38000, 211}, Mce{0, 0}}) {
        QByteArray raw(32, 0);
        qToLittleEndian<quint64>(m.c, raw.data());
        qToLittleEndian<quint32>(2, raw.data() + 16);
        raw += Hex("f4010000f4010000");
        s.SetCarrier(99);
        s.DecodeRawOnly(raw, kMceTimeBase, DTYPE_WINMCE);
        EXPECT_EQ(s.GetCarrier(), m.carrier) << m.c;
    }
}

TEST(RawCodecs, MalformedInputsGiveNothing)
{
    struct Case {
        const char* what;
        int type;
        QByteArray raw;
    };
    const QByteArray blasterHead = Hex("0100");
    // The rows break one rule at a time, so the cause of a rejection stays clear. In "nibbles past
    // the data" the length byte 8 is right for 11 bytes, but 4 pairs need 2 index bytes and none
    // follow. In "size past the data" the head claims 0x40 = 64 bytes where 32 are present. In
    // "fewer durations than its counts" 2 + 1 pairs need 6 durations and only 4 are given.
    const Case cases[] = {
        {"Pronto with bad hex in its first word", DTYPE_UIRT, Text("zzzz 006D 0001 0000 0010 0020")},
        {"Pronto shorter than its header", DTYPE_UIRT, Text("0000 006D 0001")},
        {"Pronto with fewer durations than its counts", DTYPE_ADS, Text("0000 006D 0002 0001 0010 0020 0010 0020")},
        {"Pronto with an odd duration count", DTYPE_UIRT, Text("0000 006D 0001 0000 0010")},
        {"Pronto frequency word 0", DTYPE_UIRT, Text("0000 0000 0001 0000 0010 0020")},
        {"Pronto not starting with 0000", DTYPE_UIRT, Text("0100 006D 0001 0000 0010 0020")},
        {"sendir frequency 0", DTYPE_ITACH, Text("sendir,1:1,1,0,1,1,10,20")},
        {"sendir frequency not a number", DTYPE_ITACH, Text("sendir,1:1,1,38k,1,1,10,20")},
        {"sendir frequency empty", DTYPE_ITACH, Text("sendir,1:1,1, ,1,1,10,20")},
        {"sendir wrong first token", DTYPE_ITACH, Text("sendIR,1:1,1,38000,1,1,10,20")},
        {"sendir without values", DTYPE_ITACH, Text("sendir,1:1,1,38000,1,1")},
        {"MyBlaster table of 0 entries with pairs", DTYPE_MYBLASTER, blasterHead + Hex("000006000000021200")},
        {"MyBlaster table past the data", DTYPE_MYBLASTER, blasterHead + Hex("00000e00000400100020")},
        {"MyBlaster nibbles past the data", DTYPE_MYBLASTER, blasterHead + Hex("0000080000010010002004")},
        {"MyBlaster record not starting with 0 0", DTYPE_MYBLASTER, blasterHead + Hex("0100060000010010002001")},
        {"MyBlaster shorter than 6 bytes", DTYPE_MYBLASTER, Hex("0100000000")},
        {"a MyBlaster UEI code has no timing", DTYPE_MYBLASTER, Hex("020004d20c00")},
        {"Tira capture without trailer", DTYPE_TIRA2, Hex("0010002000300040")},
        {"Tira trailer at an odd offset with no other", DTYPE_TIRA2, Hex("ff00100020000012b2")},
        {"Tira capture too short", DTYPE_TIRA2, Hex("000005b2ffffff")},
        {"Media Center header too short", DTYPE_WINMCE, QByteArray(31, 0)},
        {"Media Center value count below 2", DTYPE_WINMCE, QByteArray(16, 0) + Hex("01000000") + QByteArray(12, 0)},
        {"Media Center size past the data", DTYPE_WINMCE,
         QByteArray(16, 0) + Hex("0200000040000000") + QByteArray(8, 0)},
        {"Iguana capture of spaces only", DTYPE_IGUANA, Hex("8190ff80")},
        {"sampled stream without bytes", DTYPE_IR200L, QByteArray()},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 expected below has to come from the decoder.
        int result = -1;
        const QByteArray timing = DecodeTo(c.type, c.raw, kProntoTimeBase, &result);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_TRUE(timing.isEmpty()) << c.what;
    }
}

TEST(RawCodecs, OwnCodesBecomeShortCodes)
{
    CSignalProbe s;
    s.SetTiming(Runs({100, 50}));
    // Six bytes that form a code of the interface's own have no durations. They are stored behind
    // a type byte, 04 for Tira and 06 for USB-UIRT, the result is 0, and the timing the signal had
    // before is cleared.
    EXPECT_EQ(s.Decode(reinterpret_cast<const BYTE*>("\x01\x02\x03\x04\x05\x06"), 6, 13, 0, 0, 0, DTYPE_TIRA2), 0);
    EXPECT_EQ(s.Verbatim(), Hex("04010203040506"));
    EXPECT_TRUE(s.Timing().isEmpty());
    EXPECT_EQ(s.Decode(reinterpret_cast<const BYTE*>("\xaa\x02\x03\x04\x05\x06"), 6, 13, 0, 0, 0, DTYPE_UIRT), 0);
    EXPECT_EQ(s.Verbatim(), Hex("06aa0203040506"));

    const QByteArray received = Hex("0100000008000a01001000200100"); // one record of one pair
    s.DecodeRawOnly(received, kBlasterTimeBase, DTYPE_MYBLASTER);
    EXPECT_EQ(s.Native(), received) << "MyBlaster bytes are kept to be sent back as they came";
    EXPECT_TRUE(s.Verbatim().isEmpty());
    // The mark 0x0010 is 16 units of 2 us, or 1.47 ticks, stored as 1. The last space does not
    // follow the table, where 0x0020 would be about 3 ticks, but is given as 600.
    EXPECT_EQ(RunValues(s.Timing()), QList<int>({1, 600}));
    EXPECT_EQ(s.GetCarrier(), 10);
}

TEST(RawCodecs, RepeatMarkerSurvivesDebloom)
{
    CSignalProbe s;
    const QByteArray pronto = Text("0000 006D 0001 0001 0157 00AC 0157 0056");
    ASSERT_GT(s.Decode(reinterpret_cast<const BYTE*>(pronto.constData()), int(pronto.size()), 13, 0, kProntoTimeBase, 0,
                       DTYPE_UIRT),
              0);
    EXPECT_TRUE(s.HasRepeatPart()) << "the slots' default debloom of 13 must keep the decoders' marker";
    // Debloom takes 13 ticks from each mark and adds them to the space after it: 416 and 208
    // become 403 and 221, and 104 becomes 117. The marker's zeros must be left out of this, or
    // they would no longer mark anything.
    EXPECT_EQ(RunValues(s.Timing()), QList<int>({403, 221, 0, 0, 403, 117}));
}

TEST(RawCodecs, SendirLettersAndOffsets)
{
    struct Case {
        const char* what;
        const char* text;
        QList<int> runs;
    };
    // All rows use 46080 Hz, so the numbers in the text are ticks. The fifth field is the repeat
    // count and the sixth the offset, which counts values from 1: offset 3 lies before the third
    // value, behind one pair. Letters name distinct pairs in order of appearance; in
    // "300,150,A,9,9,B" the use of A takes no letter, so 9,9 is pair B. A mark of 290 counts as a
    // new frame after a lead of 300, one of 270 does not.
    const Case cases[] = {
        {"a letter in a space position gives the pair's space",
         "sendir,1:1,1,46080,1,1,300,150,20,A,40,50",
         {300, 150, 20, 150, 40, 50}},
        {"a letter not yet seen gives runs of 0", "sendir,1:1,1,46080,1,1,300,150,C", {300, 150, 0, 0}},
        {"letters are not remembered as pairs",
         "sendir,1:1,1,46080,1,1,300,150,A,9,9,B",
         {300, 150, 300, 150, 9, 9, 9, 9}},
        {"offset 3 puts the marker before value 3",
         "sendir,1:1,1,46080,2,3,300,800,300,800",
         {300, 800, 0, 0, 300, 800}},
        {"offset 3 with repeat 0 has no marker", "sendir,1:1,1,46080,0,3,300,800,300,800", {300, 800, 300, 800}},
        {"offset 1 marks the second frame and stops at the third",
         "sendir,1:1,1,46080,1,1,300,800,290,800,300,800",
         {300, 800, 0, 0, 290, 800}},
        {"offset 0 stops at the second frame", "sendir,1:1,1,46080,1,0,300,800,290,800", {300, 800}},
        {"a short mark is no new frame", "sendir,1:1,1,46080,1,0,300,800,270,800", {300, 800, 270, 800}},
        {"values split at CR, LF and dashes", "sendir,1:1,1,46080,1,1,300-150\r\n20\n", {300, 150, 20}},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.DecodeRawOnly(Text(c.text), 0, DTYPE_ITACH);
        EXPECT_EQ(RunValues(s.Timing()), c.runs) << c.what;
    }
}

// Halved as sent to a device; a signal shown (raw mode 1) keeps its gaps, so that its text reads back as stored.
TEST(RawCodecs, LongFinalGapsOfRepeatingSignalsAreHalvedWhenSentButNotForTheITach)
{
    struct Case {
        int type;
        int timeBase;
        int rawMode;
        QList<int> runs;
        QByteArray expected;
    };
    // Pronto counts cycles of its frequency word 006D, 38029 Hz: 1200 ticks are 990 cycles (0x3DE), halved 495
    // (0x1EF); 700 ticks are 578 (0x242). The iTach counts them at the carrier's 38095 Hz: 1200 ticks are 992.
    const Case cases[] = {
        {DTYPE_UIRT, kProntoTimeBase, 0, {100, 1200, 0, 0, 100, 1200}, "0000 006D 0001 0001 0053 01EF 0053 01EF"},
        {DTYPE_UIRT, kProntoTimeBase, 0, {100, 700, 100, 1200}, "0000 006D 0000 0002 0053 0242 0053 03DE"},
        {DTYPE_UIRT, kProntoTimeBase, 1, {100, 1200, 0, 0, 100, 1200}, "0000 006D 0001 0001 0053 03DE 0053 03DE"},
        {DTYPE_ITACH, 0, 0, {100, 1200, 0, 0, 100, 1200}, "sendir,1:1,000,38095,1,3,83,992,83,992\r"},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(c.runs));
        int carrier = kCarrier38k;
        // The added NUL belongs to the encoder's output and is counted in the written length.
        EXPECT_EQ(Encoded(s, c.timeBase, &carrier, 1, c.rawMode, c.type, -4), c.expected + '\0')
            << c.expected.constData();
    }
    // The sampled stream as the scope draws it: the 1200-tick gaps whole, 150 bytes each.
    CSignalProbe s;
    s.SetTiming(Timing({8, 1200, 0, 0, 8, 1200}));
    int carrier = 0;
    const QByteArray gapBytes(150, char(0xFF));
    EXPECT_EQ(Encoded(s, 46080, &carrier, 0, 1, DTYPE_IR200L, -4), Hex("00") + gapBytes + Hex("00") + gapBytes);
}

TEST(RawCodecs, SendirDuration)
{
    CSignalProbe s;
    s.SetTiming(Timing({100, 200, 0, 0, 50, 150}));
    int carrier = kCarrier38k;
    Encoded(s, 0, &carrier, 3, 0, DTYPE_ITACH, -2);
    // The once-part lasts 300 ticks and the repeat part 200: (600 + 300) * 1000 / 46080 is 19.5,
    // cut to 19 ms. Segment -3 leaves the once-part out, which gives 13 ms.
    EXPECT_EQ(s.GetDurationMs(), unsigned((3 * 200 + 300) * 1000 / 46080)) << "3 repeat parts after the once-part";
    Encoded(s, 0, &carrier, 3, 0, DTYPE_ITACH, -3);
    EXPECT_EQ(s.GetDurationMs(), unsigned(3 * 200 * 1000 / 46080));
    // The same signal is reused on purpose: the duration of the sendir encode before must be reset
    // and not left standing.
    Encoded(s, 0, &carrier, 3, 0, DTYPE_IR200L, -2);
    EXPECT_EQ(s.GetDurationMs(), 0u) << "only the iTach encoder computes it";
}

TEST(RawCodecs, SampledStreamReplaysTheRepeatPart)
{
    struct Case {
        const char* what;
        QList<int> runs;
        int repeat;
        int segment;
        QByteArray expected;
    };
    const QByteArray once = Hex("00ff");
    const QByteArray part = Hex("f0");
    // At 46080 samples a second one tick is one bit, lowest bit first, 0 for mark and 1 for space:
    // {4, 4} is f0, and {3, 2} is three 0 bits filled up with ones, f8. In the last row 1200 is
    // halved to 600; 4 of these samples complete the f0 byte and the other 596 take 74.5 bytes,
    // filled up to 75.
    const Case cases[] = {
        {"once-part, then the repeat part 3 times", {8, 8, 0, 0, 4, 4}, 3, -2, once + part + part + part},
        {"repeat 0 sends the once-part alone", {8, 8, 0, 0, 4, 4}, 0, -2, once},
        {"without a marker the stretch plays repeat + 1 times", {8, 8}, 2, -2, once + once + once},
        {"a started byte is filled with the last run's level", {3, 2}, 0, -4, Hex("f8")},
        {"the repeat part alone plays repeat + 1 times", {8, 8, 0, 0, 4, 4}, 1, -3, part + part},
        {"a separator is left out", {8, 8, 1, 600, 4, 4}, 0, -4, once + part},
        {"a long final gap of a repeating signal is halved",
         {8, 8, 0, 0, 4, 1200},
         1,
         -2,
         once + Hex("f0") + QByteArray(75, char(0xFF))},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(c.runs));
        int carrier = 0;
        EXPECT_EQ(Encoded(s, 46080, &carrier, c.repeat, 0, DTYPE_IR200L, c.segment), c.expected) << c.what;
        EXPECT_EQ(Encoded(s, 46080, &carrier, c.repeat, 0, DTYPE_SPECIAL, c.segment), BitReversed(c.expected))
            << c.what << " (bit-reversed)";
    }
}

TEST(RawCodecs, SampledStreamReportsWhereTheRepeatPartStarts)
{
    CSignalProbe s;
    s.SetTiming(Timing({20, 20, 0, 0, 8, 8}));
    int carrier = 0;
    int repeat = 1;
    // Raw mode 2 only asks for positions, so no buffer is passed. The once-part is 40 samples or 5
    // bytes and the repeat part 16 samples or 2 bytes, 7 in all. The repeat variable is
    // overwritten with the byte offset of the repeat part, so it no longer holds a count
    // afterwards.
    EXPECT_EQ(s.Encode(nullptr, 46080, &carrier, &repeat, 2, DTYPE_IR200L, -2), 7);
    EXPECT_EQ(repeat, 5) << "the repeat part starts in byte 5 (sample 40)";
}

TEST(RawCodecs, TiraTableAndEnd)
{
    struct Case {
        const char* what;
        QList<int> runs;
        QByteArray table; // the first entries
        QByteArray pairs;
    };
    QList<int> thirteen;
    // The values 100 to 1300 in steps of 100 are one more than the 12 entries the table can hold.
    for (int v = 100; v <= 1300; v += 100)
        thirteen << v;
    // A unit is 8 us: 100 ticks are 271 units (010f), 200 are 543 (021f) and 50 are 136 (0088).
    // 103 ticks are 279 units, 8 away from 271, so they share index 0. In the second row 100 to
    // 1200 fill the table and 1300 stops the walk; 1200 is then the last space, so its index b is
    // replaced by f.
    const Case cases[] = {
        {"103 ticks take the entry of 100 (within 9 units); the last space becomes 15",
         {100, 103, 200, 50},
         Hex("010f021f0088"),
         Hex("001f")},
        {"a thirteenth value ends the walk", thirteen << 50, Hex("010f021f"), Hex("0123456789af")},
        {"ended after a mark: its index with space 15", {100, 50, 200}, Hex("010f0088"), Hex("012f")},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(c.runs));
        int carrier = 200;
        const QByteArray out = Encoded(s, kTiraTimeBase, &carrier, 0, 0, DTYPE_TIRA2, -4);
        // The third byte is the carrier divided by 4: 200 / 4 = 50, which is 0x32.
        EXPECT_EQ(out.left(4), QByteArray("IX\x32\0", 4)) << c.what;
        EXPECT_EQ(out.mid(4, c.table.size()), c.table) << c.what;
        EXPECT_EQ(out.mid(28), c.pairs) << c.what;
    }
}

TEST(RawCodecs, MyBlasterRecordLayout)
{
    CSignalProbe s;
    s.SetTiming(Timing({100, 50, 102, 52, 200, 50, 100, 50}));
    int carrier = 0x1d2;
    const QByteArray out = Encoded(s, kBlasterTimeBase, &carrier, 0, 0, DTYPE_MYBLASTER, -4);
    // In units of 2 us 100 ticks are 1085 (043d), 50 are 543 (021f) and 200 are 2170 (087a). The
    // pairs 100/50 and 102/52 are close enough to share entry 0, so the four pairs have the
    // indices 0, 0, 1, 0, high nibble first. The length 0e counts the 14 bytes after itself and
    // the two before it, and of the carrier 0x1d2 only the low byte d2 is sent.
    EXPECT_EQ(out, Hex("000000000e00d202"
                       "043d021f087a021f"
                       "04"
                       "0010"));
}

TEST(RawCodecs, IguanaBlocks)
{
    struct Case {
        const char* what;
        QList<int> runs;
        int segment;
        int repeat;
        int rawMode;
        QByteArray expected;
    };
    // At carrier 320 (25 kHz) 46080 ticks are 25000 cycles: 100 ticks are 54 cycles, 400 are 217.
    const Case cases[] = {
        {"a run of 128 cycles or more goes in bytes of 127", {400, 400}, -4, 0, 0, Hex("01007f5aff da00")},
        {"the marker starts the repeat block", {100, 50, 0, 0, 100, 50}, -4, 0, 0, Hex("0102369b00369b00")},
        {"-3 repeats block 1", {100, 50, 0, 0, 100, 50}, -3, 0, 0, Hex("0101369b00")},
        {"-2 without marker repeats block 1", {100, 50}, -2, 1, 0, Hex("0101369b00")},
        {"a separator is sent as a pulse in raw mode 1", {100, 50, 1, 600}, -4, 0, 1, Hex("0100369b01ff ff c800")},
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        s.SetTiming(Timing(c.runs));
        int carrier = 320;
        // Compared as hex text, so that a failure shows readable bytes.
        EXPECT_EQ(Encoded(s, 46080, &carrier, c.repeat, c.rawMode, DTYPE_IGUANA, c.segment).toHex(' '),
                  QByteArray(c.expected).toHex(' '))
            << c.what;
    }
}

TEST(RawCodecs, IguanaSplitsLongBlocksAtGaps)
{
    QList<int> runs;
    for (int i = 0; i < 60; ++i)
        runs << 100 << 50;
    // The 50-tick spaces before these runs are too short to end a block, so the 400-tick ones are
    // the first places to split.
    runs << 100 << 400 << 100 << 400;
    CSignalProbe s;
    s.SetTiming(Timing(runs));
    int carrier = 320;
    const QByteArray out = Encoded(s, 46080, &carrier, 0, 0, DTYPE_IGUANA, -4);
    EXPECT_EQ(out[0], 2) << "the first gap after 100 bytes ends a block";
    EXPECT_EQ(out.mid(2).count('\0'), 2);
    // The end of block 1 lies behind the 2 head bytes, 120 one-byte runs, 1 byte for the 100-tick
    // mark and 2 bytes for the 217 cycles of the gap.
    EXPECT_EQ(out.indexOf('\0', 2), 2 + 120 + 1 + 2);
}

TEST(RawCodecs, MediaCenterLayout)
{
    CSignalProbe s;
    s.SetTiming(Timing({92, 46}));
    int carrier = 208;
    const QByteArray out = Encoded(s, kMceTimeBase, &carrier, 2, 0, DTYPE_WINMCE, -4);
    // A head of 56 bytes and two durations of 4 bytes each; the field at offset 48 counts only
    // those 8 bytes of durations.
    ASSERT_EQ(out.size(), 64);
    EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 8), 0);
    EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 16), 26) << "the carrier period in microseconds";
    EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 40), 3) << "repeat count + 1";
    EXPECT_EQ(qFromLittleEndian<qint32>(out.constData() + 48), 8);
    // 92 ticks are 1996.5 us, rounded to 1997, and 46 ticks are 998 us. Marks are written as
    // positive and spaces as negative numbers.
    EXPECT_EQ(qFromLittleEndian<qint32>(out.constData() + 56), 1997);
    EXPECT_EQ(qFromLittleEndian<qint32>(out.constData() + 60), -998);

    carrier = 0;
    const QByteArray noCarrier = Encoded(s, kMceTimeBase, &carrier, 0, 0, DTYPE_WINMCE, -4);
    // The field at offset 8 is a flag that goes with the carrier: 0 when a period is given at
    // offset 16, 2 when the period is 0.
    EXPECT_EQ(qFromLittleEndian<qint64>(noCarrier.constData() + 8), 2) << "no carrier: the interface's own";
    EXPECT_EQ(qFromLittleEndian<qint64>(noCarrier.constData() + 16), 0);
}

TEST(RawCodecs, DecodersDetectFrames)
{
    // Three frames of a 300-tick lead at 46080 units a second, as a Media Center list.
    const QList<int> frame{300, 100, 30, 500};
    QByteArray mce(32, 0);
    qToLittleEndian<quint32>(12, mce.data() + 16);
    for (int i = 0; i < 3; ++i)
        for (const int us : frame) {
            char v[4];
            // The sign changes from frame to frame here, not from run to run. The expected runs
            // still alternate as usual, so durations are taken in turn as mark and space whatever
            // their sign.
            qToLittleEndian<qint32>(i % 2 ? -us : us, v);
            mce.append(v, 4);
        }
    CSignalProbe s;
    s.DecodeRawOnly(mce, 46080, DTYPE_WINMCE);
    EXPECT_EQ(RunValues(s.Timing()), frame + QList<int>({0, 0}) + frame)
        << "the second frame repeats; the third is cut";

    // An Iguana capture of the same frames in ticks, lead spaces skipped.
    const QByteArray iguana = Hex("ff") + Hex("7f7f7f2fe41effffffff8e").repeated(2);
    s.DecodeRawOnly(iguana, 46080, DTYPE_IGUANA);
    // The first mark is 3 * 127 + 47 = 428 ticks and the last space 4 * 127 + 14 = 522. The
    // leading ff is a space before any mark and is dropped. The marker stands between the frames
    // because the second equals the first.
    EXPECT_EQ(RunValues(s.Timing()), QList<int>({428, 100, 30, 522, 0, 0, 428, 100, 30, 522}));
}

TEST(RawCodecs, ProntoExamplesDecodeToTheirCarrierAndDurations)
{
    struct Example {
        const char* what;
        const char* text;
        double kHz;
    };
    // NEC: address 0x04, command 0x08; RC5: address 0, command 12. As published for these remotes.
    QByteArray nec = "0000 006D 0022 0002 0157 00AC";
    for (int bit = 0; bit < 32; ++bit)
        nec += (0xF708FB04u >> bit) & 1 ? " 0015 0041" : " 0015 0016";
    nec += " 0015 0689 0157 0056 0015 0E94";
    const Example examples[] = {
        {"NEC", nec.constData(), 38.0},
        {"RC5",
         "0000 0073 0000 000C 0020 0020 0040 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 "
         "0020 0040 0020 0020 0040 0020 0020 0CC0",
         36.0},
    };
    for (const Example& e : examples) {
        CSignalProbe s;
        s.DecodeRawOnly(Text(e.text), kProntoTimeBase, DTYPE_UIRT);
        QList<int> words;
        for (const QByteArray& w : QByteArray(e.text).split(' '))
            words << w.toInt(nullptr, 16);
        const double hz = double(kProntoTimeBase) / words[1];
        // The carrier is a whole divider, so the frequency can only come near the nominal one; kHz
        // * 10 allows 1 percent. For 006D the divider is 210, or 38095 Hz, which is within 380 Hz
        // of 38000.
        EXPECT_NEAR(8000000.0 / s.GetCarrier(), e.kHz * 1000, e.kHz * 10) << e.what;
        EXPECT_NEAR(s.GetCarrier(), 8000000.0 / hz, 0.5) << e.what;
        QList<int> runs = RunValues(s.Timing());
        if (words[2] > 0 && words[3] > 0) {
            const qsizetype marker = 2 * words[2];
            ASSERT_GT(runs.size(), marker + 1) << e.what;
            EXPECT_EQ(runs.mid(marker, 2), QList<int>({0, 0})) << e.what;
            // Once checked, the marker is taken out, so that run i again belongs to word 4 + i of
            // the text.
            runs.remove(marker, 2);
        }
        ASSERT_EQ(runs.size(), words.size() - 4) << e.what;
        // A cycle count becomes ticks by 46080 / hz; one tick of difference is allowed for
        // rounding.
        for (qsizetype i = 0; i < runs.size(); ++i)
            EXPECT_LE(std::abs(runs[i] - words[4 + i] * 46080.0 / hz), 1.0) << e.what << " run " << i;
    }
}

TEST(RawCodecs, TextEncodersStayWithinTheirOutput)
{
    // 500 pairs and no gap to cut back to: the text stops at the last value that fits.
    QList<int> runs;
    for (int i = 0; i < 500; ++i)
        runs << 26 << 78;
    CSignalProbe s;
    s.SetTiming(Timing(runs));
    for (const int rawMode : {0, 1}) {
        int carrier = kCarrier38k;
        int measured = 0;
        int written = 0;
        int repeat = 0;
        QByteArray buffer = EncodeLikeDriver(s, 0, &carrier, &repeat, rawMode, DTYPE_ITACH, -4, &measured, &written);
        EXPECT_EQ(measured, written);
        // 2048 bytes is the limit for the sendir text with its CR and NUL. The lower bound below
        // makes sure that values are dropped only when the next one no longer fits.
        EXPECT_LE(written, 2048);
        EXPECT_GT(written, 2040) << "as many values as fit";
        EXPECT_TRUE(buffer.left(written).endsWith(QByteArray("\r\0", 2))) << rawMode;
        EXPECT_EQ(buffer.mid(written), QByteArray(64, char(0xA5)));

        buffer = EncodeLikeDriver(s, kProntoTimeBase, &carrier, &repeat, rawMode, DTYPE_UIRT, -4, &measured, &written);
        EXPECT_EQ(measured, written);
        // A word takes 5 characters with its space, and the last needs none: 409 * 5 - 1 = 2044.
        // Four words are the head, so 405 durations remain, which are 202 pairs and a single mark.
        EXPECT_EQ(written, 2045) << "409 words: 2044 characters and the NUL";
        EXPECT_EQ(buffer.mid(10, 9), QByteArray("0000 00CA")) << "0 once-pairs, 202 pairs and a mark";
        EXPECT_EQ(buffer.mid(written), QByteArray(64, char(0xA5)));
    }
}

TEST(RawCodecs, LongTextIsCutBackToTheLastLongGap)
{
    QList<int> runs;
    for (int i = 0; i < 400; ++i)
        runs << 26 << (i == 99 ? 400 : 26);
    runs << 0 << 0 << 415 << 104;
    CSignalProbe s;
    s.SetTiming(Timing(runs));

    int carrier = kCarrier38k;
    int repeat = 3;
    int measured = 0;
    int written = 0;
    QByteArray out = EncodeLikeDriver(s, kProntoTimeBase, &carrier, &repeat, 0, DTYPE_UIRT, -2, &measured, &written);
    EXPECT_EQ(measured, written);
    // 4 head words and 200 durations of 5 characters each; the NUL takes the place of the last
    // space, so 1020 is the whole length.
    EXPECT_EQ(written, 5 * (4 + 200));
    EXPECT_EQ(out.left(19), QByteArray("0000 006D 0000 0064")) << "cut before the marker: all repeat pairs";
    // All that is left counts as repeat pairs, 0064 being 100, and the driver's own count is
    // cleared. It is set to 3 again before the sendir encode, which puts that 3 into its text.
    EXPECT_EQ(repeat, 0) << "the caller's repeat count goes to 0";

    repeat = 3;
    out = EncodeLikeDriver(s, 0, &carrier, &repeat, 0, DTYPE_ITACH, -2, &measured, &written);
    EXPECT_EQ(measured, written);
    EXPECT_TRUE(out.startsWith("sendir,1:1,000,38095,3,1,")) << "the offset held at the cut";
    // The six fields before the values bring 6 commas, and 200 values have 199 between them. The
    // last value is the gap: 400 ticks at 38095 Hz are 331 cycles.
    EXPECT_EQ(QByteArray(out.left(written)).count(','), 5 + 200);
    EXPECT_TRUE(out.left(written).endsWith(QByteArray(",331\r\0", 6))) << "ends with the 400-tick gap";
}

// A signal encoded once and then changed, or encoded again with other arguments, gives what a signal that was
// never encoded gives: a second encode reuses nothing of the first that the change touches.
TEST(RawCodecs, EncodeAfterAChangeIsAFreshEncode)
{
    // All inputs of one encode. A change alters one member, so a wrong result points to the input
    // whose change went unnoticed.
    struct State {
        QByteArray timing = Timing(LearnedRuns(true));
        QByteArray native;
        int ownCarrier = 0;
        int timeBase = 46080;
        int carrier = kCarrier38k;
        int repeat = 1;
        int rawMode = 0;
        int segment = -2;
    };
    struct Change {
        const char* what;
        std::function<void(State&)> apply;
        // Native MyBlaster bytes are sent only for segment -1, so the row that changes them needs
        // that segment in both encodes to have an effect.
        int segment = -2; // of both encodes, unless the change sets it
    };
    const Change changes[] = {
        {"nothing", [](State&) {}},
        {"the timing", [](State& s) { s.timing = Timing(NecFrame()); }},
        {"one run of the timing", [](State& s) { s.timing[5] = char(s.timing[5] + 40); }},
        {"the native code", [](State& s) { s.native = Hex("0000170000d2020100"); }, -1},
        {"the signal's carrier", [](State& s) { s.ownCarrier = 105; }},
        {"the time base", [](State& s) { s.timeBase = 115200; }},
        {"the interface's carrier", [](State& s) { s.carrier = 300; }},
        {"the repeat count", [](State& s) { s.repeat = 3; }},
        {"the raw mode", [](State& s) { s.rawMode = 1; }},
        {"the segment", [](State& s) { s.segment = -1; }},
    };
    const int types[] = {DTYPE_SPECIAL, DTYPE_IR200L, DTYPE_TIRA2, DTYPE_MYBLASTER,
                         DTYPE_UIRT,    DTYPE_IGUANA, DTYPE_ITACH, DTYPE_WINMCE};
    struct Result {
        QByteArray bytes;
        int carrier;
        int repeat;
        unsigned durationMs;
    };
    const auto encode = [](CSignalProbe& signal, const State& s, int type) {
        signal.SetTiming(s.timing);
        signal.SetNative(s.native);
        signal.SetCarrier(s.ownCarrier);
        // Carrier and repeat are passed by address and may be changed by the encoder. Working on
        // copies in the result leaves State as it was for the next encode, and lets the changed
        // values be compared too.
        Result r{{}, s.carrier, s.repeat, 0};
        int written = 0;
        // The call fills in written before left() reads it; C++17 guarantees this order for a
        // chained call.
        r.bytes =
            EncodeLikeDriver(signal, s.timeBase, &r.carrier, &r.repeat, s.rawMode, type, s.segment, nullptr, &written)
                .left(written);
        r.durationMs = signal.GetDurationMs();
        return r;
    };
    for (const int type : types) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.what) + ", format " + std::to_string(type));
            CSignalProbe used;
            State state;
            state.segment = change.segment;
            // The result is dropped: this encode only leaves behind in the signal whatever a
            // second encode might wrongly reuse.
            encode(used, state, type);
            change.apply(state);
            const Result again = encode(used, state, type);
            CSignalProbe fresh;
            const Result expected = encode(fresh, state, type);
            // Bytes alone would not do, since a reused result could have the right bytes and still
            // report an old carrier, repeat count or duration.
            EXPECT_EQ(again.bytes, expected.bytes);
            EXPECT_EQ(again.carrier, expected.carrier);
            EXPECT_EQ(again.repeat, expected.repeat);
            EXPECT_EQ(again.durationMs, expected.durationMs);
        }
    }
}
