#include "GeometryPrinters.h"
#include "drivers/SignalTestUtil.h"
#include "editors/ScopeTrace.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

inline void PrintTo(const QLine& l, std::ostream* os)
{
    *os << '(' << l.x1() << ", " << l.y1() << ")-(" << l.x2() << ", " << l.y2() << ')';
}

const QRect kArea(10, 5, 1000, 50); // x 10..1009, y 5..54

// Marks and spaces of a byte each, 40 bytes: 320 samples.
QByteArray Alternating()
{
    QByteArray samples;
    for (int i = 0; i < 40; ++i)
        samples.append(i % 2 ? char(0xFF) : char(0x00));
    return samples;
}

int RightEnd(const ScopeTrace& trace)
{
    int right = INT_MIN;
    for (const ScopeLine& l : trace.lines)
        right = std::max({right, l.line.x1(), l.line.x2()});
    return right;
}

} // namespace

// Every sample moves x on by zoom / 8 pixels, counted from the first sample drawn, so a zoom below 8 still
// spreads the train and one between multiples of 8 does not lose its fraction at every step.
TEST(ScopeTrace, TheTrainSpansSamplesTimesZoomOverEight)
{
    const struct {
        int zoom;
        int scrollByte;
        int right;
    } cases[] = {
        {1, 0, 10 + 40},        {3, 0, 10 + 120},   {8, 0, 10 + 320}, {12, 0, 10 + 480},
        {1, 8, 10 + 32},        {12, 10, 10 + 360}, // scrolled: the rest of the bytes from the left edge
        {32, 0, kArea.right()},                     // stops at the right edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", scroll " << c.scrollByte);
        const ScopeTrace trace = TraceSamples(Alternating(), ScopeView{kArea, c.scrollByte, c.zoom});
        EXPECT_EQ(RightEnd(trace), c.right);
        EXPECT_EQ(trace.lines.front().line.x1(), kArea.left());
    }
}

TEST(ScopeTrace, MarksAreDrawnHighAndSpacesAtTheBaseLine)
{
    // Least significant bit first: 0xF0 is four mark samples, then four space samples.
    const ScopeTrace trace = TraceSamples(Hex("f000"), ScopeView{kArea, 0, 8});
    const QList<QLine> expected{
        QLine(10, 5, 14, 5),   // mark
        QLine(14, 5, 14, 54),  // falls
        QLine(14, 54, 18, 54), // space
        QLine(18, 54, 18, 5),  // rises
        QLine(18, 5, 26, 5),   // mark
    };
    QList<QLine> lines;
    for (const ScopeLine& l : trace.lines)
        lines.append(l.line);
    EXPECT_EQ(lines, expected);
}

// The repeat part is red: from the byte where it begins, and from the end of the once-part with one repeat.
TEST(ScopeTrace, TheRepeatPartIsRed)
{
    const struct {
        int repeatStart;
        int onceAndRepeat;
        int firstRedX; // 0: nothing red
        bool r;
    } cases[] = {
        {0, 0, 0, false},
        {0, 40, 0, false}, // the end of the train
        {20, 40, 10 + 160, true},
        {0, 30, 10 + 240, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.repeatStart << ", " << c.onceAndRepeat);
        const ScopeTrace trace = TraceSamples(Alternating(), ScopeView{kArea, 0, 8, c.repeatStart, c.onceAndRepeat});
        int firstRed = 0;
        for (const ScopeLine& l : trace.lines) {
            if (l.red && !firstRed)
                firstRed = l.line.x1();
            EXPECT_EQ(l.red, firstRed != 0) << "red to the end";
        }
        EXPECT_EQ(firstRed, c.firstRedX);
        EXPECT_EQ(trace.repeatX.has_value(), c.r);
        if (c.r) {
            EXPECT_EQ(*trace.repeatX, c.firstRedX);
        }
    }
}

TEST(ScopeTrace, FromZoomSeventeenEachSampleInARunIsTicked)
{
    for (const int zoom : {16, 17, 32}) {
        SCOPED_TRACE(zoom);
        const ScopeTrace trace = TraceSamples(Hex("00"), ScopeView{kArea, 0, zoom});
        const auto ticks = std::count_if(trace.lines.begin(), trace.lines.end(), [](const ScopeLine& l) {
            return l.line.x1() == l.line.x2() && std::abs(l.line.dy()) == 2;
        });
        EXPECT_EQ(ticks, zoom >= 17 ? 7 : 0);
    }
}

TEST(ScopeTrace, ScrollingPastTheEndDrawsNothing)
{
    EXPECT_TRUE(TraceSamples(Alternating(), ScopeView{kArea, 40, 8}).lines.isEmpty());
    EXPECT_TRUE(TraceSamples({}, ScopeView{kArea, 0, 8}).lines.isEmpty());
}
