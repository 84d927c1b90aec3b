#include "drivers/IRSignal.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

// A learned-looking frame: lead mark and space, 32 bits of short marks with short or long spaces, a gap.
QByteArray Frame(quint32 code)
{
    QByteArray timing;
    IRTiming::AppendRun(timing, 415);
    IRTiming::AppendRun(timing, 207);
    for (int bit = 0; bit < 32; ++bit) {
        IRTiming::AppendRun(timing, 26);
        IRTiming::AppendRun(timing, (code >> bit) & 1 ? 78 : 26);
    }
    IRTiming::AppendRun(timing, 26);
    IRTiming::AppendRun(timing, 1800);
    return timing;
}

// One received signal against 10,000 stored triggers, the last of which matches.
void BM_MatchAgainstTriggers(benchmark::State& state)
{
    constexpr int kTriggers = 10000;
    std::vector<std::unique_ptr<CIRSignal>> triggers;
    for (int i = 0; i < kTriggers; ++i) {
        auto trigger = std::make_unique<CIRSignal>();
        trigger->SetData(Frame(0x10000u + quint32(i) * 7919u), SIGFAM_IR, false, true);
        triggers.push_back(std::move(trigger));
    }
    CIRSignal received;
    QByteArray timing;
    triggers.back()->GetData(timing, SIGFAM_IR);
    received.SetData(timing, SIGFAM_IR, false, true);
    for (auto _ : state) {
        int matches = 0;
        for (const auto& trigger : triggers)
            matches += received.Matches(trigger.get(), SIGFAM_IR, 0) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * kTriggers);
}
BENCHMARK(BM_MatchAgainstTriggers);

} // namespace
