#include "terminal_ui/view/terminal_view.h"

#include <algorithm>
#include <cmath>

#include "primitives/scroll/vertical_scrollbar.h"
#include "terminal_ui/grid_text/link_at_point.h"
#include "terminal_ui/input/input_writer.h"
#include "terminal_ui/input/mouse.h"
#include "terminal_ui/links/links.h"
#include "terminal_ui/input/keyboard.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/input_handler.h"
#include "ui/paint.h"
#include "ui/platform.h"
#include "ui/task.h"
#include "ui/text_system.h"
#include "ui/ui_channel.h"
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

// Per-view state the element's closures share with the view.
struct TerminalView::State {
    float cell_width = 8;
    float line_height = 16;
    ui::Point grid_origin;
    bool exited = false;
    std::optional<std::pair<uint16_t, uint16_t>> drag_anchor; // 1-based column, row
    bool dragged = false;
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
};

namespace {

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

void mark_fade_ready(TerminalView::State& s, ui::App& app)
{
    if (s.fade_ready)
        return;
    s.fade_ready = true;
    s.ready_at = app.now();
    app.refresh_windows();
}

ui::Task<void> fade_fallback_task(TerminalView::State* s, ui::App* app)
{
    co_await app->timer(fade_fallback);
    mark_fade_ready(*s, *app);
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
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App&) override
    {
        if (view->m_preedit.empty())
            return std::nullopt;
        return ui::Utf16Range{0, view->m_preedit.size()};
    }
    std::optional<std::string> text_for_range(ui::Utf16Range, ui::Utf16Range* adjusted, ui::Window&, ui::App&) override
    {
        if (adjusted)
            *adjusted = {0, 0};
        return std::string();
    }
    void replace_text_in_range(std::optional<ui::Utf16Range>, std::string_view text, ui::Window& w, ui::App&) override
    {
        view->m_preedit.clear();
        if (!text.empty())
            view->write_text(text);
        w.refresh();
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range>, std::string_view text,
                                        std::optional<ui::Utf16Range>, ui::Window& w, ui::App&) override
    {
        view->m_preedit = std::string(text);
        w.refresh();
    }
    void unmark_text(ui::Window& w, ui::App&) override
    {
        view->m_preedit.clear();
        w.refresh();
    }
    // The candidate window goes next to the cursor cell.
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range, ui::Window&, ui::App&) override
    {
        auto cursor = view->m_runtime->cursor_state();
        const auto& s = *view->m_state;
        const float col = cursor ? float(cursor->column) : 0.f;
        const float row = cursor ? float(std::max(cursor->line, 0)) : 0.f;
        return ui::Bounds{{s.grid_origin.x + col * s.cell_width, s.grid_origin.y + row * s.line_height},
                          {s.cell_width, s.line_height}};
    }
};

TerminalView::TerminalView(TerminalRuntime runtime, TerminalAppearance appearance, TerminalViewHooks hooks)
    : m_runtime(std::make_unique<TerminalRuntime>(std::move(runtime))), m_appearance(std::move(appearance)),
      m_hooks(std::move(hooks)), m_focus(ui::FocusHandle::create()), m_cache(std::make_shared<GridLayoutCache>()),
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

ui::Task<void> wake_loop(ui::UiReceiver<WakeSignal>* receiver, ui::App* app)
{
    for (;;) {
        auto message = co_await receiver->recv();
        if (!message)
            break;
        app->refresh_windows();
    }
}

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
    s.find_open = true;
    ++s.find_focus_revision;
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
        m_runtime->clear_selection();
}

