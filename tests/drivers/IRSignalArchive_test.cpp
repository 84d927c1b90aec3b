/*
 * Checks how a signal is read from and written to an archive, byte by byte, and how it is exported
 * as text. The loading tests build a file by hand, set the global g_nConfigVersion to the version
 * it stands for and then call Serialize, which decides by that number which fields to read.
 * Storing is checked against a fixed byte string, then by loading the object and storing it again.
 * The version has to be set before the load, and the fixture puts it back after each test.
 */
#include "drivers/IRSignal.h"

#include "SignalTestUtil.h"
#include "drivers/DriverClasses.h"
#include "fakes/TextExport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

// The archive's encodings, written out by hand.
QByteArray Array(const char* hex)
{
    // The count is two bytes, low byte first. The high one is fixed at 0, so this holds for up to
    // 255 bytes.
    const QByteArray bytes = Hex(hex);
    return QByteArray(1, char(bytes.size())) + QByteArray(1, 0) + bytes;
}

QByteArray Dword(quint32 v)
{
    // Low byte first: 0x01020304 becomes 04 03 02 01.
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(v >> (8 * i)));
    return bytes;
}

// The 02 counts characters, not bytes, and each character takes two bytes. The explicit 4 keeps
// the zeros, at which a plain C string would end.
const QByteArray kName = Hex("fffeff02") + QByteArray("U\0p\0", 4); // "Up"

class IRSignalArchive : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDriverClasses(); }
    // The version is global, so an old one left behind would change how later tests read their
    // archives.
    void TearDown() override { g_nConfigVersion = kCurrentConfigVersion; }
};

// The fields of a loaded signal, with what an older file leaves untouched.
struct Loaded {
    QByteArray x10, native, class2;
    QString name;
    DWORD timeBase;
    int carrier;
};

} // namespace

TEST_F(IRSignalArchive, EachVersionReadsItsFields)
{
    // The versions lie on both sides of each limit tested below, such as 220 and 221 for the name,
    // so a limit that is off by one shows up.
    for (const int version : {220, 221, 304, 305, 316, 317, 321, 322, 323, 333, 334, 339}) {
        QByteArray file = Array("6432");
        if (version > 316)
            file += Array("0466");
        if (version > 322)
            file += Array("420035a721");
        if (version > 333)
            file += Array("04001305");
        file += Dword(0x01020304);
        if (version > 220)
            file += kName;
        if (version > 304)
            file += Dword(40000);
        if (version > 321)
            file += Dword(105);

        // Filled with values that differ from the file's, so a field the version lacks can be seen
        // to keep its old content: at 316 the X10 bytes stay 04 99, at 317 they become 04 66.
        CSignalProbe s;
        s.SetX10Bytes(reinterpret_cast<const BYTE*>("\x04\x99"), 2);
        s.SetNative(Hex("01"));
        s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x09"), 1);
        s.SetName("Old");
        s.SetCarrier(77);
        g_nConfigVersion = version;
        CArchive ar(file);
        s.Serialize(ar);
        // Nothing may be left over: a field that was skipped by mistake would leave its bytes
        // here.
        EXPECT_EQ(ar.Remaining(), 0) << version;

        // The time base is the exception to keeping old values: up to version 304 the signal ends
        // up with 30720.
        const Loaded expected{version > 316 ? Hex("0466") : Hex("0499"),
                              version > 322 ? Hex("420035a721") : Hex("01"),
                              version > 333 ? Hex("04001305") : Hex("09"),
                              version > 220 ? "Up" : "Old",
                              version > 304 ? 40000u : 30720u,
                              version > 321 ? 105 : 77};
        QByteArray x10;
        s.GetData(x10, 1);
        QByteArray class2;
        s.GetData(class2, 2);
        EXPECT_EQ(s.Timing(), Hex("6432")) << version;
        EXPECT_EQ(s.Aux(), 0x01020304u) << version;
        EXPECT_EQ(x10, expected.x10) << version;
        EXPECT_EQ(s.Native(), expected.native) << version;
        EXPECT_EQ(class2, expected.class2) << version;
        EXPECT_EQ(s.GetName(), expected.name) << version;
        EXPECT_EQ(s.TimeBase(), expected.timeBase) << version;
        EXPECT_EQ(s.GetCarrier(), expected.carrier) << version;
    }
}

