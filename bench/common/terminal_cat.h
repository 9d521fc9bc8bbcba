// What the terminal `cat` benchmarks share: the mixed corpus file, the view's look, a window around one terminal view
// that runs until the view's shell has exited while the frames of each full second are counted, and the result line.
#pragma once

#include "bench/common/mixed_output.h"
#include "terminal_ui/view/examples/view_window.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/window.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vh::bench {

// `megabytes` of mixed lines (the same file for every run: the generator is seeded).
inline void write_mixed_corpus(const std::filesystem::path& path, size_t megabytes)
{
    std::mt19937 rng(7);
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    for (size_t i = 0; written < megabytes * 1024 * 1024; ++i) {
        std::string line = mixed_output_line(i, rng);
        line += "\n";
        out << line;
        written += line.size();
    }
}

// 12 px DejaVu Sans Mono without padding or a blinking cursor: 7×14 px cells, a 200×60 grid in 1400×840 beside the
// scrollbar's column.
inline term_ui::TerminalAppearance cat_appearance()
{
    term_ui::TerminalAppearance appearance = term_ui::TerminalAppearance::default_appearance();
    appearance.font.family = "DejaVu Sans Mono";
    appearance.font_size = { 12, term_ui::FontSize::Unit::Pixels };
    appearance.padding = { 0, 0, 0, 0 };
    appearance.cursor_blink_enabled = false;
    appearance.line_height_factor = 14.f / 12.f; // whole 14 px lines, as the other terminals get
    return appearance;
}

inline constexpr term_ui::TerminalSize cat_grid { 7, 14, 200, 60 };
// History lines kept, the same in every terminal compared.
inline constexpr size_t cat_scrollback = 10000;

struct CatRun {
    std::chrono::steady_clock::time_point start; // set by the caller before its session starts
    std::optional<std::chrono::steady_clock::time_point> end;
    std::vector<uint64_t> frames_per_second;
};

namespace detail {

inline ui::Task<void> sample_frames(ui::WindowHandle<term_ui::TerminalView> handle, ui::AsyncApp cx, CatRun* run)
{
    uint64_t last = 0;
    for (;;) {
        co_await cx.timer(std::chrono::seconds(1));
        if (run->end)
            co_return;
        auto frames = cx.update_window(handle, [](term_ui::TerminalView&, ui::Window& w, ui::Context<term_ui::TerminalView>&) {
            return w.frame_count();
        });
        if (!frames.has_value())
            co_return;
        run->frames_per_second.push_back(*frames - last);
        last = *frames;
    }
}

} // namespace detail

// Runs the application with `view` focused in a window titled `title` until its shell exits (the end is noted in
// `run`), counting the frames drawn in each full second. Returns the application's exit code.
inline int run_cat_window(term_ui::TerminalView view, const char* title, CatRun& run)
{
    const term_ui::examples::ViewWindowOptions window { { cat_grid.cell_width * cat_grid.columns + term_ui::scrollbar_reservation,
                                                          cat_grid.cell_height * cat_grid.rows },
                                                        title, {} };
    return term_ui::examples::run_view_window(std::move(view), window,
                                              [&run](ui::App& app, ui::WindowHandle<term_ui::TerminalView> h) {
        (void)h.update(app, [&run](term_ui::TerminalView& v, ui::Window&, ui::Context<term_ui::TerminalView>& cx) {
            v.set_exit_callback([&run, &app = cx.app()] {
                run.end = std::chrono::steady_clock::now();
                app.quit();
            });
        });
        app.spawn([h, &run](ui::AsyncApp cx) { return detail::sample_frames(h, cx, &run); }).detach();
    });
}

// "frames in the slowest full second 60 (12 full seconds: 61 60 ...)".
inline std::string cat_frames_text(const CatRun& run)
{
    uint64_t fewest = run.frames_per_second.empty() ? 0 : UINT64_MAX;
    std::string each;
    for (auto f : run.frames_per_second) {
        fewest = std::min(fewest, f);
        each += (each.empty() ? "" : " ") + std::to_string(f);
    }
    return "frames in the slowest full second " + std::to_string(fewest) + " ("
        + std::to_string(run.frames_per_second.size()) + " full seconds: " + each + ")";
}

// "<label> frames in the slowest full second 60 (...)".
inline void print_cat_frames(const char* label, const CatRun& run)
{
    std::printf("%s %s\n", label, cat_frames_text(run).c_str());
    std::fflush(stdout);
}

// "<label> wall 12.34 s, frames in the slowest full second 60 (...)".
inline void print_cat_result(const char* label, const CatRun& run)
{
    const double seconds = std::chrono::duration<double>(*run.end - run.start).count();
    std::printf("%s wall %.2f s, %s\n", label, seconds, cat_frames_text(run).c_str());
    std::fflush(stdout);
}

} // namespace vh::bench
