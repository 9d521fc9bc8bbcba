// term_view_cat: a window with one local tab on a 200×60 grid runs `cat` of a generated mixed file (prose, code,
// SGR and true colour, CJK, box drawing, wrapping lines). Prints the wall time from the start of the shell to the
// child's exit reaching the view, and the frames the window drew in each full second meanwhile.
// Usage: term_view_cat [--make FILE MB] | [FILE]. Needs a display (run_under_xvfb.sh provides one).
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/common/mixed_output.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/window.h"

using namespace vh;
using namespace vh::term_ui;

namespace {

void make_corpus(const char* path, size_t megabytes)
{
    std::mt19937 rng(7);
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    for (size_t i = 0; written < megabytes * 1024 * 1024; ++i) {
        std::string line = bench::mixed_output_line(i, rng);
        line += "\n";
        out << line;
        written += line.size();
    }
}

struct Run {
    std::chrono::steady_clock::time_point start;
    std::optional<std::chrono::steady_clock::time_point> end;
    std::vector<uint64_t> frames_per_second;
};

ui::Task<void> sample_frames(ui::WindowHandle<TerminalView> handle, ui::AsyncApp cx, Run* run)
{
    uint64_t last = 0;
    for (;;) {
        co_await cx.timer(std::chrono::seconds(1));
        if (run->end)
            co_return;
        auto frames = cx.update_window(handle, [](TerminalView&, ui::Window& w, ui::Context<TerminalView>&) {
            return w.frame_count();
        });
        if (!frames.has_value())
            co_return;
        run->frames_per_second.push_back(*frames - last);
        last = *frames;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make") {
        make_corpus(argv[2], std::stoul(argv[3]));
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
        make_corpus(name, 1);
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: term_view_cat [--make FILE MB] | FILE\n");
        return 2;
    }
    const std::string file = smoke_file.empty() ? std::string(argv[1]) : smoke_file;
    TerminalAppearance appearance = TerminalAppearance::default_appearance();
    appearance.font.family = "DejaVu Sans Mono";
    appearance.font_size = {12, FontSize::Unit::Pixels};
    appearance.padding = {0, 0, 0, 0};
    appearance.cursor_blink_enabled = false;
    LocalShellRequest request;
    request.size = TerminalSize{7, 14, 200, 60};
    request.command = "cat '" + file + "'";
    Run run;
    run.start = std::chrono::steady_clock::now();
    auto started = start_local_terminal(request, appearance);
    if (!started.has_value()) {
        std::fprintf(stderr, "%s\n", started.error().to_string().c_str());
        return 1;
    }
    std::optional<TerminalView> view(std::move(*started));
    const int code = ui::App::run([&](ui::App& app) {
        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({7 * 200, 14 * 60});
        options.title = "term_view_cat";
        auto handle = ui::open_window<TerminalView>(app, options, [&](ui::Window&, ui::App& a) {
            return a.new_entity<TerminalView>([&] { return std::move(*view); });
        });
        if (!handle)
            return;
        ui::WindowHandle<TerminalView> h = *handle;
        (void)h.update(app, [&run](TerminalView& v, ui::Window& w, ui::Context<TerminalView>& cx) {
            v.focus_handle().focus(w);
            v.set_exit_callback([&run, &app = cx.app()] {
                run.end = std::chrono::steady_clock::now();
                app.quit();
            });
        });
        app.spawn([h, &run](ui::AsyncApp cx) { return sample_frames(h, cx, &run); }).detach();
    });
    if (!smoke_file.empty())
        std::remove(smoke_file.c_str());
    if (!run.end)
        return code == 0 ? 1 : code;
    const double seconds = std::chrono::duration<double>(*run.end - run.start).count();
    uint64_t fewest = run.frames_per_second.empty() ? 0 : UINT64_MAX;
    for (auto f : run.frames_per_second)
        fewest = std::min(fewest, f);
    std::string each;
    for (auto f : run.frames_per_second)
        each += (each.empty() ? "" : " ") + std::to_string(f);
    std::printf("vornhale wall %.2f s, frames in the slowest full second %llu (%zu full seconds: %s)\n", seconds,
                static_cast<unsigned long long>(fewest), run.frames_per_second.size(), each.c_str());
    return 0;
}
