// editor_large_file: the editor's buffer on a generated 10 MB / 200,000-row source file with some multi-byte text,
// one emoji and one 5,000-char row. Goals (with the frame, which the view adds): set_text ≤ 100 ms, a keystroke or a
// deletion on the longest row ≤ 16 ms, undo of a 1,000-char paste ≤ 16 ms, a page jump ≤ 8 ms.
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "primitives/editor/buffer.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/typed_text.h"
#include "ui/app.h"
#include "ui/test/test_app.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace editor_large_file {

using namespace vh::primitives;

namespace {

// Both figures are zero-based row counts used by the generator and again by the benchmarks to find
// their place, so changing one moves the text and the cursor targets together. long_row must stay
// below rows, or no long row is made.
constexpr int rows = 200000;
constexpr int long_row = 120000;

// Builds the text on the first call and returns the same string from then on. A benchmark that
// needs it calls it, or load(), before its timed loop, which keeps the generation out of the
// figures.
const std::string& large_file()
{
    static const std::string text = [] {
        // Rows 0 and 4 of the pattern hold multi-byte characters, so byte offsets, characters and
        // UTF-16 units differ: "€" is 3 bytes but 1 unit. The emoji on row 1000 is 4 bytes and 2
        // units, the only surrogate pair in the text.
        const char* lines[] = { "    let value = compute(input, &config)?; // ünïcode",
                                "fn handler(request: Request) -> Response {",
                                "        match state { State::Idle => return None, _ => {} }",
                                "    }",
                                "    // TODO: the € sign and 日本語 in a comment",
                                "    println!(\"{}\", value);" };
        std::string t;
        t.reserve(10'500'000);
        for (int i = 0; i < rows; ++i) {
            // Remembered so that the padding below counts this row's bytes alone: "    }" has 5
            // bytes and gets 44 blanks, while a line already at 49 bytes or more gets none.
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
            // The last row gets a break too, so the end of the text is an empty row after row
            // 199,999.
            t += '\n';
        }
        return t;
    }();
    return text;
}

EditorBuffer load()
{
    Rope rope(large_file());
    // Measured in a statement of its own because the next line moves the rope away, and the order
    // in which a call's arguments are evaluated is not fixed.
    TextMetrics metrics = TextMetrics::measure(rope);
    return EditorBuffer::from_rope(std::move(rope), metrics, 1);
}

// Each iteration copies the text into a new rope, measures it and builds a buffer; freeing that
// buffer at the end of the iteration is timed as well.
void BM_SetText(benchmark::State& state)
{
    const std::string& text = large_file();
    for (auto _ : state) {
        EditorBuffer b = load();
        benchmark::DoNotOptimize(b.longest_line_chars);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Nothing is taken out between iterations, so the text grows as the benchmark runs.
void BM_KeystrokeAtEnd(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.len());
    for (auto _ : state)
        benchmark::DoNotOptimize(insert_typed_text(b, std::nullopt, "a", {}));
}

void BM_KeystrokeInTheMiddle(benchmark::State& state)
{
    EditorBuffer b = load();
    b.set_cursor(b.rope.row_to_byte(rows / 2) + 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(insert_typed_text(b, std::nullopt, "a", {}));
}

void BM_DeleteOnTheLongestRow(benchmark::State& state)
{
    EditorBuffer b = load();
    // The row is all 'x', so a byte offset within it is also a character column.
    b.set_cursor(b.rope.row_to_byte(long_row) + 4000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.delete_left());
        // Refills the row before the cursor reaches its start, where a further deletion would take
        // the line break above and join two rows. From column 4000 the test first holds after
        // 3,991 deletions, at column 9.
        if (b.head < b.rope.row_to_byte(long_row) + 10)
            b.replace_range(b.head, b.head, std::string(3000, 'x'));
    }
}

// Removing the longest row whole makes the buffer rescan for the next longest.
void BM_DeleteTheLongestRowAndUndo(benchmark::State& state)
{
    EditorBuffer b = load();
    // Taken once: the undo in each iteration restores the text, so the range stays valid. With
    // this row gone the longest one left has 59 characters.
    ByteRange row = b.line_range_at(b.rope.row_to_byte(long_row));
    for (auto _ : state) {
        b.replace_range(row.start, row.end, {});
        benchmark::DoNotOptimize(b.undo());
    }
}

// The paste and its undo are both timed here, unlike in BM_UndoOfAPasteWithFrame, which times the
// undo alone.
void BM_UndoOfAPasteInTheMiddle(benchmark::State& state)
{
    EditorBuffer b = load();
    std::string paste(1000, 'p');
    uint64_t mid = b.rope.row_to_byte(rows / 2);
    for (auto _ : state) {
        // Set again each time so that every paste lands at the same place, wherever the undo
        // leaves the cursor.
        b.set_cursor(mid);
        b.paste(paste, false);
        benchmark::DoNotOptimize(b.undo());
    }
}

// The input method asks for the selection in UTF-16 units; the emoji makes the conversion walk the tree.
void BM_Utf16QueriesWithAnEmoji(benchmark::State& state)
{
    EditorBuffer b = load();
    // Ten rows before the end, so nearly the whole text, with the emoji and the other multi-byte
    // characters, lies before the offset being converted.
    b.set_cursor(b.rope.row_to_byte(rows - 10));
    for (auto _ : state) {
        uint64_t units = b.offset_to_utf16(b.head);
        benchmark::DoNotOptimize(b.offset_from_utf16(units));
    }
}

void BM_PageDown(benchmark::State& state)
{
    EditorBuffer b = load();
    for (auto _ : state) {
        b.page_down(40);
        // Starts again from the top once the end is reached; otherwise later iterations would time
        // a page down that has nowhere to go.
        if (b.head >= b.len())
            b.set_cursor(0);
    }
}

// One span per word, as a test stand-in for a language highlighter.
struct WordHighlighter : Highlighter {
    // Spans are half-open byte ranges in rising order without overlap: "fn handler(" gives [0, 2)
    // and [3, 10).
    std::vector<HighlightSpan> highlight(std::string_view text) const override
    {
        std::vector<HighlightSpan> spans;
        size_t i = 0;
        while (i < text.size()) {
            // The cast keeps bytes from 0x80 up from reaching isalnum as negative values, which is
            // undefined. In the C locale such bytes are no letters, so "ünïcode" gives the two
            // words "n" and "code".
            if (!std::isalnum(uint8_t(text[i]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && std::isalnum(uint8_t(text[end])))
                ++end;
            // The kind is the number of spans so far modulo 10, so neighbouring words differ and
            // the eleventh word has the first one's kind again.
            spans.push_back({ i, end, HighlightKind(spans.size() % 10) });
            i = end;
        }
        return spans;
    }
};

// The whole editor in an offscreen window (no change callback, as the file editor sets it up): the text set and its
// first frame drawn, then each step with the frame that shows it. Argument 1: with the word highlighter.
struct EditorWindow {
    explicit EditorWindow(bool highlighted)
        : handle(t.open_window<Editor>({ 1200, 800 }, [&](vh::ui::Window&, vh::ui::App& app) {
              return app.new_entity<Editor>([&] {
                  Editor e(app);
                  if (highlighted)
                      return std::move(e).highlighter(std::make_shared<WordHighlighter>());
                  return e;
              });
          })),
          window(t.window(handle.id()))
    {
    }

    // The order of these three matters: members are initialised as declared, and the handle needs
    // the app, the window reference both. They are destroyed in reverse, the app last.
    vh::ui::test::TestApp t;
    vh::ui::WindowHandle<Editor> handle;
    vh::ui::Window& window;

    // Gives the callback the editor, its window and its context at once. The benchmarks follow it
    // with frame(), so that a step's figure holds both the change and its drawing.
    template<typename F>
    void update(F&& fn)
    {
        (void)handle.update(t.app(), [&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) { fn(e, w, cx); });
    }
    // Called before the timed loop, with the first frame included. Without a row the cursor stays
    // where set_text leaves it; the column is in bytes, and a position past the end is held at the
    // end.
    void load(std::optional<uint64_t> cursor_row = std::nullopt, uint64_t column = 0)
    {
        update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            e.set_text(large_file(), cx);
            w.focus(e.focus_handle);
            if (cursor_row)
                e.set_cursor(std::min(e.buffer.rope.row_to_byte(*cursor_row) + column, e.buffer.len()), cx);
        });
        t.draw(window);
    }
    void frame() { t.draw(window); }
};

// The window is opened once, outside the timing; each iteration sets the same text again in the
// same editor and draws it.
void BM_SetTextAndFirstFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    const std::string& text = large_file();
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            e.set_text(text, cx);
            w.focus(e.focus_handle);
        });
        ew.frame();
    }
}

