// Cost of the generator's draws: the raw output and the two range helpers
// that the scene and built-in code call.
#include <benchmark/benchmark.h>

#include "engine/core/Random.h"

namespace {

void BM_MT_GenInt32(benchmark::State& state) {
    MT_Seed(5489);
    for (auto _ : state)
        benchmark::DoNotOptimize(MT_GenInt32());
}
BENCHMARK(BM_MT_GenInt32);

void BM_Rand_BelowScaled(benchmark::State& state) {
    MT_Seed(5489);
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Rand_BelowScaled(n));
}
BENCHMARK(BM_Rand_BelowScaled)->Arg(10)->Arg(1000000);

void BM_Rand_RealBelow(benchmark::State& state) {
    MT_Seed(5489);
    for (auto _ : state)
        benchmark::DoNotOptimize(Rand_RealBelow(1.0));
}
BENCHMARK(BM_Rand_RealBelow);

} // namespace
