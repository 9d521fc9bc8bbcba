#include "terminal_ui/view/terminal_view.h"

#include "terminal_ui/view/view_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/scroll/scroll_area.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "terminal_ui/completion/payload.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "terminal_ui/text/text_utils.h"
#include "terminal_ui/view/completion_keys.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/grid_text/link_at_point.h"
#include "terminal_ui/input/input_writer.h"
#include "terminal_ui/input/mouse.h"
#include "terminal_ui/links/links.h"
#include "terminal_ui/input/keyboard.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/input_handler.h"
#include "ui/unicode.h"
#include "ui/paint.h"
#include "ui/platform.h"
#include "ui/pointer_follow.h"
#include "ui/task.h"
#include "ui/text_system.h"
#include "ui/ui_channel.h"
#include "ui/pointer_follow.h"
#include "ui/window.h"

namespace vh::term_ui {

void register_terminal_actions()
{
    static const bool done = [] {
        auto& r = ui::ActionRegistry::instance();
        r.register_action<view_action::Copy>();
        r.register_action<view_action::Paste>();
        r.register_action<view_action::SelectAll>();
        r.register_action<view_action::Clear>();
        r.register_action<view_action::OpenFind>();
        r.register_action<view_action::CloseFind>();
        r.register_action<view_action::FindNext>();
        r.register_action<view_action::FindPrevious>();
        return true;
    }();
    (void)done;
}


namespace {

std::string debug_optional(const std::optional<std::string>& text)
{
    return text ? fmt::format("Some({:?})", *text) : std::string("None");
}

constexpr ui::Duration blink_interval = std::chrono::milliseconds(500);
constexpr ui::Duration fade_duration = std::chrono::milliseconds(180);
constexpr ui::Duration fade_fallback = std::chrono::milliseconds(900);

ui::Task<void> blink_loop(TerminalView::State* s, ui::App* app)
{
    for (;;) {
        if (!s->blink_enabled) {
            s->cursor_shown = true;
            s->blink_running = false;
            co_return;
        }
        const ui::Instant now = app->now();
        const ui::Instant next = s->next_toggle.value_or(now);
        co_await app->timer(next > now ? next - now : ui::Duration(0));
        const ui::Instant later = app->now();
        if (!s->blink_enabled) {
            const bool was_shown = s->cursor_shown;
            s->cursor_shown = true;
            s->blink_running = false;
            if (!was_shown)
                app->refresh_windows();
            co_return;
        }
        if (later >= s->next_toggle.value_or(later)) {
            s->cursor_shown = !s->cursor_shown;
            s->next_toggle = later + blink_interval;
            app->refresh_windows();
        }
    }
}

} // namespace

GridFit compute_grid_size(ui::Bounds bounds, Padding padding, float cell_width, float line_height)
{
    const ui::Bounds inner{{bounds.origin.x + padding.left, bounds.origin.y + padding.top},
                           {std::max(0.f, bounds.size.width - padding.left - padding.right),
                            std::max(0.f, bounds.size.height - padding.top - padding.bottom)}};
    // The scrollbar's column is kept free whether or not it shows, so history arriving never rewraps lines.
    const float available_width = std::max(0.f, inner.size.width - scrollbar_reservation);
    auto cells = [](float length, float cell) {
        return uint16_t(std::clamp(std::floor(length / std::max(cell, 1.f)), 1.f, 65535.f));
    };
    return {{cell_width, line_height, cells(available_width, cell_width), cells(inner.size.height, line_height)},
            inner};
}

void mark_fade_ready(TerminalView::State& s, ui::App& app, std::string_view source)
{
    if (!s.fade_enabled || s.fade_ready)
        return;
    log::debug(view_log_target, "terminal startup fade ready: source={}", source);
    s.fade_ready = true;
    s.ready_at = app.now();
    app.refresh_windows();
}

void TerminalView::set_exit_callback(std::function<void()> callback)
{
    m_state->exit_callback = std::move(callback);
}

namespace {

ui::Task<void> fade_fallback_task(TerminalView::State* s, ui::App* app)
{
    co_await app->timer(fade_fallback);
    mark_fade_ready(*s, *app, "fallback");
}

} // namespace

namespace {

ui::Hsla hsla_of(const Rgba& c) { return to_hsla(c); }

KeyModifiers modifiers_of(const ui::Modifiers& m)
{
    // On Linux `platform` is the Super key and `function` is never set.
    return {m.control, m.alt, m.shift, m.platform, false};
}

bool is_modifier_key(std::string_view key)
{
    return key == "shift" || key == "control" || key == "alt" || key == "platform" || key == "function" ||
           key == "super" || key == "ctrl";
}

} // namespace

// The input method's end of the view: commits are written as one write, the composition is only drawn.
struct TerminalInputHandler final : ui::InputHandler {
    TerminalView* view = nullptr;

    std::optional<ui::TextSelection> selected_text_range(ui::Window&, ui::App&) override
    {
        return ui::TextSelection{{0, 0}, false};
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App&) override { return view->m_ime_marked_range; }
    std::optional<std::string> text_for_range(ui::Utf16Range, ui::Utf16Range* adjusted, ui::Window&, ui::App&) override
    {
        if (adjusted)
            *adjusted = {0, 0};
        return std::string();
    }
    void replace_text_in_range(std::optional<ui::Utf16Range>, std::string_view text, ui::Window& w, ui::App&) override
    {
        view->commit_text_input(text);
        w.refresh();
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range>, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& w, ui::App&) override
    {
        view->set_marked_text(text, selected);
        w.refresh();
    }
    void unmark_text(ui::Window& w, ui::App&) override
    {
        view->unmark_text();
        w.refresh();
    }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&, ui::App&) override
    {
        return view->text_input_bounds(range.start);
    }
};

TerminalView::TerminalView(TerminalRuntime runtime, TerminalAppearance appearance, TerminalViewHooks hooks)
    : m_runtime(std::make_unique<TerminalRuntime>(std::move(runtime))), m_appearance(std::move(appearance)),
      m_hooks(std::move(hooks)), m_focus(ui::FocusHandle::create()),
      m_state(std::make_shared<State>()), m_size(m_runtime->size())
{
    register_terminal_actions();
}

// The view's event task: every wake from the runtime's feeding thread asks for a new frame, which drains the
// runtime's events and takes the damage. A burst of output costs one frame.
struct TerminalView::EventTask {
    ui::UiReceiver<WakeSignal> receiver;
    std::optional<ui::Task<void>> task;
};

namespace {

// New output while the bar is open re-runs the search once the output pauses for this long.
constexpr ui::Duration find_debounce = std::chrono::milliseconds(150);

} // namespace

TerminalView::TerminalView(TerminalRuntime runtime, vh::Receiver<WakeSignal> wake, TerminalAppearance appearance,
                           TerminalViewHooks hooks)
    : TerminalView(std::move(runtime), std::move(appearance), std::move(hooks))
{
    m_wake = std::move(wake);
}

Result<TerminalView> start_local_terminal(LocalShellRequest request, TerminalAppearance appearance,
                                          TerminalViewHooks hooks)
{
    auto [tx, rx] = vh::channel<WakeSignal>();
    request.wake = std::move(tx);
    auto runtime = start_local_shell(std::move(request));
    if (!runtime.has_value())
        return std::move(runtime).error();
    return TerminalView(std::move(*runtime), std::move(rx), std::move(appearance), std::move(hooks));
}

TerminalView::~TerminalView() = default;
TerminalView::TerminalView(TerminalView&&) noexcept = default;

void TerminalView::write_text(std::string_view text)
{
    if (text.empty())
        return;
    // Before the write, so the echo cannot move the cursor first.
    if (m_state->completion_service)
        note_unmarked_input(m_runtime->shared(), m_state->tracking, m_state->shell_state, text);
    m_runtime->scroll_to_bottom();
    m_runtime->write(std::vector<uint8_t>(text.begin(), text.end()));
    reset_blink();
}

