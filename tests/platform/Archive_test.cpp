/*
 * Fixes the bytes that CArchive writes and reads, and the way it fails. The tests climb from
 * numbers and strings through counts and arrays to object references, mostly comparing stored
 * bytes with hex written out by hand and then loading that hex again. Bad input runs through
 * CauseOf, which turns the exception into a cause to compare. Objects made by a load are listed in
 * the archive, and a test must free them exactly once, through that list or by deleting a root
 * that owns the rest; the fixture's live count checks this.
 */
#include "ArchiveTestClasses.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterArchiveTestClasses();
        // Starts from zero, so a leak in one test is not reported again by the next.
        LiveTestObject::s_nAlive = 0;
    }
    void TearDown() override { EXPECT_EQ(LiveTestObject::s_nAlive, 0) << "test objects leaked or deleted twice"; }
};

// Names the first differing byte instead of printing long data whole.
::testing::AssertionResult SameBytes(const QByteArray& actual, const QByteArray& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // If one array is the start of the other, this ends at the shorter size and the sizes in the
    // message tell the rest.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << ": "
                                         << actual.mid(at, 16).toHex(' ').constData() << " where "
                                         << expected.mid(at, 16).toHex(' ').constData() << " was expected";
}

// Checks both directions against the same hex, so a mistake made alike in writing and reading
// cannot cancel out. Remaining() shows that loading used the full width.
template <typename T> void ExpectEncoding(T value, const char* hex)
{
    CArchive out;
    out << value;
    EXPECT_EQ(out.Bytes(), Hex(hex)) << hex;
    CArchive in(Hex(hex));
    T loaded{};
    in >> loaded;
    EXPECT_EQ(loaded, value) << hex;
    EXPECT_EQ(in.Remaining(), 0) << hex;
}

// Returns the cause of the archive exception that load raises; other exceptions pass through. If
// there is none, the failure is recorded and writeFailed is returned, a cause that no test here
// expects, so the caller's comparison fails too.
CArchiveException::Cause CauseOf(const std::function<void()>& load)
{
    try {
        load();
    } catch (const CArchiveException& e) {
        EXPECT_NE(QByteArray(e.what()), QByteArray()) << "the exception names its cause";
        return e.m_cause;
    }
    ADD_FAILURE() << "no archive exception";
    return CArchiveException::writeFailed;
}

QByteArray Repeated(const char* bytes, qsizetype times)
{
    return Hex(bytes).repeated(times);
}

QByteArray Stored(const CObject* root)
{
    CArchive out;
    out.WriteObject(root);
    return out.Bytes();
}

} // namespace

// Runs without the fixture, so it registers CObArray itself. The same inner array is listed twice
// and must come back as one object at two places, not as two equal ones.
TEST(Archive, EmptyStringAndObjectArrayRoundTrip)
{
    CRuntimeClass::Register(RUNTIME_CLASS(CObArray));
    CArchive out;
    out << QString();
    EXPECT_EQ(out.Bytes(), QByteArray::fromHex("fffeff00"));

    CObArray inner;
    CObArray outer;
    outer.m_items = {&inner, &inner, nullptr};
    CArchive store;
    store.WriteObject(&outer);
    CArchive load(store.Bytes());
    CObject* loaded = load.ReadObject(RUNTIME_CLASS(CObArray));
    auto* array = dynamic_cast<CObArray*>(loaded);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->m_items.size(), 3);
    EXPECT_EQ(array->m_items[0], array->m_items[1]);
    EXPECT_EQ(array->m_items[2], nullptr);
    CArchive again;
    again.WriteObject(array);
    EXPECT_EQ(again.Bytes(), store.Bytes());
    // Walks the archive's list and not the array: the list has the inner array once, the array has
    // it twice.
    qDeleteAll(load.LoadedObjects());
}

TEST_F(ArchiveTest, NumbersAreLittleEndianOfTheirWidth)
{
    ExpectEncoding(BYTE(0xAB), "ab");
    ExpectEncoding(WORD(0x1234), "3412");
    ExpectEncoding(DWORD(0x12345678), "78563412");
    ExpectEncoding(LONG(-2), "feffffff");
    ExpectEncoding(quint64(0x0102030405060708), "0807060504030201");
    ExpectEncoding(qint64(-3), "fdffffffffffffff");
}

