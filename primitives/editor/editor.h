// Editor: the code editor view's entity state and the operations every action, input and pointer path ends in. One
// shared change step (buffer_changed) follows every change of the text and one scroll step follows every cursor
// move, so extension hooks, host callbacks, scrolling and the blink run the same way whatever caused them. The
// render, text element and pointer handlers build on this.
#pragma once

#include "primitives/editor/buffer.h"
#include "primitives/editor/extension.h"
#include "primitives/editor/editor_style.h"
#include "primitives/editor/highlight.h"
#include "primitives/editor/layout_model.h"
#include "primitives/editor/scroll_model.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/focus.h"
#include "ui/input_handler.h"
#include "ui/task.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vh::ui {
class AnyElement;
class App;
class Window;
template<typename T>
class Context;
} // namespace vh::ui

namespace vh::primitives {

struct EditorContextMenu; // editor_view.cpp

// The cursor motions of the move and select actions.
enum class EditorMotion { Left, Right, Up, Down, WordLeft, WordRight, LineStart, LineEnd, DocStart, DocEnd };

// The editing, clipboard, history and host actions.
enum class EditorCommand {
    DeleteLeft,
    DeleteRight,
    DeleteWordLeft,
    DeleteWordRight,
    DeleteToLineStart,
    DeleteToLineEnd,
    Newline,
    Indent,
    Outdent,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Save,
    Submit,
};

class Editor {
public:
    using TextCallback = std::function<void(const std::string& text, ui::Window&, ui::App&)>;
    // Gets a snapshot of the text that later edits do not change.
    using SaveCallback = std::function<void(const Rope& text, ui::Context<Editor>&)>;

    static constexpr ui::Duration blink_interval = std::chrono::milliseconds(530);

    explicit Editor(ui::App& app);

    // Configuration, before the editor is wrapped in an entity.
    Editor&& font_family(std::string family) &&;
    Editor&& font_size(float size) &&;
    Editor&& line_height(float height) &&;
    Editor&& placeholder(std::string text) &&;
    Editor&& highlighter(std::shared_ptr<const Highlighter> highlighter) &&;
    Editor&& extension(std::unique_ptr<EditorExtension> extension) &&;
    Editor&& on_save(SaveCallback callback) &&;
    Editor&& on_change(TextCallback callback) &&;
    Editor&& on_submit(TextCallback callback) &&;
    Editor&& single_line(bool on) &&;
    Editor&& read_only(bool on) &&;

    // Replaces the text and the history; the change callback does not fire.
    void set_text(std::string_view text, ui::Context<Editor>& cx);
    std::string text() const { return buffer.text(); }
    // After every change of the text: each edit of the action reaches the extension, in the order made; scrolling,
    // the blink, the redraw and the change callback then run once.
    void buffer_changed(std::span<const BufferEdit> edits, ui::Window& window, ui::Context<Editor>& cx);
    void buffer_changed(const BufferEdit& edit, ui::Window& window, ui::Context<Editor>& cx);
    void scroll_cursor_into_view(ui::Context<Editor>& cx);
    void clamp_scroll();
    void notify_selection_changed(ui::Context<Editor>& cx);
    void restart_cursor_blink(ui::Context<Editor>& cx);
    void set_cursor(uint64_t offset, ui::Context<Editor>& cx);
    void copy_selection(ui::App& app);
    // The scrollbar moved the view to `offset`.
    void on_scrollbar_drag(float offset, ui::Context<Editor>& cx);
    void paste(ui::Window& window, ui::Context<Editor>& cx);

    // Action bodies. Moves and selections work in every mode; commands hold their own mode gates.
    void move(EditorMotion motion, bool select, ui::Context<Editor>& cx);
    void page(bool down, ui::Context<Editor>& cx);
    void select_all(ui::Context<Editor>& cx);
    void run(EditorCommand command, ui::Window& window, ui::Context<Editor>& cx);

    // The platform input method's two editing requests (ranges in UTF-16 units).
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window,
                               ui::Context<Editor>& cx);
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& window,
                                        ui::Context<Editor>& cx);

    // "Editor", then "SingleLine" and "ReadOnly" when those modes are on, then the extension's word.
    std::string key_context();
    ui::AnyElement render(ui::Window& window, ui::Context<Editor>& cx);
    // Opens the right-click menu with its top-left corner at the pointer.
    void open_context_menu(ui::Point position, ui::Window& window, ui::App& app);
    bool context_menu_open() const;
    // The entries the right-click menu shows now: "Cut", "Copy", "Paste", separator, "Select All", then the
    // extension's items after a separator. Labels only; separators are empty strings.
    std::vector<std::string> context_menu_labels() const;

    const std::string& font_family() const { return m_font_family; }
    float font_size() const { return m_font_size; }
    float line_height() const { return m_line_height; }
    const std::optional<std::string>& placeholder() const { return m_placeholder; }
    const Highlighter& highlighter() const { return *m_highlighter; }
    bool single_line() const { return m_single_line; }
    bool read_only() const { return m_read_only; }
    ExtensionSlot& extension_slot() { return m_extension; }
    bool has_extension() const { return m_extension.has_extension(); }
    EditorViewMetrics view_metrics() const;

    EditorBuffer buffer;
    // Rows of the last layout, first visible row first; hit testing reads them between frames.
    std::vector<LaidOutRow> laid_out_lines;
    LineTextCache line_text_cache;
    std::function<EditorStyle()> style_provider = default_editor_style;
    std::function<VerticalScrollbarStyle()> scrollbar_style_provider = scrollbar_style_default;
    std::optional<std::string> highlight_prefix;
    HighlightCache highlight_cache;
    WheelAxisLock wheel_lock;
    ui::FocusHandle focus_handle;
    std::optional<ui::Task<void>> blink_task;
    ScrollMetricsCell scroll_metrics = new_scroll_metrics_cell();
    ui::Bounds bounds;
    float scroll_x = 0;
    float scroll_y = 0;
    float gutter_width = 0;
    float char_width = 0;
    uint64_t first_visible_line = 0;
    bool cursor_visible = true;
    bool selecting = false;
    bool rounded_selection = false;
    bool scroll_past_end = true;
    bool show_line_numbers = true;

private:
    void after_motion(bool restart_blink, ui::Context<Editor>& cx);

    std::string m_font_family = "JetBrains Mono";
    float m_font_size = 13.0f;
    float m_line_height = 20.0f;
    std::optional<std::string> m_placeholder;
    std::shared_ptr<const Highlighter> m_highlighter;
    ExtensionSlot m_extension;
    SaveCallback m_on_save;
    TextCallback m_on_change;
    TextCallback m_on_submit;
    bool m_single_line = false;
    bool m_read_only = false;
    std::shared_ptr<EditorContextMenu> m_context_menu;
};

} // namespace vh::primitives