void TerminalView::run_find()
{
    auto& s = *m_state;
    if (!s.find_dirty)
        return;
    std::optional<FindMatch> remembered;
    if (s.find_current && *s.find_current < s.find_matches.size())
        remembered = s.find_matches[*s.find_current];
    std::vector<FindMatch> matches;
    {
        auto& shared = m_runtime->shared();
        auto guard = shared.term_lock.lock();
        matches = find_in_grid(shared.term.grid(), s.find_query, {s.find_case_sensitive, s.find_whole_word});
    }
    s.find_current.reset();
    if (remembered)
        for (size_t i = 0; i < matches.size(); ++i)
            if (matches[i] == *remembered)
                s.find_current = i;
    if (!s.find_current && !matches.empty())
        s.find_current = 0;
    s.find_matches = std::move(matches);
    s.find_dirty = false;
    ++s.find_revision;
}

bool TerminalView::scroll_to_find_match()
{
    auto& s = *m_state;
    if (!s.find_current || *s.find_current >= s.find_matches.size())
        return false;
    const int64_t L = s.find_matches[*s.find_current].start_line;
    const auto scroll = m_runtime->scroll_state();
    const int64_t S = m_size.rows, D = int64_t(scroll.display_offset), H = int64_t(scroll.history_lines);
    int64_t target = D;
    if (D + L < 0)
        target = -L;
    else if (D + L >= S)
        target = S - 1 - L;
    target = std::clamp<int64_t>(target, 0, H);
    return target != D && m_runtime->scroll_display(target - D);
}

void TerminalView::open_find()
{
    auto& s = *m_state;
    ++s.find_focus_revision;
    if (!s.find_open) {
        s.find_open = true;
        ++s.find_revision;
    }
    s.find_dirty = true;
    run_find();
    scroll_to_find_match();
}

void TerminalView::close_find()
{
    auto& s = *m_state;
    if (!s.find_open)
        return;
    s.find_open = false;
    s.find_dirty = false;
    ++s.find_revision;
}

void TerminalView::set_find_query(std::string query)
{
    auto& s = *m_state;
    if (query == s.find_query)
        return;
    s.find_query = std::move(query);
    s.find_dirty = true;
    run_find();
    if (scroll_to_find_match())
        clear_selection_record();
}

void TerminalView::move_find(int step)
{
    auto& s = *m_state;
    // A closed bar opens on its first match: the step that opened it does not also move past that match.
    if (!s.find_open) {
        open_find();
        return;
    }
    run_find();
    if (!s.find_matches.empty()) {
        const size_t n = s.find_matches.size();
        const size_t cur = s.find_current.value_or(0);
        s.find_current = step > 0 ? (cur + 1) % n : (cur + n - 1) % n; // wraps at either end
        ++s.find_revision;
    }
    scroll_to_find_match();
}

void TerminalView::find_next() { move_find(1); }
void TerminalView::find_previous() { move_find(-1); }
bool TerminalView::find_open() const { return m_state->find_open; }
const std::vector<FindMatch>& TerminalView::find_matches() const { return m_state->find_matches; }
std::optional<size_t> TerminalView::find_current() const { return m_state->find_current; }

bool TerminalView::cursor_shown() const { return m_state->cursor_shown; }

void TerminalView::reset_blink()
{
    auto& s = *m_state;
    s.cursor_shown = true;
    if (s.app)
        s.next_toggle = s.app->now() + blink_interval;
}

void TerminalView::set_startup_fade(bool enabled) { m_state->fade_enabled = enabled; }

float TerminalView::startup_opacity() const
{
    const auto& s = *m_state;
    if (!s.fade_enabled || s.fade_completed)
        return 1.f;
    if (!s.fade_ready || !s.app || !s.ready_at)
        return 0.f;
    const float t = float(std::chrono::duration<double>(s.app->now() - *s.ready_at).count() /
                          std::chrono::duration<double>(fade_duration).count());
    return std::clamp(t, 0.f, 1.f);
}

// The start of every write of the view's own: the selection record and the wheel's remainder go (the text under
// an old highlight is no longer what it showed), and the display comes back to the bottom.
void TerminalView::begin_view_write()
{
    auto& s = *m_state;
    bool changed = clear_selection_record();
    s.wheel_remainder = 0;
    if (m_runtime->scroll_state().display_offset != 0) {
        m_runtime->scroll_to_bottom();
        sync_selection();
        ++s.count;
        changed = true;
    }
    if (changed && s.app)
        s.app->refresh_windows();
}

void TerminalView::paste_text(std::string_view text)
{
    const auto bytes = paste_bytes(text, m_runtime->bracketed_paste_enabled());
    if (bytes.empty())
        return;
    begin_view_write();
    write_text(bytes);
    mark_completion_stale();
}

void TerminalView::commit_text_input(std::string_view text)
{
    auto& s = *m_state;
    clear_selection_record();
    s.wheel_remainder = 0;
    if (m_runtime->has_selection()) {
        m_runtime->clear_selection();
        sync_selection();
        ++s.count;
    }
    unmark_text();
    if (text.empty())
        return;
    write_text(text);
    mark_completion_stale();
}

void TerminalView::set_marked_text(std::string_view text, std::optional<ui::Utf16Range> selected)
{
    if (text.empty()) {
        unmark_text();
        return;
    }
    m_preedit = std::string(text);
    // Without a selection from the input method, the caret after the composition (UTF-16 units, as it counts).
    if (!selected) {
        const size_t units = ui::unicode::utf16_length(text);
        selected = ui::Utf16Range{units, units};
    }
    m_ime_marked_range = selected;
}

void TerminalView::unmark_text()
{
    m_preedit.clear();
    m_ime_marked_range.reset();
}

std::optional<ui::Bounds> TerminalView::text_input_bounds(size_t range_start) const
{
    const auto& s = *m_state;
    if (!s.bounds || s.cell_width <= 0 || s.line_height <= 0)
        return std::nullopt;
    auto cursor = m_runtime->cursor_state();
    const uint64_t columns = std::max<uint64_t>(m_size.columns, 1), rows = std::max<uint64_t>(m_size.rows, 1);
    const uint64_t column = std::min<uint64_t>(cursor ? cursor->column : 0, columns - 1);
    const uint64_t line = std::min<uint64_t>(cursor ? uint64_t(std::max(cursor->line, 0)) : 0, rows - 1);
    // The offset by the range's start is not clamped: the candidates follow the composition past the edge.
    return ui::Bounds{{s.grid_origin.x + s.cell_width * float(column + range_start), s.grid_origin.y + s.line_height * float(line)},
                      {s.cell_width, s.line_height}};
}

ui::Task<void> completion_response_task(TerminalView* view, ui::UiReceiver<TerminalAutocompleteResponse> receiver,
                                        ui::App* app);

void TerminalView::send_line(std::string_view text) { send_input(line_bytes(text)); }

void TerminalView::send_input(std::string_view bytes)
{
    if (bytes.empty())
        return;
    begin_view_write();
    unmark_text();
    write_text(bytes);
    if (bytes.find('\x7f') == std::string_view::npos)
        mark_completion_stale();
}

void TerminalView::insert_snippet(std::string_view text)
{
    hide_completion_list();
    paste_text(text);
}

void TerminalView::set_completion_service(AutocompleteHandler service)
{
    m_state->completion_service = std::move(service);
}

// Typing, pastes and clicks change the line: the next wake (the echo) asks for its list again.
void TerminalView::mark_completion_stale()
{
    auto& s = *m_state;
    if (!s.completion_service || s.snippet || s.shell_state == ShellState::Executing)
        return;
    s.pending_request.reset();
    s.last_payload.reset();
    s.refresh_wanted = true;
}

void TerminalView::mark_input_start()
{
    auto& s = *m_state;
    term_ui::mark_input_start(m_runtime->shared(), s.tracking);
    s.reanchor_requested = false;
}

ShellState TerminalView::shell_state() const { return m_state->shell_state; }
const std::optional<std::string>& TerminalView::working_directory() const { return m_state->working_directory; }
bool TerminalView::completion_visible() const { return m_state->list_visible; }
const std::vector<CompletionItem>& TerminalView::completion_items() const { return m_state->suggestions; }
size_t TerminalView::completion_selected() const { return m_state->selected; }
const std::map<std::string, uint64_t>& TerminalView::accepted_suggestions() const { return m_state->accepted; }

