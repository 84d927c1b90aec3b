// Every seed of the fuzz corpus through its target, so that the targets keep building and the seeds keep
// passing where no fuzzer runs. A target that finds a fault aborts, which fails its test.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>

extern "C" int QvnFuzz_archive(const uint8_t* data, size_t size);
extern "C" int QvnFuzz_devicefiles(const uint8_t* data, size_t size);
extern "C" int QvnFuzz_rawcodec(const uint8_t* data, size_t size);
extern "C" int QvnFuzz_signaltext(const uint8_t* data, size_t size);
extern "C" int QvnFuzz_gateway(const uint8_t* data, size_t size);
extern "C" int QvnFuzz_http(const uint8_t* data, size_t size);

namespace
{

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const FuzzTarget kTargets[] = {
    {"archive", QvnFuzz_archive},       {"devicefiles", QvnFuzz_devicefiles}, {"rawcodec", QvnFuzz_rawcodec},
    {"signaltext", QvnFuzz_signaltext}, {"gateway", QvnFuzz_gateway},         {"http", QvnFuzz_http},
};

// Test names already say which target; gtest would print the record's bytes.
void PrintTo(const FuzzTarget& target, std::ostream* out)
{
    *out << target.name;
}

QDir CorpusDir()
{
    return QDir(QStringLiteral(QVN4_FUZZ_CORPUS_DIR));
}

class CorpusReplay : public ::testing::TestWithParam<FuzzTarget>
{
};

} // namespace

TEST_P(CorpusReplay, EverySeedPasses)
{
    const QDir dir(CorpusDir().filePath(QString::fromLatin1(GetParam().name)));
    const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds in " << dir.path().toStdString();
    // The empty input first: every target must take it.
    GetParam().run(reinterpret_cast<const uint8_t*>(""), 0);
    for (const QString& seed : seeds) {
        SCOPED_TRACE(seed.toStdString());
        QFile file(dir.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// Each corpus folder belongs to a target, so no seeds sit where nothing replays them.
TEST(CorpusReplay, EveryCorpusFolderHasATarget)
{
    for (const QString& folder : CorpusDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(std::any_of(std::begin(kTargets), std::end(kTargets), [&](const FuzzTarget& t) {
            return folder == QLatin1String(t.name);
        })) << folder.toStdString();
    }
}
