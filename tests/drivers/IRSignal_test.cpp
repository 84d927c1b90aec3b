/*
 * Checks how a captured signal stores, copies, joins, trims and encodes its three parts: timing
 * runs with their codes (part 0), X10 entries (part 1) and class 2 bytes (part 2). The tests set
 * state through CSignalProbe, pass it through one operation and read the fields back, mostly from
 * tables of cases. The later ones run the encoder twice, first with a null buffer to learn the
 * length and then to write. The last test compares a long-lived signal that keeps its encoding
 * with a fresh copy after each step, so the order of its steps matters.
 */
#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// Two runs, a mark of 1 and a space of 600. A run above 254 continues in further bytes, so 600 is
// ff ff 5a: 255 + 255 + 90.
const QByteArray kSeparator = Hex("01ffff5a");

// A signal with every field set to something recognisable.
void Fill(CSignalProbe& s)
{
    // The values are non-zero and non-empty so that a field that was not copied, or not cleared,
    // shows up against the default.
    s.SetName("Power");
    s.SetTiming(Runs({100, 50}));
    s.SetNative(Hex("01aa"));
    s.SetVerbatim(Hex("06010203040506"));
    s.SetAux(7);
    s.SetTimeBase(46080);
    s.SetCarrier(105);
    s.SetX10Bytes(reinterpret_cast<const BYTE*>("\x04\x66"), 2);
    s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4);
}

QByteArray Part(const CIRSignal& s, int part)
{
    QByteArray bytes;
    s.GetData(bytes, part);
    return bytes;
}

} // namespace

// Copies and clears one part at a time and checks the fields of all three. Native code, verbatim
// bytes, carrier, aux value and time base belong to part 0 and travel with the timing, while the
// name belongs to no part.
TEST(IRSignal, CopyAndClearWorkByPart)
{
    CSignalProbe source;
    Fill(source);
    struct Case {
        int part;
        bool timing, x10, class2;
    };
    // Part -1 means all three parts, and a number outside the range, here 7, acts like part 0.
    const Case cases[] = {{0, true, false, false},
                          {1, false, true, false},
                          {2, false, false, true},
                          {-1, true, true, true},
                          {7, true, false, false}};
    for (const Case& c : cases) {
        // A new probe for each case, since anything left from an earlier part would hide a field
        // that was not copied.
        CSignalProbe copy;
        copy.CopyFrom(&source, c.part);
        EXPECT_EQ(copy.GetName(), "Power") << "the name is always copied";
        EXPECT_EQ(!copy.IsEmpty(0), c.timing) << c.part;
        EXPECT_EQ(copy.Verbatim().isEmpty(), !c.timing) << c.part;
        EXPECT_EQ(copy.GetCarrier(), c.timing ? 105 : 0) << c.part;
        EXPECT_EQ(copy.Aux(), c.timing ? 7u : 0u) << c.part;
        EXPECT_EQ(!copy.IsEmpty(1), c.x10) << c.part;
        EXPECT_EQ(!copy.IsEmpty(2), c.class2) << c.part;

        // Starts full, so the expectations are the reverse of the copy: a part is empty exactly
        // when the case selects it.
        CSignalProbe cleared;
        Fill(cleared);
        cleared.Clear(c.part);
        EXPECT_EQ(cleared.IsEmpty(0), c.timing) << c.part;
        EXPECT_EQ(cleared.Native().isEmpty(), c.timing) << c.part;
        EXPECT_EQ(cleared.TimeBase(), c.timing ? 0u : 46080u) << c.part;
        EXPECT_EQ(cleared.IsEmpty(1), c.x10) << c.part;
        EXPECT_EQ(cleared.IsEmpty(2), c.class2) << c.part;
        EXPECT_EQ(cleared.GetName(), "Power") << "clearing keeps the name";
    }
    // Copying a signal onto itself must not clear the destination before reading the source, as
    // both are the same object.
    source.CopyFrom(&source, -1);
    EXPECT_EQ(source.Timing(), Runs({100, 50}));

    CSignalProbe nativeOnly;
    nativeOnly.SetNative(Hex("02"));
    EXPECT_FALSE(nativeOnly.IsEmpty(0)) << "a native code alone is not empty";
}

