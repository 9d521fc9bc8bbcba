// term_view_cat: a window with one local tab on a 200×60 grid runs `cat` of a generated mixed file (prose, code,
// SGR and true colour, CJK, box drawing, wrapping lines). Prints the wall time from the start of the shell to the
// child's exit reaching the view, and the frames the window drew in each full second meanwhile.
// Usage: term_view_cat [--make FILE MB] | [FILE]. Needs a display (run_under_xvfb.sh provides one).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/common/terminal_cat.h"

using namespace vh;
using namespace vh::term_ui;

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make") {
        bench::write_mixed_corpus(argv[2], std::stoul(argv[3]));
        return 0;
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
