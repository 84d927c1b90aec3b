// A stored signal shown as text, or drawn by the scope, reads back as it is stored: OK on the manual entry's text as
// shown leaves the signal as it was, and a text read into a signal shows as the same text again.
#include "MainDlgHarness.h"
#include "OpenSigEntry.h"
#include "drivers/SignalTestUtil.h"
#include "editors/SignalText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kCarrier36k = 222;
constexpr int kCarrier38k = 210;
constexpr int kCarrier56k = 143;

// A NEC code as published (address 0x04, command 0x08): the frame once, then the short frame a held button repeats.
QString NecPronto()
{
    QString text = QStringLiteral("0000 006D 0022 0002 0157 00AC");
    for (int bit = 0; bit < 32; ++bit)
        text += (0xF708FB04u >> bit) & 1 ? QStringLiteral(" 0015 0041") : QStringLiteral(" 0015 0016");
    return text + QStringLiteral(" 0015 0689 0157 0056 0015 0E94");
}

// The same remote as a receiver learned it: durations off the grid of any carrier's cycles.
QByteArray NecLearned()
{
    QByteArray timing = Runs({417, 206});
    for (int bit = 0; bit < 32; ++bit)
        timing += Runs({27, (0xF708FB04u >> bit) & 1 ? 77 : 25});
    return timing + Runs({27, 1903, 0, 0, 417, 103, 27, 1903});
}

QByteArray Rc5Learned()
{
    const QByteArray frame = Runs({43, 41, 86, 41, 43, 85, 86, 43, 41, 44, 43, 4001});
    return frame + frame + frame;
}

struct Stored {
    const char* what;
    QByteArray timing;
    int carrier;
    QByteArray native{};
    QByteArray verbatim{};
};

void Store(const Stored& stored, CSignalProbe& signal)
{
    signal.SetTiming(stored.timing);
    signal.SetCarrier(stored.carrier);
    signal.SetNative(stored.native);
    signal.SetVerbatim(stored.verbatim);
}

// What the manual entry leaves from a text typed into it.
Stored Typed(const char* what, const QString& text, SignalTextForm form)
{
    CSignalProbe signal;
    EXPECT_TRUE(TextToSignal(text, form, kProntoTextTimeBase, 0, signal)) << what;
    return {what, signal.Timing(), signal.GetCarrier()};
}

// Signals as learning and typing leave them: learned, typed, one and two parts, segments, long gaps.
QList<Stored> StoredSignals()
{
    return {
        {"learned, two parts", NecLearned(), kCarrier38k},
        {"learned, one part of three frames 87 ms apart", Rc5Learned(), kCarrier36k},
        {"learned at 56 kHz, two parts", Runs({350, 170, 22, 65, 22, 22, 22, 1501, 0, 0, 350, 85, 22, 1501}),
         kCarrier56k},
        {"learned without a carrier, gaps of 1.3 s", Runs({421, 209, 31, 60001, 421, 209, 31, 60001}), 0},
        {"two segments", Runs({417, 206, 27, 77, 27, 899, 1, 600, 350, 170, 22, 65, 22, 899}), kCarrier38k},
        Typed("typed Pronto, two parts", NecPronto(), SignalTextForm::Pronto),
        Typed("typed sendir, one part",
              QStringLiteral("sendir,1:1,1,40000,0,1,341,170,21,64,21,1600,341,170,21,21,21,1600"),
              SignalTextForm::Sendir),
    };
}

// Signals whose every detail no text form holds: these are kept by OK on their text as shown.
QList<Stored> SignalsBeyondTheTexts()
{
    CSignalProbe uei;
    uei.SetUeiCode(1, 123, 4, 0);
    QByteArray manyPairs;
    for (int i = 0; i < 600; ++i)
        manyPairs += Runs({27, i % 2 ? 77 : 25});
    return {
        {"typed, a last gap longer than any before", Runs({400, 200, 50, 700, 0, 0, 400, 100, 50, 9000}), kCarrier38k},
        {"a gap beyond 16 bits", Runs({400, 200, 50, 100000}), kCarrier38k},
        {"ending with a mark", Runs({400, 200, 50}), kCarrier38k},
        {"more pairs than a text has room for", manyPairs + Runs({27, 2000}), kCarrier38k},
        {"a short code with its timing", NecLearned(), kCarrier38k, {}, Hex("06112233445566")},
        {"a UEI code alone", {}, 0, uei.Native()},
    };
}

struct Form {
    const char* name;
    SignalTextForm form;
    int mode; // of the manual entry
};

const Form kForms[] = {
    {"Pronto", SignalTextForm::Pronto, 1},
    {"sendir", SignalTextForm::Sendir, 2},
    {"byte list", SignalTextForm::ByteList, 0},
};