std::optional<TypedCommand> TerminalView::read_typed_command()
{
    return typed_command_text(m_runtime->shared(), m_size.columns, m_state->tracking.pending_start_points);
}

void TerminalView::hide_completion_list()
{
    auto& s = *m_state;
    s.last_payload.reset();
    s.pending_request.reset();
    s.refresh_wanted = false;
    if (!s.list_visible && s.suggestions.empty())
        return;
    s.list_visible = false;
    s.suggestions.clear();
    s.selected = 0;
    if (s.app)
        s.app->refresh_windows();
}

void TerminalView::refresh_completion()
{
    auto& s = *m_state;
    if (s.snippet || s.shell_state == ShellState::Executing) {
        hide_completion_list();
        return;
    }
    // A shell that marks nothing gives no sign that a full-screen program runs: what is typed on the alternate
    // screen is that program's, never a command line.
    if (s.shell_state == ShellState::Idle && is_alt_screen_active(m_runtime->shared())) {
        hide_completion_list();
        return;
    }
    // An echo that arrives in pieces (a slow link, a busy machine) changes the line after its list was asked for:
    // while a list is shown or asked for, every wake compares the line with the one asked for.
    if (!s.refresh_wanted && !s.list_visible && !s.pending_request)
        return;
    s.refresh_wanted = false;
    // A shell without marks: the line is found again from the cursor each time.
    if (s.shell_state == ShellState::Idle && place_unmarked_start(m_runtime->shared(), s.tracking))
        s.reanchor_requested = false;
    if (s.tracking.pending_start_points.empty() && (s.tracking.current_command_start || s.reanchor_requested))
        mark_input_start();
    auto typed = read_typed_command();
    if (!typed) {
        if (s.tracking.current_command_start || !s.tracking.pending_start_points.empty())
            mark_input_start();
        typed = read_typed_command();
    }
    if (!typed || trim(typed->text).empty()) {
        hide_completion_list();
        return;
    }
    const auto context = m_runtime->backend().completion_context();
    const auto cwd = s.working_directory ? s.working_directory : context.current_working_directory;
    auto payload = encode_autocomplete_payload(typed->text, typed->cursor_index, cwd, context.current_process);
    if (s.last_payload == payload)
        return;
    request_completion(std::move(payload));
}

void TerminalView::request_completion(std::string payload)
{
    auto& s = *m_state;
    if (!s.completion_service)
        return;
    if (s.snippet || s.shell_state == ShellState::Executing) {
        hide_completion_list();
        return;
    }
    // One counter for the process: every view's requests go to the one sidecar.
    const uint64_t id = next_autocomplete_request_id();
    s.pending_request = id;
    s.last_payload = payload;
    auto context = m_runtime->backend().completion_context();
    context.accepted_suggestions = s.accepted;
    const auto backend_cwd = context.current_working_directory;
    context.current_working_directory = s.working_directory ? s.working_directory : backend_cwd;
    if (log::enabled(log::Level::Debug, view_log_target)) {
        const std::string_view kind = !context.kind                                  ? "unknown"
                                      : *context.kind == CompletionBackendKind::Local ? "local"
                                                                                      : "ssh";
        log::debug(view_log_target,
                   "terminal autocomplete request: request_id={} backend={} payload={} view_cwd={} backend_cwd={} "
                   "final_cwd={}",
                   id, kind, summarize_autocomplete_payload(payload), debug_optional(s.working_directory),
                   debug_optional(backend_cwd), debug_optional(context.current_working_directory));
    }
    auto executor = m_runtime->backend().command_executor();
    auto reply = (**s.completion_service)(AutocompleteRequest{std::move(payload), std::move(context), id,
                                                              std::move(executor)});
    if (!s.app) {
        hide_completion_list();
        return;
    }
    m_completion_task.reset();
    m_completion_task.emplace(completion_response_task(this, ui::ui_receiver(*s.app, std::move(reply)), s.app));
    m_completion_task->start();
}

bool TerminalView::handle_completion_key(const Keystroke& k)
{
    auto& s = *m_state;
    if (!s.list_visible)
        return false;
    const std::string described = log::enabled(log::Level::Debug, view_log_target) ? describe_keystroke(k) : "";
    switch (classify_completion_key(k)) {
    case CompletionKey::Up:
    case CompletionKey::Down: {
        const auto name = completion_move_name(k);
        const int step = classify_completion_key(k) == CompletionKey::Up ? -1 : 1;
        if (auto next = moved_completion_index(s.selected, s.suggestions.size(), step)) {
            s.selected = *next;
            if (s.app)
                s.app->refresh_windows();
            log::debug(view_log_target, "terminal autocomplete key consumed: action={} {}", name, described);
            return true;
        }
        log::debug(view_log_target, "terminal autocomplete key passed through after hide: action={} {}", name,
                   described);
        hide_completion_list();
        return false;
    }
    case CompletionKey::Enter:
        log::debug(view_log_target, "terminal autocomplete key passed through after hide: action=enter {}", described);
        hide_completion_list();
        return false;
    case CompletionKey::Escape:
        log::debug(view_log_target, "terminal autocomplete key consumed: action=escape {}", described);
        hide_completion_list();
        return true;
    case CompletionKey::Accept:
        log::debug(view_log_target, "terminal autocomplete key consumed: action=accept {}", described);
        accept_completion();
        return true;
    case CompletionKey::Other:
        break;
    }
    log::debug(view_log_target, "terminal autocomplete key passed through: {}", described);
    return false;
}

void TerminalView::accept_completion()
{
    auto& s = *m_state;
    if (s.selected >= s.suggestions.size())
        return;
    const auto suggestion = s.suggestions[s.selected];
    const auto typed = read_typed_command();
    if (!typed) {
        hide_completion_list();
        return;
    }
    const auto requested_line = s.last_payload ? autocomplete_payload_line(*s.last_payload) : std::nullopt;
    // Refused (changed line, range outside it, control characters in the value, nothing to type): the list
    // only closes.
    const auto bytes = completion_accept_bytes(suggestion, *typed, requested_line);
    if (!bytes) {
        hide_completion_list();
        return;
    }
    if (suggestion.key) {
        s.acceptance_counter = s.acceptance_counter + 1 == 0 ? 1 : s.acceptance_counter + 1;
        s.accepted[*suggestion.key] = s.acceptance_counter;
    }
    hide_completion_list();
    std::optional<std::string> payload;
    if (auto predicted = predict_edited_line(*typed, *bytes); predicted && !trim(predicted->text).empty()) {
        const auto context = m_runtime->backend().completion_context();
        const auto cwd = s.working_directory ? s.working_directory : context.current_working_directory;
        payload = encode_autocomplete_payload(predicted->text, predicted->cursor_index, cwd, context.current_process);
    }
    send_input(*bytes);
    if (payload) {
        s.refresh_wanted = false;
        request_completion(std::move(*payload));
    } else if (bytes->find('\x7f') != std::string::npos) {
        s.refresh_wanted = true; // asked again once the shell has echoed the edit
    }
}


namespace {

struct Frame {
    GridFrame grid;
    ui::Bounds bounds;
};

} // namespace

struct ViewParts {
    // An answer of the completion service; true when the view must be drawn again.
    static bool apply_completion_response(TerminalView& v, TerminalAutocompleteResponse reply)
    {
        auto& s = *v.m_state;
        if (s.snippet || s.shell_state == ShellState::Executing) {
            const bool shown = s.list_visible || !s.suggestions.empty();
            v.hide_completion_list();
            return shown;
        }
        if (!s.pending_request || reply.request_id != *s.pending_request)
            return false; // an older request's
        s.list_visible = !reply.suggestions.empty();
        s.selected = 0;
        s.suggestions = std::move(reply.suggestions);
        log::debug(view_log_target, "terminal autocomplete response: request_id={} suggestions={} visible={}",
                   reply.request_id, s.suggestions.size(), s.list_visible);
        return true;
    }

    struct MenuEntrySpec {
        std::string label;
        bool enabled;
        std::function<void(TerminalView&, ui::Window&, ui::App&)> run;
    };

