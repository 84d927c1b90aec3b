// Every seed of the fuzz corpus through its target, so that the targets keep building and the seeds keep
// passing where no fuzzer runs. A target that finds a fault aborts, which fails its test.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <unistd.h>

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

// The empty input first: every target must take it.
void ReplaySeeds(const FuzzTarget& target)
{
    const QDir dir(CorpusDir().filePath(QString::fromLatin1(target.name)));
    const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds in " << dir.path().toStdString();
    target.run(reinterpret_cast<const uint8_t*>(""), 0);
    for (const QString& seed : seeds) {
        SCOPED_TRACE(seed.toStdString());
        QFile file(dir.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
    }
}

// A signal to this thread every period, with a handler that does nothing and, as libFuzzer's timer handler,
// no SA_RESTART: a call the thread waits in returns EINTR. Until destroyed.
class InterruptingTimer
{
public:
    explicit InterruptingTimer(std::chrono::microseconds period)
    {
        struct sigaction action = {};
        action.sa_flags = SA_SIGINFO;
        action.sa_sigaction = [](int, siginfo_t*, void*) {};
        sigaction(SIGALRM, &action, &m_previous);
        sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = gettid(); // the field the kernel reads for SIGEV_THREAD_ID
        const timespec interval{0, long(std::chrono::nanoseconds(period).count())};
        const itimerspec times{interval, interval};
        m_bArmed =
            timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0 && timer_settime(m_timer, 0, &times, nullptr) == 0;
    }
    ~InterruptingTimer()
    {
        timer_delete(m_timer);
        sigaction(SIGALRM, &m_previous, nullptr);
    }
    InterruptingTimer(const InterruptingTimer&) = delete;
    InterruptingTimer& operator=(const InterruptingTimer&) = delete;

    bool IsArmed() const { return m_bArmed; }

private:
    struct sigaction m_previous = {};
    timer_t m_timer = {};
    bool m_bArmed = false;
};

} // namespace

TEST_P(CorpusReplay, EverySeedPasses)
{
    ReplaySeeds(GetParam());
}

// libFuzzer's timer signal cuts short the calls of a fuzz target's thread, a connect on loopback among them;
// the HTTP target's exchanges go on through it. The signal comes here far more often than the fuzzer's, so
// that the seeds, replayed a few times, meet it in every kind of call.
TEST(CorpusReplay, HttpSeedsPassUnderTheFuzzersTimerSignal)
{
    const InterruptingTimer timer(std::chrono::microseconds(100));
    ASSERT_TRUE(timer.IsArmed());
    for (int i = 0; i < 30; ++i)
        ReplaySeeds(FuzzTarget{"http", QvnFuzz_http});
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