QString TextOf(CIRSignal& signal, SignalTextForm form)
{
    int carrier = 0;
    return SignalToText(signal, form, kProntoTextTimeBase, &carrier);
}

void ExpectSameSignal(const CSignalProbe& actual, const CSignalProbe& expected)
{
    EXPECT_EQ(RunValues(actual.Timing()), RunValues(expected.Timing()));
    EXPECT_EQ(actual.Timing(), expected.Timing());
    EXPECT_EQ(actual.GetCarrier(), expected.GetCarrier());
    EXPECT_EQ(actual.Native(), expected.Native());
    EXPECT_EQ(actual.Verbatim(), expected.Verbatim());
}

class SignalTextRoundTrip : public ::testing::Test
{
protected:
    QStringList journal;
    CFakePrompts prompts{&journal};
};

} // namespace

// Whatever the text holds, OK on it as shown, look after look, leaves the signal as stored and shows the same text.
TEST_F(SignalTextRoundTrip, OkOnTheTextAsShownKeepsTheSignal)
{
    for (const Form& form : kForms) {
        for (const Stored& stored : StoredSignals() + SignalsBeyondTheTexts()) {
            SCOPED_TRACE(std::string(form.name) + ": " + stored.what);
            CSignalProbe before;
            Store(stored, before);
            CSignalProbe signal;
            Store(stored, signal);
            QString firstText;
            for (int look = 0; look < 3; ++look) {
                COpenEntry entry(signal, form.mode);
                const QString text = entry.Text();
                if (look == 0)
                    firstText = text;
                EXPECT_EQ(text, firstText) << "look " << look;
                // A text form that cannot show the signal opens empty, which OK explains rather than reads.
                EXPECT_EQ(entry.Ok(), !text.isEmpty()) << "look " << look;
                ExpectSameSignal(signal, before);
            }
        }
    }
}

// A text read into a signal shows as the same text, and that signal's text reads back as the same signal.
TEST_F(SignalTextRoundTrip, ATextReadBackShowsTheSameTextAndTheSameSignal)
{
    for (const Form& form : kForms) {
        for (const Stored& stored : StoredSignals()) {
            SCOPED_TRACE(std::string(form.name) + ": " + stored.what);
            CSignalProbe signal;
            Store(stored, signal);
            const QString text = TextOf(signal, form.form);
            CSignalProbe read;
            ASSERT_TRUE(TextToSignal(text, form.form, kProntoTextTimeBase, 0, read));
            EXPECT_EQ(bool(read.HasRepeatPart()), bool(signal.HasRepeatPart()));
            EXPECT_EQ(read.GetSegmentCount(), signal.GetSegmentCount());
            const QString again = TextOf(read, form.form);
            EXPECT_EQ(again, text);
            CSignalProbe readAgain;
            ASSERT_TRUE(TextToSignal(again, form.form, kProntoTextTimeBase, 0, readAgain));
            ExpectSameSignal(readAgain, read);
        }
    }
}

// The scope draws every byte of the timing as samples at the tick rate: read back, they are the stored runs, but
// for the repeat marker, which the scope marks apart, and the last byte's filling.
TEST_F(SignalTextRoundTrip, TheScopesSamplesAreTheStoredRuns)
{
    for (const Stored& stored : StoredSignals()) {
        SCOPED_TRACE(stored.what);
        CSignalProbe signal;
        Store(stored, signal);
        int carrier = 0;
        int repeat = 0;
        const int length = signal.Encode(nullptr, IRTiming::kTicksPerSecond, &carrier, &repeat, 1, DTYPE_IR200L, -4);
        QByteArray samples(length, '\0');
        signal.Encode(reinterpret_cast<BYTE*>(samples.data()), IRTiming::kTicksPerSecond, &carrier, &repeat, 1,
                      DTYPE_IR200L, -4);
        CSignalProbe drawn;
        drawn.DecodeRawOnly(samples, IRTiming::kTicksPerSecond, DTYPE_IR200L);
        QList<int> expected = RunValues(stored.timing);
        for (qsizetype i = 0; i + 1 < expected.size(); i += 2) {
            if (expected[i] == 0 && expected[i + 1] == 0)
                expected.remove(i, 2);
        }
        QList<int> runs = RunValues(drawn.Timing());
        ASSERT_EQ(runs.size(), expected.size());
        EXPECT_GE(runs.last(), expected.last());
        EXPECT_LT(runs.last(), expected.last() + 8) << "the last byte's filling";
        runs.removeLast();
        expected.removeLast();
        EXPECT_EQ(runs, expected);
    }
}