void TerminalView::move_find(int step)
{
    auto& s = *m_state;
    if (!s.find_open) {
        s.find_open = true;
        ++s.find_focus_revision;
        s.find_dirty = true;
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

void TerminalView::paste_text(std::string_view text)
{
    write_text(paste_bytes(text, m_runtime->bracketed_paste_enabled()));
}

void TerminalView::send_line(std::string_view text) { write_text(line_bytes(text)); }

namespace {

struct Frame {
    GridFrame grid;
    ui::Bounds bounds;
};

} // namespace

ui::Task<void> find_debounce_task(TerminalView* view, ui::App* app);

struct ViewParts {
    // The render pass: grid size from the bounds, runtime events, damage, snapshot and frame fields.
    static Frame prepare(TerminalView& v, ui::Bounds bounds, ui::Window& window)
    {
        auto& s = *v.m_state;
        const auto& a = v.m_appearance;
        const float font_size = a.font_size.unit == FontSize::Unit::Pixels ? a.font_size.value : a.font_size.value * 16;
        ui::Font font;
        font.family = a.font.family;
        auto& ts = ui::TextSystem::instance();
        s.cell_width = std::max(1.f, ts.metrics(ts.resolve_font(font), font_size).advance_m);
        s.line_height = std::max(1.f, std::round(font_size * a.line_height_factor));
        const ui::Bounds inner{{bounds.origin.x + a.padding.left, bounds.origin.y + a.padding.top},
                               {std::max(0.f, bounds.size.width - a.padding.left - a.padding.right),
                                std::max(0.f, bounds.size.height - a.padding.top - a.padding.bottom)}};
        s.grid_origin = inner.origin;
        TerminalSize size{s.cell_width, s.line_height,
                          uint16_t(std::clamp(std::floor(inner.size.width / s.cell_width), 1.f, 1000.f)),
                          uint16_t(std::clamp(std::floor(inner.size.height / s.line_height), 1.f, 1000.f))};
        if (!(size == v.m_size)) {
            v.m_size = size;
            v.m_runtime->resize(size);
        }
        // Runtime events: the child's exit is reported once and the screen stays.
        while (auto e = v.m_runtime->events().try_recv()) {
            if (std::holds_alternative<runtime_event::Output>(*e) ||
                std::holds_alternative<runtime_event::ShellPromptStart>(*e))
                if (s.app)
                    mark_fade_ready(s, *s.app);
            if (std::holds_alternative<runtime_event::Output>(*e) && s.find_open && !s.find_query.empty()) {
                s.find_dirty = true;
                if (s.app && !s.find_debounce_pending) {
                    s.find_debounce_pending = true;
                    v.m_find_debounce.emplace(find_debounce_task(&v, s.app));
                    v.m_find_debounce->start();
                }
            }
            if (auto* engine = std::get_if<runtime_event::Engine>(&*e))
                if (std::holds_alternative<term::event::Exit>(engine->event) && !s.exited) {
                    s.exited = true;
                    if (v.m_exit_callback)
                        v.m_exit_callback();
                }
        }
        Frame f;
        f.bounds = inner;
        GridFrame& g = f.grid;
        const auto damage = v.m_runtime->take_damage();
        g.full_damage = damage.full;
        if (!damage.full) {
            std::vector<DamageBounds> bounds_list;
            for (const auto& d : damage.lines)
                bounds_list.push_back({d.line, d.left, d.right});
            g.damage_bounds = merge_damage_bounds(std::move(bounds_list), size.rows);
        }
        const auto content = v.m_runtime->renderable_content();
        s.bounds = bounds;
        FindHighlights find;
        find.open = s.find_open;
        for (const auto& m : s.find_matches)
            find.matches.push_back({{m.start_line, m.start_column}, {m.end_line, m.end_column}});
        find.current = s.find_current;
        SnapshotInputs in;
        in.find = &find;
        in.colors = {a.palette, a.bold_as_bright};
        if (auto sel = v.m_runtime->visible_selection())
            in.selection = ScreenSpan{{uint64_t(sel->start_column - 1), uint64_t(sel->start_row - 1)},
                                      {uint64_t(sel->end_column - 1), uint64_t(sel->end_row - 1)}};
        g.snapshot = build_render_snapshot(content, size.columns, size.rows, content.display_offset, in);
        const int64_t cursor_row = int64_t(content.cursor.point.line) + int64_t(content.display_offset);
        g.cursor_visible = content.cursor.shape != term::CursorShape::Hidden && cursor_row >= 0 &&
                           cursor_row < int64_t(size.rows) && window.is_focused(v.m_focus.id());
        g.cursor_line = uint64_t(std::max<int64_t>(cursor_row, 0));
        g.cursor_column = content.cursor.point.column;
        g.block_cursor = content.cursor.shape == term::CursorShape::Block;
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
        g.font_family = a.font.family;
        g.font_features = a.font.features;
        g.font_fallbacks = a.font.fallbacks;
        g.columns = size.columns;
        g.rows = size.rows;
        return f;
    }

    static void paint(TerminalView& v, Frame& f, ui::Window& window, std::shared_ptr<TerminalInputHandler> handler)
    {
        paint_terminal_grid(*v.m_cache, f.grid, f.bounds, window);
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

    // A mouse report for a program that asked for them; true when one was written (the event is then the
    // program's, not a selection's).
    static bool report_mouse(TerminalView& v, MouseReportKind kind, uint8_t button, ui::Point p, const ui::Modifiers& m)
    {
        auto& shared = v.m_runtime->shared();
        const MouseModeFlags modes = read_mouse_mode_flags(shared);
        // Shift keeps the pointer for selecting, as in other terminals.
        if (!modes.reporting_active || m.shift)
            return false;
        auto cell = cell_at(v, p);
        if (!cell)
            return false;
        auto bytes = encode_mouse_report(modes, kind, button, cell->first - 1u, cell->second - 1u,
                                         {m.shift, m.alt, m.control});
        if (bytes)
            v.write_text(*bytes);
        return true;
    }

    // The widget library's scrollbar over the grid's right edge: the history and the screen are the content, one
    // screen of rows the viewport. Dragging moves the display offset by whole lines.
    static ui::AnyElement scrollbar(TerminalView& v, ScrollState scroll)
    {
        const auto& s = *v.m_state;
        const float rows = float(v.m_size.rows);
        const float viewport = s.bounds ? s.bounds->size.height : rows * s.line_height;
        const float line = viewport / rows;
        auto metrics = primitives::new_scroll_metrics_cell();
        metrics->viewport_height = viewport;
        metrics->content_height = float(scroll.history_lines + v.m_size.rows) * line;
        metrics->offset = float(scroll.history_lines - scroll.display_offset) * line;
        TerminalView* self = &v;
        auto on_scroll = [self, line](float offset, ui::Window& w, ui::App&) {
            const auto now = self->m_runtime->scroll_state();
            const auto from_top = int64_t(std::lround(std::max(0.f, offset) / line));
            const int64_t target = std::clamp(int64_t(now.history_lines) - from_top, int64_t(0),
                                              int64_t(now.history_lines));
            if (self->m_runtime->scroll_display(target - int64_t(now.display_offset)))
                w.refresh();
        };
        const auto style = primitives::scrollbar_style_default();
        return ui::AnyElement(ui::div()
                                  .absolute()
                                  .top(ui::px(0))
                                  .right(ui::px(0))
                                  .bottom(ui::px(0))
                                  .w(ui::px(style.gutter_width()))
                                  .child(primitives::VerticalScrollbar("terminal-scrollbar", metrics, on_scroll)
                                             .style(style)));
    }

    static void update_hover_link(TerminalView& v, ui::Point p, ui::Window& w)
    {
        auto& s = *v.m_state;
        std::optional<HoveredLink> link;
        if (auto cell = cell_at(v, p)) {
            const auto dir = v.m_runtime->backend().working_directory();
            link = link_at_point(v.m_runtime->shared(), dir ? std::optional<std::string_view>(*dir) : std::nullopt,
                                 cell->first - 1u, int64_t(cell->second) - 1);
        }
        if (link != s.hovered_link) {
            s.hovered_link = std::move(link);
            w.refresh();
        }
    }

    static void finish_debounce(TerminalView& v)
    {
        v.m_state->find_debounce_pending = false;
        if (v.m_state->find_open)
            v.run_find();
    }

    static std::optional<std::pair<uint16_t, uint16_t>> cell_at(TerminalView& v, ui::Point p)
    {
        const auto& s = *v.m_state;
        GridGeometry geo{s.grid_origin.x, s.grid_origin.y, s.cell_width, s.line_height, v.m_size.columns, v.m_size.rows};
        auto cell = pointer_cell(p.x, p.y, geo);
        if (!cell)
            return std::nullopt;
        return std::pair{uint16_t(cell->first + 1), uint16_t(cell->second + 1)};
    }
};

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
        m_event_task->task.emplace(wake_loop(&m_event_task->receiver, &cx.app()));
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
        if (opacity >= 0.999f && s.fade_ready)
            s.fade_completed = true;
        else if (s.fade_ready)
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
                if (is_modifier_key(k.key))
                    return;
                Keystroke ks{k.key, k.key_char, modifiers_of(k.modifiers)};
                auto& shared = self->m_runtime->shared();
                auto bytes = encode_keystroke(ks, read_keyboard_mode_flags(shared), !is_alt_screen_active(shared));
                if (!bytes)
                    return;
                self->m_runtime->clear_selection();
                self->write_text(*bytes);
                w.stop_propagation();
                w.prevent_default();
                w.refresh();
            })
            .on_action<view_action::Copy>([self](const view_action::Copy&, ui::Window& w, ui::App& app) {
                // With nothing selected the keystroke goes on to the shell (ctrl-c reaches it as ^C).
                auto text = self->m_runtime->selection_text();
                if (!text || text->empty()) {
                    w.propagate();
                    return;
                }
                app.platform().write_clipboard(*text);
            })
            .on_action<view_action::Paste>([self](const view_action::Paste&, ui::Window& w, ui::App& app) {
                if (auto text = app.platform().read_clipboard())
                    self->paste_text(*text);
                w.refresh();
            })
            .on_action<view_action::SelectAll>([self](const view_action::SelectAll&, ui::Window& w, ui::App&) {
                const auto scroll = self->m_runtime->scroll_state();
                self->m_runtime->set_selection_points(
                    0, {-int32_t(scroll.history_lines), 0},
                    {int32_t(self->m_size.rows) - 1, size_t(self->m_size.columns) - 1});
                w.refresh();
            })
            .on_action<view_action::Clear>([self](const view_action::Clear&, ui::Window& w, ui::App&) {
                self->m_runtime->clear();
                if (self->m_state->find_open) {
                    self->m_state->find_dirty = true;
                    self->run_find();
                }
                w.refresh();
            })
            .on_action<view_action::OpenFind>([self](const view_action::OpenFind&, ui::Window& w, ui::App&) {
                self->open_find();
                w.refresh();
            })
            .on_action<view_action::CloseFind>([self](const view_action::CloseFind&, ui::Window& w, ui::App&) {
                if (!self->m_state->find_open) {
                    w.propagate(); // Escape goes on to the program
                    return;
                }
                self->close_find();
                w.refresh();
            })
            .on_action<view_action::FindNext>([self](const view_action::FindNext&, ui::Window& w, ui::App&) {
                self->find_next();
                w.refresh();
            })
            .on_action<view_action::FindPrevious>([self](const view_action::FindPrevious&, ui::Window& w, ui::App&) {
                self->find_previous();
                w.refresh();
            })
            .on_mouse_down(ui::MouseButton::Left,
                           [self](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
                               self->m_focus.focus(w);
                               // Ctrl-click opens the link, but only what the allow-list accepts for this tab.
                               if (e.modifiers.control) {
                                   ViewParts::update_hover_link(*self, e.position, w);
                                   if (const auto& link = self->m_state->hovered_link) {
                                       if (auto target =
                                               link_open_target(link->target, self->m_runtime->backend().is_remote()))
                                           app.platform().open_url(*target);
                                       return;
                                   }
                               }
                               if (ViewParts::report_mouse(*self, MouseReportKind::Press, 0, e.position, e.modifiers))
                                   return;
                               self->m_state->drag_anchor = ViewParts::cell_at(*self, e.position);
                               self->m_state->dragged = false;
                               // Double click selects the word, triple click the line.
                               if (e.click_count >= 2 && self->m_state->drag_anchor) {
                                   const auto [c, r] = *self->m_state->drag_anchor;
                                   self->m_runtime->set_selection(e.click_count == 2 ? 2 : 3, c, r, c, r);
                                   self->m_state->drag_anchor.reset();
                                   w.refresh();
                               }
                           })
            .on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
                auto& s = *self->m_state;
                if (!e.pressed_button)
                    ViewParts::update_hover_link(*self, e.position, w);
                if (!s.drag_anchor) {
                    const auto kind = e.pressed_button ? MouseReportKind::Drag : MouseReportKind::Move;
                    const uint8_t button = e.pressed_button == ui::MouseButton::Right    ? 2
                                           : e.pressed_button == ui::MouseButton::Middle ? 1
                                                                                         : 0;
                    ViewParts::report_mouse(*self, kind, button, e.position, e.modifiers);
                    return;
                }
                if (e.pressed_button != ui::MouseButton::Left)
                    return;
                auto cell = ViewParts::cell_at(*self, e.position);
                if (!cell)
                    return;
                s.dragged = true;
                self->m_runtime->set_selection(0, s.drag_anchor->first, s.drag_anchor->second, cell->first,
                                               cell->second);
                w.refresh();
            })
            .on_mouse_up(ui::MouseButton::Left,
                         [self](const ui::MouseUpEvent& e, ui::Window& w, ui::App&) {
                             auto& s = *self->m_state;
                             if (!s.drag_anchor) {
                                 ViewParts::report_mouse(*self, MouseReportKind::Release, 0, e.position, e.modifiers);
                                 return;
                             }
                             if (s.drag_anchor && !s.dragged)
                                 self->m_runtime->clear_selection();
                             s.drag_anchor.reset();
                             w.refresh();
                         })
            .on_scroll_wheel([self](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App&) {
                const float dy = e.delta.pixel_delta(self->m_state->line_height).y;
                const auto lines = int64_t(std::trunc(dy / self->m_state->line_height));
                // Positive y shows later content: towards the bottom, away from the history.
                if (lines != 0 && ViewParts::report_mouse(*self, lines < 0 ? MouseReportKind::WheelUp : MouseReportKind::WheelDown,
                                                          0, e.position, e.modifiers))
                    return;
                if (lines != 0 && self->m_runtime->scroll_display(-lines))
                    w.refresh();
            })
            .children(std::move(children));
    return ui::AnyElement(std::move(root));
}

} // namespace vh::term_ui
