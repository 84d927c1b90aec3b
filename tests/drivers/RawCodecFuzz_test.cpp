#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

const int kCodecTypes[] = {DTYPE_SPECIAL, DTYPE_IR200L, DTYPE_TIRA2, DTYPE_MYBLASTER, DTYPE_UIRT,
                           DTYPE_ADS,     DTYPE_IGUANA, DTYPE_ITACH, DTYPE_WINMCE};
const int kTimeBases[] = {0, 1, 46080, 125000, 500000, 1000000, 4145146};

// A well-formed input of each format, so that mutations reach past the first checks.
QByteArray Seed(int type)
{
    switch (type) {
    case DTYPE_TIRA2:
        return Hex("0200004000800040012000000cb2ff00100020000012b2");
    case DTYPE_MYBLASTER:
        return Hex("0100000014000a030100020003000400050006000523410000000600") + Hex("0000080000010010002001");
    case DTYPE_UIRT:
    case DTYPE_ADS:
        return "0000 006D 0002 0001 0157 00AC 0015 0689 0157 0056 0015 0E94";
    case DTYPE_IGUANA:
        return Hex("8101157f7fe51e9f7f7f7f0d7f7f2fe41effffff8e");
    case DTYPE_ITACH:
        return "sendir,1:1,1,38000,2,3,341,170,21,64A,21,1600,341,85,21,3700,B,C\r";
    case DTYPE_WINMCE:
        return QByteArray(16, 0) + Hex("06000000380000000000000000000000") + Hex("f4010000f4fffffff40100000cfeffff") +
               Hex("e8030000c8000000");
    default:
        return Hex("0000f0ffff0f00ff00ffffff");
    }
}

class CFuzzer
{
public:
    explicit CFuzzer(unsigned seed) : m_random(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QByteArray RandomBytes(int maxLength)
    {
        QByteArray bytes(Below(maxLength + 1), 0);
        for (char& b : bytes)
            b = char(Below(256));
        return bytes;
    }

    // Flips, inserts, deletes and overwrites a few bytes of the seed.
    QByteArray Mutated(QByteArray bytes)
    {
        for (int edits = 1 + Below(4); edits > 0; --edits) {
            const int at = bytes.isEmpty() ? 0 : Below(int(bytes.size()));
            switch (Below(4)) {
            case 0:
                if (!bytes.isEmpty())
                    bytes[at] = char(bytes[at] ^ (1 << Below(8)));
                break;
            case 1:
                bytes.insert(at, char(Below(256)));
                break;
            case 2:
                bytes.remove(at, 1 + Below(3));
                break;
            default:
                if (!bytes.isEmpty())
                    bytes[at] = "0123456789ABCDEF,-\r\n \xff\x80"[Below(23)];
            }
        }
        return bytes;
    }

private:
    std::mt19937 m_random;
};

bool IsWellFormedTiming(const QByteArray& timing)
{
    return timing.isEmpty() || BYTE(timing.back()) != 255;
}

} // namespace

// Random and mutated data into every decoder: nothing may read past the input or crash, the result is
// the decoded timing, and measuring agrees with decoding.
TEST(RawCodecFuzz, DecodersTakeAnyInput)
{
    CFuzzer fuzz(20240607u);
    for (const int type : kCodecTypes) {
        for (int round = 0; round < 3000; ++round) {
            const QByteArray raw = round % 2 ? fuzz.RandomBytes(200) : fuzz.Mutated(Seed(type));
            const int timeBase = kTimeBases[fuzz.Below(std::size(kTimeBases))];
            CSignalProbe s;
            const int result = s.DecodeRawOnly(raw, timeBase, type);
            ASSERT_GE(result, 0) << type << " " << raw.toHex().constData();
            EXPECT_EQ(result, s.Timing().size()) << type << " " << raw.toHex().constData();
            EXPECT_TRUE(IsWellFormedTiming(s.Timing())) << type << " " << raw.toHex().constData();

            const int decoded =
                s.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), 13, 3, timeBase, 0, type);
            EXPECT_EQ(decoded, result) << type << " " << raw.toHex().constData();
        }
    }
}

// Any bytes can be typed into a signal's timing: every encoder must still measure what it writes.
TEST(RawCodecFuzz, EncodersTakeAnyTiming)
{
    CFuzzer fuzz(77u);
    for (const int type : kCodecTypes) {
        for (int round = 0; round < 1500; ++round) {
            CSignalProbe s;
            s.SetTiming(fuzz.RandomBytes(300));
            s.SetNative(fuzz.RandomBytes(8));
            s.SetCarrier(fuzz.Below(3) ? fuzz.Below(1000) : 0);
            int carrier = fuzz.Below(600) - 50;
            int repeat = fuzz.Below(8) - 2;
            const int segment = fuzz.Below(10) - 5;
            // Sample rates above the tick rate multiply a random timing's bytes; keep those streams short.
            const int timeBase = kTimeBases[fuzz.Below(std::size(kTimeBases) - 1)];
            const int rawMode = fuzz.Below(3);
            if (rawMode == 2) {
                // Only measured (a viewer's question where the repeat part starts); the answer replaces the
                // repeat count, so the variables are not for a second call.
                EXPECT_GE(s.Encode(nullptr, timeBase, &carrier, &repeat, rawMode, type, segment), 0);
                continue;
            }
            int measured = -1;
            int written = -1;
            const QByteArray buffer =
                EncodeLikeDriver(s, timeBase, &carrier, &repeat, rawMode, type, segment, &measured, &written);
            ASSERT_EQ(measured, written) << type << " " << s.Timing().toHex().constData() << " segment " << segment;
            EXPECT_EQ(buffer.mid(written), QByteArray(64, char(0xA5))) << type;
        }
    }
}
