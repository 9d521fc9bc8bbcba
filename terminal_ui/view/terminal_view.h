// TerminalView: the view of one terminal tab. It owns the tab's runtime, turns keys, text input (with input-method
// composition), pointer and wheel into bytes or selections, builds each frame's grid snapshot from the engine and
// paints it through the grid element. Find bar, completion list, context menu and scrollbar are filled in by the
// terminal tabs through the hooks below.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal_ui/appearance/appearance.h"
#include "terminal_ui/completion/completion_types.h"
#include "terminal_ui/completion/sidecar_protocol.h"
#include "terminal_ui/grid/grid_paint.h"
#include "terminal_ui/prompt/prompt.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/view/find.h"
#include "terminal_ui/view/view_selection.h"
#include "terminal_ui/runtime/runtime.h"
#include "ui/action.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/input_handler.h"
#include "ui/task.h"

namespace vh::ui {
class Window;
class App;
template<typename T>
class Context;
}

namespace vh::primitives {
struct ContextMenuStyles;
}

namespace vh::term_ui {

// Pixels the grid keeps free at its right for the vertical scrollbar, whether or not it shows.
inline constexpr float scrollbar_reservation = 16.f;

// The window's title when a program resets its own.
inline constexpr std::string_view default_window_title = "Vornhale";

// The eight terminal actions as UI actions (key bindings come from the key-binding service).
namespace view_action {
struct Copy : ui::ActionOf<Copy> { static constexpr std::string_view action_name = terminal_action::Copy::name; };
struct Paste : ui::ActionOf<Paste> { static constexpr std::string_view action_name = terminal_action::Paste::name; };
struct SelectAll : ui::ActionOf<SelectAll> { static constexpr std::string_view action_name = terminal_action::SelectAll::name; };
struct Clear : ui::ActionOf<Clear> { static constexpr std::string_view action_name = terminal_action::Clear::name; };
struct OpenFind : ui::ActionOf<OpenFind> { static constexpr std::string_view action_name = terminal_action::OpenFind::name; };
struct CloseFind : ui::ActionOf<CloseFind> { static constexpr std::string_view action_name = terminal_action::CloseFind::name; };
struct FindNext : ui::ActionOf<FindNext> { static constexpr std::string_view action_name = terminal_action::FindNext::name; };
struct FindPrevious : ui::ActionOf<FindPrevious> { static constexpr std::string_view action_name = terminal_action::FindPrevious::name; };
} // namespace view_action

// Registers the eight actions by name, once per process.
void register_terminal_actions();

// What the find bar hook is given on every render while the bar is open.
struct FindBarProps {
    std::string query;
    std::function<void(std::string)> on_query_change;
    std::function<void()> on_toggle_case;
    std::function<void()> on_toggle_whole_word;
    bool case_sensitive = false;
    bool whole_word = false;
    size_t current = 0; // 1-based; 0 when there is none
    size_t total = 0;
    uint64_t find_revision = 0;
    uint64_t focus_revision = 0; // the bar focuses its input whenever this changes
    std::optional<ui::Bounds> terminal_bounds;
};

// The completion list hook's input, in window pixels.
using CompletionItem = TerminalAutocompleteSuggestion;
struct CompletionListProps {
    std::vector<CompletionItem> items;
    // The cursor cell: its left edge, the bottom of its line, its width and the line height.
    float anchor_x = 0, anchor_bottom = 0, anchor_width = 0, line_height = 0;
    ui::Bounds view_bounds;
    uint64_t selected = 0;
    // At most this many rows show at once; the list scrolls beyond.
    uint64_t max_rows = 8;
};

struct ContextMenuRequest {
    float x = 0, y = 0; // window pixels of the pointer
    bool has_selection = false;
    std::optional<std::string> link_target; // already passed through the link allow-list
};

struct TerminalViewHooks {
    std::function<ui::AnyElement(const FindBarProps&)> find_bar;
    std::function<ui::AnyElement(const CompletionListProps&, ui::Window&)> completion_list;
    std::function<void(const ContextMenuRequest&)> context_menu;
    // The shortcut hint beside an entry of the built-in right-click menu, by its label (none: no hint).
    std::function<std::optional<std::string>(std::string_view label)> menu_shortcut_hint;
    // The built-in right-click menu's look (none: the widget library's plain one); the tabs give it the look of the
    // application's other menus, read from the theme in front each time it draws.
    std::shared_ptr<const primitives::ContextMenuStyles> menu_styles;
    // The vertical scrollbar beside the grid (offset from the bottom, history lines, visible rows).
    std::function<ui::AnyElement(uint64_t display_offset, uint64_t history, uint64_t rows)> scrollbar;
};

struct ViewEvent;

// The grid that fits the terminal element's `bounds` inside `padding`, with the scrollbar's column kept free:
// at least one column and one row, at most 65535. `inner` is the padded area, whose origin is cell (0, 0)'s.
struct GridFit {
    TerminalSize size;
    ui::Bounds inner;
};
GridFit compute_grid_size(ui::Bounds bounds, Padding padding, float cell_width, float line_height);

class TerminalView {
public:
    TerminalView(TerminalRuntime runtime, TerminalAppearance appearance, TerminalViewHooks hooks = {});
    // A view whose runtime wakes the UI through `wake` when output arrives (the local shell's and the SSH
    // bridge's runtimes are built with the sending end).
    TerminalView(TerminalRuntime runtime, vh::Receiver<WakeSignal> wake, TerminalAppearance appearance,
                 TerminalViewHooks hooks = {});
    ~TerminalView();
    TerminalView(TerminalView&&) noexcept;