// The length is one byte up to 254. From 255 on, 0xff comes first and 16 bits follow; from 0xFFFE
// on, ffff and 32 bits follow that. The 16-bit form stops at 0xFFFD when storing, because 0xFFFE
// in that place is the Unicode mark.
TEST_F(ArchiveTest, StringsCarryTheUnicodeMarkAndTheShortestLengthForm)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), Hex("ff feff 00")},
        {QStringLiteral("A"), Hex("ff feff 01 4100")},
        {QStringLiteral(u"\u00e9\u20ac"), Hex("ff feff 02 e900 ac20")},
        {QString(254, u'a'), Hex("ff feff fe") + Repeated("6100", 254)},
        {QString(255, u'a'), Hex("ff feff ff ff00") + Repeated("6100", 255)},
        {QString(0xFFFD, u'a'), Hex("ff feff ff fdff") + Repeated("6100", 0xFFFD)},
        {QString(0xFFFE, u'a'), Hex("ff feff ff ffff feff0000") + Repeated("6100", 0xFFFE)},
        {QString(0x10000, u'a'), Hex("ff feff ff ffff 00000100") + Repeated("6100", 0x10000)},
    };
    for (const auto& c : cases) {
        CArchive out;
        out << c.text;
        EXPECT_TRUE(SameBytes(out.Bytes(), c.bytes)) << c.text.size() << " characters";
        CArchive in(c.bytes);
        QString loaded;
        in >> loaded;
        // Compared inside EXPECT_TRUE so that a failure does not print up to 65536 characters.
        EXPECT_TRUE(loaded == c.text) << c.text.size() << " characters";
        EXPECT_EQ(in.Remaining(), 0);
    }
}

// Without the ff feff mark a string has one byte per character. Longer length forms than needed
// are accepted, such as a 32-bit length of 2 for AB. After the mark, 0xFFFE is an ordinary 16-bit
// length, although storing does not write it so.
TEST_F(ArchiveTest, LoadingAcceptsEightBitStringsAndLongerLengthForms)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Hex("00"), QString()},
        {Hex("03 414243"), QStringLiteral("ABC")},
        // Windows-1252: 0x80 euro, 0x9F Y diaeresis, 0xE9 e acute; 0x81 and 0x8D are undefined and kept.
        {Hex("06 809fe941818d"), QStringLiteral(u"\u20ac\u0178\u00e9A\u0081\u008d")},
        {Hex("ff ff00") + QByteArray(255, 'x'), QString(255, u'x')},
        {Hex("ff ffff 02000000 4142"), QStringLiteral("AB")},
        {Hex("ff feff ff 0200 41004200"), QStringLiteral("AB")},
        {Hex("ff feff ff ffff 01000000 4100"), QStringLiteral("A")},
        {Hex("ff feff ff feff") + Repeated("6200", 0xFFFE), QString(0xFFFE, u'b')},
    };
    for (const auto& c : cases) {
        CArchive in(c.bytes);
        QString loaded;
        in >> loaded;
        EXPECT_TRUE(loaded == c.text) << c.bytes.left(8).toHex().constData();
        EXPECT_EQ(in.Remaining(), 0);
    }
}

// The cause depends on where the data ends. Inside the mark or the length it is endOfFile; a
// complete length that asks for more than is left is badCount. With two-byte characters the length
// counts double: 02 needs four bytes and has two.
TEST_F(ArchiveTest, StringsThatRunPastTheDataRaiseTheException)
{
    const struct {
        const char* hex;
        CArchiveException::Cause cause;
    } cases[] = {
        {"", CArchiveException::endOfFile},
        {"ff", CArchiveException::endOfFile},
        {"ff fe", CArchiveException::endOfFile},
        {"ff feff", CArchiveException::endOfFile},
        {"ff ffff 0100", CArchiveException::endOfFile},
        {"05 414243", CArchiveException::badCount},
        {"ff feff 02 4100", CArchiveException::badCount},
        {"ff feff ff ffff ffffffff 4100", CArchiveException::badCount},
        {"ff ffff ffffffff 41", CArchiveException::badCount},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CauseOf([&] {
                      CArchive in(Hex(c.hex));
                      QString text;
                      in >> text;
                  }),
                  c.cause)
            << c.hex;
    }
}