    static std::vector<MenuEntrySpec> menu_entries(TerminalView& v)
    {
        std::vector<MenuEntrySpec> out;
        out.push_back({"Copy", v.current_selection_range().has_value(),
                       [](TerminalView& t, ui::Window&, ui::App& app) { t.copy_selection(app); }});
        out.push_back({"Paste", true, [](TerminalView& t, ui::Window&, ui::App& app) { t.paste_clipboard(app); }});
        out.push_back({"Select All", true, [](TerminalView& t, ui::Window&, ui::App&) { t.select_all(); }});
        out.push_back({"Clear", true, [](TerminalView& t, ui::Window&, ui::App&) { t.clear_terminal(); }});
        if (const auto& link = v.m_state->menu_link) {
            // Program output never reaches the system opener unchecked: only what the allow-list accepts.
            auto target = link_open_target(*link, v.m_runtime->backend().is_remote());
            out.push_back({"", false, {}}); // separator
            out.push_back({"Open Link", target.has_value(), [target](TerminalView&, ui::Window&, ui::App& app) {
                               if (target)
                                   app.platform().open_url(*target);
                           }});
            out.push_back({"Copy Link", true, [url = *link](TerminalView&, ui::Window&, ui::App& app) {
                               app.platform().write_clipboard(url);
                           }});
        }
        return out;
    }

    static ui::AnyElement context_menu(TerminalView& v)
    {
        std::vector<primitives::ContextMenuEntry> entries;
        TerminalView* self = &v;
        for (auto& spec : menu_entries(v)) {
            if (spec.label.empty()) {
                entries.emplace_back(primitives::MenuSeparator{});
                continue;
            }
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = spec.label;
            item.disabled = !spec.enabled;
            // Looked up at every render, so a rebinding shows without reopening the tab.
            if (v.m_hooks.menu_shortcut_hint)
                item.shortcut = v.m_hooks.menu_shortcut_hint(spec.label);
            item.on_click = [self, run = std::move(spec.run)](ui::Window& w, ui::App& app) {
                run(*self, w, app);
                w.refresh();
            };
            entries.emplace_back(std::move(item));
        }
        auto menu = primitives::ContextMenu("terminal-context-menu").handle(v.m_state->menu).entries(std::move(entries));
        if (v.m_hooks.menu_styles)
            (void)std::move(menu).styles(*v.m_hooks.menu_styles);
        return std::move(menu).into_element();
    }

    static void on_wake(TerminalView& v)
    {
        // Output may have moved other text under a pointer that stands still: the link under it is looked up again.
        if (v.drain_runtime_events() > 0 && v.refresh_hover() && v.m_state->app)
            v.m_state->app->refresh_windows();
        v.follow_snippet_echo();
        v.refresh_completion();
    }

    // The embedder's palette: on any change the colours programs are told follow it, and every row is drawn
    // again. True when it changed.
    static bool apply_palette_provider(TerminalView& v)
    {
        auto& look = v.m_appearance;
        if (!look.palette_provider)
            return false;
        TerminalPalette palette = look.palette_provider();
        if (palette == look.palette)
            return false;
        auto byte = [](float c) { return uint8_t(std::lround(std::clamp(c * 255.f, 0.f, 255.f))); };
        auto rgb = [&](const Rgba& c) { return term::Rgb{byte(c.r), byte(c.g), byte(c.b)}; };
        TerminalColorConfig colors;
        colors.cursor_color = rgb(palette[18]);
        for (size_t i = 0; i < 16; ++i)
            colors.ansi_colors[i] = rgb(palette[i]);
        colors.foreground = rgb(palette[16]);
        colors.background = rgb(palette[17]);
        v.m_runtime->set_color_config(colors);
        look.palette = palette;
        v.m_state->render_cache = GridLayoutCache{};
        return true;
    }

    // The font, its size and bold as bright; a bold-as-bright change rebuilds every row. True when it changed.
    static bool apply_look_providers(TerminalView& v)
    {
        auto& look = v.m_appearance;
        bool restyled = false;
        if (look.font_provider) {
            FontDescription font = look.font_provider();
            if (!font.fallbacks)
                font.fallbacks = look.font.fallbacks;
            look.font = std::move(font);
        }
        if (look.font_size_provider)
            look.font_size = look.font_size_provider();
        if (look.style_revision_provider) {
            const bool bold_as_bright = look.style_revision_provider() != 0;
            if (bold_as_bright != look.bold_as_bright) {
                look.bold_as_bright = bold_as_bright;
                v.m_state->render_cache = GridLayoutCache{};
                restyled = true;
            }
        }
        return restyled;
    }

    // The render pass: grid size from the bounds, runtime events, damage, snapshot and frame fields.
    static Frame prepare(TerminalView& v, ui::Bounds bounds, ui::Window& window)
    {
        auto& s = *v.m_state;
        bool recoloured = apply_palette_provider(v);
        recoloured |= apply_look_providers(v);
        const auto& a = v.m_appearance;
        const float font_size =
            a.font_size.unit == FontSize::Unit::Pixels ? a.font_size.value : a.font_size.value * window.rem_size();
        ui::Font font;
        font.family = a.font.family;
        auto& ts = ui::TextSystem::instance();
        // 9 px when the text system cannot measure the font; the line height is not rounded.
        const float advance = ts.metrics(ts.resolve_font(font), font_size).advance_m;
        s.cell_width = advance > 0 ? advance : 9.f;
        s.line_height = font_size * a.line_height_factor;
        // Runtime events: the child's exit is reported once and the screen stays.
        const bool output = v.drain_runtime_events() > 0;
        v.apply_pending_title(window);
        const auto [size, inner] = compute_grid_size(bounds, a.padding, s.cell_width, s.line_height);
        s.grid_origin = inner.origin;
        const bool resized = !(size == v.m_size);
        if (resized) {
            // The reflow moves rows: the command's start is found again relative to the cursor.
            const auto starts = start_point_anchors(v.m_runtime->shared(), s.tracking);
            v.resize_keeping_selection(size);
            restore_start_points(v.m_runtime->shared(), s.tracking, starts);
        }
        // The first render with a size takes the keyboard focus; later ones never do.
        if (!s.first_focus_done) {
            s.first_focus_done = true;
            v.m_focus.focus(window);
        }
        Frame f;
        f.bounds = inner;
        GridFrame& g = f.grid;
        s.bounds = bounds;
        FindHighlights find;
        find.open = s.find_open;
        for (const auto& m : s.find_matches)
            find.matches.push_back({{m.start_line, m.start_column}, {m.end_line, m.end_column}});
        find.current = s.find_current;
        SnapshotInputs in;
        in.find = &find;
        in.placeholders = &s.highlights;
        in.colors = {a.palette, a.bold_as_bright};
        if (auto sel = v.current_selection_range())
            in.selection = ScreenSpan{{sel->start_column, sel->start_line}, {sel->end_column, sel->end_line}};
        // Rows the damage does not name are kept from the last frame when nothing else it was built from changed.
        bool every_row_built = !s.snapshot.keeps_rows(size.columns, size.rows, in);
        auto [damage, content] = v.m_runtime->take_frame(!every_row_built);
        // Whatever changed the drawn text (output, a resize's reflow, Clear, the display scrolled by the find bar or
        // the wheel) may have put other text under a pointer that stands still; a frame without damage keeps it.
        if (output || resized || damage.full || !damage.lines.empty())
            v.refresh_hover();
        g.snapshot = s.snapshot.build(content, size.columns, size.rows, in);
        if (!g.snapshot) {
            content = v.m_runtime->renderable_content();
            g.snapshot = s.snapshot.build(content, size.columns, size.rows, in);
            every_row_built = true;
        }
        // The paint lays out only the rows the damage names again, so rows rebuilt for a find, selection or
        // placeholder change count as damaged too.
        g.full_damage = damage.full || recoloured || every_row_built;
        if (!damage.full) {
            std::vector<DamageBounds> bounds_list;
            for (const auto& d : damage.lines)
                bounds_list.push_back({d.line, d.left, d.right});
            g.damage_bounds = merge_damage_bounds(std::move(bounds_list), size.rows);
        }
        const int64_t cursor_row = int64_t(content.cursor.point.line) + int64_t(content.display_offset);
        // Scrolled back into the history the shell's cursor is not drawn.
        g.cursor_visible = content.cursor.shape != term::CursorShape::Hidden && content.display_offset == 0 &&
                           cursor_row >= 0 && cursor_row < int64_t(size.rows) &&
                           content.cursor.point.column < size.columns && window.is_focused(v.m_focus.id());
        g.cursor_line = uint64_t(std::max<int64_t>(cursor_row, 0));
        g.cursor_column = content.cursor.point.column;
        g.block_cursor = content.cursor.shape == term::CursorShape::Block ||
                         content.cursor.shape == term::CursorShape::HollowBlock;
        g.cursor_blink_shown = s.cursor_shown;
        if (s.hovered_link)
            for (const auto& r : s.hovered_link->ranges)
                if (r.row >= 0)
                    g.link_ranges.push_back({uint64_t(r.row), r.first_column, r.last_column});
        g.cell_width = s.cell_width;
        g.line_height = s.line_height;
        g.font_size = font_size;
        g.default_background = hsla_of(a.palette[17]);
        g.background_fill = g.default_background;
        g.cursor_color = hsla_of(a.palette[18]);
        g.highlights = {hsla_of(a.palette[19]), hsla_of(a.palette[22]), hsla_of(a.palette[23]), hsla_of(a.palette[20]),
                        hsla_of(a.palette[21])};
        if (a.highlight_radius_provider)
            g.rounded = {true, a.highlight_radius_provider()};
        g.font_family = a.font.family;
        g.font_features = a.font.features;
        g.font_fallbacks = a.font.fallbacks;
        g.columns = size.columns;
        g.rows = size.rows;
        // Text takes the I-beam; over a link the hand says that a click with control held opens it.
        const auto hitbox = window.insert_hitbox(inner, false);
        window.set_cursor_style(!s.hovered_link                ? ui::Cursor::IBeam
                                    : window.modifiers().control ? ui::Cursor::PointingHand
                                                                 : ui::Cursor::Arrow,
                                hitbox.id);
        return f;
    }

