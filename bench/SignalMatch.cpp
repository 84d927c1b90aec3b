// A received code against the receive triggers of 10,000 buttons on 200 devices, as the main window runs them:
// each registered button's trigger through MatchIrTrigger. The triggers are learned-looking codes of four kinds
// (32-bit codes with a repeat frame after a separator, 12-bit and 20-bit codes, and Manchester-coded ones)
// whose codes share most of their bits with others of their kind, so many refusals come late in a frame. The received
// code is one trigger as another interface learned it: its lead mark longer and every run a few ticks off. Target:
// under 1 ms for the 10,000.
#include "app/ReceivedSignals.h"
#include "drivers/IRSignal.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

constexpr int kDevices = 200;
constexpr int kButtonsPerDevice = 50;
constexpr int kCodesPerAddress = 40;
constexpr int kMatchingButton = 5003;

struct Runs {
    QList<int> ticks;
    void Add(int mark, int space) { ticks << mark << space; }
    void Bits(quint32 value, int count, int mark, int zero, int one)
    {
        for (int bit = 0; bit < count; ++bit)
            Add(mark, (value >> bit) & 1 ? one : zero);
    }
};

// Lead, address and command bits, stop mark, gap; then a separator and the short repeat frame.
Runs ThirtyTwoBit(quint32 address, quint32 command)
{
    Runs r;
    r.Add(415, 207);
    r.Bits(address | (command << 16) | (~command << 24), 32, 26, 26, 78);
    r.Add(26, 1800);
    r.Add(1, 600);
    r.Add(415, 104);
    r.Add(26, 4400);
    return r;
}

// Low bits first, so codes of one device differ early and the device's bits come last.
Runs PulseWidth(quint32 value, int bits)
{
    Runs r;
    r.Add(110, 28);
    for (int bit = 0; bit < bits; ++bit)
        r.Add((value >> bit) & 1 ? 55 : 28, 28);
    r.ticks.last() = 1200;
    return r;
}

// Half-bits of 41 ticks; equal neighbouring halves merge into one run of 82.
// High bits first, so codes of one device share their start.
Runs Manchester(quint32 value)
{
    QList<bool> halves;
    for (int bit = 13; bit >= 0; --bit) {
        const bool one = (value >> bit) & 1;
        halves << !one << one;
    }
    Runs r;
    bool level = true;
    int length = 0;
    for (const bool mark : halves) {
        if (mark != level && length > 0) {
            r.ticks << length;
            length = 0;
        }
        if (r.ticks.isEmpty() && !mark && length == 0)
            continue; // a code starts with a mark
        level = mark;
        length += 41;
    }
    r.ticks << length << 2600;
    return r;
}

Runs CodeOf(int i)
{
    const quint32 address = quint32(i / kCodesPerAddress);
    const quint32 command = quint32(i % kCodesPerAddress);
    const quint32 code = quint32(i / 4); // unique among the codes of one kind
    switch (i % 4) {
    case 0:
        return ThirtyTwoBit(address * 0x0101u, command);
    case 1:
        return PulseWidth(code, 12);
    case 2:
        return PulseWidth(code | 0xA5000, 20);
    default:
        return Manchester(0x3000 | code);
    }
}

QByteArray TimingOf(const Runs& runs)
{
    QByteArray timing;
    for (const int ticks : runs.ticks)
        IRTiming::AppendRun(timing, ticks);
    return timing;
}

// As another interface learns the code: lead mark 30 ticks longer, the other runs a few ticks off.
QByteArray Learned(Runs runs)
{
    runs.ticks[0] += 30;
    for (qsizetype i = 1; i < runs.ticks.size(); ++i) {
        if (runs.ticks[i] > 1)
            runs.ticks[i] += int(i % 7) - 3;
    }
    return TimingOf(runs);
}

struct Panels {
    Panels()
    {
        for (int d = 0; d < kDevices; ++d) {
            auto& device = devices.emplace_back(std::make_unique<CIRDevice>());
            for (int i = 0; i < kButtonsPerDevice; ++i) {
                auto* button = new CUserButton;
                button->SetDevice(device.get());
                device->AddItem(button);
                button->m_sigTrigger.SetData(TimingOf(CodeOf(d * kButtonsPerDevice + i)), SIGFAM_IR, false, true);
                triggers.UpdateSignalTrigger(button);
            }
        }
        received.SetData(Learned(CodeOf(kMatchingButton)), SIGFAM_IR, false, true);
    }
    std::vector<std::unique_ptr<CIRDevice>> devices;
    CReceivedSignals triggers;
    CIRSignal received;
};

void BM_MatchTriggers(benchmark::State& state)
{
    const Panels panels;
    const QList<CUserButton*>& buttons = panels.triggers.SignalTriggers();
    if (buttons.size() != kDevices * kButtonsPerDevice)
        state.SkipWithError("not every trigger is registered");
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        const CReceivedCode received(panels.received); // read once per code, as the dispatch does
        for (CUserButton* button : buttons)
            matches += MatchIrTrigger(button, received) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    if (matches != 1)
        state.SkipWithError("the received code does not match exactly one trigger");
    state.SetItemsProcessed(state.iterations() * buttons.size());
}
BENCHMARK(BM_MatchTriggers);

// The same through the register's dispatch, which clicks the one button matched (it has no action).
void BM_DispatchReceivedCode(benchmark::State& state)
{
    Panels panels;
    for (auto _ : state) {
        auto received = std::make_unique<CIRSignal>();
        received->CopyFrom(&panels.received, SIGFAM_IR);
        panels.triggers.Dispatch(std::move(received));
    }
    state.SetItemsProcessed(state.iterations() * kDevices * kButtonsPerDevice);
}
BENCHMARK(BM_DispatchReceivedCode)->Unit(benchmark::kMicrosecond);

// Every trigger registered again, as when the devices are reset after a change of interfaces.
void BM_RegisterTriggers(benchmark::State& state)
{
    Panels panels;
    for (auto _ : state) {
        CReceivedSignals triggers;
        for (const auto& device : panels.devices) {
            for (int i = 0; i < device->GetItemCount(); ++i)
                triggers.UpdateSignalTrigger(static_cast<CUserButton*>(device->GetItemAt(i)));
        }
        benchmark::DoNotOptimize(triggers.SignalTriggers().size());
    }
    state.SetItemsProcessed(state.iterations() * kDevices * kButtonsPerDevice);
}
BENCHMARK(BM_RegisterTriggers)->Unit(benchmark::kMillisecond);

} // namespace