// The letters stay in the text, so the row typed on grows by one with each iteration.
void typing_with_frame(benchmark::State& state, uint64_t row, uint64_t column)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load(row, column);
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) { e.replace_text_in_range(std::nullopt, "a", w, cx); });
        ew.frame();
    }
}

// Row 200,000 is one past the last generated row: the empty row after the final break, hence the
// end of the text.
void BM_KeystrokeAtEndWithFrame(benchmark::State& state) { typing_with_frame(state, rows, 0); }

void BM_KeystrokeInTheMiddleWithFrame(benchmark::State& state) { typing_with_frame(state, rows / 2, 4); }

// Backspace on the longest row makes the buffer measure the longest row again.
void BM_DeleteOnTheLongestRowWithFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load(long_row, 4000);
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            e.run(EditorCommand::DeleteLeft, w, cx);
            if (e.buffer.head < e.buffer.rope.row_to_byte(long_row) + 10)
                e.set_cursor(e.buffer.rope.row_to_byte(long_row) + 4000, cx);
        });
        ew.frame();
    }
}

// The input method's composition with the emoji above the caret: each update converts UTF-16 ranges.
void BM_ImeCompositionWithFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load(rows - 10, 4);
    // Two iterations make one composition: the first marks "ni", the second puts "你" in its place.
    // The reported time is therefore the mean of the two steps.
    bool composing = false;
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            if (!composing)
                e.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, w, cx);
            else
                e.replace_text_in_range(std::nullopt, "你", w, cx);
        });
        composing = !composing;
        ew.frame();
    }
}