    ui::AnyElement render(ui::Window& window, ui::Context<TerminalView>& cx);

    TerminalRuntime& runtime() { return *m_runtime; }
    ui::FocusHandle& focus_handle() { return m_focus; }
    // Run once, when the terminal's child exits.
    void set_exit_callback(std::function<void()> callback);

    // Writers: typed text, pasted text (bracketed when the program asked), a line with Enter.
    void write_text(std::string_view text);
    void paste_text(std::string_view text);
    void send_line(std::string_view text);
    // Raw bytes for the program (typed, so the completion list follows unless they delete).
    void send_input(std::string_view bytes);
    // Entries other screens call with a snippet's text: typed as a paste (bracketed when asked), or sent as a line.
    void insert_snippet(std::string_view text);
    void send_snippet(std::string_view text) { send_line(text); }
    // Types an expanded snippet; with placeholders (normal screen only) Tab and Shift+Tab then move the shell's
    // cursor between them once the shell has echoed the text, and typing replaces the selected one.
    void run_snippet(std::string text, const std::vector<SnippetPlaceholderSpec>& placeholders);
    const std::optional<SnippetFill>& snippet_fill() const;
    const SnippetHighlights& snippet_highlights() const;

    // Completion: the service the view asks (none: no list ever shows), the request for a payload of the typed
    // line, the keys the open list takes, and hiding it.
    void set_completion_service(AutocompleteHandler service);
    void request_completion(std::string payload);
    bool handle_completion_key(const Keystroke& keystroke);
    void hide_completion_list();
    bool completion_visible() const;
    const std::vector<CompletionItem>& completion_items() const;
    size_t completion_selected() const;
    // The acceptance number of each accepted suggestion key (larger: more recent).
    const std::map<std::string, uint64_t>& accepted_suggestions() const;

    // The right-click menu: Copy (with a selection), Paste, Select All, Clear, and for a link Open Link and Copy
    // Link. Opened at the pointer unless the tab supplies its own menu through the hook.
    void open_context_menu(ui::Point position, ui::Window& window, ui::App& app);
    bool context_menu_open() const;
    // The labels of the menu as the next open would show them (disabled ones end in " (disabled)").
    std::vector<std::string> context_menu_labels() const;
    // The shortcut hint of each entry of the menu, in the same order (empty: none).
    std::vector<std::string> context_menu_hints() const;

    // A plain click at a cell (column, viewport row): moves the shell's cursor there inside the typed command (any
    // cell in a full-screen program) with arrow keys. False when the click is not one that moves the cursor.
    bool handle_click_move(size_t column, size_t viewport_row);

    // Where the typed command begins: the cursor's logical line, from the current command start when known.
    void mark_input_start();
    ShellState shell_state() const;
    const std::optional<std::string>& working_directory() const;

    // Find.
    void open_find();
    void close_find();
    void set_find_query(std::string query);
    void find_next();
    void find_previous();
    bool find_open() const;
    const std::vector<FindMatch>& find_matches() const;
    std::optional<size_t> find_current() const;

    // The input method's composition, drawn at the cursor and never written.
    const std::string& preedit() const { return m_preedit; }
    std::optional<ui::Utf16Range> ime_marked_range() const { return m_ime_marked_range; }
    // The input method's operations: a commit is written unchanged (after the selection goes), a composition is
    // only kept, and its candidates go at the cursor cell moved right by the range's start.
    void commit_text_input(std::string_view text);
    void set_marked_text(std::string_view text, std::optional<ui::Utf16Range> selected);
    void unmark_text();
    std::optional<ui::Bounds> text_input_bounds(size_t range_start) const;
    // The grid size of the last layout.
    TerminalSize grid_size() const { return m_size; }
    // The cursor's blink phase: shown or not (always shown while blinking is off).
    bool cursor_shown() const;
    // Restarts the blink with the cursor shown; every write to the program does this.
    void reset_blink();
    // Content fades in at the first output or prompt mark, or after 900 ms; off unless the tab asks for it.
    void set_startup_fade(bool enabled);
    float startup_opacity() const;

