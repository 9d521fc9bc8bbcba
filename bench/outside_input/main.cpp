// What hostile outside input costs. Goals: reading a JSON object is linear in its keys (64,000 keys well under a
// second; 65 ms here, 10.8 s when each key searched the ones before it); the events stream's line reader costs a
// constant per line and per byte, so 16 MiB of 2-byte lines read well under a second (0.3 s here) and 1 KiB lines at
// gigabytes a second.
#include "app/sync/sse.h"
#include "base/json.h"
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace outside_input {

namespace {

using namespace vh;

void BM_JsonObjectOf64000Keys(benchmark::State& state)
{
    std::string text = "{";
    for (int i = 0; i < 64000; ++i)
        text += fmt::format("{}\"key-{}\":{}", i ? "," : "", i, i);
    text += "}";
    for (auto _ : state) {
        auto value = json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// 16 MiB of lines of the given length (LF included), fed in 16 KiB chunks as libcurl hands them over.
void BM_SseLines(benchmark::State& state)
{
    const size_t line_length = size_t(state.range(0));
    std::string line(line_length - 1, ':');
    line += '\n';
    std::string body;
    while (body.size() < (16u << 20))
        body += line;
    for (auto _ : state) {
        app::SseLineReader reader;
        size_t lines = 0;
        for (size_t at = 0; at < body.size(); at += 16384) {
            auto chunk = std::string_view(body).substr(at, 16384);
            reader.feed(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
            while (auto next = reader.next_line())
                ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_JsonObjectOf64000Keys", BM_JsonObjectOf64000Keys)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SseLines", BM_SseLines)->Arg(2)->Arg(1024)->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace outside_input

int outside_input_main(int argc, char** argv)
{
    outside_input::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
