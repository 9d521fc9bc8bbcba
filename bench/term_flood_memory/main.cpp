// term_flood_memory: a window with one terminal tab (local shell, or SSH to OpenSSH's sshd on loopback) on a
// 200×60 grid takes a flood of bells or of DA1 queries (`ESC [ c`, each answered by the terminal and written back
// to the shell) from a program; prints the process's resident memory just before the flood, its peak during the
// flood and the memory at its end. Goal: peak and end within 20 MiB of the start.
// Usage:
//   term_flood_memory [MB]                   every case, each in a process of its own (default 100 MB)
//   term_flood_memory --case local|ssh bells|da1 MB
// Needs a display (xvfb-run); under VH_BENCH_SMOKE every case runs with 1 MB, offscreen without a display.
#include <cctype>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/common/ssh_tab.h"
#include "bench/common/terminal_cat.h"
#include "bench/programs.h"

namespace term_flood_memory {

using namespace vh;
using namespace vh::term_ui;

namespace {

constexpr double goal_mib = 20;
// Before the flood the shell waits this long, so the window is up and its memory settled when sampling starts.
constexpr auto settle = std::chrono::seconds(2);

size_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

double mib(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The flood as a shell command: `megabytes` of BEL bytes, or of DA1 queries, between two pauses.
std::string flood_command(const std::string& kind, size_t megabytes)
{
    const size_t bytes = megabytes * 1'000'000;
    const std::string flood = kind == "bells"
        ? "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\000' '\\007'"
        : "yes \"$(printf '\\033[c')\" | tr -d '\\n' | head -c " + std::to_string(bytes / 3 * 3);
    // The history is filled first, so what it keeps of the flood adds nothing to the memory measured.
    return "seq 1 " + std::to_string(bench::cat_scrollback + bench::cat_grid.rows) + "; sleep " + std::to_string(settle.count()) + "; " + flood + "; sleep 1";
}

// Samples the resident memory every 50 ms on a thread of its own.
class Sampler {
public:
    Sampler() : m_thread([this] { run(); }) {}
    ~Sampler() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::pair<double, size_t>> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop) {
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            {
                std::lock_guard lock(m_mutex);
                m_samples.emplace_back(at, resident_bytes());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::vector<std::pair<double, size_t>> m_samples;
    std::thread m_thread;
};

// Start: the last sample before the flood begins; peak: the largest after it; end: the last one.
bool report(const std::string& label, Sampler& sampler, double wall)
{
    sampler.stop();
    const auto samples = sampler.samples();
    const double flood_at = double(settle.count()) - 0.2;
    size_t start = 0, peak = 0, end = samples.empty() ? 0 : samples.back().second;
    for (const auto& [at, bytes] : samples) {
        if (at <= flood_at)
            start = bytes;
        else
            peak = std::max(peak, bytes);
    }
    const double peak_above = mib(peak) - mib(start), end_above = mib(end) - mib(start);
    const bool met = peak_above <= goal_mib && end_above <= goal_mib;
    std::printf("%s: start %.1f MiB, peak %+.1f MiB, end %+.1f MiB, wall %.1f s (goal: within %.0f MiB) %s\n",
                label.c_str(), mib(start), peak_above, end_above, wall, goal_mib, met ? "met" : "NOT met");
    std::fflush(stdout);
    return met;
}

int run_case(const std::string& where, const std::string& kind, size_t megabytes)
{
    const std::string label = where + " " + std::to_string(megabytes) + " MB of " + (kind == "bells" ? "bells" : "DA1 queries");
    // The same script for both tabs (the server runs on this machine), so no quoting stands between them.
    char script_name[] = "/tmp/vh-flood-XXXXXX";
    const int fd = ::mkstemp(script_name);
    if (fd < 0)
        return 1;
    ::close(fd);
    const std::string script = script_name;
    std::ofstream(script) << flood_command(kind, megabytes) << "\n";
    bench::CatRun run;
    std::unique_ptr<bench::SshServed> served;
    std::optional<bench::SshTab> tab;
    std::optional<TerminalView> view;
    Sampler sampler;
    run.start = std::chrono::steady_clock::now();
    if (where == "ssh") {
        served = bench::serve_sshd();
        if (!served)
            return 1;
        // Typed ahead of the prompt; the shell's end closes the session and so the tab.
        auto started = bench::start_ssh_tab(served->info, bench::cat_grid, false, "exec sh '" + script + "'\n");
        if (!started)
            return 1;
        tab.emplace(std::move(*started));
        view.emplace(std::move(tab->session.runtime), std::move(tab->wake), bench::cat_appearance());
    } else {
        LocalShellRequest request;
        request.size = bench::cat_grid;
        request.config.scrollback_lines = bench::cat_scrollback;
        request.command = "sh '" + script + "'";
        auto started = start_local_terminal(request, bench::cat_appearance());
        if (!started.has_value()) {
            std::fprintf(stderr, "%s\n", started.error().to_string().c_str());
            return 1;
        }
        view.emplace(std::move(*started));
    }
    const int code = bench::run_cat_window(std::move(*view), "term_flood_memory", run);
    ::unlink(script.c_str());
    if (!run.end) {
        std::fprintf(stderr, "%s: the shell never ended\n", label.c_str());
        return code == 0 ? 1 : code;
    }
    // The goal is printed, not enforced: a sanitizer's quarantine alone holds more than it.
    (void)report(label, sampler, std::chrono::duration<double>(*run.end - run.start).count());
    if (tab) {
        // The session's threads end with the connection; the process ends here without waiting on them.
        tab->session.helper.detach();
        tab->session.bridge.detach();
    }
    served.reset();
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--case")
        ::_exit(run_case(args[1], args[2], std::stoul(args[3])));
    // The first argument, when a number, is the flood's size in MB (benchmark runners pass flags of their own).
    size_t megabytes = 100;
    if (!args.empty() && !args[0].empty() && std::isdigit(static_cast<unsigned char>(args[0][0])))
        megabytes = std::stoul(args[0]);
    if (std::getenv("VH_BENCH_SMOKE")) {
        megabytes = 1;
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // Each case in a fresh process, so one's memory is not the next one's start.
    int failures = 0;
    for (const char* where : { "local", "ssh" })
        for (const char* kind : { "bells", "da1" }) {
            pid_t pid = ::fork();
            if (pid == 0) {
                const std::string mb = std::to_string(megabytes);
                ::execl("/proc/self/exe", argv[0], "--case", where, kind, mb.c_str(), nullptr);
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    return failures == 0 ? 0 : 1;
}

} // namespace term_flood_memory

int term_flood_memory_main(int argc, char** argv)
{
    return term_flood_memory::run(argc, argv);
}
