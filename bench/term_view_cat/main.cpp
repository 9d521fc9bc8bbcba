// term_view_cat: a window with one local tab on a 200×60 grid runs `cat` of a generated mixed file (prose, code,
// SGR and true colour, CJK, box drawing, wrapping lines). Prints the wall time from the start of the shell to the
// child's exit reaching the view, and the frames the window drew in each full second meanwhile.
// Usage:
//   term_view_cat --make FILE MB        writes the corpus
//   term_view_cat FILE                  one timed window, as above
//   term_view_cat --run COMMAND         a window running COMMAND (the same look), its frames printed at its end
//   term_view_cat --time NAME -- ARGV   runs any terminal and prints the wall time from its exec until the screen
//                                       shows the end marker (see cat_under_xvfb.sh), the same clock for every
//                                       terminal
// Needs a display (run_under_xvfb.sh provides one).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/common/terminal_cat.h"
#include "bench/common/x_screen.h"
#include "bench/programs.h"

namespace term_view_cat {

using namespace vh;
using namespace vh::term_ui;

namespace {

// The end marker: the first row all pure red, the second all pure green (true colour; xterm's nearest palette
// entries are the same colours). Read at five places along each row, a cell's height apart.
bool marker_shown(const bench::XScreen& x, const bench::XArea& window)
{
    auto row = [&](int y, bool red) {
        for (int i = 1; i <= 5; ++i) {
            auto p = x.pixels({ window.x + window.width * i / 6, window.y + y, 1, 1 });
            if (p.size() < 3)
                return false;
            const int b = p[0], g = p[1], r = p[2];
            if (red ? !(r > 200 && g < 60 && b < 60) : !(g > 200 && r < 60 && b < 60))
                return false;
        }
        return true;
    };
    return row(8, true) && row(bench::cat_grid.cell_height + 8, false);
}

int time_terminal(const std::string& name, std::vector<char*> argv)
{
    auto x = bench::XScreen::connect();
    if (!x) {
        std::fprintf(stderr, "term_view_cat: no X server\n");
        return 1;
    }
    const auto before = x->mapped_windows();
    const auto start = std::chrono::steady_clock::now();
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    std::optional<double> seconds;
    std::optional<xcb_window_t> window;
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(10)) {
        if (!window)
            window = x->wait_for_new_window(before, 200, 200, std::chrono::milliseconds(0));
        if (window) {
            auto area = x->area(*window);
            if (area && marker_shown(*x, *area)) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window)
        if (auto area = x->area(*window))
            std::printf("%s window %d×%d\n", name.c_str(), area->width, area->height);
    // The terminal ends by itself a moment after its marker (ours prints its frames then).
    for (int i = 0; pid > 0 && i < 1000 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (!seconds) {
        std::fprintf(stderr, "term_view_cat: %s never showed the end marker%s\n", name.c_str(),
                     window ? "" : " (nor a window)");
        return 1;
    }
    std::printf("%s wall %.2f s (exec to the last byte drawn)\n", name.c_str(), *seconds);
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make") {
        bench::write_mixed_corpus(argv[2], std::stoul(argv[3]));
        return 0;
    }
    if (argc > 4 && std::string(argv[1]) == "--time" && std::string(argv[3]) == "--")
        return time_terminal(argv[2], std::vector<char*>(argv + 4, argv + argc));
    if (argc == 3 && std::string(argv[1]) == "--run") {
        LocalShellRequest request;
        request.size = bench::cat_grid;
        request.config.scrollback_lines = bench::cat_scrollback;
        request.command = argv[2];
        bench::CatRun run;
        run.start = std::chrono::steady_clock::now();
        auto started = start_local_terminal(request, bench::cat_appearance());
        if (!started.has_value()) {
            std::fprintf(stderr, "%s\n", started.error().to_string().c_str());
            return 1;
        }
        const int code = bench::run_cat_window(std::move(*started), "term_view_cat", run);
        if (run.end)
            bench::print_cat_frames("vornhale", run);
        return code;
    }
    // CI's smoke run: a 1 MB file, offscreen when there is no display.
    std::string smoke_file;
    if (std::getenv("VH_BENCH_SMOKE")) {
        char name[] = "/tmp/term_view_cat_XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0)
            return 1;
        ::close(fd);
        smoke_file = name;
        bench::write_mixed_corpus(name, 1);
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: term_view_cat [--make FILE MB] | FILE\n");
        return 2;
    }
    const std::string file = smoke_file.empty() ? std::string(argv[1]) : smoke_file;
    LocalShellRequest request;
    request.size = bench::cat_grid;
    request.config.scrollback_lines = bench::cat_scrollback;
    request.command = "cat '" + file + "'";
    bench::CatRun run;
    run.start = std::chrono::steady_clock::now();
    auto started = start_local_terminal(request, bench::cat_appearance());
    if (!started.has_value()) {
        std::fprintf(stderr, "%s\n", started.error().to_string().c_str());
        return 1;
    }
    const int code = bench::run_cat_window(std::move(*started), "term_view_cat", run);
    if (!smoke_file.empty())
        std::remove(smoke_file.c_str());
    if (!run.end)
        return code == 0 ? 1 : code;
    bench::print_cat_result("vornhale", run);
    return 0;
}

} // namespace term_view_cat

int term_view_cat_main(int argc, char** argv)
{
    return term_view_cat::run(argc, argv);
}