    // While a selection is dragged the window follows the pointer for it, wherever it goes: past the terminal's
    // edges (extending and auto-scrolling), over the tab strip, whose frame keeps moves from the window's bubble
    // listeners, or outside the window; the release there finishes it. The element's own listeners leave these
    // moves and that release alone, so each reaches the handler once.
    static void register_window_listeners(TerminalView& v, ui::Window& window)
    {
        TerminalView* self = &v;
        ui::follow_pointer_moves(window, [self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
            if (self->m_state->selecting)
                self->on_mouse_move(e.position, e.pressed_button, e.modifiers, w);
        });
        ui::follow_pointer_releases(window, [self](const ui::MouseUpEvent& e, ui::Window& w, ui::App&) {
            if (!self->m_state->selecting || e.button != ui::MouseButton::Left)
                return;
            self->m_state->release_followed = true;
            self->on_mouse_up(e.button, e.position, e.modifiers, w);
        });
        window.on_mouse_event<ui::MouseExitEvent>(
            [self](const ui::MouseExitEvent&, ui::DispatchPhase phase, ui::Window& w, ui::App&) {
                if (phase == ui::DispatchPhase::Bubble && self->clear_hovered_link())
                    w.refresh();
            });
    }

    static void paint(TerminalView& v, Frame& f, ui::Window& window, std::shared_ptr<TerminalInputHandler> handler)
    {
        paint_terminal_grid(v.m_state->render_cache, f.grid, f.bounds, window);
        register_window_listeners(v, window);
        window.handle_input(v.m_focus, std::move(handler));
        if (v.m_preedit.empty())
            return;
        // The composition: an underlined overlay at the cursor cell, on the terminal's background.
        auto& s = *v.m_state;
        const float x = f.bounds.origin.x + float(f.grid.cursor_column) * s.cell_width;
        const float y = f.bounds.origin.y + float(f.grid.cursor_line) * s.line_height;
        ui::TextRun run;
        run.len = v.m_preedit.size();
        run.font.family = v.m_appearance.font.family;
        run.color = hsla_of(v.m_appearance.palette[16]);
        run.underline = ui::Underline{run.color, 1, false};
        auto line = ui::TextSystem::instance().shape_line(v.m_preedit, f.grid.font_size, std::span(&run, 1), s.cell_width);
        window.paint_quad(ui::fill({{x, y}, {line.width, s.line_height}}, f.grid.default_background));
        line.paint({x, y}, s.line_height, window);
    }

    // The widget library's scrollbar over the grid's right edge: the history and the screen are the content, one
    // screen of rows the viewport. Dragging moves the display offset by whole lines.
    static ui::AnyElement scrollbar(TerminalView& v, ScrollState scroll)
    {
        const auto& s = *v.m_state;
        const auto& a = v.m_appearance;
        // Whole lines: the history and the screen are the content, one screen of rows the viewport.
        const float line = s.bounds ? std::max(s.line_height, 1.f) : 18.f;
        const float rows = float(v.m_size.rows);
        auto metrics = primitives::new_scroll_metrics_cell();
        metrics->viewport_height = rows * line;
        metrics->content_height = float(scroll.history_lines + v.m_size.rows) * line;
        metrics->offset = float(scroll.history_lines - scroll.display_offset) * line;
        TerminalView* self = &v;
        auto on_scroll = [self, line](float offset, ui::Window& w, ui::App&) {
            const auto now = self->m_runtime->scroll_state();
            // Whole lines from the top, to the nearest: the bar's laid-out height is snapped to whole pixels, so
            // its bottom can read a fraction of a line short of the live screen.
            const auto from_top = std::clamp(int64_t(std::lround(offset / line)), int64_t(0),
                                             int64_t(now.history_lines));
            const int64_t target = int64_t(now.history_lines) - from_top;
            if (self->m_runtime->scroll_display(target - int64_t(now.display_offset))) {
                self->refresh_after_scroll();
                w.refresh();
            }
        };
        auto style = primitives::scrollbar_style_default();
        style.width = 8;
        style.inset = 4;
        style.min_thumb_length = 24;
        if (a.scrollbar_colors_provider) {
            const auto thumbs = a.scrollbar_colors_provider();
            style.idle_thumb_colour = hsla_of(thumbs[0]);
            style.hover_thumb_colour = hsla_of(thumbs[1]);
            style.active_thumb_colour = hsla_of(thumbs[2]);
        } else {
            style.idle_thumb_colour = {0, 0, 1, 0.18f};
            style.hover_thumb_colour = {0, 0, 1, 0.30f};
            style.active_thumb_colour = {0, 0, 1, 0.42f};
        }
        const auto background = hsla_of(a.palette[17]);
        const float available = s.bounds ? std::max(0.f, s.bounds->size.width - a.padding.left - a.padding.right -
                                                             scrollbar_reservation)
                                         : float(v.m_size.columns) * s.cell_width;
        auto bar = ui::div()
                       .absolute()
                       .left(ui::px(a.padding.left + available))
                       .top(ui::px(a.padding.top))
                       .h(ui::px(rows * line))
                       .w(ui::px(scrollbar_reservation))
                       .child(primitives::VerticalScrollbar("terminal-vertical-scrollbar", metrics, on_scroll)
                                  .style(style));
        // The fades over the grid's top and bottom edges tell there is more history above or output below. They
        // show only while scrolled back: on the live screen they would dim the first rows a program draws.
        if (scroll.display_offset == 0)
            return ui::AnyElement(ui::div().absolute().size_full().child(std::move(bar)));
        auto fades = primitives::with_scroll_edge_fades(ui::div()
                                                            .absolute()
                                                            .left(ui::px(a.padding.left))
                                                            .top(ui::px(a.padding.top))
                                                            .w(ui::px(available))
                                                            .h(ui::px(rows * line)),
                                                        background, {}, metrics);
        return ui::AnyElement(ui::div().absolute().size_full().child(std::move(fades)).child(std::move(bar)));
    }

    static void finish_debounce(TerminalView& v)
    {
        v.m_state->find_debounce_pending = false;
        if (v.m_state->find_open)
            v.run_find();
    }
};

