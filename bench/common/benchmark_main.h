// What Google Benchmark's own main does, for a benchmark that registered its cases at run time: the benchmarks share
// one executable, and cases registered at start-up would run under every benchmark's name.
#pragma once

#include <benchmark/benchmark.h>

namespace vh::bench {

inline int run_benchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vh::bench
