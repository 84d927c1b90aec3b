#include "drivers/IRSignal.h"
#include "drivers/SendDevice.h"
#include "drivers/SignalSendQueue.h"
#include "platform/Settings.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace
{

class Device : public ISendDevice
{
public:
    int GetZone() const override { return 0; }
};

// From queueing a send to the worker taking it, with no zone hold and no device delay. The worker polls
// without pause, so what is measured is the queue's own cost and the hand-over between the two threads.
void BM_QueueToTaken(benchmark::State& state)
{
    const int savedZoneDelay = g_nZoneDelay;
    g_nZoneDelay = 0;
    CSignalSendQueue queue;
    Device device;
    CIRSignal signal;
    std::atomic<long> taken{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const int i = queue.GetNextReadyDevice();
            if (i >= 0 && queue.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
                taken.fetch_add(1, std::memory_order_release);
                queue.DeviceSent(i, true);
            }
        }
    });
    long queued = 0;
    for (auto _ : state) {
        queue.AddSignal(&device, nullptr, &signal, 0, 0, false, -2, 0, 0);
        ++queued;
        while (taken.load(std::memory_order_acquire) < queued) {
        }
    }
    stop = true;
    worker.join();
    g_nZoneDelay = savedZoneDelay;
}
BENCHMARK(BM_QueueToTaken)->UseRealTime();

} // namespace
