#include "drivers/IRTiming.h"

#include "SignalTestUtil.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace IRTiming;

TEST(IRTiming, RunsAreWrittenAsContinuedBytesAndReadBack)
{
    struct Case {
        int ticks;
        const char* hex;
    };
    const Case cases[] = {{0, "00"}, {1, "01"}, {254, "fe"}, {255, "ff00"}, {510, "ffff00"}, {600, "ffff5a"}};
    for (const Case& c : cases) {
        QByteArray timing;
        AppendRun(timing, c.ticks);
        EXPECT_EQ(timing, Hex(c.hex)) << c.ticks;
        const QByteArray followed = timing + Hex("07");
        CRunReader reader(followed);
        EXPECT_EQ(reader.Next(), c.ticks);
        EXPECT_EQ(reader.Next(), 7);
        EXPECT_EQ(reader.Next(), 0) << "reading at the end gives 0";
    }
    const QByteArray unfinished = Hex("ffff");
    CRunReader cut(unfinished);
    EXPECT_EQ(cut.Next(), 510) << "data that ends inside a run gives what was summed";
}

TEST(IRTiming, SegmentArgumentsSelectTheirStretches)
{
    // A | separator | B | repeat marker | C | separator | D
    const QByteArray timing = Runs({100, 50, 1, 600, 80, 40, 0, 0, 70, 30, 1, 600, 60, 20});
    ASSERT_EQ(timing.size(), 18);
    EXPECT_EQ(SegmentCount(timing), 2) << "separators after the repeat marker do not count";
    struct Case {
        int segment;
        qsizetype start;
        qsizetype end;
    };
    const Case cases[] = {
        {0, 0, 2},   {1, 6, 8},   {2, 0, 2},    {5, 6, 8}, // n modulo the count; B ends at the marker
        {-1, 0, 8},  {-2, 0, 12}, {-3, 10, 12},            // before the marker, once-part + C, C alone
        {-4, 0, 18}, {-9, 0, 18},                          // every byte
    };
    for (const Case& c : cases) {
        qsizetype start = -1;
        qsizetype end = -1;
        ASSERT_TRUE(SelectStretch(timing, c.segment, &start, &end)) << c.segment;
        EXPECT_EQ(start, c.start) << c.segment;
        EXPECT_EQ(end, c.end) << c.segment;
    }
    EXPECT_TRUE(HasRepeatPart(timing));
}

TEST(IRTiming, MarkerAtPositionZeroIsNoMarker)
{
    const QByteArray timing = Runs({0, 0, 100, 50, 1, 600, 80, 40});
    EXPECT_FALSE(HasRepeatPart(timing));
    EXPECT_EQ(SegmentCount(timing), 2);
    for (const int segment : {-1, -2, -3}) {
        qsizetype start = -1;
        qsizetype end = -1;
        ASSERT_TRUE(SelectStretch(timing, segment, &start, &end));
        EXPECT_EQ(start, 0) << segment;
        EXPECT_EQ(end, timing.size()) << segment;
    }
    qsizetype start = -1;
    qsizetype end = -1;
    ASSERT_TRUE(SelectStretch(timing, 1, &start, &end));
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 10);
}

TEST(IRTiming, SegmentEdges)
{
    qsizetype start = -1;
    qsizetype end = -1;
    EXPECT_FALSE(SelectStretch(QByteArray(), 0, &start, &end));
    EXPECT_EQ(SegmentCount(QByteArray()), 0);

    const QByteArray three = Runs({100, 50, 1, 600, 80, 40, 1, 600, 70, 30});
    EXPECT_EQ(SegmentCount(three), 3);
    ASSERT_TRUE(SelectStretch(three, 5, &start, &end));
    EXPECT_EQ(three.mid(start, end - start), Runs({70, 30})) << "segment 5 of 3 is segment 2";

    const QByteArray plain = Runs({100, 50, 80, 40});
    for (const int segment : {-1, -3}) {
        ASSERT_TRUE(SelectStretch(plain, segment, &start, &end));
        EXPECT_EQ(end - start, plain.size()) << "no marker: " << segment << " takes everything";
    }

    const QByteArray leading = Runs({1, 600, 100, 50, 1, 600, 80, 40});
    EXPECT_EQ(SegmentCount(leading), 2) << "a separator at a segment's start belongs to it";
    ASSERT_TRUE(SelectStretch(leading, 0, &start, &end));
    EXPECT_EQ(leading.mid(start, end - start), Runs({1, 600, 100, 50}));
}

