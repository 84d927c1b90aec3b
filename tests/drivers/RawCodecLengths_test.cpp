#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

struct Format {
    int type;
    int timeBase;
    int maxLength; // 0: no limit
};

const Format kFormats[] = {
    {DTYPE_SPECIAL, 115200, 0},   {DTYPE_IR200L, 46080, 0},    {DTYPE_TIRA2, 125000, 0},
    {DTYPE_MYBLASTER, 500000, 0}, {DTYPE_UIRT, 4145146, 2049}, {DTYPE_ADS, 4145146, 2049},
    {DTYPE_IGUANA, 46080, 0},     {DTYPE_ITACH, 0, 2048},      {DTYPE_WINMCE, 1000000, 0},
};

// Learned frames with separators between them, a repeat marker, long gaps to halve and cut at.
QByteArray LearnedTiming()
{
    QList<int> runs{415, 207};
    for (int bit = 0; bit < 32; ++bit)
        runs << 26 << (bit % 3 ? 78 : 26);
    runs << 26 << 1800 << 1 << 600 << 380 << 95 << 26 << 700 << 0 << 0 << 415 << 104 << 26 << 1800;
    runs << 1 << 600 << 100 << 50 << 100 << 900;
    QByteArray timing;
    for (const int t : runs)
        IRTiming::AppendRun(timing, t);
    return timing;
}

// Long enough to meet every text limit, with a gap to cut back to only early on.
QByteArray LongTiming()
{
    QByteArray timing;
    for (int i = 0; i < 700; ++i) {
        IRTiming::AppendRun(timing, 26);
        IRTiming::AppendRun(timing, i == 40 ? 500 : 60);
    }
    IRTiming::AppendRun(timing, 0);
    IRTiming::AppendRun(timing, 0);
    IRTiming::AppendRun(timing, 415);
    IRTiming::AppendRun(timing, 104);
    return timing;
}

} // namespace

// A driver measures, sizes its buffer to the result and encodes again with the same carrier and repeat
// variables: both calls must give one length, and the second must write nothing past it.
TEST(RawCodecLengths, MeasuredLengthIsWrittenLength)
{
    const QByteArray timings[] = {LearnedTiming(), LongTiming()};
    for (const QByteArray& timing : timings) {
        for (const Format& f : kFormats) {
            for (int segment = -4; segment <= 3; ++segment) {
                for (const int requested : {0, 1, 3, 50}) {
                    for (const int rawMode : {0, 1}) {
                        CSignalProbe s;
                        s.SetTiming(timing);
                        s.SetNative(Hex("01000000"));
                        int carrier = 210;
                        int repeat = requested;
                        int measured = -1;
                        int written = -1;
                        const QByteArray buffer = EncodeLikeDriver(s, f.timeBase, &carrier, &repeat, rawMode, f.type,
                                                                   segment, &measured, &written);
                        const auto where = [&] {
                            return testing::Message() << "type " << f.type << " segment " << segment << " repeat "
                                                      << requested << " raw mode " << rawMode;
                        };
                        EXPECT_GT(measured, 0) << where();
                        EXPECT_EQ(measured, written) << where();
                        EXPECT_EQ(buffer.mid(written), QByteArray(64, char(0xA5))) << where();
                        if (f.maxLength > 0) {
                            EXPECT_LE(written, f.maxLength) << where();
                        }
                    }
                }
            }
        }
    }
}

TEST(RawCodecLengths, NothingToSelectGivesNothing)
{
    for (const Format& f : kFormats) {
        CSignalProbe s;
        int carrier = 210;
        int repeat = 1;
        EXPECT_EQ(s.Encode(nullptr, f.timeBase, &carrier, &repeat, 0, f.type, -2), 0) << f.type;
        EXPECT_EQ(carrier, 210) << f.type << ": a failed encode leaves the caller's variables";
        s.SetTiming(Runs({100, 50}));
        EXPECT_EQ(s.Encode(nullptr, f.timeBase, nullptr, &repeat, 0, f.type, -2), 0) << f.type;
    }
}
