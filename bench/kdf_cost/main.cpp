// The key derivation at the largest costs a server may ask for (the ends of the work bound, with one lane and with
// four): the time one sign-in attempt can cost here. Goal: each within about ten seconds on a desktop.
// VH_BENCH_SMOKE=1 derives only at the smallest cost.
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "vornhale_core/crypto/kdf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kdf_cost {

namespace {

using namespace vh;

void BM_KeyDerivation(benchmark::State& state)
{
    core::KdfParams params { std::vector<uint8_t>(32, 7), uint32_t(state.range(0)), uint32_t(state.range(1)),
                             uint32_t(state.range(2)) };
    const uint8_t password[] = { 'p', 'w' };
    for (auto _ : state) {
        auto key = core::derive_keys(password, params);
        if (!key)
            state.SkipWithError(key.error().to_string().c_str());
        benchmark::DoNotOptimize(key);
    }
}

void kdf_costs(benchmark::internal::Benchmark* b)
{
    b->Args({ core::kdf_min_memory_kib, core::kdf_min_iterations, 1 });
    if (std::getenv("VH_BENCH_SMOKE"))
        return;
    // The largest accepted work, at each end of the bound, with one lane and with four.
    for (int64_t lanes : { 1, 4 }) {
        b->Args({ core::kdf_max_memory_kib, 4, lanes });
        b->Args({ 256 * 1024, 16, lanes });
        b->Args({ 64 * 1024, 64, lanes });
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_KeyDerivation", BM_KeyDerivation)
        ->Apply(kdf_costs)->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace kdf_cost

int kdf_cost_main(int argc, char** argv)
{
    kdf_cost::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