// A version-304 file holds 1/30720 s ticks: runs 90, 45, 30, 60, 30, 150, then a repeat part.
TEST_F(IRSignalArchive, OldTimingIsConvertedTo46080Ticks)
{
    // Version 304 has the name but neither time base nor carrier, so the file ends after kName.
    const QByteArray file = Array("5a2d1e3c1e9600005a2d") + Dword(0) + kName;
    CSignalProbe s;
    g_nConfigVersion = 304;
    CArchive ar(file);
    s.Serialize(ar);
    ASSERT_EQ(s.TimeBase(), 30720u);
    // Loading alone leaves the ticks as stored. Worked for the second run: 45 x 1.5 is 67.5,
    // rounded to 68, and as a space it gains 7 to make 75, while marks lose 7.
    s.ConvertOldTiming();
    // As a sampled stream at 46080 the last space fills its byte (150 -> 153) and stays unscaled; the
    // others grow by half; a debloom of 7 follows. The repeat part is dropped.
    EXPECT_EQ(s.Timing(), Runs({135 - 7, 68 + 7, 45 - 7, 90 + 7, 45 - 7, 153 + 7}));
    EXPECT_EQ(s.TimeBase(), 46080u);
    EXPECT_EQ(s.GetName(), "Up");
}

TEST_F(IRSignalArchive, CurrentSignalStoresTheExpectedBytes)
{
    CSignalProbe s;
    s.SetTiming(Hex("6432"));
    s.SetX10Bytes(reinterpret_cast<const BYTE*>("\x04\x66"), 2);
    s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4);
    s.SetVerbatim(Hex("06010203040506"));
    s.SetAux(0x01020304);
    s.SetName("Up");
    s.SetTimeBase(46080);
    s.SetCarrier(105);
    s.SetDuration(1000);

    // In order: timing, X10, an empty native array, Class 2, aux, name, time base (0xB400 is
    // 46080) and carrier (0x69 is 105).
    const QByteArray body = Hex("02006432"
                                "02000466"
                                "0000"
                                "040004001305"
                                "04030201"
                                "fffeff025500700000b4000069000000");
    CArchive store;
    s.Serialize(store);
    EXPECT_EQ(store.Bytes(), body) << "no short code, duration or pending count";

    CArchive object;
    object.WriteObject(&s);
    // A new object starts with the tag ffff, the schema 0x0153, which is 339, and the name length
    // 9. The name is the base class's although a CSignalProbe is written.
    EXPECT_EQ(object.Bytes(), Hex("ffff53010900") + QByteArray("CIRSignal") + body);

    CArchive load(object.Bytes());
    CIRSignal* loaded = nullptr;
    load >> loaded;
    // Takes ownership before the assertion, which may leave the test early.
    std::unique_ptr<CIRSignal> owned(loaded);
    ASSERT_NE(loaded, nullptr);
    CArchive again;
    loaded->Serialize(again);
    EXPECT_EQ(again.Bytes(), body);
}

TEST_F(IRSignalArchive, ExportWritesTheBodyOnlyWhileStoring)
{
    CSignalProbe s;
    s.SetTiming(Hex("6432"));
    s.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04"), 1);
    s.SetAux(1);
    s.SetName("Up");
    s.SetTimeBase(46080);
    s.SetCarrier(105);
    CTextExport ex;
    s.Export(ex);
    // Each array is written with its count, so the empty X10 and native arrays still appear, with
    // a count of 0.
    EXPECT_EQ(ex.text, "[0x01,0x00000002,0x64,0x32][0x01,0x00000000][0x01,0x00000000][0x01,0x00000001,0x04]"
                       ",0x00000001,\"Up\",0x0000b400,0x00000069");

    CTextExport reading;
    reading.storing = false;
    s.Export(reading);
    EXPECT_TRUE(reading.text.isEmpty());
}
