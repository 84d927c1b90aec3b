/*
 * Measures the time of one MulDiv call per iteration.
 */
#include "platform/MulDiv.h"

#include <benchmark/benchmark.h>

static void BM_MulDiv(benchmark::State& state)
{
    int a = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MulDiv(a, 46080, 1000000));
        // A changing argument keeps one computed result from serving every pass.
        ++a;
    }
}
BENCHMARK(BM_MulDiv);
