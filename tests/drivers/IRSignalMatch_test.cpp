#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <cstdlib>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace
{

const QByteArray kSeparator = Runs({1, 600});

// A frame long enough to be compared: lead mark, header space, then short marks and two kinds of space.
QByteArray Frame(int changedRun = -1, int delta = 0, int finalSpace = 600, int leadMark = 300)
{
    int runs[] = {leadMark, 150, 40, 40, 40, 120, 40, 40, 40, 120, 40, 40, 40, 120, 40, finalSpace};
    if (changedRun >= 0)
        runs[changedRun] += delta;
    QByteArray timing;
    for (const int r : runs)
        IRTiming::AppendRun(timing, r);
    return timing;
}

bool MatchIR(const QByteArray& received, const QByteArray& stored)
{
    CSignalProbe got;
    got.SetTiming(received);
    CSignalProbe trigger;
    trigger.SetTiming(stored);
    return got.Matches(&trigger, 0, 0);
}

} // namespace

TEST(IRSignalMatch, TimingWithinFuzzMatches)
{
    ASSERT_EQ(g_nFuzz, 8);
    struct Case {
        const char* name;
        QByteArray received;
        QByteArray stored;
        bool match;
    };
    const QByteArray other = Runs({300, 150, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 600});
    const Case cases[] = {
        {"identical", Frame(), Frame(), true},
        {"lead marks differ", Frame(-1, 0, 600, 500), Frame(), true},
        {"8 ticks longer", Frame(5, 8), Frame(), true},
        {"8 ticks shorter", Frame(5, -8), Frame(), true},
        {"9 ticks longer", Frame(5, 9), Frame(), false},
        {"9 ticks shorter", Frame(5, -9), Frame(), false},
        {"final gap differs", Frame(-1, 0, 2000), Frame(), true},
        {"last run before a separator differs", Frame(), Frame(-1, 0, 900) + kSeparator + other, true},
        {"a middle run before a separator differs", Frame(), Frame(5, 9) + kSeparator + other, false},
        {"second stretch", Frame(), other + kSeparator + Frame(), true},
        {"received ends first", Frame().left(15), Frame(), false},
        {"stored too short", Runs({300, 150, 40, 40, 40, 600}), Runs({300, 150, 40, 40, 40, 600}), false},
        {"received too short", Runs({300, 150, 40, 40, 40, 600}), Frame(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchIR(c.received, c.stored), c.match) << c.name;

    g_nFuzz = 20;
    EXPECT_TRUE(MatchIR(Frame(5, 9), Frame())) << "the tolerance is the registry's Fuzz";
    g_nFuzz = 8;
}

namespace
{

// A run's ticks and the byte position just past it.
struct Run {
    int ticks;
    qsizetype end;
};

// Runs as the encoding defines them, read byte by byte; data ending inside a run gives what it summed.
QList<Run> ParseRuns(const QByteArray& timing)
{
    QList<Run> runs;
    int sum = 0;
    for (qsizetype i = 0; i < timing.size(); ++i) {
        sum += BYTE(timing[i]);
        if (BYTE(timing[i]) < 255 || i + 1 == timing.size()) {
            runs.append({sum, i + 1});
            sum = 0;
        }
    }
    return runs;
}

// The IR rule, run by run: each attempt compares the received runs from the start with the stored ones from
// where the last attempt stopped; a failed one reads on run by run to just past the next 1-tick run and the
// run after it.
bool ReferenceMatch(const QByteArray& received, const QByteArray& stored, int fuzz)
{
    if (received.size() < 12 || stored.size() < 12)
        return false;
    const QList<Run> got = ParseRuns(received);
    const QList<Run> runs = ParseRuns(stored);
    qsizetype next = 0; // index of the stored run read next
    const auto read = [&] { return next < runs.size() ? runs[next++].ticks : 0; };
    const auto position = [&] { return next == 0 ? 0 : runs[next - 1].end; };
    while (stored.size() - position() >= 12) {
        read();
        qsizetype g = 1;
        for (;;) {
            const int expected = read();
            if (expected == 0 || expected == 1)
                return true;
            const int actual = g < got.size() ? got[g++].ticks : 0;
            if (actual != 0 && std::abs(actual - expected) <= fuzz)
                continue;
            if (actual != 0) {
                const int after = read();
                if (after == 0 || after == 1)
                    return true;
            }
            while (next < runs.size()) {
                if (read() == 1) {
                    read();
                    break;
                }
            }
            break;
        }
    }
    return false;
}

struct TimingPair {
    QByteArray received;
    QByteArray stored;
};

// Stored timings of every shape the encoding allows (long runs continued over 255, a byte 1 that ends a long run,
// separators at the start, back to back and as spaces, repeat markers, data ending inside a run), each with six
// received ones taken from it: a stretch of its runs from a random start, each run moved by up to 12 ticks.
QList<TimingPair> RandomPairs()
{
    const int palette[] = {26, 40, 78, 120, 254, 255, 256, 300, 510, 600, 1800, 1, 0};
    QRandomGenerator random(20261217);
    QList<QList<int>> shapes;
    for (int i = 0; i < 150; ++i) {
        QList<int> runs;
        const int count = 4 + int(random.bounded(28));
        for (int r = 0; r < count; ++r) {
            const quint32 pick = random.bounded(100);
            runs.append(pick < 70 ? palette[pick % 5] : palette[5 + pick % 8]);
        }
        shapes.append(runs);
    }
    QList<TimingPair> pairs;
    for (const QList<int>& shape : std::as_const(shapes)) {
        QByteArray stored;
        for (const int r : shape)
            IRTiming::AppendRun(stored, r);
        if (random.bounded(10) == 0)
            stored.append(char(255)); // ends inside a run
        for (int variant = 0; variant < 6; ++variant) {
            const qsizetype from = random.bounded(qMax<qsizetype>(1, shape.size() / 2));
            QByteArray received;
            IRTiming::AppendRun(received, 500);
            for (qsizetype r = from + 1; r < shape.size(); ++r) {
                const int moved = shape[r] + int(random.bounded(25)) - 12;
                IRTiming::AppendRun(received, variant == 0 ? shape[r] : qMax(2, moved));
            }
            pairs.append({received, stored});
        }
    }
    return pairs;
}

} // namespace

TEST(IRSignalMatch, AgreesWithTheRuleReadRunByRun)
{
    int matches = 0;
    int refusals = 0;
    for (const auto& [received, stored] : RandomPairs()) {
        const bool expected = ReferenceMatch(received, stored, g_nFuzz);
        SCOPED_TRACE(received.toHex().toStdString() + " / " + stored.toHex().toStdString());
        EXPECT_EQ(MatchIR(received, stored), expected);
        ++(expected ? matches : refusals);
    }
    EXPECT_GT(matches, 100);
    EXPECT_GT(refusals, 100);
}

// The key is built by the first comparison with the stored timing; then it refuses, without the rule, only codes
// that the rule refuses, and most of them.
TEST(IRSignalMatch, TheMatchKeyRefusesOnlyWhatTheRuleRefuses)
{
    int refusals = 0;
    int refusedByKey = 0;
    for (const auto& [received, stored] : RandomPairs()) {
        CSignalProbe trigger;
        trigger.SetTiming(stored);
        CSignalProbe got;
        got.SetTiming(received);
        EXPECT_FALSE(trigger.Refuses(CReceivedCode(got), SIGFAM_IR)) << "no key before a comparison";
        const bool match = got.Matches(&trigger, SIGFAM_IR, 0);
        const bool refused = trigger.Refuses(CReceivedCode(got), SIGFAM_IR);
        SCOPED_TRACE(received.toHex().toStdString() + " / " + stored.toHex().toStdString());
        EXPECT_FALSE(match && refused);
        refusals += match ? 0 : 1;
        refusedByKey += refused ? 1 : 0;
    }
    EXPECT_GT(refusedByKey, refusals / 2);
}

namespace
{

// As the receive triggers are walked: the key first, then the rule.
bool MatchThroughKey(const QByteArray& received, const CIRSignal& trigger)
{
    CSignalProbe got;
    got.SetTiming(received);
    return !trigger.Refuses(CReceivedCode(got), SIGFAM_IR) && got.Matches(&trigger, SIGFAM_IR, 0);
}

std::unique_ptr<CSignalProbe> SignalOf(const QByteArray& timing)
{
    auto signal = std::make_unique<CSignalProbe>();
    signal->SetTiming(timing);
    return signal;
}

} // namespace

// A stored timing whose key refuses a code is changed so that it takes the code: every kind of change makes the
// key anew, else the trigger would go on refusing the code of its new timing.
TEST(IRSignalMatch, EveryChangeOfAStoredTimingRenewsItsKey)
{
    const QByteArray before = Frame();
    const QByteArray after = Runs({300, 150, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 600});
    // Segment 1 hashes to the USB-UIRT code 05 00 00 00 00 3b.
    const QByteArray hashed = Runs({500, 500}) + kSeparator + Runs({100, 50, 100, 200, 30, 600});
    struct Case {
        const char* name;
        QByteArray stored;
        std::function<void(CIRSignal&)> change;
        QByteArray received;
    };
    const Case cases[] = {
        {"SetData", before, [&](CIRSignal& s) { s.SetData(after, SIGFAM_IR, false, false); }, after},
        {"CopyFrom", before, [&](CIRSignal& s) { s.CopyFrom(SignalOf(after).get(), SIGFAM_IR); }, after},
        {"Append", before, [&](CIRSignal& s) { s.Append(SignalOf(after).get(), SIGFAM_IR, true); }, after},
        {"TrimStart", before + after, [](CIRSignal& s) { s.TrimStart(500); }, after},
        {"TrimEnd", after + before, [](CIRSignal& s) { s.TrimEnd(500); }, after},
        {"Serialize",
         before,
         [&](CIRSignal& s) {
             CArchive store;
             SignalOf(after)->Serialize(store);
             CArchive load(store.Bytes());
             s.Serialize(load);
         },
         after},
        {"Decode of a short code",
         before,
         [](CIRSignal& s) { s.Decode(reinterpret_cast<const BYTE*>("\x05\0\0\0\0\x3b"), 6, 0, 0, 0, 0, DTYPE_UIRT); },
         hashed},
    };
    for (const Case& c : cases) {
        CSignalProbe trigger;
        trigger.SetTiming(c.stored);
        ASSERT_FALSE(MatchThroughKey(c.received, trigger)) << c.name;
        ASSERT_TRUE(trigger.Refuses(CReceivedCode(*SignalOf(c.received)), SIGFAM_IR)) << c.name;
        c.change(trigger);
        EXPECT_TRUE(MatchThroughKey(c.received, trigger)) << c.name;
    }
}

// Where the key cannot tell, it leaves the code to the rule; the plain timings show that it refuses the code else.
TEST(IRSignalMatch, TheMatchKeyRefusesNothingItCannotJudge)
{
    const QByteArray other = Runs({300, 150, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 600});
    const QByteArray code = Hex("0605000000003b");
    struct Case {
        const char* name;
        QByteArray storedTiming, storedCode, receivedCode;
        int part;
        bool refused;
    };
    const Case cases[] = {
        {"plain timings", Frame(), {}, {}, SIGFAM_IR, true},
        {"stored short code", Frame(), code, {}, SIGFAM_IR, false},
        {"received short code", Frame(), {}, code, SIGFAM_IR, false},
        {"more than two stretches", Frame() + kSeparator + Frame() + kSeparator + Frame(), {}, {}, SIGFAM_IR, false},
        {"X10 rule", Frame(), {}, {}, SIGFAM_X10, false},
        {"Class 2 rule", Frame(), {}, {}, SIGFAM_CLASS2, false},
    };
    for (const Case& c : cases) {
        CSignalProbe trigger;
        trigger.SetTiming(c.storedTiming);
        trigger.SetVerbatim(c.storedCode);
        CSignalProbe got;
        got.SetTiming(other);
        got.SetVerbatim(c.receivedCode);
        got.Matches(&trigger, SIGFAM_IR, 0); // builds the key
        EXPECT_EQ(trigger.Refuses(CReceivedCode(got), c.part), c.refused) << c.name;
    }
}

TEST(IRSignalMatch, ShortCodesAgainstCodesAndTiming)
{
    const QByteArray code = Hex("0605000000003b");
    // Segment 1 hashes to the code (hand-worked in the timing tests); segment 0 does not.
    const QByteArray timing = Runs({500, 500}) + kSeparator + Runs({100, 50, 100, 200, 30, 600});
    struct Case {
        const char* name;
        QByteArray receivedCode, receivedTiming, storedCode, storedTiming;
        bool match;
    };
    const Case cases[] = {
        {"equal codes", code, {}, code, {}, true},
        {"different codes, equal timing", code, Frame(), Hex("0605000000003c"), Frame(), false},
        {"stored code, received timing", {}, timing, code, {}, true},
        {"received code, stored timing", code, {}, {}, timing, true},
        {"no segment hashes to it", {}, Runs({500, 500}), code, {}, false},
        {"a code of another length is none", Hex("060500"), Frame(), {}, Frame(), true},
    };
    for (const Case& c : cases) {
        CSignalProbe got;
        got.SetVerbatim(c.receivedCode);
        got.SetTiming(c.receivedTiming);
        CSignalProbe trigger;
        trigger.SetVerbatim(c.storedCode);
        trigger.SetTiming(c.storedTiming);
        EXPECT_EQ(got.Matches(&trigger, 0, 0), bool(c.match)) << c.name;
    }
}

TEST(IRSignalMatch, Class2CodesCompareUpToTheStoredLength)
{
    struct Case {
        const char* received;
        const char* stored;
        int unit;
        bool match;
    };
    const Case cases[] = {
        {"04001305", "04001305", 0, true},
        {"04001505", "04001305", 0, true}, // channel not compared
        {"04001505", "04001305", 6, true},
        {"04001505", "04001305", 4, false}, // channel must be unit - 1
        {"0400130506", "04001305", 0, true},
        {"040013", "04001305", 0, false}, // longer received is fine
        {"04011305", "04001305", 0, false},
        {"", "04", 0, false},
        {"04", "", 0, false},
    };
    for (const Case& c : cases) {
        CSignalProbe got;
        const QByteArray received = Hex(c.received);
        got.SetClass2Bytes(reinterpret_cast<const BYTE*>(received.constData()), int(received.size()));
        CSignalProbe trigger;
        const QByteArray stored = Hex(c.stored);
        trigger.SetClass2Bytes(reinterpret_cast<const BYTE*>(stored.constData()), int(stored.size()));
        EXPECT_EQ(got.Matches(&trigger, 2, c.unit), bool(c.match))
            << c.received << " / " << c.stored << " unit " << c.unit;
    }
}

TEST(IRSignalMatch, X10FunctionAndItsLeadingAddresses)
{
    struct Case {
        const char* name;
        const char* received;
        const char* stored;
        bool match;
    };
    const Case cases[] = {
        {"same frames", "04660662", "04660662", true},
        {"address missing", "0662", "04660662", false},
        {"address among others", "046e04660662", "04660662", true},
        {"header bit clear", "00660662", "04660662", false},
        {"function differs", "04660663", "04660662", false},
        {"no received function", "0466", "04660662", false},
        {"addresses after the function before", "046e0662", "046606630466046e0662", false},
        {"addresses after the function before found", "0466046e0662", "046606630466046e0662", true},
        {"function before stands at 0", "04660662", "0663046e0662", true},
        {"no leading addresses", "0662", "06620466", true},
        {"extended values", "04660767010203", "04660767010203", true},
        {"extended values differ", "04660767010203", "04660767010204", false},
        {"too short", "04", "04660662", false},
    };
    for (const Case& c : cases) {
        CSignalProbe got;
        got.SetData(Hex(c.received), 1, false, false);
        CSignalProbe trigger;
        trigger.SetData(Hex(c.stored), 1, false, false);
        EXPECT_EQ(got.Matches(&trigger, 1, 0), c.match) << c.name;
    }
}
