// ui_text: shaping a 200-column line of mixed text cold and from the line cache, and painting a full 200×60 grid
// of text runs from the cache with the terminal's forced cell advance (goal ≤ 8 ms per grid).
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/text_system.h"

#include <benchmark/benchmark.h>

namespace ui_text {

using namespace vh::ui;

namespace {

Font mono() { return Font { .family = "DejaVu Sans Mono", .features = {}, .fallbacks = {} }; }

// Joins the parts in rotation, starting at `seed`, and cuts the result to at most 200 bytes. The
// seed must not be negative, as it indexes the array through % 7. Seeds that differ by 7 give the
// same line.
std::string mixed_line(int seed)
{
    std::string s;
    const char* parts[] = { "ls -la /var/log ", "\xE4\xB8\xAD\xE6\x96\x87 ", "caf\xC3\xA9 ", "~> ", "[ok] ", "0x1f3a ",
                            "\xE2\x94\x82 " };
    int i = seed;
    while (s.size() < 200)
        s += parts[(i++) % 7];
    // Cut at a character boundary near 200 bytes.
    size_t cut = 200;
    // Steps back while the byte at the cut continues a character. With seed 5, four rotations (192
    // bytes) and "0x1f3a " reach 199; the three-byte bar then fills 199 to 201, so the cut moves
    // from 200 to 199. If the string is exactly 200 bytes, s[200] is the terminating null and the
    // cut stays.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

// The runs cover the string without gaps, so their lengths add up to s.size(). An empty string
// gives no runs.
std::vector<TextRun> runs_for(const std::string& s)
{
    // A colour change every 20 bytes (at character boundaries), as a prompt and highlighted output would have.
    std::vector<TextRun> runs;
    size_t pos = 0;
    int k = 0;
    while (pos < s.size()) {
        size_t end = std::min(s.size(), pos + 20);
        // Moves forward, so a run can exceed 20 bytes. In mixed_line(0), byte 20 lies inside a
        // character that fills 19 to 21, so the first run is 22 bytes long.
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            ++end;
        runs.push_back(TextRun { end - pos, mono(), k++ % 2 ? rgb(0x88ccff) : rgb(0xdddddd), {}, {}, {} });
        pos = end;
    }
    return runs;
}

// Calls shape_line directly, with no LineLayoutCache in between. The line and its runs are built
// before the loop and aren't timed.
void BM_ShapeLineCold(benchmark::State& state)
{
    test::TestApp t;
    std::string line = mixed_line(0);
    auto runs = runs_for(line);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextSystem::instance().shape_line(line, 14, runs, 8.43f));
}

void BM_ShapeLineCached(benchmark::State& state)
{
    test::TestApp t;
    std::string line = mixed_line(0);
    auto runs = runs_for(line);
    // Lives outside the loop, so later iterations look up the line that the first one laid out.
    LineLayoutCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.layout_line(line, 14, runs, 8.43f));
        // Ends the cache's frame after each lookup, as Grid does after each paint, so its cost is
        // part of the figure.
        cache.finish_frame();
    }
}

// `lines` and `runs` are parallel: runs[i] must describe lines[i], as the paint callback indexes
// both with one counter. The callback also captures `this`, so the Grid has to stay in place until
// painting is done.
struct Grid {
    std::shared_ptr<LineLayoutCache> cache = std::make_shared<LineLayoutCache>();
    std::vector<std::string> lines;
    std::vector<std::vector<TextRun>> runs;
    AnyElement render(Window&, Context<Grid>&)
    {
        return div().size_full().bg(rgb(0x101010)).child(canvas([](Bounds, Window&, App&) { return 0; },
                                                                [this](Bounds b, int&, Window& w, App&) {
                                                                    for (size_t i = 0; i < lines.size(); ++i) {
                                                                        auto l = cache->layout_line(lines[i], 14, runs[i], 8.43f);
                                                                        l->paint({ b.left(), b.top() + 17.0f * i }, 17, w);
                                                                    }
                                                                    cache->finish_frame();
                                                                })
                                                             .size_full());
    }
};

void BM_PaintGrid200x60(benchmark::State& state)
{
    test::TestApp t;
    // The window fits the grid: 60 rows of 17 px make exactly 1020, and 200 cells of 8.43 px take
    // 1686 of the 1700.
    auto h = t.open_window<Grid>({ 1700, 1020 }, [](Window&, App& app) {
        return app.new_entity<Grid>([] {
            Grid g;
            for (int i = 0; i < 60; ++i) {
                g.lines.push_back(mixed_line(i));
                g.runs.push_back(runs_for(g.lines.back()));
            }
            return g;
        });
    });
    Window& w = *h.window(t.app());
    for (auto _ : state) {
        w.refresh();
        w.draw();
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_ShapeLineCold", BM_ShapeLineCold)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ShapeLineCached", BM_ShapeLineCached)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PaintGrid200x60", BM_PaintGrid200x60)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

} // namespace
} // namespace ui_text

int ui_text_main(int argc, char** argv)
{
    // Has to come before run_benchmarks, because the benchmarks are registered by this call and
    // not by static initialisers.
    ui_text::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
