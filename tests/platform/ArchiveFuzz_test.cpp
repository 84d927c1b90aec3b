#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// A file that uses every kind of field: arrays in both count forms, strings, typed and untyped references,
// back-references and nulls. The classes own nothing, so freeing every loaded object is always right. The
// owning CTestBox stays out: a hostile back-reference would make it own an object twice, which is for an
// owning class to refuse, not the loader.
QByteArray SeedFile()
{
    CObArray root;
    CTestRecord record;
    CTestSubLeaf sub;
    CTestLeaf leaf;
    CObArray inner;
    record.m_strName = QStringLiteral(u"Stra\u00dfe");
    record.m_aBytes = QByteArray(3, '\x7f');
    record.m_aWords = {0xFFFF, 1};
    record.m_aDwords = {0x80000000};
    record.m_pLeaf = &sub;
    sub.m_pOwner = &record;
    leaf.m_pOwner = &inner;
    inner.m_items = {&leaf, nullptr, &root};
    root.m_items = {&record, &inner, &sub, &leaf, nullptr};
    CArchive out;
    out.WriteObject(&root);
    return out.Bytes();
}

class Mutator
{
public:
    explicit Mutator(QByteArray seed) : m_seed(std::move(seed)) {}

    QByteArray Next()
    {
        switch (Pick(4)) {
        case 0:
            return Random(Pick(65));
        case 1:
            return Overwritten(m_seed, 1 + Pick(4));
        case 2:
            return Overwritten(m_seed.left(Pick(m_seed.size())), Pick(2));
        default:
            return m_seed.left(Pick(m_seed.size())) + Random(Pick(9)) + m_seed.mid(Pick(m_seed.size()));
        }
    }

private:
    qsizetype Pick(qsizetype n) { return n ? qsizetype(m_rng() % quint64(n)) : 0; }

    char Byte()
    {
        // Values at the edges of tags, counts and lengths come up far more often than at random.
        static const char kEdges[] = {'\x00', '\x01', '\x02', '\x7f', '\x80', '\xfe', '\xff'};
        return Pick(2) ? kEdges[Pick(sizeof kEdges)] : char(Pick(256));
    }

    QByteArray Random(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = Byte();
        return bytes;
    }

    QByteArray Overwritten(QByteArray bytes, qsizetype changes)
    {
        for (qsizetype i = 0; i < changes && !bytes.isEmpty(); ++i)
            bytes[Pick(bytes.size())] = Byte();
        return bytes;
    }

    QByteArray m_seed;
    std::mt19937_64 m_rng{20261217};
};

} // namespace

TEST(ArchiveFuzz, RandomAndMutatedFilesOnlyEverRaiseTheArchiveException)
{
    RegisterArchiveTestClasses();
    LiveTestObject::s_nAlive = 0;
    const CRuntimeClass* const expected[] = {nullptr, RUNTIME_CLASS(CObArray), RUNTIME_CLASS(CTestLeaf),
                                             RUNTIME_CLASS(CTestRecord)};
    Mutator mutator(SeedFile());
    int loaded = 0;
    int refused = 0;
    for (int i = 0; i < 40000; ++i) {
        CArchive in(mutator.Next());
        try {
            while (in.Remaining() > 0)
                in.ReadObject(i % 2 ? nullptr : expected[i / 2 % 4]);
            ++loaded;
        } catch (const CArchiveException&) {
            ++refused;
        }
        in.DeleteLoadedObjects();
        ASSERT_EQ(LiveTestObject::s_nAlive, 0) << "input " << i;
    }
    // Both outcomes must be common, or the inputs never reach past the first bytes.
    EXPECT_GT(loaded, 1000);
    EXPECT_GT(refused, 1000);
}
