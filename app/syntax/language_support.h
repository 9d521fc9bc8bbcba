// The language support of a code editor: one incremental syntax tree per editor, kept in step with every edit and
// shared by highlighting (spans re-highlighted only where the tree or the text changed) and automatic indentation
// (Enter and closing brackets). Also the editor set-up every source-text editor is built with: terminal font,
// theme colours, highlighter and this support.
#pragma once

#include "app/syntax/highlight.h"
#include "app/syntax/languages.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/extension.h"
#include "ui/entity.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSParser;
struct TSTree;

namespace vh::ui {
class App;
}

namespace vh::app {

struct HighlightConfig;
class ChunkedTree;

class LanguageSupport : public primitives::EditorExtension {
public:
    explicit LanguageSupport(EditorLanguage language);
    ~LanguageSupport() override;
    LanguageSupport(const LanguageSupport&) = delete;
    LanguageSupport& operator=(const LanguageSupport&) = delete;

    EditorLanguage language() const { return m_language; }
    // The syntax tree of the whole text; null for Markdown, which is parsed in pieces (chunked_tree.h).
    const TSTree* tree() const { return m_tree; }

    // The spans of the whole text as it stands, updated incrementally; for tests and the benchmark.
    const std::vector<HighlightSpan>& spans_for(const primitives::Rope& rope);
    // The spans of [start, end): only what is not highlighted yet (or changed since) is highlighted now, so a
    // frame of a large file costs the rows it shows.
    std::vector<HighlightSpan> spans_in(const primitives::Rope& rope, uint64_t start, uint64_t end);

    std::optional<std::vector<HighlightSpan>> highlight_spans(const primitives::Editor&, const primitives::Rope& rope,
                                                              uint64_t start, uint64_t end) override;
    void on_text_replaced(primitives::Editor& editor, ui::App&) override;
    void on_buffer_changed(primitives::Editor& editor, const primitives::BufferEdit& edit, ui::Window&,
                           ui::App&) override;

    // The change step without a window: reparse, then indentation after a line break or a closing bracket.
    void text_changed(primitives::Editor& editor, const primitives::BufferEdit& edit);

    // With the editor's entity known, a replaced text is parsed and highlighted on the background executor: the
    // text shows plain until the result arrives, which is applied only when the text has not changed since (else
    // a fresh run starts). Without it the first highlight runs on the calling thread.
    void attach(ui::WeakEntity<primitives::Editor> editor) { m_editor = std::move(editor); }
    bool first_highlight_pending() const { return m_pending.has_value(); }
    // How far a text parsed in pieces is parsed (a text with one tree: all of it once parsed).
    uint64_t parsed_bytes() const;

private:
    void reparse(const primitives::Rope& rope, const std::optional<primitives::BufferEdit>& edit);
    void start_background_highlight(const primitives::Rope& rope, ui::App& app);
    void start_background_pieces(const primitives::Rope& rope, ui::App& app);
    void indent_after(primitives::Editor& editor, const primitives::BufferEdit& edit);
    void cover(const primitives::Rope& rope, uint64_t start, uint64_t end);
    void cover_chunks(std::string_view text, uint64_t start, uint64_t end);
    bool cover_in_parts(const primitives::Rope& rope, std::string_view text, uint64_t lo, uint64_t hi);
    std::pair<const TSTree*, uint64_t> tree_for_indent(uint64_t byte, std::string_view text);
    std::string_view text_of(const primitives::Rope& rope);

    EditorLanguage m_language;
    const HighlightConfig* m_config = nullptr;
    TSParser* m_parser = nullptr;
    TSTree* m_tree = nullptr;
    std::unique_ptr<ChunkedTree> m_chunked;
    primitives::Rope m_snapshot;
    // Spans are right inside the covered byte ranges (sorted, disjoint); the rest is highlighted when asked for.
    std::vector<HighlightSpan> m_spans;
    std::vector<std::pair<uint64_t, uint64_t>> m_covered;
    // The text as one string for the highlighter and indentation, kept in step with edits rather than copied.
    std::optional<std::string> m_text;
    uint64_t m_text_generation = 0;
    std::optional<ui::WeakEntity<primitives::Editor>> m_editor;
    uint64_t m_generation = 0;           // raised by every change of the text
    std::optional<uint64_t> m_pending;   // the generation a background highlight runs for
};

// Gives the editor's language support (if any) its entity, so first highlights move off the UI thread.
void attach_language_support(const ui::Entity<primitives::Editor>& editor, ui::App& app);

// The 19 colours of the editor's style from the application theme, read at each call.
primitives::EditorStyle editor_style_from_theme(ui::App& app);
// The editor's scrollbar as the application's other scrollbars draw it, over the editor's background: thumbs mixed
// 18 %, 30 % and 42 % toward the theme's foreground. Without a theme, the widget library's default.
primitives::VerticalScrollbarStyle editor_scrollbar_style_from_theme(ui::App& app);

// The editor's line height for a font size: 1.5 times, rounded half away from zero (13 gives 20, 15 gives 23).
float editor_line_height(float font_size);

// A code editor for source text in `language` (None: plain text, indentation copies the line above).
primitives::Editor editor_language_support(ui::App& app, EditorLanguage language);

} // namespace vh::app
