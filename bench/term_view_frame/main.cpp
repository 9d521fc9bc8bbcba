// term_view_frame: one frame of a 200×60 terminal grid drawn headless. FullChange alternates between two screens
// that differ on every row (colour runs, backgrounds, box drawing, wide characters); OneLineScroll adds a line at
// the bottom of a full screen; Idle draws with nothing changed. KeyEcho is the frame after a typed letter's echo on
// an 80×24 screen of output, the one a keystroke waits for. Goal: FullChange ≤ 4 ms median.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "term_engine/processor.h"
#include "term_engine/terminal.h"
#include "terminal_ui/grid/grid_paint.h"
#include "terminal_ui/grid/incremental_snapshot.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/text_system.h"

namespace term_view_frame {

using namespace vh;

namespace {

constexpr size_t columns = 200;
constexpr size_t rows = 60;

std::string screen_line(size_t seed, size_t line)
{
    std::string s;
    const size_t k = seed * 7919 + line * 104729;
    switch (line % 5) {
    case 0: // colour runs
        for (size_t i = 0; i < 20; ++i)
            s += "\x1b[3" + std::to_string((k + i) % 8) + "mword" + std::to_string((k + i) % 100) + "\x1b[0m ";
        break;
    case 1: // backgrounds and true colour
        for (size_t i = 0; i < 12; ++i)
            s += "\x1b[48;5;" + std::to_string((k + i) % 256) + ";38;2;" + std::to_string((k * 3 + i) % 256) +
                 ";200;100m cell " + std::to_string(i) + " \x1b[0m";
        break;
    case 2: // box drawing
        s += "┌";
        for (size_t i = 0; i < 60 + k % 20; ++i)
            s += i % 10 == 0 ? "┬" : "─";
        s += "┐ │ ╔═══╗ ░▒▓█";
        break;
    case 3: // wide characters
        for (size_t i = 0; i < 30; ++i)
            s += (k + i) % 2 ? "漢字" : "かな";
        s += " mixed text " + std::to_string(k);
        break;
    default: // code
        s += "    if (value_" + std::to_string(k % 1000) + " > limit) { return compute(value, " +
             std::to_string(k % 77) + "); } // comment";
        break;
    }
    return s;
}

void fill_screen(term::Terminal& term, term::Processor& proc, size_t seed)
{
    std::string all = "\x1b[H\x1b[2J";
    for (size_t l = 0; l < rows; ++l)
        all += screen_line(seed, l) + (l + 1 < rows ? "\r\n" : "");
    proc.advance(term, all);
}

struct Scene {
    term_ui::GridFrame frame;
    term_ui::GridLayoutCache cache;
};

term_ui::GridFrame base_frame(float cell_width, float line_height, float font_size)
{
    term_ui::GridFrame f;
    f.cell_width = cell_width;
    f.line_height = line_height;
    f.font_size = font_size;
    f.font_family = "DejaVu Sans Mono";
    f.default_background = ui::Hsla{0, 0, 0.1f, 1};
    f.background_fill = f.default_background;
    f.cursor_color = ui::Hsla{0.3f, 1, 0.5f, 1};
    f.cursor_visible = true;
    f.columns = columns;
    f.rows = rows;
    return f;
}

term_ui::ColorSource colors()
{
    term_ui::ColorSource c{term_ui::default_terminal_palette(), false};
    return c;
}

// Five one-second repetitions; CI's smoke run (VH_BENCH_SMOKE) takes one brief one.
void budget(benchmark::internal::Benchmark* b)
{
    if (std::getenv("VH_BENCH_SMOKE") == nullptr)
        b->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
}

struct Bench {
    ui::test::TestApp t;
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    ui::Window* window = nullptr;
    float cw = 8, lh = 17, fs = 14;
    size_t grid_columns, grid_rows;