// Every wake asks for a new frame (a burst of output costs one), takes the runtime's events and refreshes the
// completion list for the line being typed once its echo has arrived.
ui::Task<void> wake_loop(TerminalView* view, ui::UiReceiver<WakeSignal>* receiver, ui::App* app)
{
    for (uint64_t wakes = 1;; ++wakes) {
        auto message = co_await receiver->recv();
        if (!message)
            break;
        app->refresh_windows();
        ViewParts::on_wake(*view);
        // Under a flood a wake is always waiting, so recv never suspends; a turn of the loop now and then keeps
        // the resumptions from piling up on the stack where the compiler makes no tail call of them.
        if (wakes % 64 == 0)
            co_await app->timer(ui::Duration(0));
    }
}

ui::Task<void> completion_response_task(TerminalView* view, ui::UiReceiver<TerminalAutocompleteResponse> receiver,
                                        ui::App* app)
{
    auto reply = co_await receiver.recv();
    if (!reply)
        co_return; // the service went away without an answer: the list stays as it was
    if (ViewParts::apply_completion_response(*view, std::move(*reply)))
        app->refresh_windows();
}

ui::Task<void> find_debounce_task(TerminalView* view, ui::App* app)
{
    co_await app->timer(find_debounce);
    ViewParts::finish_debounce(*view);
    app->refresh_windows();
}

ui::AnyElement TerminalView::render(ui::Window& window, ui::Context<TerminalView>& cx)
{
    if (m_wake && !m_event_task) {
        m_event_task = std::make_unique<EventTask>();
        m_event_task->receiver = ui::ui_receiver(cx.app(), std::move(*m_wake));
        m_wake.reset();
        m_event_task->task.emplace(wake_loop(this, &m_event_task->receiver, &cx.app()));
        m_event_task->task->start();
    }
    auto& s = *m_state;
    s.app = &cx.app();
    s.blink_enabled = m_appearance.cursor_blink_enabled;
    if (s.blink_enabled && !s.blink_running) {
        s.blink_running = true;
        if (!s.next_toggle)
            s.next_toggle = cx.app().now() + blink_interval;
        m_blink_task.emplace(blink_loop(&s, &cx.app()));
        m_blink_task->start();
    }
    float opacity = 1.f;
    if (s.fade_enabled && !s.fade_completed) {
        if (!s.fade_ready && !s.fade_timer_started) {
            s.fade_timer_started = true;
            m_fade_task.emplace(fade_fallback_task(&s, &cx.app()));
            m_fade_task->start();
        }
        opacity = startup_opacity();
        if (opacity >= 0.999f && s.fade_ready) {
            log::debug(view_log_target, "terminal startup fade completed");
            s.fade_completed = true;
        } else if (s.fade_ready)
            window.request_animation_frame(); // the fade runs frame by frame until done
    }
    auto handler = std::make_shared<TerminalInputHandler>();
    handler->view = this;
    TerminalView* self = this;
    auto grid = ui::canvas([self](ui::Bounds b, ui::Window& w, ui::App&) { return ViewParts::prepare(*self, b, w); },
                           [self, handler](ui::Bounds, Frame& f, ui::Window& w, ui::App&) {
                               ViewParts::paint(*self, f, w, handler);
                           })
                    .size_full();
    std::optional<ui::AnyElement> find_bar;
    if (s.find_open && m_hooks.find_bar) {
        FindBarProps props;
        props.query = s.find_query;
        props.on_query_change = [self](std::string q) { self->set_find_query(std::move(q)); };
        props.on_toggle_case = [self] {
            self->m_state->find_case_sensitive = !self->m_state->find_case_sensitive;
            self->m_state->find_dirty = true;
            self->run_find();
            self->scroll_to_find_match();
        };
        props.on_toggle_whole_word = [self] {
            self->m_state->find_whole_word = !self->m_state->find_whole_word;
            self->m_state->find_dirty = true;
            self->run_find();
            self->scroll_to_find_match();
        };
        props.case_sensitive = s.find_case_sensitive;
        props.whole_word = s.find_whole_word;
        props.current = s.find_current ? *s.find_current + 1 : 0;
        props.total = s.find_matches.size();
        props.find_revision = s.find_revision;
        props.focus_revision = s.find_focus_revision;
        props.terminal_bounds = s.bounds;
        find_bar = m_hooks.find_bar(props);
    }
    std::vector<ui::AnyElement> children;
    children.push_back(ui::AnyElement(std::move(grid)));
    if (const auto scroll = m_runtime->scroll_state(); scroll.history_lines > 0 && m_size.rows > 0) {
        if (m_hooks.scrollbar)
            children.push_back(m_hooks.scrollbar(scroll.display_offset, scroll.history_lines, m_size.rows));
        else
            children.push_back(ViewParts::scrollbar(*this, scroll));
    }
    if (s.list_visible && !s.suggestions.empty() && m_hooks.completion_list) {
        CompletionListProps props;
        props.items = s.suggestions;
        props.selected = s.selected;
        if (auto cursor = m_runtime->cursor_state()) {
            const auto scroll = m_runtime->scroll_state();
            const float row = float(int64_t(cursor->line) + int64_t(scroll.display_offset));
            props.anchor_x = s.grid_origin.x + float(cursor->column) * s.cell_width;
            props.anchor_bottom = s.grid_origin.y + (row + 1) * s.line_height;
        }
        props.anchor_width = s.cell_width;
        props.line_height = s.line_height;
        props.view_bounds = s.bounds.value_or(ui::Bounds{});
        children.push_back(m_hooks.completion_list(props, window));
    }
    if (!m_hooks.context_menu)
        children.push_back(ViewParts::context_menu(*this));
    if (find_bar)
        children.push_back(std::move(*find_bar)); // the bar draws over the grid, as the last child
    auto root = ui::div()
            .id("terminal")
            .relative()
            .key_context("Terminal")
            .track_focus(m_focus)
            .size_full()
            .opacity(opacity)
            .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App&) {
                const auto& k = e.keystroke;
                // Escape closes an open find bar whether its input or the grid has the focus; the terminal takes
                // the focus back and the program sees nothing.
                if (k.key == "escape" && self->m_state->find_open) {
                    self->close_find();
                    self->m_focus.focus(w);
                    w.stop_propagation();
                    w.prevent_default();
                    w.refresh();
                    return;
                }
                // Keys typed into a field drawn over the grid (the find bar's input) bubble up here: they are the
                // field's, not the program's.
                if (!w.is_focused(self->m_focus.id()))
                    return;
                if (is_modifier_key(k.key)) {
                    self->m_state->modifier_alone = k.key;
                    return;
                }
                self->m_state->modifier_alone.reset();
                Keystroke ks{k.key, k.key_char, modifiers_of(k.modifiers)};
                bool send = true;
                if (self->m_state->snippet && self->handle_snippet_key(ks, send) && !send) {
                    w.stop_propagation();
                    w.prevent_default();
                    w.refresh();
                    return;
                }
                if (!self->m_state->snippet && self->handle_completion_key(ks)) {
                    w.stop_propagation();
                    w.prevent_default();
                    w.refresh();
                    return;
                }
                // Super+K clears screen and history; the key goes on to other handlers.
                if (k.key == "k" && k.modifiers.platform) {
                    self->clear_terminal();
                    w.refresh();
                    return;
                }
                if (k.modifiers.platform || k.modifiers.function)
                    return; // left to the application's shortcuts
                auto& shared = self->m_runtime->shared();
                auto bytes = encode_keystroke(ks, read_keyboard_mode_flags(shared), !is_alt_screen_active(shared));
                // A typed key starts the wheel afresh: part of a line turned before it is not added to the next turn.
                self->m_state->wheel_remainder = 0;
                if (!bytes) {
                    // Nothing for the program; the selection still goes and the display returns to the live screen.
                    self->begin_view_write();
                    return;
                }
                // Until the echo arrives a typed key changes the look only through these; the echo's wake draws
                // the rest. A frame drawn for nothing would hold the echo's frame back.
                const bool cursor_was_shown = self->m_state->cursor_shown;
                const bool list_was_visible = self->m_state->list_visible;
                const bool scrolled_back = self->m_runtime->scroll_state().display_offset != 0;
                bool look_changed = self->clear_selection_record();
                self->write_text(*bytes);
                const auto& m = k.modifiers;
                const bool history_key = (!m.control && (k.key == "up" || k.key == "down")) ||
                                         (m.control && (k.key == "p" || k.key == "n"));
                if (!m.alt && !m.platform && !m.function && history_key) {
                    // The shell shows another line: find where it begins again once it is echoed.
                    self->m_state->tracking.pending_start_points.clear();
                    self->m_state->reanchor_requested = true;
                    self->hide_completion_list();
                } else {
                    self->mark_completion_stale();
                }
                w.stop_propagation();
                w.prevent_default();
                look_changed = look_changed || scrolled_back || !cursor_was_shown || list_was_visible ||
                               self->m_state->list_visible;
                if (look_changed)
                    w.refresh();
            })
            // A modifier pressed and released with no other key, click or wheel turn in between is one pressed
            // alone: it ends the selection and returns the display to the live screen, as a typed key does. At its
            // release rather than its press, since most presses of a modifier begin a shortcut (Ctrl+Shift+C copying
            // the selection, Ctrl+click on a link in the history) that needs both as they are.
            .on_key_up([self](const ui::KeyUpEvent& e, ui::Window& w, ui::App&) {
                auto& held = self->m_state->modifier_alone;
                const bool alone = held && *held == e.keystroke.key;
                held.reset();
                if (alone && w.is_focused(self->m_focus.id()))
                    self->begin_view_write();
            })
            .on_action<view_action::Copy>([self](const view_action::Copy&, ui::Window& w, ui::App& app) {
                self->m_state->modifier_alone.reset(); // a shortcut's modifier, not one alone
                // With nothing selected the keystroke goes on to the shell (ctrl-c reaches it as ^C).
                if (!self->copy_selection(app))
                    w.propagate();
            })
            .on_action<view_action::Paste>([self](const view_action::Paste&, ui::Window& w, ui::App& app) {
                self->m_state->modifier_alone.reset();
                self->paste_clipboard(app);
                w.refresh();
            })
            .on_action<view_action::SelectAll>([self](const view_action::SelectAll&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                self->select_all();
                w.refresh();
            })
            .on_action<view_action::Clear>([self](const view_action::Clear&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                self->clear_terminal();
                w.refresh();
            })
            .on_action<view_action::OpenFind>([self](const view_action::OpenFind&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                self->open_find();
                w.refresh();
            })
            .on_action<view_action::CloseFind>([self](const view_action::CloseFind&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                if (!self->m_state->find_open) {
                    w.propagate(); // Escape goes on to the program
                    return;
                }
                self->close_find();
                self->m_focus.focus(w);
                w.refresh();
            })
            .on_action<view_action::FindNext>([self](const view_action::FindNext&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                self->find_next();
                w.refresh();
            })
            .on_action<view_action::FindPrevious>([self](const view_action::FindPrevious&, ui::Window& w, ui::App&) {
                self->m_state->modifier_alone.reset();
                self->find_previous();
                w.refresh();
            })
            .on_modifiers_changed([self](const ui::ModifiersChangedEvent&, ui::Window& w, ui::App&) {
                // The hand comes and goes with ctrl, without any pointer motion.
                const bool changed = self->refresh_hover();
                if (changed || self->m_state->hovered_link)
                    w.refresh();
            })
            .on_scroll_wheel([self](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App&) {
                self->on_scroll_wheel(e, w);
            })
            .on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
                if (!self->m_state->selecting) // a selection's drag is followed by the window (paint)
                    self->on_mouse_move(e.position, e.pressed_button, e.modifiers, w);
            });
    for (const auto button : {ui::MouseButton::Left, ui::MouseButton::Middle, ui::MouseButton::Right}) {
        // One handler for the three buttons; the methods change the element in place. A view released earlier in
        // the same dispatch (its tab closed) ends the listener quietly.
        (void)std::move(root)
                   .on_mouse_down(button,
                                  [self, weak = cx.weak_entity(), button](const ui::MouseDownEvent& e, ui::Window& w,
                                                                          ui::App& app) {
                                      if (!weak.is_released())
                                          self->on_mouse_down(button, e, w, app);
                                  })
                   .on_mouse_up(button, [self, weak = cx.weak_entity(), button](const ui::MouseUpEvent& e,
                                                                               ui::Window& w, ui::App&) {
                       if (weak.is_released())
                           return;
                       if (button == ui::MouseButton::Left && std::exchange(self->m_state->release_followed, false))
                           return; // the window's listener finished the selection with this release
                       self->on_mouse_up(button, e.position, e.modifiers, w);
                   });
    }
    (void)std::move(root).children(std::move(children));
    return ui::AnyElement(std::move(root));
}