// A count has two forms, with 0xFFFF as the escape to 32 bits. Unlike a string length, 0xFFFE
// still fits the short form.
TEST_F(ArchiveTest, CountsEscapeFromSixteenToThirtyTwoBits)
{
    const struct {
        quint32 count;
        const char* hex;
    } cases[] = {{0, "0000"}, {0xFFFE, "feff"}, {0xFFFF, "ffff ffff0000"}, {0x12345, "ffff 45230100"}};
    for (const auto& c : cases) {
        CArchive out;
        out.WriteCount(c.count);
        EXPECT_EQ(out.Bytes(), Hex(c.hex)) << c.count;
        // Zeros follow the count because ReadCount refuses a count that the bytes left cannot
        // hold.
        CArchive in(Hex(c.hex) + QByteArray(c.count, 0));
        EXPECT_EQ(in.ReadCount(1), c.count);
    }
}

// The count is multiplied by the element size before it is compared: 3 elements of 2 bytes need 6
// and have 5. An element size of 0 does not switch the check off, as 0x7fffffff with one byte left
// shows. A count that is itself cut short is endOfFile.
TEST_F(ArchiveTest, CountsMoreThanTheBytesLeftHoldRaiseTheException)
{
    const struct {
        const char* hex;
        qsizetype elementSize;
        CArchiveException::Cause cause;
    } cases[] = {
        {"0500 01020304", 1, CArchiveException::badCount},
        {"0300 0102030405", 2, CArchiveException::badCount},
        {"0200 01020304050607", 4, CArchiveException::badCount},
        {"ffff ffffffff", 1, CArchiveException::badCount},
        {"ffff ffffff7f 00", 0, CArchiveException::badCount},
        {"ffff 0100", 1, CArchiveException::endOfFile},
        {"ff", 1, CArchiveException::endOfFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CauseOf([&] { CArchive(Hex(c.hex)).ReadCount(c.elementSize); }), c.cause) << c.hex;
    EXPECT_EQ(CArchive(Hex("0200 01020304")).ReadCount(2), 2u) << "an exact fit is accepted";
}

TEST_F(ArchiveTest, ArraysAreTheCountThenTheElements)
{
    QByteArray bytes = Hex("010203");
    QList<quint16> words{0x1234, 0xFFFF};
    QList<quint32> dwords{1, 0xA0B0C0D0};
    QByteArray none;
    CArchive out;
    out.SerializeBytes(bytes);
    out.SerializeWords(words);
    out.SerializeDwords(dwords);
    out.SerializeBytes(none);
    const QByteArray expected = Hex("0300 010203  0200 3412 ffff  0200 01000000 d0c0b0a0  0000");
    EXPECT_EQ(out.Bytes(), expected);

    CArchive in(expected);
    // Old contents must be replaced, also by the empty array, which is nothing but a count of 0.
    QByteArray loadedBytes("stale");
    QList<quint16> loadedWords{7};
    QList<quint32> loadedDwords;
    QByteArray loadedNone("stale");
    in.SerializeBytes(loadedBytes);
    in.SerializeWords(loadedWords);
    in.SerializeDwords(loadedDwords);
    in.SerializeBytes(loadedNone);
    EXPECT_EQ(loadedBytes, bytes);
    EXPECT_EQ(loadedWords, words);
    EXPECT_EQ(loadedDwords, dwords);
    EXPECT_TRUE(loadedNone.isEmpty());
}

// In the second case the count 2 is below the 3 bytes left, so it is refused just because two
// words need 4. The last case asks for 0x01000000 elements with 4 bytes left.
TEST_F(ArchiveTest, ArraysLongerThanTheDataRaiseTheException)
{
    const struct {
        const char* hex;
        std::function<void(CArchive&)> load;
    } cases[] = {
        {"0400 010203",
         [](CArchive& ar) {
             QByteArray a;
             ar.SerializeBytes(a);
         }},
        {"0200 341212",
         [](CArchive& ar) {
             QList<quint16> a;
             ar.SerializeWords(a);
         }},
        {"ffff 00000001 01000000",
         [](CArchive& ar) {
             QList<quint32> a;
             ar.SerializeDwords(a);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CauseOf([&] {
                      CArchive in(Hex(c.hex));
                      c.load(in);
                  }),
                  CArchiveException::badCount)
            << c.hex;
    }
}

// An array of [a, b, a, null]: a new class, a second object of that class (0x8003), a repeated object and
// a null; each leaf refers back to an object already numbered, the first to the array still being written.
TEST_F(ArchiveTest, ObjectReferencesNumberClassesAndObjectsInTheOrderWritten)
{
    // Classes and objects share one sequence of numbers starting at 1. A class seen before is
    // written as its number with 0x8000 added, an object seen before as its number alone, so 0380
    // makes a new leaf and 0400 names a.
    const QByteArray expected = Hex("ffff 5301 0800 434f624172726179"   // new class CObArray = 1, array = 2
                                    "0400"                              // four references
                                    "ffff 5301 0900 43546573744c656166" // new class CTestLeaf = 3, a = 4
                                    "0a000000 0200"                     // a: value, owner = the array
                                    "0380"                              // class 3 again: b = 5
                                    "0b000000 0400"                     // b: value, owner = a
                                    "0400"                              // a again
                                    "0000");                            // null
    CObArray array;
    CTestLeaf a;
    CTestLeaf b;
    a.m_dwValue = 10;
    a.m_pOwner = &array;
    b.m_dwValue = 11;
    b.m_pOwner = &a;
    array.m_items = {&a, &b, &a, nullptr};
    EXPECT_TRUE(SameBytes(Stored(&array), expected));

    CArchive in(expected);
    auto* loaded = in.ReadObjectOf<CObArray>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(in.Remaining(), 0);
    ASSERT_EQ(loaded->m_items.size(), 4);
    auto* loadedA = dynamic_cast<CTestLeaf*>(loaded->m_items[0]);
    auto* loadedB = dynamic_cast<CTestLeaf*>(loaded->m_items[1]);
    ASSERT_TRUE(loadedA && loadedB);
    EXPECT_EQ(loadedA->m_dwValue, 10u);
    // The array is still being read when this reference to it arrives, so an object must get its
    // number before its fields are loaded.
    EXPECT_EQ(loadedA->m_pOwner, loaded);
    EXPECT_EQ(loadedB->m_dwValue, 11u);
    EXPECT_EQ(loadedB->m_pOwner, loadedA);
    EXPECT_EQ(loaded->m_items[2], loadedA);
    EXPECT_EQ(loaded->m_items[3], nullptr);
    EXPECT_EQ(in.LoadedObjects(), (QList<CObject*>{loaded, loadedA, loadedB}));
    EXPECT_TRUE(SameBytes(Stored(loaded), expected));
    in.DeleteLoadedObjects();
}

// Fillers push the counter to the edge of the 16-bit tags: from index 0x7FFF on, classes and objects are
// named by 0x7FFF and a 32-bit value.
TEST_F(ArchiveTest, IndexesFrom0x7FFFUseTheThirtyTwoBitForm)
{
    // The array's class is 1 and the array 2, so the fillers start at 3 and 0x7FFB of them end at
    // 0x7FFD. One filler more moves the leaf class from 0x7FFE to 0x7FFF, past the last class
    // number with a 16-bit tag. In the 32-bit form a class is marked by the top bit: ff7f0080 is
    // 0x80007FFF.
    const struct {
        qsizetype fillers;
        QByteArray tail;
    } cases[] = {
        // CTestLeaf = 0x7FFE, so its second object still gets the 16-bit tag 0xFFFE; a = 0x7FFF, b = 0x8000.
        {0x7FFB, Hex("ff7f"                                            // count
                     "ffff 5301 0900 43546573744c656166 01000000 0200" // a
                     "feff 02000000 ff7f ff7f0000"                     // b, owner = a
                     "ff7f ff7f0000"                                   // a again
                     "fd7f")},                                         // last filler
        // CTestLeaf = 0x7FFF takes the 32-bit class form; a = 0x8000; the last filler is 0x7FFE.
        {0x7FFC, Hex("0080"                                            // count
                     "ffff 5301 0900 43546573744c656166 01000000 0200" // a
                     "ff7f ff7f0080 02000000 ff7f 00800000"            // b, owner = a
                     "ff7f 00800000"                                   // a again
                     "fe7f")},                                         // last filler
    };
    for (const auto& c : cases) {
        // Sized once and never grown, so the pointers taken below stay valid.
        std::vector<CObArray> fillers(c.fillers);
        CObArray array;
        CTestLeaf a;
        CTestLeaf b;
        for (CObArray& filler : fillers)
            array.m_items.append(&filler);
        a.m_dwValue = 1;
        a.m_pOwner = &array;
        b.m_dwValue = 2;
        b.m_pOwner = &a;
        array.m_items << &a << &b << &a << &fillers.back();
        const QByteArray head = NewClassRecord("CObArray");
        // The first two bytes of the tail are the array's count and belong before the fillers.
        // Each filler is class 1 again, 0180, with a count of 0.
        const QByteArray expected = head + c.tail.left(2) + Repeated("0180 0000", c.fillers) + c.tail.mid(2);
        EXPECT_TRUE(SameBytes(Stored(&array), expected)) << c.fillers;

        CArchive in(expected);
        auto* loaded = in.ReadObjectOf<CObArray>();
        EXPECT_EQ(in.Remaining(), 0);
        ASSERT_EQ(loaded->m_items.size(), c.fillers + 4);
        auto* loadedA = dynamic_cast<CTestLeaf*>(loaded->m_items[c.fillers]);
        auto* loadedB = dynamic_cast<CTestLeaf*>(loaded->m_items[c.fillers + 1]);
        ASSERT_TRUE(loadedA && loadedB);
        EXPECT_EQ(loadedA->m_pOwner, loaded);
        EXPECT_EQ(loadedB->m_pOwner, loadedA);
        EXPECT_EQ(loaded->m_items[c.fillers + 2], loadedA);
        // The last entry repeats the last filler, which checks a back-reference just below or at
        // the edge.
        EXPECT_EQ(loaded->m_items[c.fillers + 3], loaded->m_items[c.fillers - 1]);
        EXPECT_TRUE(SameBytes(Stored(loaded), expected)) << c.fillers;
        in.DeleteLoadedObjects();
    }
}

TEST_F(ArchiveTest, TypedReferencesAcceptTheClassAndItsDerivedClasses)
{
    CTestSubLeaf sub;
    CTestLeaf leaf;
    leaf.m_pOwner = &sub;
    CArchive in(Stored(&leaf));
    auto* loaded = in.ReadObjectOf<CTestLeaf>();
    // The owner field is read without an expected class, so the cast is what shows that the
    // derived class was created.
    EXPECT_NE(dynamic_cast<CTestSubLeaf*>(loaded->m_pOwner), nullptr);
    in.DeleteLoadedObjects();

    CArchive big(Hex("ff7f 00000000"));
    EXPECT_EQ(big.ReadObjectOf<CTestLeaf>(), nullptr) << "index 0 in the 32-bit form is the null object";
}

TEST_F(ArchiveTest, MalformedReferencesRaiseTheException)
{
    const QByteArray array = NewClassRecord("CObArray");
    const QByteArray leaf = NewClassRecord("CTestLeaf");
    const CRuntimeClass* any = nullptr;
    const CRuntimeClass* leafClass = RUNTIME_CLASS(CTestLeaf);
    // The reads run in order on one archive. Where there are two, the first loads an empty array,
    // which takes class number 1 and object number 2, and the second meets the bad tag: 0100 then
    // names a class as an object, 0280 an object as a class, and 0380 a number not given yet.
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<const CRuntimeClass*> reads;
        CArchiveException::Cause cause;
    } cases[] = {
        {"truncated tag", Hex("ff"), {any}, CArchiveException::endOfFile},
        {"truncated class record", Hex("ffff 5301"), {any}, CArchiveException::endOfFile},
        {"class name past the end", Hex("ffff 5301 0900 4354"), {any}, CArchiveException::endOfFile},
        {"truncated fields", leaf + Hex("0100"), {any}, CArchiveException::endOfFile},
        {"truncated 32-bit tag", Hex("ff7f 0500"), {any}, CArchiveException::endOfFile},
        {"unknown class", NewClassRecord("CNoSuchClass") + Hex("0000"), {any}, CArchiveException::badClass},
        {"class without factory", NewClassRecord("CObject"), {any}, CArchiveException::badClass},
        {"new object of a wrong class", array + Hex("0000"), {leafClass}, CArchiveException::badClass},
        {"old object of a wrong class", array + Hex("0000 0200"), {any, leafClass}, CArchiveException::badClass},
        {"object index not read yet", Hex("0500"), {any}, CArchiveException::badIndex},
        {"object index naming a class", array + Hex("0000 0100"), {any, any}, CArchiveException::badIndex},
        {"class index naming an object", array + Hex("0000 0280"), {any, any}, CArchiveException::badIndex},
        {"class index 0", Hex("0080"), {any}, CArchiveException::badIndex},
        {"class index not read yet", array + Hex("0000 0380"), {any, any}, CArchiveException::badIndex},
        {"32-bit class index 0", Hex("ff7f 00000080"), {any}, CArchiveException::badIndex},
        {"32-bit object index not read yet", Hex("ff7f 05000000"), {any}, CArchiveException::badIndex},
        {"32-bit index past everything", Hex("ff7f ffffffff"), {any}, CArchiveException::badIndex},
        {"huge array count", array + Hex("ffff ffffff7f"), {any}, CArchiveException::badCount},
        {"more elements than bytes", array + Hex("0300 0000 0000"), {any}, CArchiveException::badCount},
    };
    for (const auto& c : cases) {
        CArchive in(c.bytes);
        EXPECT_EQ(CauseOf([&] {
                      for (const CRuntimeClass* expected : c.reads)
                          in.ReadObject(expected);
                  }),
                  c.cause)
            << c.name;
        // A refused load can leave objects behind, such as the leaf whose fields are cut short;
        // they are still listed and freed here.
        in.DeleteLoadedObjects();
    }
}

TEST_F(ArchiveTest, OwnedObjectsMustBeNewHere)
{
    // A leaf (class 1, object 2) that refers to nothing, then a back-reference to it, then no object.
    const QByteArray leaf = NewClassRecord("CTestLeaf") + Hex("00000000 0000");
    // One tag for each call below: the new leaf, object 2 again, and null. An owner frees what it
    // reads, so an object that was handed out before is refused, and so is null.
    CArchive in(leaf + Hex("0200") + Hex("0000"));
    CObject* first = in.ReadOwnedObject(RUNTIME_CLASS(CTestLeaf));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(CauseOf([&] { in.ReadOwnedObject(nullptr); }), CArchiveException::badIndex) << "held already";
    EXPECT_EQ(CauseOf([&] { in.ReadOwnedObject(nullptr); }), CArchiveException::badIndex) << "no object";
    in.DeleteLoadedObjects();

    CArchive wrong(leaf);
    EXPECT_EQ(CauseOf([&] { wrong.ReadOwnedObject(RUNTIME_CLASS(CTestBox)); }), CArchiveException::badClass);
    wrong.DeleteLoadedObjects();
}

TEST_F(ArchiveTest, NestingIsLimited)
{
    // An array holding an array holding ... n arrays in all.
    const auto chain = [](int n) { return NewClassRecord("CObArray") + Repeated("0100 0180", n - 1) + Hex("0000"); };
    // For n = 3 the bytes are the class record, 0100 0180 twice and 0000: each outer array holds
    // one new array of class 1, and the innermost is empty.
    CArchive deepest(chain(CArchive::kMaxNesting));
    EXPECT_NE(deepest.ReadObject(nullptr), nullptr);
    EXPECT_EQ(deepest.LoadedObjects().size(), CArchive::kMaxNesting);
    deepest.DeleteLoadedObjects();

    // One array more than the limit must raise the exception; those made on the way down still
    // have to be freed.
    CArchive tooDeep(chain(CArchive::kMaxNesting + 1));
    EXPECT_EQ(CauseOf([&] { tooDeep.ReadObject(nullptr); }), CArchiveException::tooDeep);
    tooDeep.DeleteLoadedObjects();
}

namespace
{

// outer box: leaf, inner box (two leaves), leaf; every leaf refers back to its box.
QByteArray OwnedTree()
{
    const auto leafOf = [](CTestBox* box) {
        auto* leaf = new CTestLeaf;
        leaf->m_pOwner = box;
        return leaf;
    };
    auto* outer = new CTestBox;
    auto* inner = new CTestBox;
    outer->m_strName = QStringLiteral("outer");
    inner->m_strName = QStringLiteral("inner");
    // With the two boxes and four leaves there are six objects, each in exactly one box. That is
    // what lets the delete below free the whole tree once.
    outer->m_items.m_items = {leafOf(outer), inner, leafOf(outer)};
    inner->m_items.m_items = {leafOf(inner), leafOf(inner)};
    const QByteArray bytes = Stored(outer);
    delete outer;
    return bytes;
}

} // namespace

TEST_F(ArchiveTest, AFailedLoadFreesEveryObjectOnceEvenWhenOwnersFreeTheirItems)
{
    const QByteArray tree = OwnedTree();
    ASSERT_EQ(LiveTestObject::s_nAlive, 0);
    // Cuts the data at every byte short of the whole. Where a box already holds some items, those
    // are also in the archive's list, so the clean-up must not free them a second time through the
    // box's destructor; that would push the live count below zero.
    for (qsizetype size = 0; size < tree.size(); ++size) {
        CArchive in(tree.left(size));
        const CArchiveException::Cause cause = CauseOf([&] { in.ReadObject(nullptr); });
        EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::badCount) << size;
        in.DeleteLoadedObjects();
        EXPECT_EQ(LiveTestObject::s_nAlive, 0) << "after a load cut at byte " << size;
        EXPECT_TRUE(in.LoadedObjects().isEmpty());
    }
}

