// term_view_memory: a local shell tab (200 columns, 60 rows, 10,000 lines of history) runs `cat` of 10,000 lines
// of mixed output; reports the resident memory it added above the process before the tab. Goal: ≤ 20 MiB.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/common/mixed_output.h"
#include "bench/programs.h"
#include "terminal_ui/runtime/local_shell.h"

namespace term_view_memory {

using namespace vh;
using namespace vh::term_ui;

namespace {

// Sets both the number of corpus lines and the scrollback limit, so changing it moves the two
// together.
constexpr size_t lines = 10'000;

std::string corpus()
{
    // A constant seed gives the same random sequence on every run, which keeps results comparable.
    std::mt19937 rng(42);
    std::string out;
    for (size_t i = 0; i < lines; ++i) {
        std::string line = bench::mixed_output_line(i, rng);
        out += line + "\n";
    }
    return out;
}

size_t resident_bytes()
{
    // The first two fields of statm are total and resident size, counted in pages; the total is
    // read only to reach the second. If the file can't be opened, both stay 0 and so does the
    // result.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

int run()
{
    // mkstemp overwrites the six X's in place, so this has to be a writable array.
    char path[] = "/tmp/vh-term-memory-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return 1;
    ::close(fd);
    // The temporary stream and the corpus string both end with this statement, so the file is
    // flushed before `cat` reads it and the string is gone before the baseline is taken.
    std::ofstream(path) << corpus();

    const size_t before = resident_bytes();
    LocalShellRequest request;
    request.size = TerminalSize{8, 16, 200, 60};
    request.config.scrollback_lines = lines;
    request.command = std::string("cat ") + path;
    auto runtime = start_local_shell(std::move(request));
    if (!runtime.has_value()) {
        std::fprintf(stderr, "%s\n", runtime.error().to_string().c_str());
        return 1;
    }
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        // Waiting at most 100 ms lets the loop recheck the deadline even when no event arrives.
        if (auto e = runtime->events().recv_for(std::chrono::milliseconds(100)))
            if (auto* engine = std::get_if<runtime_event::Engine>(&*e))
                exited = std::holds_alternative<term::event::ChildExit>(engine->event) ||
                         std::holds_alternative<term::event::Exit>(engine->event);
    }
    const auto scroll = runtime->scroll_state();
    // Read while `runtime` is still alive, so the tab's history counts towards the total.
    const size_t after = resident_bytes();
    ::unlink(path);
    const double mib = double(after - before) / (1024.0 * 1024.0);
    std::printf("history lines: %llu\nresident above the process before the tab: %.1f MiB (goal: <= 20 MiB) %s\n",
                static_cast<unsigned long long>(scroll.history_lines), mib, mib <= 20 ? "met" : "NOT met");
    // Reflects only whether the exit was seen: a missed memory goal prints "NOT met" but still
    // returns 0.
    return exited ? 0 : 1;
}

} // namespace term_view_memory

int term_view_memory_main(int, char**)
{
    return term_view_memory::run();
}