TEST(IRTiming, CountPulsesSkipsMarkersAndSeparators)
{
    EXPECT_EQ(CountPulses(Runs({100, 50, 1, 600, 80, 40, 0, 0, 2, 9})), 3);
}

TEST(IRTiming, PrePadStaysWithinOneTo254)
{
    struct Case {
        int first;
        int pad;
        int expected;
    };
    const Case cases[] = {{10, 5, 15}, {250, 4, 254}, {250, 5, 250}, {3, -2, 1}, {3, -3, 3}, {3, 0, 3}};
    for (const Case& c : cases) {
        QByteArray timing = Runs({c.first, 50});
        PrePad(timing, c.pad);
        EXPECT_EQ(timing, Runs({c.expected, 50})) << c.first << " + " << c.pad;
    }
    QByteArray empty;
    PrePad(empty, 5);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(IRTiming, DebloomShortensMarksAndLengthensSpacesWithinRange)
{
    struct Case {
        QByteArray timing;
        int debloom;
        QByteArray expected;
    };
    const Case cases[] = {
        {Runs({10, 20}), 13, Runs({10, 33})},    // the mark would fall below 1
        {Runs({100, 250}), 5, Runs({95, 250})},  // the space would pass 254
        {Runs({300, 600}), 7, Runs({293, 607})}, // only the byte below 255 changes
        {Runs({100, 100}), -4, Runs({104, 96})},
        {Runs({100, 100}), 0, Runs({100, 100})},
        {Runs({100, 50, 0, 0, 100, 50}), 13, Runs({87, 63, 0, 0, 87, 63})}, // the repeat marker stays 0 and 0
        {Runs({100, 255, 0, 40}), 13, Runs({87, 268, 0, 53})},              // a 0 mark alone is no marker
        {Hex("64ff"), 13, Hex("57ff")}, // data that ends inside a run has no closing byte to change
    };
    for (const Case& c : cases) {
        QByteArray timing = c.timing;
        Debloom(timing, c.debloom);
        EXPECT_EQ(timing, c.expected) << c.debloom;
    }
}

TEST(IRTiming, NormaliseEndBoundsTheFinalSpace)
{
    struct Case {
        QByteArray timing;
        QByteArray expected;
    };
    const Case cases[] = {
        {Runs({100, 400, 100}), Runs({100, 400, 100, 400})},              // appended, bounded by 400
        {Runs({100, 50, 100}), Runs({100, 50, 100, 600})},                // appended as 600
        {Runs({100, 400, 100, 5000}), Runs({100, 400, 100, 400})},        // cut to the longest
        {Runs({100, 50, 100, 5000}), Runs({100, 50, 100, 600})},          // capped at 600
        {Runs({100, 400, 100, 200}), Runs({100, 400, 100, 200})},         // short enough
        {Runs({100, 400, 100, 200, 1, 600}), Runs({100, 400, 100, 400})}, // separator goes with its space
        {Runs({100, 50, 100, 200, 1, 600}), Runs({100, 50, 100, 600})},
        {Runs({5}), Runs({5})}, // too short to touch
    };
    for (const Case& c : cases) {
        QByteArray timing = c.timing;
        NormaliseEnd(timing);
        EXPECT_EQ(timing, c.expected) << c.timing.toHex().constData();
    }
}

TEST(IRTiming, TrimStartDropsEverythingBeforeTheFirstLongGap)
{
    QByteArray timing = Runs({100, 50, 100, 5000, 100, 50, 100, 600});
    EXPECT_TRUE(TrimStart(timing, 1000));
    EXPECT_EQ(timing, Runs({100, 50, 100, 600}));

    QByteArray separated = Runs({100, 50, 100, 400, 1, 700, 100, 50});
    EXPECT_TRUE(TrimStart(separated, 1000)) << "400 + separator + 700 is one gap of 1101";
    EXPECT_EQ(separated, Runs({100, 50}));

    const QByteArray shortGaps = Runs({100, 50, 100, 600});
    QByteArray unchanged = shortGaps;
    EXPECT_FALSE(TrimStart(unchanged, 1000));
    EXPECT_EQ(unchanged, shortGaps);
}

TEST(IRTiming, TrimEndRemovesTheLastFrame)
{
    struct Case {
        QByteArray timing;
        int gap;
        QByteArray expected;
    };
    const Case cases[] = {
        {Runs({100, 50, 100, 5000, 100, 50, 100, 5000}), 1000, Runs({100, 50, 100, 5000})},
        {Runs({100, 50, 100, 200, 1, 600, 100, 50, 100, 200}), 1000, Runs({100, 50, 100, 200})},
        {Runs({100, 50, 100, 5000, 100}), 1000, Runs({100, 50, 100, 5000})}, // ends with a mark
        {Runs({100, 0, 100, 50}), -1, Runs({100, 600})},                     // a 0-tick space is kept as 600
    };
    for (const Case& c : cases) {
        QByteArray timing = c.timing;
        EXPECT_TRUE(TrimEnd(timing, c.gap));
        EXPECT_EQ(timing, c.expected) << c.timing.toHex().constData();
    }
    const QByteArray oneFrame = Runs({100, 50, 100, 200});
    QByteArray unchanged = oneFrame;
    EXPECT_FALSE(TrimEnd(unchanged, 1000));
    EXPECT_EQ(unchanged, oneFrame);
}

QByteArray Hash(const QByteArray& timing, BYTE kind, int segment, int runs)
{
    BYTE hash[kHashSize];
    if (!ShortCodeHash(timing, kind, segment, runs, hash))
        return "failed";
    return QByteArray(reinterpret_cast<const char*>(hash), kHashSize);
}

TEST(IRTiming, ShortCodeHashOfHandWorkedTimings)
{
    // Counted runs against the previous of their phase: 100/0, 50/0, 100/100, 200/50, 30/100 give the bits
    // 1 1 0 1 1 behind the start bit: 0x3B into byte 6. The trailing 600 is left out; 5 runs counted.
    EXPECT_EQ(Hash(Runs({100, 50, 100, 200, 30, 600}), 6, 0, 0), Hex("0605000000003b"));

    // Ten runs over segment 0 (100 50 100 300), going on from the start of the timing. The 300 is followed
    // by the separator, so it is not counted and joins the next run: 400 against 50. Bits 1 1 0 | 1 1 1 1 0
    // fill byte 6 with 0xDE, then 1 0 remain: 0b110 into byte 5.
    EXPECT_EQ(Hash(Runs({100, 50, 100, 300, 1, 600, 100, 50}), 6, 0, 10), Hex("060a00000006de"));

    // Forty runs of steady marks and spaces changing at chosen places give the bytes C0 40 10 04 01; after
    // the fifth, bytes 2-5 rotate and the index returns to 5, where the start bit lands.
    QByteArray steps;
    const int spaces[20] = {100, 100, 100, 100, 200, 200, 200, 200, 200, 100,
                            100, 100, 100, 100, 200, 200, 200, 200, 200, 100};
    for (const int space : spaces)
        steps += Runs({100, space});
    EXPECT_EQ(Hash(steps + Runs({100, 600}), 6, 0, 40), Hex("062840010411c0"));
}

TEST(IRTiming, ShortCodeHashEdges)
{
    const QByteArray twoSegments = Runs({100, 50, 1, 600});
    EXPECT_EQ(Hash(twoSegments, 6, 1, 0), Hex("06000000000001")) << "an empty segment leaves the start bit";
    EXPECT_EQ(Hash(twoSegments, 6, 2, 0), "failed");
    EXPECT_EQ(Hash(twoSegments, 4, 0, 3), Hex("04000000000000")) << "only kind 6 hashes";
    EXPECT_EQ(Hash(Runs({1, 1, 1, 1}), 6, 0, 5), Hex("06000000000001")) << "a pass that counts nothing ends";
}