    // The selection as shown and copied, the view's record of it, and the operations on it.
    std::optional<SelectionRange> current_selection_range();
    const SelectionRecord& selection_record() const;
    // Whether the engine shows a selection; the record follows it.
    bool sync_selection();
    // Pushes the view's range to the engine (word and line kinds take the engine's widening back).
    void apply_selection_to_engine();
    bool set_selection_range(std::optional<SelectionRange> range);
    bool select_word(uint64_t column, uint64_t line);
    bool select_line(uint64_t line);
    bool clear_selection_record();
    // Paste, raw input, lines and Clear start here: no selection record, no wheel remainder, the live screen.
    void begin_view_write();
    // After the display scrolled: the selection follows its text; the hovered link is looked up again.
    bool refresh_after_scroll();
    bool clear_hovered_link();

    // The runtime's queued events, at most `max_events_per_render` a call (the rest asks for another render):
    // replies to the engine's questions go to the program at once. Returns how many were taken.
    static constexpr size_t max_events_per_render = 2048;
    // False when answers of `bytes` more would pass the answers' budget of this tenth of a second.
    bool take_reply_budget(size_t bytes);
    size_t drain_runtime_events();

    struct State;
    struct EventTask;

private:
    std::unique_ptr<EventTask> m_event_task;
    std::optional<ui::Task<void>> m_blink_task;
    std::optional<ui::Task<void>> m_fade_task;
    std::optional<ui::Task<void>> m_find_debounce;
    std::optional<ui::Task<void>> m_completion_task; // the newest request's; replacing it cancels the older one
    std::optional<vh::Receiver<WakeSignal>> m_wake;
    std::unique_ptr<TerminalRuntime> m_runtime;
    TerminalAppearance m_appearance;
    TerminalViewHooks m_hooks;
    ui::FocusHandle m_focus;
    std::shared_ptr<State> m_state;
    std::string m_preedit;
    // The input method's selection inside its composition, in UTF-16 units; present while composing.
    std::optional<ui::Utf16Range> m_ime_marked_range;
    TerminalSize m_size;

    void apply_pending_title(ui::Window& window);
    bool apply_view_event(ViewEvent& event);
    // Selection record helpers (view_selection.cpp).
    SelectionGrid selection_grid();
    std::optional<SelectionRange> engine_visible_selection();
    bool selection_range_usable(const SelectionRange& range);
    void promote_selection_state();
    void drop_selection();
    void resize_keeping_selection(TerminalSize size);
    // Pointer handlers (view_pointer.cpp).
    std::optional<std::pair<uint64_t, uint64_t>> grid_cell(ui::Point p) const;
    bool update_hover_link(std::optional<ui::Point> p);
    bool refresh_hover();
    bool send_mouse_report(MouseReportKind kind, uint8_t button, uint64_t column, uint64_t row, const ui::Modifiers& m);
    void on_mouse_down(ui::MouseButton button, const ui::MouseDownEvent& e, ui::Window& w, ui::App& app);
    void on_mouse_move(ui::Point p, std::optional<ui::MouseButton> pressed, const ui::Modifiers& m, ui::Window& w);
    void on_mouse_up(ui::MouseButton button, ui::Point p, const ui::Modifiers& m, ui::Window& w);
    void on_scroll_wheel(const ui::ScrollWheelEvent& e, ui::Window& w);
    void run_find();
    bool scroll_to_find_match();
    void move_find(int step);
    void mark_completion_stale();
    void end_snippet_fill();
    void place_cursor_in_snippet();
    void refresh_snippet_highlights();
    void follow_snippet_echo();
    // Snippet placeholder keys; true when the key was handled here, `send` set when it goes on to the shell.
    bool handle_snippet_key(const Keystroke& keystroke, bool& send);
    bool copy_selection(ui::App& app);
    void paste_clipboard(ui::App& app);
    void select_all();
    void clear_terminal();
    void refresh_completion();
    void accept_completion();
    std::optional<TypedCommand> read_typed_command();

    friend struct TerminalInputHandler;
    friend struct ViewParts;
};

// Starts the user's shell on a pseudo-terminal and makes its view; the error is the shell's start failure.
Result<TerminalView> start_local_terminal(LocalShellRequest request, TerminalAppearance appearance,
                                          TerminalViewHooks hooks = {});

} // namespace vh::term_ui
