// A click from the browser through the real main window and web server to the real iTach driver in slot 0,
// with a loopback peer playing the gateway: the time from the POST to the first byte of the "sendir" line on
// the gateway's socket, each click meeting an idle worker; the same click beside LIRC's daemon sending
// through its file driver, in one run; and how often the idle program (main window, web server, the gateway
// slot) wakes up.
#include "AppBench.h"
#include "GatewayPeer.h"
#include "LircdPeer.h"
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
#include <optional>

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

// One click through the open connection, each meeting an idle worker: from the POST to the gateway's first
// byte (by the kernel's stamp, and as the peer's thread read it) and to the driver's having the send; none
// when the click failed.
struct ClickTimes {
    double toSocket = 0;
    double toRead = 0;
    double toDriver = 0;
};

std::optional<ClickTimes> ClickOnce(int fd)
{
    const QByteArray abClick = "?Click=" + GuidToText(g_bench.button->m_aGuid).toLatin1();
    const auto settle = kSettle + std::chrono::milliseconds(g_bench.button->GetDevice()->m_nDelayFactor * 5);
    while (g_bench.button->m_sigCommand.GetPendingSends() > 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(settle);
    const long before = g_bench.peer->Lines();
    const BenchClock::time_point start = BenchClock::now();
    if (fd < 0 || !PostToPages(fd, abClick))
        return std::nullopt;
    const BenchClock::time_point arrival = g_bench.peer->WaitBeyond(before);
    if (!ReadAnswerHead(fd).startsWith("HTTP/1.1 200"))
        return std::nullopt;
    const auto seconds = [start](BenchClock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    return ClickTimes{seconds(arrival), seconds(g_bench.peer->LastRead()), seconds(g_bench.host->driver.handedOver)};
}

void BM_WebClickToGatewaySocket(benchmark::State& state)
{
    if (!g_bench.host->open) {
        state.SkipWithError("no gateway link");
        return;
    }
    const int fd = ConnectLoopback(g_bench.web->Port());
    std::vector<double> samples;
    std::vector<double> toDriver; // the part until the driver has the send
    for (auto _ : state) {
        const std::optional<ClickTimes> click = ClickOnce(fd);
        if (!click) {
            state.SkipWithError("the click failed");
            break;
        }
        state.SetIterationTime(click->toSocket);
        samples.push_back(click->toSocket);
        toDriver.push_back(click->toDriver);
    }
    if (fd >= 0)
        close(fd);
    ReportPercentiles(state, toDriver);
    state.counters["to_driver_p50_ms"] = state.counters["p50_ms"];
    state.counters["to_driver_p99_ms"] = state.counters["p99_ms"];
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_WebClickToGatewaySocket)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// The click beside LIRC's daemon in one run, turn about: the click until the gateway peer's thread has read
// the first "sendir" bytes, and lircd's SEND_ONCE from the client's request until the reader of its output
// pipe has the first bytes (a pipe has no kernel stamp, so both are timed by the reading thread). Counters:
// web_* and lircd_* p50 and p99 in ms, and the click's p50 and p99 as multiples of lircd's. Skipped where
// lircd is not installed.
void BM_WebClickBesideLircd(benchmark::State& state)
{
    LircdPeer lircd;
    if (!lircd.IsRunning() || !g_bench.host->open) {
        state.SkipWithError("no lircd (Debian package lirc) or no gateway link");
        return;
    }
    const int fd = ConnectLoopback(g_bench.web->Port());
    std::vector<double> web;
    std::vector<double> lirc;
    for (auto _ : state) {
        const std::optional<ClickTimes> click = ClickOnce(fd);
        std::this_thread::sleep_for(kSettle);
        const long before = lircd.Pieces();
        const LircdPeer::Clock::time_point start = LircdPeer::Clock::now();
        if (!click || !lircd.SendOnce()) {
            state.SkipWithError("a click or a SEND_ONCE failed");
            break;
        }
        const double lircSeconds = std::chrono::duration<double>(lircd.WaitBeyond(before) - start).count();
        state.SetIterationTime(click->toRead);
        web.push_back(click->toRead);
        lirc.push_back(lircSeconds);
    }
    if (fd >= 0)
        close(fd);
    ReportBesideLircd(state, web, lirc);
}
BENCHMARK(BM_WebClickBesideLircd)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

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