bool TerminalView::copy_selection(ui::App& app)
{
    // What is shown as selected is copied: the engine's text, or the view's own range (blank-area selections).
    const auto range = current_selection_range();
    if (!range)
        return false;
    auto text = m_runtime->selection_text();
    if (!text || text->empty())
        text = grid_text_between(m_runtime->shared(), {range->start_column, range->start_line},
                                 {range->end_column, range->end_line});
    if (!text || text->empty())
        return false;
    app.platform().write_clipboard(*text);
    return true;
}

void TerminalView::paste_clipboard(ui::App& app)
{
    if (auto text = app.platform().read_clipboard())
        paste_text(*text);
}

void TerminalView::select_all()
{
    const auto scroll = m_runtime->scroll_state();
    m_runtime->set_selection_points(0, {-int32_t(scroll.history_lines), 0},
                                    {int32_t(m_size.rows) - 1, size_t(m_size.columns) - 1});
    auto& sel = m_state->selection;
    sel.kind = SelectionKind::Cells;
    sel.state = SelectionState::Ordinary;
    sel.keep_range = false;
    sel.line_anchor.reset();
    sync_selection();
    promote_selection_state();
    ++m_state->count;
}

void TerminalView::clear_terminal()
{
    begin_view_write();
    m_runtime->clear();
    ++m_state->count;
    m_state->tracking.clear();
    hide_completion_list();
    if (m_state->find_open) {
        m_state->find_dirty = true;
        run_find();
    }
    reset_blink();
}

void TerminalView::open_context_menu(ui::Point position, ui::Window& window, ui::App& app)
{
    auto& s = *m_state;
    if (update_hover_link(position))
        window.refresh();
    s.menu_link = s.hovered_link ? std::optional(s.hovered_link->target) : std::nullopt;
    if (m_hooks.context_menu) {
        ContextMenuRequest request{position.x, position.y, current_selection_range().has_value(), std::nullopt};
        if (s.menu_link)
            request.link_target = link_open_target(*s.menu_link, m_runtime->backend().is_remote());
        m_hooks.context_menu(request);
        return;
    }
    (void)app;
    // The menu's entries are the ones the last render registered: open it only after a frame drawn with what
    // the pointer is over now (the selection, the link).
    window.refresh();
    window.on_next_frame([menu = s.menu, position](ui::Window& w, ui::App&) {
        w.refresh();
        w.on_next_frame([menu, position](ui::Window& w2, ui::App& a) { menu.open_at(position, w2, a); });
    });
}

bool TerminalView::context_menu_open() const { return m_state->menu.is_open(); }

std::vector<std::string> TerminalView::context_menu_labels() const
{
    std::vector<std::string> out;
    for (const auto& e : ViewParts::menu_entries(const_cast<TerminalView&>(*this)))
        out.push_back(e.label.empty() ? "-" : e.enabled ? e.label : e.label + " (disabled)");
    return out;
}

std::vector<std::string> TerminalView::context_menu_hints() const
{
    std::vector<std::string> out;
    for (const auto& e : ViewParts::menu_entries(const_cast<TerminalView&>(*this))) {
        std::optional<std::string> hint;
        if (!e.label.empty() && m_hooks.menu_shortcut_hint)
            hint = m_hooks.menu_shortcut_hint(e.label);
        out.push_back(hint.value_or(""));
    }
    return out;
}

