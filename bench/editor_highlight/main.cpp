// editor_highlight: the code editor's language support on a generated 1 MB C source and a 1 MB Markdown file with
// fenced code in several languages (injections). Budgets: first full highlight ≤ 200 ms; one keystroke in the middle
// and its re-highlight ≤ 5 ms; Enter with automatic indentation (and its re-highlight) ≤ 16 ms. VH_BENCH_SMOKE=1
// uses 20 KB files.
#include "app/syntax/language_support.h"
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "primitives/editor/editor.h"
#include "ui/app.h"
#include "ui/test/test_app.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace editor_highlight {

using namespace vh;
using app::EditorLanguage;
using app::LanguageSupport;

namespace {

size_t target_size()
{
    return std::getenv("VH_BENCH_SMOKE") ? 20'000 : 1'000'000;
}

const std::string& c_source()
{
    static const std::string text = [] {
        std::string t = "#include <stdio.h>\n#include <stdlib.h>\n\n";
        for (int i = 0; t.size() < target_size(); ++i) {
            std::string n = std::to_string(i);
            t += "/* Adds the configured offset to entry " + n + ". */\n";
            t += "static int compute_" + n + "(const struct config *cfg, int value)\n{\n";
            t += "    int total = value * " + n + " + 0x1F; // running total\n";
            t += "    if (cfg->enabled && total > 42) {\n";
            t += "        printf(\"entry %d: %s\\n\", total, cfg->name);\n";
            t += "        total -= cfg->offset[" + n + " % 8];\n    }\n";
            t += "    for (int k = 0; k < 3; ++k)\n        total += k;\n";
            t += "    return total;\n}\n\n";
        }
        return t;
    }();
    return text;
}

const std::string& markdown_source()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < target_size(); ++i) {
            std::string n = std::to_string(i);
            t += "## Section " + n + "\n\n";
            t += "Some *emphasised* text with `inline code`, a [link](https://example.com/" + n
                + ") and **strong** words.\nA second line of the paragraph.\n\n";
            t += "- first item\n- second item with `code`\n\n";
            switch (i % 3) {
            case 0: t += "```js\nconst value = compute(" + n + ", 'text'); // note\n```\n\n"; break;
            case 1: t += "```python\ndef handler(x):\n    return x + " + n + "  # note\n```\n\n"; break;
            default: t += "```c\nint main(void) { return " + n + "; }\n```\n\n"; break;
            }
        }
        return t;
    }();
    return text;
}

primitives::Editor loaded(ui::App& app, const std::string& text)
{
    primitives::Editor editor(app);
    primitives::Rope rope(text);
    editor.buffer = primitives::EditorBuffer::from_rope(rope, primitives::TextMetrics::measure(rope), 1);
    return editor;
}