TEST(IRSignal, SetDataReplacesOrAppendsWithSeparator)
{
    CSignalProbe s;
    s.SetNative(Hex("01aa"));
    // The last two arguments are append and clear the codes. With the latter false, the native
    // code set above survives the new timing.
    s.SetData(Runs({100, 50}), 0, true, false);
    EXPECT_EQ(s.Timing(), Runs({100, 50})) << "appending to empty timing copies without separator";
    EXPECT_EQ(s.TimeBase(), 46080u);
    EXPECT_EQ(s.Native(), Hex("01aa"));

    s.SetData(Runs({80, 40}), 0, true, true);
    EXPECT_EQ(s.Timing(), Runs({100, 50}) + kSeparator + Runs({80, 40}));
    EXPECT_TRUE(s.Native().isEmpty());
    // The separator is what makes this two segments; without it the four runs would count as one.
    EXPECT_EQ(s.GetSegmentCount(), 2);

    s.SetData(QByteArray(), 0, true, false);
    EXPECT_TRUE(s.Timing().isEmpty()) << "appending nothing replaces";

    // X10 entries are joined directly, with no separator: 04 66 and 06 62 become four bytes.
    s.SetData(Hex("0466"), 1, false, false);
    s.SetData(Hex("0662"), 1, true, false);
    EXPECT_EQ(Part(s, 1), Hex("04660662"));
    EXPECT_EQ(s.GetDataSize(1), 4);
    s.SetNative(Hex("01"));
    s.SetData(Hex("0466"), 1, false, true);
    EXPECT_TRUE(s.Native().isEmpty()) << "clearing the codes applies to every part";
}

// Joining part 0 depends on both native codes as well as on the timings. A UEI code cannot be
// joined, so whichever side holds it, the source's content replaces the signal's own. Codes of
// kinds 0 and 1 are concatenated, and if either side has timing but no code, the joined timing
// ends up with none.
TEST(IRSignal, AppendFollowsTheNativeCodes)
{
    const QByteArray own = Runs({100, 50});
    const QByteArray src = Runs({80, 40});
    struct Side {
        QByteArray timing;
        QByteArray native;
        int carrier;
    };
    struct Case {
        const char* name;
        Side mine;
        Side theirs;
        bool append;
        Side expected;
    };
    // Carriers follow the result: the signal's own is kept when set, as 20 against 50, and the
    // source's is taken when its own is 0. A result without timing has carrier 0. An own code of
    // another kind, 05aa, leaves the signal as it was.
    const Case cases[] = {
        {"empty takes the source", {{}, {}, 0}, {src, Hex("01bb"), 50}, true, {src, Hex("01bb"), 50}},
        {"no append replaces", {own, Hex("01aa"), 20}, {src, {}, 50}, false, {src, {}, 50}},
        {"source without code", {own, Hex("01aa"), 20}, {src, {}, 50}, true, {own + kSeparator + src, {}, 20}},
        {"source with UEI code", {own, {}, 20}, {src, Hex("4200351221"), 50}, true, {{}, Hex("4200351221"), 0}},
        {"own without code", {own, {}, 20}, {src, Hex("01bb"), 50}, true, {own + kSeparator + src, {}, 20}},
        {"kind 0 + kind 1",
         {own, Hex("00aa"), 0},
         {src, Hex("01bb"), 50},
         true,
         {own + kSeparator + src, Hex("00aa01bb"), 50}},
        {"own carrier kept",
         {own, Hex("01aa"), 20},
         {src, Hex("01bb"), 50},
         true,
         {own + kSeparator + src, Hex("01aa01bb"), 20}},
        {"source without timing", {own, Hex("01aa"), 20}, {{}, Hex("01bb"), 50}, true, {{}, Hex("01aa01bb"), 0}},
        {"own UEI code", {{}, Hex("4200351221"), 0}, {src, Hex("01bb"), 50}, true, {src, Hex("01bb"), 50}},
        {"own other kind", {own, Hex("05aa"), 20}, {src, Hex("01bb"), 50}, true, {own, Hex("05aa"), 20}},
    };
    for (const Case& c : cases) {
        CSignalProbe mine;
        mine.SetTiming(c.mine.timing);
        mine.SetNative(c.mine.native);
        mine.SetCarrier(c.mine.carrier);
        CSignalProbe theirs;
        theirs.SetTiming(c.theirs.timing);
        theirs.SetNative(c.theirs.native);
        theirs.SetCarrier(c.theirs.carrier);
        // The return value is 0 even where the source is not taken over, so it does not tell
        // whether anything was joined.
        EXPECT_EQ(mine.Append(&theirs, 0, c.append), 0);
        EXPECT_EQ(mine.Timing(), c.expected.timing) << c.name;
        EXPECT_EQ(mine.Native(), c.expected.native) << c.name;
        EXPECT_EQ(mine.GetCarrier(), c.expected.carrier) << c.name;
    }

    CSignalProbe x10;
    x10.SetX10Bytes(reinterpret_cast<const BYTE*>("\x04\x66"), 2);
    CSignalProbe more;
    more.SetX10Bytes(reinterpret_cast<const BYTE*>("\x06\x62"), 2);
    x10.Append(&more, 1, true);
    EXPECT_EQ(Part(x10, 1), Hex("04660662"));
}

