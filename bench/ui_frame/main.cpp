// ui_frame: a window of 1,000 list rows (text, borders, rounded corners, one shadow each), scrolled by one row per
// frame, drawn headless at scale 1; building one frame's row elements on the heap and in a frame arena; and the
// layout of a 5,000-node flex tree. Goals: ≤ 8 ms per frame, ≤ 5 ms per layout.
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "ui/arena.h"
#include "ui/div.h"
#include "ui/layout.h"
#include "ui/lists.h"
#include "ui/test/test_app.h"
#include "ui/text.h"

#include <benchmark/benchmark.h>

namespace ui_frame {

using namespace vh::ui;

namespace {

struct ListView {
    UniformListScrollHandle handle;
    AnyElement render(Window&, Context<ListView>&)
    {
        return div().size_full().flex_col().bg(rgb(0x1e1e1e)).text_color(rgb(0xdddddd)).text_size(px(13)).child(
            uniform_list("rows", 1000, [](size_t start, size_t end, Window&, App&) {
                std::vector<AnyElement> rows;
                for (size_t i = start; i < end; ++i)
                    rows.push_back(div()
                                       .id(ElementId("row", int64_t(i)))
                                       .h(px(32))
                                       .w_full()
                                       .p(px(4))
                                       .child(div()
                                                  .flex()
                                                  .items_center()
                                                  .size_full()
                                                  .px(px(8))
                                                  .rounded(6)
                                                  .border(1)
                                                  .border_color(rgb(0x3c3c3c))
                                                  .bg(rgb(0x252526))
                                                  .shadow({ BoxShadow { rgba(0x00000060), { 0, 1 }, 3, 0 } })
                                                  .child(text("Row " + std::to_string(i) + "  ssh user@host-" + std::to_string(i) + ".example.net"))));
                return rows;
            })
                .track_scroll(handle)
                .flex_1()
                .w_full());
    }
};

void BM_ScrolledListFrame(benchmark::State& state)
{
    test::TestApp t;
    auto h = t.open_window<ListView>({ 800, 600 }, [](Window&, App& app) { return app.new_entity<ListView>([] { return ListView {}; }); });
    Window& w = *h.window(t.app());
    auto handle = h.root_entity()->read(t.app()).handle;
    size_t row = 0;
    for (auto _ : state) {
        handle.set_offset(-32.0f * float(row % 950));
        ++row;
        w.refresh();
        w.draw();
    }
    state.counters["rows_built"] = double(handle.state()->last_built);
}

// Building and dropping one frame's worth of row elements (25 rows of two divs and a text each, as the list above
// builds), on the heap (0) or in a window's frame arena (1): the allocation cost the arena removes.
void BM_BuildRowElements(benchmark::State& state)
{
    FrameArena arena;
    const bool in_arena = state.range(0) == 1;
    for (auto _ : state) {
        std::optional<FrameArenaScope> scope;
        if (in_arena)
            scope.emplace(arena);
        std::vector<AnyElement> rows;
        for (int i = 0; i < 25; ++i)
            rows.push_back(div()
                               .id(ElementId("row", int64_t(i)))
                               .h(px(32))
                               .p(px(4))
                               .child(div().flex().rounded(6).border(1).bg(rgb(0x252526)).child(text("Row " + std::to_string(i)))));
        AnyElement root = div().children(std::move(rows));
        benchmark::DoNotOptimize(root.get());
    }
}

void BM_LayoutFlexTree5000(benchmark::State& state)
{
    // One engine for every run, as a window keeps its engine from frame to frame.
    LayoutEngine engine;
    for (auto _ : state) {
        engine.clear();
        std::vector<LayoutId> columns;
        // 50 columns × 10 rows × 9 leaves + the containers ≈ 5,000 nodes.
        for (int c = 0; c < 50; ++c) {
            std::vector<LayoutId> rows;
            for (int r = 0; r < 10; ++r) {
                std::vector<LayoutId> leaves;
                for (int l = 0; l < 9; ++l) {
                    LayoutStyle leaf;
                    leaf.flex_grow = 1;
                    leaf.min_width = px(0);
                    leaf.height = px(10);
                    leaf.margin = Edges<Length>::all(px(1));
                    leaves.push_back(engine.request_layout(leaf, {}));
                }
                LayoutStyle row;
                row.display = Display::Flex;
                row.gap_x = px(2);
                row.padding = Edges<Length>::all(px(2));
                rows.push_back(engine.request_layout(row, leaves));
            }
            LayoutStyle col;
            col.display = Display::Flex;
            col.flex_direction = FlexDirection::Column;
            col.flex_grow = 1;
            col.flex_basis = percent(0);
            col.min_width = px(0);
            columns.push_back(engine.request_layout(col, rows));
        }
        LayoutStyle root;
        root.display = Display::Flex;
        root.flex_wrap = FlexWrap::Wrap;
        LayoutId r = engine.request_layout(root, columns);
        engine.compute_layout(r, { 1920, 1080 }, 16);
        benchmark::DoNotOptimize(engine.layout_bounds(r));
        state.counters["nodes"] = double(engine.node_count());
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_ScrolledListFrame", BM_ScrolledListFrame)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_BuildRowElements", BM_BuildRowElements)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LayoutFlexTree5000", BM_LayoutFlexTree5000)->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace ui_frame

int ui_frame_main(int argc, char** argv)
{
    ui_frame::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
