// The state a terminal view shares with its element's closures and its tasks, and the helpers the view's files
// share. Private to the view's own files.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/context_menu/context_menu.h"
#include "terminal_ui/grid/incremental_snapshot.h"
#include "terminal_ui/grid_text/link_at_point.h"
#include "terminal_ui/input/input_writer.h"
#include "terminal_ui/view/terminal_view.h"
#include "terminal_ui/view/view_selection.h"
#include "ui/app.h"
#include "ui/task.h"

namespace vh::term_ui {

inline constexpr std::string_view view_log_target = "terminal_ui::view";

// Per-view state the element's closures share with the view.
struct TerminalView::State {
    // Answers to the program's queries written in the current tenth of a second (see reply_budget).
    std::chrono::steady_clock::time_point reply_window_start {};
    size_t reply_window_bytes = 0;
    bool reply_drop_logged = false;
    float cell_width = 8;
    float line_height = 16;
    ui::Point grid_origin;
    // Row layouts shared with the grid's paint; replaced by an empty one when the colours change.
    GridLayoutCache render_cache;
    // The last frame's snapshot, whose undamaged rows the next frame keeps.
    IncrementalSnapshot snapshot;
    std::function<void()> exit_callback; // one-shot
    bool first_focus_done = false;
    // The view's selection record and the pointer gesture.
    SelectionRecord selection;
    bool selecting = false;
    bool drag_started = false;
    bool press_in_selection = false;
    SelectionKind click_kind = SelectionKind::Cells;
    std::optional<ui::Point> press_position;
    // The window's listener took the last left release of a selection (the element's own then leaves it).
    bool release_followed = false;
    std::optional<term::Point> drag_anchor;
    uint8_t last_reported_button = 0xFF; // none
    std::optional<ui::Point> last_pointer_position;
    float wheel_remainder = 0; // pixels not yet turned into whole lines
    // A modifier key held with nothing else yet: alone it ends the selection at its release (see the key-up listener).
    std::optional<std::string> modifier_alone;
    uint64_t count = 0;        // the view's revision, bumped on every visible change
    // A program's title, set on the window at the next render.
    std::optional<std::string> pending_title;
    // Cursor blink.
    bool blink_enabled = true;
    bool blink_running = false;
    bool cursor_shown = true;
    std::optional<ui::Instant> next_toggle;
    ui::App* app = nullptr;
    // Startup fade.
    bool fade_enabled = false;
    bool fade_ready = false;
    bool fade_timer_started = false;
    bool fade_completed = false;
    std::optional<ui::Instant> ready_at;
    // The link under the pointer (viewport rows).
    std::optional<HoveredLink> hovered_link;
    // Find.
    std::string find_query;
    bool find_case_sensitive = false;
    bool find_whole_word = false;
    bool find_open = false;
    bool find_dirty = false;
    std::vector<FindMatch> find_matches;
    std::optional<size_t> find_current;
    uint64_t find_revision = 0;
    uint64_t find_focus_revision = 0;
    bool find_debounce_pending = false;
    std::optional<ui::Bounds> bounds;
    // Shell-integration marks and where the typed command begins.
    ShellState shell_state = ShellState::Idle;
    std::optional<std::string> working_directory;
    std::optional<ui::Instant> command_executed_at;
    std::optional<int32_t> last_exit_status;
    CommandStartTracking tracking;
    bool reanchor_requested = false; // history keys: the typed line is found again from the cursor
    // Completion.
    std::optional<AutocompleteHandler> completion_service;
    std::optional<uint64_t> pending_request;
    std::optional<std::string> last_payload; // of the pending request, and so of the open list
    bool refresh_wanted = false;
    bool list_visible = false;
    std::vector<TerminalAutocompleteSuggestion> suggestions;
    size_t selected = 0;
    std::map<std::string, uint64_t> accepted;
    uint64_t acceptance_counter = 0;
    // Snippet placeholders.
    std::optional<SnippetFill> snippet;
    SnippetHighlights highlights;
    // The right-click menu and what it was opened over.
    primitives::ContextMenuHandle menu;
    std::optional<std::string> menu_link;
};

// The content fades in from the first output or prompt mark.
void mark_fade_ready(TerminalView::State& s, ui::App& app, std::string_view source);
// Re-runs the find once output pauses.
ui::Task<void> find_debounce_task(TerminalView* view, ui::App* app);

} // namespace vh::term_ui