// Packs type, code, key and repeat into five bytes and reads them back. In 42 00 35 a7 21 the
// first byte holds repeat 4 above kind 2, then 35a7 is type 3 above code 5a7, and 21 is the key.
// Setting the code also drops the timing.
TEST(IRSignal, UeiCodeRoundTrips)
{
    CSignalProbe s;
    s.SetTiming(Runs({100, 50}));
    EXPECT_EQ(s.GetNativeKind(), -1);
    EXPECT_EQ(s.SetUeiCode(3, 0x5A7, 0x21, 4), 5);
    EXPECT_EQ(s.Native(), Hex("420035a721"));
    EXPECT_TRUE(s.Timing().isEmpty());
    EXPECT_EQ(s.GetNativeKind(), NATIVE_UEI);
    int type = 0, code = 0, key = 0, repeat = 0;
    ASSERT_TRUE(s.GetUeiCode(&type, &code, &key, &repeat));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(code, 0x5A7);
    EXPECT_EQ(key, 0x21);
    EXPECT_EQ(repeat, 4);

    // Reading checks length and kind separately: first the same code lacks its key byte, then it
    // has all five bytes but a first byte ending in 1.
    s.SetNative(Hex("420035a7"));
    EXPECT_FALSE(s.GetUeiCode(&type, &code, &key, &repeat)) << "not 5 bytes";
    s.SetNative(Hex("410035a721"));
    EXPECT_FALSE(s.GetUeiCode(&type, &code, &key, &repeat)) << "not kind 2";
}

TEST(IRSignal, SmallReadersAndSetters)
{
    CSignalProbe s;
    EXPECT_EQ(s.SetCarrier(105), 0);
    // The setter returns the previous carrier, so a negative argument serves to read it without a
    // change.
    EXPECT_EQ(s.SetCarrier(-1), 105);
    EXPECT_EQ(s.GetCarrier(), 105) << "a negative carrier changes nothing";

    EXPECT_EQ(s.GetDurationMs(), 0u);
    // 5000000 x 1000 / 46080 is 108506.9, and the fraction is dropped. The product, 5000000000,
    // does not fit in 32 bits, so it must be formed in a wider type.
    s.SetDuration(5000000);
    EXPECT_EQ(s.GetDurationMs(), 108506u) << "ticks x 1000 passes 32 bits";
    s.SetDuration(0xFFFFFFFF);
    EXPECT_EQ(s.GetDurationMs(), 93206755u);

    EXPECT_EQ(s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4), 4);
    // The fourth byte, 05, is binary 101, so bit 2 reads 1. Bit 0 is set there too but gives -1,
    // which means no state is known and must not be taken for a clear bit.
    EXPECT_EQ(s.GetClass2StateBit(2), 1);
    EXPECT_EQ(s.GetClass2StateBit(0), -1);
    EXPECT_EQ(s.SetClass2Bytes(nullptr, 3), 0);
    EXPECT_EQ(s.GetDataSize(2), 4) << "a null source changes nothing";
    // Without the fourth byte there is no state to read, so the same bit now gives -1 while the
    // three code bytes stay readable.
    s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13"), 3);
    EXPECT_EQ(s.GetClass2StateBit(2), -1);
    BYTE code[4] = {};
    // A null destination only asks for the length.
    EXPECT_EQ(s.GetClass2Code(nullptr), 3);
    EXPECT_EQ(s.GetClass2Code(code), 3);
    EXPECT_EQ(code[2], 0x13);
    EXPECT_EQ(s.SetX10Bytes(nullptr, 2), 0);
}

