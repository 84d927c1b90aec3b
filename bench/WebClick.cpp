// The web server with a real main window: one click from the browser's POST to its answer, the click run on
// the user-interface thread and handed to a recording driver; and 500 browsers each holding a parked
// "?ButtonState" poll, answered by one state change. The user-interface thread runs the program's event loop
// while the benchmarks run on a thread of their own.
#include "AppBench.h"
#include "LoopbackClient.h"
#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/DongleTypes.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"
#include "tests/fakes/FakeSendDriver.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <thread>

namespace
{

constexpr int kParkedPolls = 500;

// Every device sends through slot 0, where the recording driver sits.
class BenchButtonHost : public CButtonHost
{
public:
    BenchButtonHost()
    {
        m_slot.Type = DTYPE_IR200L;
        m_slot.pDriver = &driver;
        SetButtonHost(this);
    }
    ~BenchButtonHost() override { SetButtonHost(nullptr); }
    const DONGLE_SLOT& GetDongleSlot(int) const override { return m_slot; }

    FakeSendDriver driver;

private:
    DONGLE_SLOT m_slot;
};

struct Bench : WindowBench {
    BenchButtonHost* host = nullptr;
    CStateButton* state = nullptr;
};
Bench g_bench;

// True for an answer 200.
bool ReadOk(int fd)
{
    return ReadAnswerHead(fd).startsWith("HTTP/1.1 200");
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

void BM_WebClickRoundTrip(benchmark::State& state)
{
    const int fd = ConnectLoopback(g_bench.web->Port());
    const QByteArray abClick = "?Click=" + GuidToText(g_bench.button->m_aGuid).toLatin1();
    const qsizetype nSendsBefore = g_bench.host->driver.calls.size();
    for (auto _ : state) {
        if (fd < 0 || !PostToPages(fd, abClick) || !ReadOk(fd)) {
            state.SkipWithError("the click failed");
            break;
        }
    }
    if (fd >= 0)
        close(fd);
    // Read after the last answer, which came after its click ran.
    state.counters["sends_per_click"] =
        double(g_bench.host->driver.calls.size() - nSendsBefore) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_WebClickRoundTrip)->UseRealTime();

// Each browser polls from an address of its own (127.0.x.y), as browsers behind different addresses do.
void BM_WebParkedPolls(benchmark::State& state)
{
    const int nThreadsIdle = ThreadCount();
    int nThreadsParked = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        for (int i = 0; i < kParkedPolls; ++i) {
            const int fd =
                ConnectLoopback(g_bench.web->Port(), htonl(0x7F000000u | uint((i / 250 + 1) << 8) | uint(i % 250 + 1)));
            if (fd < 0 || !PostToPages(fd, "?ButtonState=0"))
                break;
            fds.push_back(fd);
        }
        while (g_bench.web->ParkedPollCount() < int(fds.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        nThreadsParked = ThreadCount();
        QMetaObject::invokeMethod(qApp, [] { g_bench.web->NotifyStateChange(g_bench.state, 1); });
        int nAnswered = 0;
        for (const int fd : fds) {
            nAnswered += ReadOk(fd) ? 1 : 0;
            close(fd);
        }
        if (int(fds.size()) != kParkedPolls || nAnswered != kParkedPolls) {
            state.SkipWithError("not every poll was parked and answered");
            break;
        }
        // The answered browsers leave, so the next round's change is not held up waiting for them.
        for (int i = 0; i < kParkedPolls; ++i) {
            const int fd =
                ConnectLoopback(g_bench.web->Port(), htonl(0x7F000000u | uint((i / 250 + 1) << 8) | uint(i % 250 + 1)));
            PostToPages(fd, "?ButtonState=Quit");
            ReadOk(fd);
            close(fd);
        }
    }
    state.counters["threads_idle"] = nThreadsIdle;
    state.counters["threads_500_parked"] = nThreadsParked;
}
BENCHMARK(BM_WebParkedPolls)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SetUp()
{
    g_bench.MakeWindow();
    g_bench.host = new BenchButtonHost;
    CIRDevice* device = g_bench.dlg->GetDevice(0);
    g_bench.state = new CStateButton;
    g_bench.state->SetDevice(device);
    device->AddItem(g_bench.state);
    g_bench.state->CreateButton(device, QStringLiteral("On"), 0, RECT{30, 80, 90, 104}, -1, -1, -1);
    g_bench.state->EnsureGuid();
    g_bench.AddButtonAndServer();
}

void TearDown()
{
    g_bench.Delete();
    delete g_bench.host;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBesideEventLoop(argc, argv, SetUp, TearDown);
}
