// TerminalView: the view of one terminal tab. It owns the tab's runtime, turns keys, text input (with input-method
// composition), pointer and wheel into bytes or selections, builds each frame's grid snapshot from the engine and
// paints it through the grid element. Find bar, completion list, context menu and scrollbar are filled in by the
// terminal tabs through the hooks below.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "terminal_ui/appearance/appearance.h"
#include "terminal_ui/grid/grid_paint.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/view/find.h"
#include "terminal_ui/runtime/runtime.h"
#include "ui/action.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/task.h"

namespace vh::ui {
class Window;
class App;
template<typename T>
class Context;
}

namespace vh::term_ui {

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

// The completion list hook's input: window pixels of the cursor cell and the entries to show.
struct CompletionListProps {
    float x = 0, y = 0, cell_height = 0;
    std::vector<std::string> entries;
    size_t selected = 0;
    // At most this many rows show at once; the list scrolls beyond.
    static constexpr size_t max_rows = 8;
};

struct ContextMenuRequest {
    float x = 0, y = 0; // window pixels of the pointer
    bool has_selection = false;
    std::optional<std::string> link_target; // already passed through the link allow-list
};

struct TerminalViewHooks {
    std::function<ui::AnyElement(const FindBarProps&)> find_bar;
    std::function<ui::AnyElement(const CompletionListProps&)> completion_list;
    std::function<void(const ContextMenuRequest&)> context_menu;
    // The vertical scrollbar beside the grid (offset from the bottom, history lines, visible rows).
    std::function<ui::AnyElement(uint64_t display_offset, uint64_t history, uint64_t rows)> scrollbar;
};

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
    void set_exit_callback(std::function<void()> callback) { m_exit_callback = std::move(callback); }

    // Writers: typed text, pasted text (bracketed when the program asked), a line with Enter.
    void write_text(std::string_view text);
    void paste_text(std::string_view text);
    void send_line(std::string_view text);
    // Entries other screens call with a snippet's text: typed as a paste (bracketed when asked), or sent as a line.
    void insert_snippet(std::string_view text) { paste_text(text); }
    void send_snippet(std::string_view text) { send_line(text); }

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
    // The grid size of the last layout.
    TerminalSize grid_size() const { return m_size; }
    // The cursor's blink phase: shown or not (always shown while blinking is off).
    bool cursor_shown() const;
    // Restarts the blink with the cursor shown; every write to the program does this.
    void reset_blink();
    // Content fades in at the first output or prompt mark, or after 900 ms; off unless the tab asks for it.
    void set_startup_fade(bool enabled);
    float startup_opacity() const;

    struct State;
    struct EventTask;

private:
    std::unique_ptr<EventTask> m_event_task;
    std::optional<ui::Task<void>> m_blink_task;
    std::optional<ui::Task<void>> m_fade_task;
    std::optional<ui::Task<void>> m_find_debounce;
    std::optional<vh::Receiver<WakeSignal>> m_wake;
    std::unique_ptr<TerminalRuntime> m_runtime;
    TerminalAppearance m_appearance;
    TerminalViewHooks m_hooks;
    ui::FocusHandle m_focus;
    std::shared_ptr<GridLayoutCache> m_cache;
    std::shared_ptr<State> m_state;
    std::function<void()> m_exit_callback;
    std::string m_preedit;
    TerminalSize m_size;

    void run_find();
    bool scroll_to_find_match();
    void move_find(int step);

    friend struct TerminalInputHandler;
    friend struct ViewParts;
};

// Starts the user's shell on a pseudo-terminal and makes its view; the error is the shell's start failure.
Result<TerminalView> start_local_terminal(LocalShellRequest request, TerminalAppearance appearance,
                                          TerminalViewHooks hooks = {});

} // namespace vh::term_ui