// Segment -3 picks the last function entry, with its three extra bytes if it is extended, and
// leaves the addresses out. In 0466 0662 0466 0663 046f 0470 that is 0663, although two addresses
// follow it.
TEST(IRSignal, X10FramesOfTheRepeatPart)
{
    struct Case {
        const char* frames;
        int segment;
        const char* expected;
    };
    const Case cases[] = {
        {"04660662", -3, "0662"},
        {"046606620466", -3, "0662"},             // addresses after it are left out
        {"0466066204660663046f0470", -3, "0663"}, // the last function
        {"046607670102030466", -3, "0767010203"}, // an extended function
        {"0466", -3, ""},                         // no function
        {"046605000662", -3, ""},                 // an entry of another kind
        {"046606620466", 0, "046606620466"},      // other arguments take everything
    };
    for (const Case& c : cases) {
        CSignalProbe s;
        const QByteArray frames = Hex(c.frames);
        s.SetX10Bytes(reinterpret_cast<const BYTE*>(frames.constData()), int(frames.size()));
        BYTE out[16] = {};
        // Measures with a null buffer first; the writing call must report the same length.
        const int length = s.GetX10Frames(nullptr, c.segment);
        EXPECT_EQ(s.GetX10Frames(out, c.segment), length);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), length), Hex(c.expected)) << c.frames;
    }
}

// The longest gap is 5000, so a trim at 10000 finds nothing and changes nothing. At 1000 the start
// is cut off, and codes that stood for the whole timing no longer match it.
TEST(IRSignal, TrimmingDropsTheCodes)
{
    CSignalProbe s;
    s.SetTiming(Runs({100, 50, 100, 5000, 100, 50, 100, 600}));
    s.SetNative(Hex("01aa"));
    s.SetVerbatim(Hex("06010203040506"));
    EXPECT_FALSE(s.TrimEnd(10000));
    EXPECT_EQ(s.Native(), Hex("01aa")) << "a failed trim keeps them";
    EXPECT_TRUE(s.TrimStart(1000));
    EXPECT_TRUE(s.Native().isEmpty());
    EXPECT_TRUE(s.Verbatim().isEmpty());
}

// For these types both directions return 0, but Decode still empties the timing and the native
// code, so a failed decode does not leave the earlier signal in place.
TEST(IRSignal, FormatsWithoutCodecGiveNothing)
{
    CSignalProbe s;
    s.SetTiming(Runs({100, 50}));
    int carrier = 0;
    int repeat = 0;
    for (const int type : {DTYPE_NONE, DTYPE_CM11A, DTYPE_FIREFLY, DTYPE_2414U, DTYPE_CM15A, DTYPE_CM19A, 14, 16, -1}) {
        EXPECT_EQ(s.Encode(nullptr, 46080, &carrier, &repeat, 0, type, -2), 0) << type;
        s.SetNative(Hex("01aa"));
        const BYTE raw[] = {0x00, 0xFF, 0x0F};
        EXPECT_EQ(s.Decode(raw, 3, 0, 0, 46080, 0, type), 0) << type;
        EXPECT_TRUE(s.Timing().isEmpty()) << type;
        EXPECT_TRUE(s.Native().isEmpty()) << type;
        // Decode has just emptied the timing. Without this the next Encode would give 0 for lack
        // of data, whatever its type.
        s.SetTiming(Runs({100, 50}));
    }
    EXPECT_EQ(s.Encode(nullptr, 46080, nullptr, &repeat, 0, DTYPE_IR200L, -2), 0) << "no carrier variable";
}

