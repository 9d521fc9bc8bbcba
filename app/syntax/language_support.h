// The language support of a code editor: one incremental syntax tree per editor, kept in step with every edit and
// shared by highlighting (spans re-highlighted only where the tree or the text changed) and automatic indentation
// (Enter and closing brackets). Also the editor set-up every source-text editor is built with: terminal font,
// theme colours, highlighter and this support.
#pragma once

#include "app/sftp_editor/languages.h"
#include "app/syntax/highlight.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/extension.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

struct TSParser;
struct TSTree;

namespace vh::ui {
class App;
}

namespace vh::app {

struct HighlightConfig;

class LanguageSupport : public primitives::EditorExtension {
public:
    explicit LanguageSupport(EditorLanguage language);
    ~LanguageSupport() override;
    LanguageSupport(const LanguageSupport&) = delete;
    LanguageSupport& operator=(const LanguageSupport&) = delete;

    EditorLanguage language() const { return m_language; }
    const TSTree* tree() const { return m_tree; }

    // The spans of the whole text as it stands, updated incrementally; for the editor's layouts and for tests.
    const std::vector<HighlightSpan>& spans_for(const primitives::Rope& rope);

    std::optional<std::vector<HighlightSpan>> highlight_spans(const primitives::Editor&, const primitives::Rope& rope,
                                                              uint64_t start, uint64_t end) override;
    void on_text_replaced(primitives::Editor& editor, ui::App&) override;
    void on_buffer_changed(primitives::Editor& editor, const primitives::BufferEdit& edit, ui::Window&,
                           ui::App&) override;

    // The change step without a window: reparse, then indentation after a line break or a closing bracket.
    void text_changed(primitives::Editor& editor, const primitives::BufferEdit& edit);

private:
    void reparse(const primitives::Rope& rope, const std::optional<primitives::BufferEdit>& edit);
    void indent_after(primitives::Editor& editor, const primitives::BufferEdit& edit);

    EditorLanguage m_language;
    const HighlightConfig* m_config = nullptr;
    TSParser* m_parser = nullptr;
    TSTree* m_tree = nullptr;
    primitives::Rope m_snapshot;
    std::vector<HighlightSpan> m_spans;
    bool m_spans_valid = false;
    std::optional<std::pair<uint64_t, uint64_t>> m_dirty;
};

// The 19 colours of the editor's style from the application theme, read at each call.
primitives::EditorStyle editor_style_from_theme(ui::App& app);

// The editor's line height for a font size: 1.5 times, rounded half away from zero (13 gives 20, 15 gives 23).
float editor_line_height(float font_size);

// A code editor for source text in `language` (None: plain text, indentation copies the line above).
primitives::Editor editor_language_support(ui::App& app, EditorLanguage language);

} // namespace vh::app