// The first frame of a loaded file: the parse, and the spans of the rows a window shows (the rest of the text is
// highlighted when it is scrolled to). `whole`: the spans of the whole text instead.
void first_highlight(benchmark::State& state, EditorLanguage language, const std::string& text, bool whole)
{
    ui::test::TestApp t;
    primitives::Editor editor = loaded(t.app(), text);
    // The configurations (compiled queries, also of the fenced languages) are built once per run, before any file.
    (void)app::highlight_text(app::SyntaxHighlighter(language), text.substr(0, 4000));
    const primitives::Rope& rope = editor.buffer.rope;
    uint64_t shown_end = rope.row_to_byte(std::min<uint64_t>(60, rope.row_count() - 1));
    for (auto _ : state) {
        auto support = std::make_unique<LanguageSupport>(language);
        support->on_text_replaced(editor, t.app());
        if (whole)
            benchmark::DoNotOptimize(support->spans_for(rope).size());
        else
            benchmark::DoNotOptimize(support->spans_in(rope, 0, shown_end).size());
        // Freeing the file's tree belongs to closing the editor, not to its first frame.
        state.PauseTiming();
        support.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One char typed in the middle of a line and the spans asked for, then taken out again (both count: two edits).
void keystroke(benchmark::State& state, EditorLanguage language, const std::string& text, std::string_view after)
{
    ui::test::TestApp t;
    primitives::Editor editor = loaded(t.app(), text);
    LanguageSupport support(language);
    support.on_text_replaced(editor, t.app());
    (void)support.spans_for(editor.buffer.rope);
    uint64_t at = text.find(after, text.size() / 2) + after.size();
    for (auto _ : state) {
        auto typed = editor.buffer.replace_range(at, at, "x");
        support.text_changed(editor, typed);
        benchmark::DoNotOptimize(support.spans_for(editor.buffer.rope).size());
        state.PauseTiming();
        auto removed = editor.buffer.replace_range(at, at + 1, "");
        support.text_changed(editor, removed);
        (void)support.spans_for(editor.buffer.rope);
        state.ResumeTiming();
    }
}

// The keystroke's reparse alone (no spans asked for).
void reparse_only(benchmark::State& state, EditorLanguage language, const std::string& text, std::string_view after)
{
    ui::test::TestApp t;
    primitives::Editor editor = loaded(t.app(), text);
    LanguageSupport support(language);
    support.on_text_replaced(editor, t.app());
    (void)support.spans_for(editor.buffer.rope); // the whole text parsed, as after scrolling through it
    uint64_t at = text.find(after, text.size() / 2) + after.size();
    for (auto _ : state) {
        auto typed = editor.buffer.replace_range(at, at, "x");
        support.text_changed(editor, typed);
        state.PauseTiming();
        auto removed = editor.buffer.replace_range(at, at + 1, "");
        support.text_changed(editor, removed);
        state.ResumeTiming();
    }
}

void enter(benchmark::State& state)
{
    const std::string& text = c_source();
    ui::test::TestApp t;
    primitives::Editor editor = loaded(t.app(), text);
    LanguageSupport support(EditorLanguage::C);
    support.on_text_replaced(editor, t.app());
    (void)support.spans_for(editor.buffer.rope);
    std::string_view anchor = "if (cfg->enabled && total > 42) {";
    uint64_t at = text.find(anchor, text.size() / 2) + anchor.size();
    for (auto _ : state) {
        uint64_t before = editor.buffer.len();
        auto typed = editor.buffer.replace_range(at, at, "\n");
        support.text_changed(editor, typed);
        benchmark::DoNotOptimize(support.spans_for(editor.buffer.rope).size());
        state.PauseTiming();
        uint64_t added = editor.buffer.len() - before;
        if (added != 9) // the line break and eight spaces
            state.SkipWithError("Enter did not indent");
        auto removed = editor.buffer.replace_range(at, at + added, "");
        support.text_changed(editor, removed);
        (void)support.spans_for(editor.buffer.rope);
        state.ResumeTiming();
    }
}

// The floor under the first highlight: tree-sitter's own parse of the whole file, nothing else.
void BM_ParseOnlyC(benchmark::State& state)
{
    ui::test::TestApp t;
    primitives::Editor editor = loaded(t.app(), c_source());
    for (auto _ : state) {
        auto support = std::make_unique<LanguageSupport>(EditorLanguage::C);
        support->on_text_replaced(editor, t.app());
        benchmark::DoNotOptimize(support->tree());
        state.PauseTiming();
        support.reset();
        state.ResumeTiming();
    }
}

// What a file editor window costs the UI thread when it loads a file: the set-text step of an editor whose language
// support knows its entity (the first highlight goes to the background), or that step and the wait for the spans.
void load_into_window_editor(benchmark::State& state, EditorLanguage language, const std::string& text, bool until_done)
{
    ui::test::TestApp t;
    (void)app::highlight_text(app::SyntaxHighlighter(language), text.substr(0, 4000));
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ui::Entity<primitives::Editor>> editor =
            t->new_entity<primitives::Editor>([&] { return app::editor_language_support(t.app(), language); });
        app::attach_language_support(*editor, t.app());
        state.ResumeTiming();
        t->update_entity(*editor, [&](primitives::Editor& e, ui::Context<primitives::Editor>& cx) { e.set_text(text, cx); });
        if (until_done)
            t.run_until_parked();
        state.PauseTiming();
        t.run_until_parked();
        // Freeing the editor (its trees) belongs to closing the window, not to loading the next one.
        editor.reset();
        t.run_until_parked();
        state.ResumeTiming();
    }
}

void BM_LoadUiThreadC(benchmark::State& state) { load_into_window_editor(state, EditorLanguage::C, c_source(), false); }
void BM_LoadUiThreadMarkdown(benchmark::State& state)
{
    load_into_window_editor(state, EditorLanguage::Markdown, markdown_source(), false);
}
void BM_LoadUntilHighlightedC(benchmark::State& state)
{
    load_into_window_editor(state, EditorLanguage::C, c_source(), true);
}

void BM_FirstHighlightC(benchmark::State& state) { first_highlight(state, EditorLanguage::C, c_source(), false); }
void BM_FirstHighlightMarkdown(benchmark::State& state)
{
    first_highlight(state, EditorLanguage::Markdown, markdown_source(), false);
}
void BM_WholeHighlightC(benchmark::State& state) { first_highlight(state, EditorLanguage::C, c_source(), true); }
void BM_WholeHighlightMarkdown(benchmark::State& state)
{
    first_highlight(state, EditorLanguage::Markdown, markdown_source(), true);
}
void BM_KeystrokeC(benchmark::State& state) { keystroke(state, EditorLanguage::C, c_source(), "int total = val"); }
void BM_KeystrokeMarkdown(benchmark::State& state)
{
    keystroke(state, EditorLanguage::Markdown, markdown_source(), "Some *empha");
}
void BM_EnterWithIndentationC(benchmark::State& state) { enter(state); }
void BM_ReparseMarkdown(benchmark::State& state)
{
    reparse_only(state, EditorLanguage::Markdown, markdown_source(), "Some *empha");
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_ParseOnlyC", BM_ParseOnlyC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstHighlightC", BM_FirstHighlightC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstHighlightMarkdown", BM_FirstHighlightMarkdown)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WholeHighlightC", BM_WholeHighlightC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WholeHighlightMarkdown", BM_WholeHighlightMarkdown)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeystrokeC", BM_KeystrokeC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KeystrokeMarkdown", BM_KeystrokeMarkdown)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_EnterWithIndentationC", BM_EnterWithIndentationC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReparseMarkdown", BM_ReparseMarkdown)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadUiThreadC", BM_LoadUiThreadC)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadUiThreadMarkdown", BM_LoadUiThreadMarkdown)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadUntilHighlightedC", BM_LoadUntilHighlightedC)->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace editor_highlight

int editor_highlight_main(int argc, char** argv)
{
    editor_highlight::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