namespace
{

struct ENCODE_STEP {
    const char* name;
    QByteArray timing;
    QByteArray native;
    int ownCarrier; // the signal's own; 0 takes the interface's
    int carrier;    // the interface's
    int repeat;
    int type;
    int segment;
};

struct ENCODED {
    QByteArray bytes;
    int carrier = 0;
    int repeat = 0;
    unsigned durationMs = 0;
    // Compares all four members, so a difference in carrier, repeat or duration fails as surely as
    // one in the bytes.
    bool operator==(const ENCODED&) const = default;
};

// Measures, then writes what was measured, as a driver's worker does.
ENCODED EncodeAsWorker(CIRSignal& s, const ENCODE_STEP& step)
{
    ENCODED out{{}, step.carrier, step.repeat, 0};
    const int length = s.Encode(nullptr, 46080, &out.carrier, &out.repeat, 0, step.type, step.segment);
    // A negative result counts as length 0 here.
    out.bytes.resize(qMax(length, 0));
    // Encode takes carrier and repeat by pointer and may change them, so the second call must
    // start from the same inputs as the first.
    out.carrier = step.carrier;
    out.repeat = step.repeat;
    out.bytes.resize(s.Encode(reinterpret_cast<BYTE*>(out.bytes.data()), 46080, &out.carrier, &out.repeat, 0, step.type,
                              step.segment));
    out.durationMs = s.GetDurationMs();
    return out;
}

void PrintTo(const ENCODED& e, std::ostream* os)
{
    *os << e.bytes.toStdString() << " carrier " << e.carrier << " repeat " << e.repeat << " ms " << e.durationMs;
}

} // namespace

// The worker copies every signal it sends into one signal that keeps its last encoding: whatever came before,
// each send must give what a fresh copy of its signal gives.
TEST(IRSignal, AKeptEncodingGivesWhatAFreshCopyGives)
{
    // The frame takes 23 bytes: 240 is one byte, 480 two and 4800 nineteen.
    const QByteArray frame = Runs({240, 480, 240, 4800});
    const QByteArray marker = Runs({0, 0});
    const QByteArray held = frame + marker + Runs({240, 8091});
    // Each step differs from its neighbour in one or a few inputs that a kept encoding must
    // notice. Changing 240 to 241 keeps the timing at 23 bytes, so comparing lengths alone would
    // miss it. The last step returns to the first after another format has been encoded.
    const std::vector<ENCODE_STEP> steps{
        {"first", frame, {}, 0, 206, 0, DTYPE_ITACH, -2},
        {"the same again", frame, {}, 0, 206, 0, DTYPE_ITACH, -2},
        {"another interface carrier", frame, {}, 0, 144, 0, DTYPE_ITACH, -2},
        {"its own carrier", frame, {}, 105, 144, 0, DTYPE_ITACH, -2},
        {"another repeat", frame, {}, 0, 206, 3, DTYPE_ITACH, -2},
        {"with a repeat part", held, {}, 0, 206, 0, DTYPE_ITACH, -2},
        {"its repeat part", held, {}, 0, 206, 2, DTYPE_ITACH, -3},
        {"the frame after the repeat part", frame, {}, 0, 206, 0, DTYPE_ITACH, -2},
        {"runs of the same length changed", Runs({240, 480, 241, 4800}), {}, 0, 206, 0, DTYPE_ITACH, -2},
        {"a native code", frame, Hex("01aa"), 0, 206, 0, DTYPE_ITACH, -2},
        {"another format", frame, {}, 0, 206, 0, DTYPE_IR200L, -2},
        {"the first again", frame, {}, 0, 206, 0, DTYPE_ITACH, -2},
    };
    // Lives across all steps, unlike the fresh signal made inside the loop; only this one keeps
    // its encoding.
    CIRSignal kept;
    kept.KeepLastEncoding();
    for (const ENCODE_STEP& step : steps) {
        CSignalProbe source;
        source.SetTiming(step.timing);
        source.SetNative(step.native);
        source.SetCarrier(step.ownCarrier);
        CIRSignal fresh;
        fresh.CopyFrom(&source, 0);
        kept.CopyFrom(&source, 0);
        const ENCODED expected = EncodeAsWorker(fresh, step);
        // Two empty results would compare equal and prove nothing, so the step must really encode.
        ASSERT_FALSE(expected.bytes.isEmpty()) << step.name;
        EXPECT_EQ(EncodeAsWorker(kept, step), expected) << step.name;
    }
}