TEST_F(ArchiveTest, AfterDeletingNoBackReferenceResolves)
{
    // The added tag names object 2, the outer box. It resolves while the box is alive; after the
    // deletion it must be refused instead of yielding a pointer to freed memory.
    CArchive in(OwnedTree() + Hex("0200"));
    in.ReadObject(nullptr);
    EXPECT_EQ(in.LoadedObjects().size(), 6);
    in.DeleteLoadedObjects();
    EXPECT_EQ(CauseOf([&] { in.ReadObject(nullptr); }), CArchiveException::badIndex);
}

TEST_F(ArchiveTest, ASuccessfulLoadBelongsToTheCaller)
{
    const QByteArray tree = OwnedTree();
    CArchive in(tree);
    auto* box = in.ReadObjectOf<CTestBox>();
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_TRUE(SameBytes(Stored(box), tree));
    // Deleting the root frees the other objects through the boxes, so DeleteLoadedObjects must not
    // be called after a successful load like this one.
    delete box;
}

TEST_F(ArchiveTest, StoreLoadStoreGivesTheSameBytes)
{
    CTestBox box;
    auto* record = new CTestRecord;
    auto* leaf = new CTestSubLeaf;
    leaf->m_dwValue = 0xDEADBEEF;
    leaf->m_pOwner = record;
    // 300 characters need the 16-bit length and 0x10000 bytes the 32-bit count, while the words
    // include 0xFFFE and 0xFFFF as plain data, where they must not act as a mark or escape.
    record->m_strName = QString(300, u'\u00e4');
    record->m_aBytes = QByteArray(0x10000, '\x5a');
    record->m_aWords = {0, 0xFFFE, 0xFFFF};
    record->m_aDwords = {0xFFFFFFFF};
    record->m_byFlag = 0xFF;
    record->m_wCode = 0x8001;
    record->m_nDelta = -1;
    record->m_uStamp = 0xFFFFFFFF00000001;
    record->m_nSpan = -86400;
    // The leaf is first met here, through a field typed as its base class, and the box's third
    // item then becomes a back-reference to it. The leaf in turn names the record as owner while
    // the record is still being written. The box alone frees both.
    record->m_pLeaf = leaf;
    box.m_strName = QStringLiteral("mixed");
    box.m_items.m_items = {record, nullptr, leaf};
    const QByteArray first = Stored(&box);

    CArchive in(first);
    auto* loaded = in.ReadObjectOf<CTestBox>();
    // value() gives null for a missing item, so a short list fails the check below instead of
    // reading out of range.
    auto* loadedRecord = dynamic_cast<CTestRecord*>(loaded->m_items.m_items.value(0));
    ASSERT_NE(loadedRecord, nullptr);
    EXPECT_EQ(loadedRecord->m_strName, record->m_strName);
    EXPECT_EQ(loadedRecord->m_aBytes, record->m_aBytes);
    EXPECT_EQ(loadedRecord->m_uStamp, record->m_uStamp);
    EXPECT_EQ(loadedRecord->m_nSpan, record->m_nSpan);
    EXPECT_EQ(loadedRecord->m_pLeaf, loaded->m_items.m_items.value(2));
    EXPECT_TRUE(SameBytes(Stored(loaded), first));
    delete loaded;
}