    explicit Bench(size_t grid_columns = columns, size_t grid_rows = rows)
        : grid_columns(grid_columns), grid_rows(grid_rows)
    {
        ui::Font font;
        font.family = "DejaVu Sans Mono";
        auto& ts = ui::TextSystem::instance();
        cw = ts.metrics(ts.resolve_font(font), fs).advance_m;
        auto s = scene;
        auto h = t.open_scene(
            [s](ui::Window&) {
                return ui::AnyElement(ui::div().size_full().child(
                    ui::canvas([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                               [s](ui::Bounds b, int&, ui::Window& w, ui::App&) {
                                   term_ui::paint_terminal_grid(s->cache, s->frame, b, w);
                               })
                        .size_full()));
            },
            {cw * float(grid_columns), lh * float(grid_rows)});
        window = h.window(t.app());
        scene->frame = base_frame(cw, lh, fs);
        scene->frame.columns = grid_columns;
        scene->frame.rows = grid_rows;
    }

    // The view's render pass: the damage and the rows it names from the engine, the snapshot keeping the other
    // rows of the last frame, frame fields, then draw. A bench that draws several terminals keeps a snapshot each.
    void frame(term::Terminal& term, term_ui::IncrementalSnapshot& snapshot)
    {
        term_ui::SnapshotInputs in;
        in.colors = colors();
        const term::Damage damage = term.take_damage();
        const bool keep = snapshot.keeps_rows(grid_columns, grid_rows, in);
        auto content = keep ? term.renderable_content(damage) : term.renderable_content();
        scene->frame.snapshot = snapshot.build(content, grid_columns, grid_rows, in);
        if (!scene->frame.snapshot) {
            content = term.renderable_content();
            scene->frame.snapshot = snapshot.build(content, grid_columns, grid_rows, in);
        }
        scene->frame.full_damage = damage.full;
        scene->frame.cursor_line = size_t(content.cursor.point.line);
        scene->frame.cursor_column = content.cursor.point.column;
        window->refresh();
        window->draw();
    }
};

void BM_FullChangeFrame(benchmark::State& state)
{
    Bench b;
    term::Terminal a({.history_lines = 0}, {.columns = columns, .screen_lines = rows}, {});
    term::Terminal c({.history_lines = 0}, {.columns = columns, .screen_lines = rows}, {});
    term::Processor pa, pc;
    fill_screen(a, pa, 1);
    fill_screen(c, pc, 2);
    term_ui::IncrementalSnapshot sa, sc;
    size_t n = 0;
    for (auto _ : state) {
        // Every row differs from the last frame's, which the engine reports as full damage.
        const bool odd = ++n % 2;
        (odd ? a : c).mark_fully_damaged();
        b.frame(odd ? a : c, odd ? sa : sc);
    }
    state.counters["shaped_per_frame"] = double(b.scene->cache.shaped_runs) / double(n);
}

void BM_OneLineScrollFrame(benchmark::State& state)
{
    Bench b;
    term::Terminal term({.history_lines = 1000}, {.columns = columns, .screen_lines = rows}, {});
    term::Processor proc;
    fill_screen(term, proc, 1);
    term_ui::IncrementalSnapshot snapshot;
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        proc.advance(term, "\r\n" + screen_line(n, n));
        ++n;
        state.ResumeTiming();
        b.frame(term, snapshot);
    }
}

void BM_IdleFrame(benchmark::State& state)
{
    Bench b;
    term::Terminal term({.history_lines = 0}, {.columns = columns, .screen_lines = rows}, {});
    term::Processor proc;
    fill_screen(term, proc, 1);
    term_ui::IncrementalSnapshot snapshot;
    b.frame(term, snapshot);
    for (auto _ : state)
        b.frame(term, snapshot);
}

void BM_KeyEchoFrame(benchmark::State& state)
{
    constexpr size_t key_columns = 80, key_rows = 24;
    Bench b(key_columns, key_rows);
    term::Terminal term({.history_lines = 1000}, {.columns = key_columns, .screen_lines = key_rows}, {});
    term::Processor proc;
    std::string output = "\x1b[H\x1b[2J";
    for (size_t l = 0; l + 1 < key_rows; ++l)
        output += screen_line(3, l).substr(0, 60) + "\x1b[0m\r\n";
    proc.advance(term, output + "$ ");
    term_ui::IncrementalSnapshot snapshot;
    b.frame(term, snapshot);
    size_t typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A line of letters typed, then rubbed out again, so the prompt never wraps.
        proc.advance(term, typed++ % 40 < 20 ? "a" : "\b \b");
        state.ResumeTiming();
        b.frame(term, snapshot);
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_FullChangeFrame", BM_FullChangeFrame)
        ->Unit(benchmark::kMillisecond)->Apply(budget);
    benchmark::RegisterBenchmark("BM_OneLineScrollFrame", BM_OneLineScrollFrame)
        ->Unit(benchmark::kMillisecond)->Apply(budget);
    benchmark::RegisterBenchmark("BM_IdleFrame", BM_IdleFrame)->Unit(benchmark::kMillisecond)->Apply(budget);
    benchmark::RegisterBenchmark("BM_KeyEchoFrame", BM_KeyEchoFrame)->Unit(benchmark::kMicrosecond)->Apply(budget);
}

} // namespace
} // namespace term_view_frame

int term_view_frame_main(int argc, char** argv)
{
    term_view_frame::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
