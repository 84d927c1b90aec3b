// The iTach driver with its real send queue and worker, on a loopback peer playing the gateway: the time
// from a send handed to the driver to the first byte of its line on the gateway's socket, each send meeting
// an idle worker as a click does; and how often the idle driver's threads wake up.
#include "GatewayPeer.h"
#include "drivers/GCITACH_IO.h"
#include "drivers/IRSignal.h"
#include "drivers/SendDevice.h"
#include "platform/MessageLayer.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace std::chrono_literals;

// Time for the worker to finish a send (the gateway's answer, one more look for a late one) and to leave
// its send state.
constexpr auto kSettle = 80ms;

class Device : public ISendDevice
{
public:
    int GetZone() const override { return 0; }
};

// Nothing is received from the gateway outside learning, so nothing comes here.
class SilentWindow : public CMessageTarget
{
public:
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

struct OpenDriver {
    GatewayPeer peer;
    DONGLE_SLOT slot = GatewaySlot(peer);
    CGCITACH_IO driver;
    bool open = peer.IsListening() && driver.Open(&slot) == 0;
};

bool Opened(benchmark::State& state, const OpenDriver& link)
{
    if (!link.open)
        state.SkipWithError("no gateway link");
    return link.open;
}

void BM_SendToGatewaySocket(benchmark::State& state)
{
    OpenDriver link;
    if (!Opened(state, link))
        return;
    Device device;
    CIRSignal signal;
    signal.SetData(ShortSignalTiming(), SIGFAM_IR, false, true);
    std::vector<double> samples;
    for (auto _ : state) {
        while (signal.GetPendingSends() > 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(kSettle);
        const long before = link.peer.Lines();
        const BenchClock::time_point start = BenchClock::now();
        link.driver.SendSignal(&device, nullptr, &signal, 0, 0, false, -2, 0, 0);
        const double seconds = std::chrono::duration<double>(link.peer.WaitBeyond(before) - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    ReportPercentiles(state, samples);
}
BENCHMARK(BM_SendToGatewaySocket)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Idle: open, nothing queued; with a receive window too, which the gateway never needs read.
void BM_IdleDriverWakeups(benchmark::State& state)
{
    OpenDriver link;
    if (!Opened(state, link))
        return;
    SilentWindow window;
    if (state.range(0))
        link.driver.SetReceiveWindow(&window);
    std::this_thread::sleep_for(200ms);
    CountIdleWakeups(state, 3s, {::gettid(), link.peer.ThreadId()});
    link.driver.SetReceiveWindow(nullptr);
}
BENCHMARK(BM_IdleDriverWakeups)->ArgName("window")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
