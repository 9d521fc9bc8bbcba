// editor_large_file: the editor's buffer on a generated 10 MB / 200,000-row source file with some multi-byte text,
// one emoji and one 5,000-char row. Goals (with the frame, which the view adds): set_text ≤ 100 ms, a keystroke or a
// deletion on the longest row ≤ 16 ms, undo of a 1,000-char paste ≤ 16 ms, a page jump ≤ 8 ms.
#include "primitives/editor/buffer.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/typed_text.h"
#include "ui/app.h"
#include "ui/test/test_app.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace vh::primitives;

namespace {

constexpr int rows = 200000;
constexpr int long_row = 120000;

const std::string& large_file()
{
    static const std::string text = [] {
        const char* lines[] = { "    let value = compute(input, &config)?; // ünïcode",
                                "fn handler(request: Request) -> Response {",
                                "        match state { State::Idle => return None, _ => {} }",
                                "    }",
                                "    // TODO: the € sign and 日本語 in a comment",
                                "    println!(\"{}\", value);" };
        std::string t;
        t.reserve(10'500'000);
        for (int i = 0; i < rows; ++i) {
            size_t row_start = t.size();
            if (i == long_row)
                t += std::string(5000, 'x');
            else if (i == 1000)
                t += "    let face = \"\xF0\x9F\x98\x80\";";
            else
                t += lines[i % 6];
            // Trailing blanks bring the rows to 50 bytes on average: 10 MB in all.
            if (t.size() - row_start < 49)
                t.append(49 - (t.size() - row_start), ' ');
            t += '\n';
        }
        return t;
    }();
    return text;
}

EditorBuffer load()
{
    Rope rope(large_file());
    TextMetrics metrics = TextMetrics::measure(rope);
    return EditorBuffer::from_rope(std::move(rope), metrics, 1);
}

void BM_SetText(benchmark::State& state)
{
    const std::string& text = large_file();
    for (auto _ : state) {
        EditorBuffer b = load();
        benchmark::DoNotOptimize(b.longest_line_chars);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SetText)->Unit(benchmark::kMillisecond);

void BM_KeystrokeAtEnd(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.len());
    for (auto _ : state)
        benchmark::DoNotOptimize(insert_typed_text(b, std::nullopt, "a", {}));
}
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeInTheMiddle(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.rope.row_to_byte(rows / 2) + 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(insert_typed_text(b, std::nullopt, "a", {}));
}
BENCHMARK(BM_KeystrokeInTheMiddle)->Unit(benchmark::kMicrosecond);

void BM_DeleteOnTheLongestRow(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.rope.row_to_byte(long_row) + 4000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.delete_left());
        if (b.head < b.rope.row_to_byte(long_row) + 10)
            b.replace_range(b.head, b.head, std::string(3000, 'x'));
    }
}
BENCHMARK(BM_DeleteOnTheLongestRow)->Unit(benchmark::kMicrosecond);

// Removing the longest row whole makes the buffer rescan for the next longest.
void BM_DeleteTheLongestRowAndUndo(benchmark::State& state)
{
    EditorBuffer b = load();
    ByteRange row = b.line_range_at(b.rope.row_to_byte(long_row));
    for (auto _ : state) {
        b.replace_range(row.start, row.end, {});
        benchmark::DoNotOptimize(b.undo());
    }
}
BENCHMARK(BM_DeleteTheLongestRowAndUndo)->Unit(benchmark::kMicrosecond);

void BM_UndoOfAPasteInTheMiddle(benchmark::State& state)
{
    EditorBuffer b = load();
    std::string paste(1000, 'p');
    uint64_t mid = b.rope.row_to_byte(rows / 2);
    for (auto _ : state) {
        b.set_cursor(mid);
        b.paste(paste, false);
        benchmark::DoNotOptimize(b.undo());
    }
}
BENCHMARK(BM_UndoOfAPasteInTheMiddle)->Unit(benchmark::kMicrosecond);

// The input method asks for the selection in UTF-16 units; the emoji makes the conversion walk the tree.
void BM_Utf16QueriesWithAnEmoji(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.rope.row_to_byte(rows - 10));
    for (auto _ : state) {
        uint64_t units = b.offset_to_utf16(b.head);
        benchmark::DoNotOptimize(b.offset_from_utf16(units));
    }
}
BENCHMARK(BM_Utf16QueriesWithAnEmoji)->Unit(benchmark::kMicrosecond);

void BM_PageDown(benchmark::State& state)
{
    EditorBuffer b = load();
    for (auto _ : state) {
        b.page_down(40);
        if (b.head >= b.len())
            b.set_cursor(0);
    }
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);

// The whole editor in an offscreen window: the text set and its first frame drawn, then a keystroke or a wheel step
// with the frame that shows it.
struct EditorWindow {
    vh::ui::test::TestApp t;
    vh::ui::WindowHandle<Editor> handle = t.open_window<Editor>({ 1200, 800 }, [](vh::ui::Window&, vh::ui::App& app) {
        return app.new_entity<Editor>([&] { return Editor(app); });
    });
    vh::ui::Window& window = t.window(handle.id());

    template<typename F>
    void update(F&& fn)
    {
        (void)handle.update(t.app(), [&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) { fn(e, w, cx); });
    }
};

void BM_SetTextAndFirstFrame(benchmark::State& state)
{
    EditorWindow ew;
    const std::string& text = large_file();
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            e.set_text(text, cx);
            w.focus(e.focus_handle);
        });
        ew.t.draw(ew.window);
    }
}
BENCHMARK(BM_SetTextAndFirstFrame)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInTheMiddleWithFrame(benchmark::State& state)
{
    EditorWindow ew;
    ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
        e.set_text(large_file(), cx);
        w.focus(e.focus_handle);
        e.set_cursor(e.buffer.rope.row_to_byte(rows / 2) + 4, cx);
    });
    ew.t.draw(ew.window);
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) { e.replace_text_in_range(std::nullopt, "a", w, cx); });
        ew.t.draw(ew.window);
    }
}
BENCHMARK(BM_KeystrokeInTheMiddleWithFrame)->Unit(benchmark::kMillisecond);

void BM_WheelStepWithFrame(benchmark::State& state)
{
    EditorWindow ew;
    ew.update([&](Editor& e, vh::ui::Window&, vh::ui::Context<Editor>& cx) { e.set_text(large_file(), cx); });
    ew.t.draw(ew.window);
    float offset = 0;
    for (auto _ : state) {
        offset += 60;
        ew.update([&](Editor& e, vh::ui::Window&, vh::ui::Context<Editor>& cx) { e.on_scrollbar_drag(offset, cx); });
        ew.t.draw(ew.window);
    }
}
BENCHMARK(BM_WheelStepWithFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