bool TerminalView::handle_click_move(size_t column, size_t viewport_row)
{
    auto& s = *m_state;
    const auto scroll = m_runtime->scroll_state();
    const int32_t line = int32_t(int64_t(viewport_row) - int64_t(scroll.display_offset));
    auto bytes = click_move_bytes(m_runtime->shared(), s.tracking, s.shell_state, column, line);
    if (!bytes)
        return false;
    if (!bytes->empty()) {
        write_text(*bytes);
        if (!is_alt_screen_active(m_runtime->shared()))
            mark_completion_stale();
    }
    reset_blink();
    return true;
}

void TerminalView::run_snippet(std::string text, const std::vector<SnippetPlaceholderSpec>& placeholders)
{
    end_snippet_fill();
    auto fill = build_snippet_fill(text, placeholders);
    if (!fill.placeholders.empty() && !is_alt_screen_active(m_runtime->shared())) {
        m_state->snippet = std::move(fill);
        hide_completion_list();
    }
    paste_text(text);
}

const std::optional<SnippetFill>& TerminalView::snippet_fill() const { return m_state->snippet; }
const SnippetHighlights& TerminalView::snippet_highlights() const { return m_state->highlights; }

void TerminalView::end_snippet_fill()
{
    auto& s = *m_state;
    s.snippet.reset();
    if (s.highlights == SnippetHighlights{})
        return;
    s.highlights = {};
    if (s.app)
        s.app->refresh_windows();
}

namespace {

// The typed command, re-anchored from the cursor once when the marks do not give one.
std::optional<TypedCommand> typed_with_retry(TerminalView& v, CommandStartTracking& tracking)
{
    if (tracking.pending_start_points.empty())
        v.mark_input_start();
    auto typed = typed_command_text(v.runtime().shared(), v.grid_size().columns, tracking.pending_start_points);
    if (!typed) {
        v.mark_input_start();
        typed = typed_command_text(v.runtime().shared(), v.grid_size().columns, tracking.pending_start_points);
    }
    return typed;
}

int32_t topmost_line(RuntimeShared& shared)
{
    auto guard = shared.term_lock.lock();
    return shared.term.grid().topmost_line();
}

} // namespace

void TerminalView::place_cursor_in_snippet()
{
    auto& s = *m_state;
    auto typed = typed_with_retry(*this, s.tracking);
    if (!typed || !s.snippet)
        return;
    auto range = locate_snippet_placeholder(typed->text, *s.snippet, s.snippet->active_index);
    if (!range) {
        end_snippet_fill();
        return;
    }
    auto& shared = m_runtime->shared();
    const auto cursor = cursor_point_locked(shared);
    std::optional<std::string> bytes;
    if (range->first < range->second)
        bytes = snippet_cursor_bytes(*typed, cursor, m_size.columns, topmost_line(shared), range->first,
                                     read_keyboard_mode_flags(shared).app_cursor);
    if (!bytes) {
        if (!(s.highlights == SnippetHighlights{})) {
            s.highlights = {};
            if (s.app)
                s.app->refresh_windows();
        }
        return;
    }
    if (!bytes->empty())
        write_text(*bytes);
    s.snippet->cursor_placed = true;
    refresh_snippet_highlights();
    reset_blink();
}

void TerminalView::refresh_snippet_highlights()
{
    auto& s = *m_state;
    if (!s.snippet || s.snippet->awaiting_echo)
        return;
    auto typed = typed_command_text(m_runtime->shared(), m_size.columns, s.tracking.pending_start_points);
    if (!typed)
        return;
    auto& shared = m_runtime->shared();
    auto highlights = snippet_highlight_ranges(*s.snippet, *typed, cursor_point_locked(shared), m_size.columns,
                                               topmost_line(shared));
    if (highlights == s.highlights)
        return;
    s.highlights = std::move(highlights);
    if (s.app)
        s.app->refresh_windows();
}

// After output: once the snippet's text shows in the typed command, the cursor goes into its first placeholder.
void TerminalView::follow_snippet_echo()
{
    auto& s = *m_state;
    if (!s.snippet)
        return;
    if (!s.snippet->awaiting_echo) {
        refresh_snippet_highlights();
        return;
    }
    if (s.snippet->text.empty()) {
        end_snippet_fill();
        return;
    }
    auto& shared = m_runtime->shared();
    auto found = [&] {
        auto typed = typed_command_text(shared, m_size.columns, s.tracking.pending_start_points);
        return typed && rfind_char_index(typed->text, s.snippet->text).has_value();
    };
    if (!found()) {
        // Re-anchor where the text would begin if it had all been echoed before the cursor.
        const size_t columns = std::max<size_t>(m_size.columns, 1);
        auto point = cursor_point_locked(shared);
        for (size_t n = chars_vec(s.snippet->text).size(); n > 0; --n) {
            if (point.column > 0) {
                --point.column;
            } else {
                --point.line;
                point.column = columns - 1;
            }
        }
        s.tracking.pending_start_points = {point};
        s.tracking.current_command_start = point.column;
        if (!found())
            return; // the next output tries again
    }
    s.snippet->active_index = 0;
    s.snippet->cursor_placed = true;
    s.snippet->awaiting_echo = false;
    place_cursor_in_snippet();
}

bool TerminalView::handle_snippet_key(const Keystroke& k, bool& send)
{
    auto& s = *m_state;
    auto& fill = *s.snippet;
    const auto& m = k.modifiers;
    const bool plain = !m.control && !m.alt && !m.platform;
    send = true;
    if (plain && k.key == "escape") {
        end_snippet_fill();
        send = false;
        return true;
    }
    if (plain && k.key == "enter") {
        end_snippet_fill();
        return true;
    }
    if (plain && k.key == "tab") {
        send = false;
        if (fill.awaiting_echo)
            return true;
        auto typed = typed_with_retry(*this, s.tracking);
        if (!typed)
            return true;
        const size_t n = fill.placeholders.size();
        if (n == 0) {
            end_snippet_fill();
            return true;
        }
        for (size_t i = 1; i <= n; ++i) {
            const size_t index = m.shift ? (fill.active_index + n - i) % n : (fill.active_index + i) % n;
            if (locate_snippet_placeholder(typed->text, fill, index)) {
                fill.active_index = index;
                fill.cursor_placed = true;
                place_cursor_in_snippet();
                return true;
            }
        }
        end_snippet_fill();
        return true;
    }
    if (fill.awaiting_echo || !fill.cursor_placed || !plain) {
        if (fill.cursor_placed) {
            fill.cursor_placed = false;
            refresh_snippet_highlights();
        }
        return false;
    }
    const auto chars = chars_vec(k.key);
    const bool printable = chars.size() == 1 && chars[0] >= 32 && !(chars[0] >= 127 && chars[0] <= 159);
    if (!(k.key == "space" || k.key == "delete" || k.key == "backspace" || printable)) {
        fill.cursor_placed = false;
        refresh_snippet_highlights();
        return false;
    }
    // Type over the selected placeholder: to its end, delete it, then the key's own text.
    send = false;
    auto typed = typed_with_retry(*this, s.tracking);
    if (!typed)
        return true;
    auto range = locate_snippet_placeholder(typed->text, fill, fill.active_index);
    if (!range) {
        fill.cursor_placed = false;
        refresh_snippet_highlights();
        return true;
    }
    const size_t start = range->first, end = std::max(range->first, range->second);
    std::string bytes;
    const size_t cursor = typed->cursor_index;
    for (size_t i = cursor; i < end; ++i)
        bytes += "\x1b[C";
    for (size_t i = end; i < cursor; ++i)
        bytes += "\x1b[D";
    bytes.append(end - start, '\x7f');
    if (!bytes.empty())
        write_text(bytes);
    fill.placeholders[fill.active_index].edited = true;
    fill.cursor_placed = false;
    refresh_snippet_highlights();
    if (k.key != "delete" && k.key != "backspace") {
        auto& shared = m_runtime->shared();
        if (auto typed_bytes = encode_keystroke(k, read_keyboard_mode_flags(shared), !is_alt_screen_active(shared)))
            write_text(*typed_bytes);
    }
    reset_blink();
    return true;
}

} // namespace vh::term_ui