void BM_WheelStepWithFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load();
    float offset = 0;
    for (auto _ : state) {
        // The handler is given the running position (60, 120, 180 and so on), not the size of the
        // step.
        offset += 60;
        ew.update([&](Editor& e, vh::ui::Window&, vh::ui::Context<Editor>& cx) { e.on_scrollbar_drag(offset, cx); });
        ew.frame();
    }
}

void BM_PageJumpWithFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load(0);
    for (auto _ : state) {
        ew.update([&](Editor& e, vh::ui::Window&, vh::ui::Context<Editor>& cx) {
            // No row count is passed, unlike the 40 in BM_PageDown.
            e.page(true, cx);
            if (e.buffer.head >= e.buffer.len())
                e.set_cursor(0, cx);
        });
        ew.frame();
    }
}

// A 1,000-char paste in the middle is undone (the paste itself is set up outside the timing).
void BM_UndoOfAPasteWithFrame(benchmark::State& state)
{
    EditorWindow ew(state.range(0) != 0);
    ew.load(rows / 2, 0);
    std::string paste(1000, 'p');
    for (auto _ : state) {
        state.PauseTiming();
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) {
            e.set_cursor(e.buffer.rope.row_to_byte(rows / 2), cx);
            // The paste is made on the buffer directly, so its edit is passed on to the editor
            // through buffer_changed.
            if (auto edit = e.buffer.paste(paste, false))
                e.buffer_changed(*edit, w, cx);
        });
        // Drawn while the timing is paused, so that the timed frame below has only the undo to
        // show.
        ew.frame();
        state.ResumeTiming();
        ew.update([&](Editor& e, vh::ui::Window& w, vh::ui::Context<Editor>& cx) { e.run(EditorCommand::Undo, w, cx); });
        ew.frame();
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_SetText", BM_SetText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeystrokeAtEnd", BM_KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_KeystrokeInTheMiddle", BM_KeystrokeInTheMiddle)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_DeleteOnTheLongestRow", BM_DeleteOnTheLongestRow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_DeleteTheLongestRowAndUndo", BM_DeleteTheLongestRowAndUndo)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_UndoOfAPasteInTheMiddle", BM_UndoOfAPasteInTheMiddle)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Utf16QueriesWithAnEmoji", BM_Utf16QueriesWithAnEmoji)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PageDown", BM_PageDown)->Unit(benchmark::kMicrosecond);
    // Each Arg registers a run of its own, named with "/0" or "/1" at the end; the benchmark reads
    // it as state.range(0), and 1 turns the word highlighter on.
    benchmark::RegisterBenchmark("BM_SetTextAndFirstFrame", BM_SetTextAndFirstFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeystrokeAtEndWithFrame", BM_KeystrokeAtEndWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeystrokeInTheMiddleWithFrame", BM_KeystrokeInTheMiddleWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DeleteOnTheLongestRowWithFrame", BM_DeleteOnTheLongestRowWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ImeCompositionWithFrame", BM_ImeCompositionWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WheelStepWithFrame", BM_WheelStepWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PageJumpWithFrame", BM_PageJumpWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_UndoOfAPasteWithFrame", BM_UndoOfAPasteWithFrame)
        ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace editor_large_file

// Registration happens in this call and not during static initialisation, so it has to come before
// the run, and linking this code into a program does not by itself add its benchmarks.
int editor_large_file_main(int argc, char** argv)
{
    editor_large_file::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
