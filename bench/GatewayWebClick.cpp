// A click from the browser through the real main window and web server to the real iTach driver in slot 0,
// with a loopback peer playing the gateway: the time from the POST to the first byte of the "sendir" line on
// the gateway's socket, each click meeting an idle worker; and how often the idle program (main window, web
// server, the gateway slot) wakes up.
#include "AppBench.h"
#include "GatewayPeer.h"
#include "LoopbackClient.h"
#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/GCITACH_IO.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

using namespace std::chrono_literals;

// The worker finishes a send and leaves its send state; the device's own pause after a send comes on top.
constexpr auto kSettle = 80ms;

// The gateway driver, noting when the click hands it the send.
class ClickedGateway : public CGCITACH_IO
{
public:
    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override
    {
        handedOver = BenchClock::now();
        return CGCITACH_IO::SendSignal(pDev, pHoldOwner, pSig, nDelayFactor, nBand, bWait, nSegment, nRepeat, nZone);
    }
    std::atomic<BenchClock::time_point> handedOver;
};

// Every device sends through slot 0, where the gateway driver sits.
class GatewayButtonHost : public CButtonHost
{
public:
    explicit GatewayButtonHost(const GatewayPeer& peer) : m_slot(GatewaySlot(peer))
    {
        m_slot.pDriver = &driver;
        open = driver.Open(&m_slot) == 0;
        SetButtonHost(this);
    }
    ~GatewayButtonHost() override
    {
        SetButtonHost(nullptr);
        driver.Close();
    }
    const DONGLE_SLOT& GetDongleSlot(int) const override { return m_slot; }

    ClickedGateway driver;
    bool open = false;

private:
    DONGLE_SLOT m_slot;
};

struct Bench : WindowBench {
    GatewayPeer* peer = nullptr;
    GatewayButtonHost* host = nullptr;
};
Bench g_bench;

void BM_WebClickToGatewaySocket(benchmark::State& state)
{
    if (!g_bench.host->open) {
        state.SkipWithError("no gateway link");
        return;
    }
    const int fd = ConnectLoopback(g_bench.web->Port());
    const QByteArray abClick = "?Click=" + GuidToText(g_bench.button->m_aGuid).toLatin1();
    const auto settle = kSettle + std::chrono::milliseconds(g_bench.button->GetDevice()->m_nDelayFactor * 5);
    std::vector<double> samples;
    std::vector<double> toDriver; // the part until the driver has the send
    for (auto _ : state) {
        while (g_bench.button->m_sigCommand.GetPendingSends() > 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(settle);
        const long before = g_bench.peer->Lines();
        const BenchClock::time_point start = BenchClock::now();
        if (fd < 0 || !PostToPages(fd, abClick)) {
            state.SkipWithError("the click failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(g_bench.peer->WaitBeyond(before) - start).count();
        if (!ReadAnswerHead(fd).startsWith("HTTP/1.1 200")) {
            state.SkipWithError("the click was refused");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        toDriver.push_back(std::chrono::duration<double>(g_bench.host->driver.handedOver.load() - start).count());
    }
    if (fd >= 0)
        close(fd);
    ReportPercentiles(state, toDriver);
    state.counters["to_driver_p50_ms"] = state.counters["p50_ms"];
    state.counters["to_driver_p99_ms"] = state.counters["p99_ms"];
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_WebClickToGatewaySocket)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_IdleProgramWakeups(benchmark::State& state)
{
    std::this_thread::sleep_for(500ms);
    CountIdleWakeups(state, 5s, {::gettid(), g_bench.peer->ThreadId()});
}
BENCHMARK(BM_IdleProgramWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

void SetUp()
{
    g_bench.peer = new GatewayPeer;
    g_bench.MakeWindow();
    g_bench.host = new GatewayButtonHost(*g_bench.peer);
    g_bench.AddButtonAndServer();
    g_bench.button->m_sigCommand.SetData(ShortSignalTiming(), SIGFAM_IR, false, true);
}

void TearDown()
{
    g_bench.Delete();
    delete g_bench.host;
    delete g_bench.peer;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBesideEventLoop(argc, argv, SetUp, TearDown);
}
