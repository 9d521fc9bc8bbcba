/*
 * Runs terminal output through the engine and gives the view locked access to the result. Remote
 * bytes enter at terminal_push_remote_output, where the interceptor splits them into plain output,
 * fed to the engine, and shell events, queued for the view. TerminalRuntime then reads or changes
 * the same engine state for painting, selection, scrolling and resizing. Locks are taken in the
 * order interceptor, parser, terminal, and waiting for queue room happens before the terminal lock
 * is taken. Changes that affect the picture bump update_count under the terminal lock.
 */
#include "terminal_ui/runtime/runtime.h"

#include "vornhale_core/ssh/clear_screen.h"

#include <algorithm>
#include <string_view>

namespace vh::term_ui {

namespace {

bool contains_erase_saved_lines(std::span<const uint8_t> bytes)
{
    constexpr std::string_view ed3 = "\x1b[3J";
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.size() >= ed3.size() && text.find(ed3) != std::string_view::npos;
}

// Turns a 1-based position into a 0-based one. Zero is treated like 1, so the subtraction cannot
// wrap.
size_t minus_one(uint16_t v) { return v == 0 ? 0 : size_t(v) - 1; }

// An unknown kind falls back to a simple selection instead of failing.
term::SelectionType selection_type(uint32_t kind)
{
    switch (kind) {
    case 1: return term::SelectionType::Block;
    case 2: return term::SelectionType::Semantic;
    case 3: return term::SelectionType::Lines;
    default: return term::SelectionType::Simple;
    }
}

} // namespace

// The engine's listener captures its own copy of the proxy. The member term is declared before
// proxy, so that copy is made before events is moved from.
RuntimeShared::RuntimeShared(term::Config config, term::Size size, RuntimeEventProxy events)
    : term(std::move(config), size, [events](term::Event e) { events.send(std::move(e)); }), proxy(std::move(events))
{
}

bool RuntimeShared::feed(std::span<const uint8_t> bytes)
{
    // The terminal lock is let go between slices of a long chunk, so a frame never waits for a whole read.
    constexpr size_t slice = 64 * 1024;
    // Held for the whole chunk, although the terminal lock is released between slices: a second
    // feeder could otherwise slip its bytes into the middle of an escape sequence.
    auto parser_guard = parser_lock.lock();
    // Both checks look at the whole chunk before it is sliced, so a sequence lying across a slice
    // boundary is still recognised.
    const bool erase_saved = contains_erase_saved_lines(bytes);
    const bool clear_only = vh::core::is_clear_screen_only(bytes);
    for (size_t at = 0; at < bytes.size();) {
        // A chunk of 150000 bytes goes in as 65536, 65536 and 18928.
        const size_t n = std::min(slice, bytes.size() - at);
        // A flood of queries or marks is held here, before the engine makes more events of it.
        proxy.wait_for_room();
        // Taken only after the wait for room: the view needs this lock to read the engine, and
        // could not get on with its work if the feeder slept holding it. The guard ends with each
        // pass of the loop.
        auto term_guard = term_lock.lock();
        processor.advance(term, bytes.subspan(at, n));
        at += n;
        // The history is cleared under the same lock as the last slice, so no frame can show that
        // slice with the old scrollback still present.
        if (at == bytes.size()) {
            // A shell's clear also empties the scrollback, including what scrolled into it later in this chunk.
            if (erase_saved || clear_only)
                term.clear_history();
            // Bytes inside a synchronized update are held back by the processor. With a chunk of
            // 100 bytes, 100 held means nothing new to paint, while 40 held means that part of it
            // reached the screen.
            const bool screen_updated = processor.sync_bytes_count() < bytes.size();
            if (screen_updated)
                update_count.fetch_add(1);
            return screen_updated;
        }
    }
    auto term_guard = term_lock.lock();
    return processor.sync_bytes_count() < bytes.size(); // empty input
}

RemoteOutput::RemoteOutput(std::shared_ptr<RuntimeShared> shared, RuntimeEventProxy proxy)
    : m_shared(std::move(shared)), m_interceptor(std::make_shared<Interceptor>()), m_proxy(std::move(proxy))
{
}

// Items are handled strictly in stream order, and feed returns only once its bytes are in the
// engine. An event therefore finds the terminal as it was at that place in the stream. Both feed
// and the event branch may wait for queue room, so the caller must not hold the terminal lock.
ProcessedOutput process_output_buffer(RuntimeShared& shared, const RuntimeEventProxy& proxy,
                                      OscInterceptor& interceptor, std::span<const uint8_t> bytes)
{
    ProcessedOutput result;
    for (auto& item : interceptor.feed(bytes)) {
        if (auto* pass = std::get_if<std::vector<uint8_t>>(&item)) {
            result.screen_updated |= shared.feed(*pass);
            result.fed_bytes += pass->size();
            continue;
        }
        auto& event = std::get<OscEvent>(item);
        proxy.wait_for_room();
        std::visit(
            [&](auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, osc::ShellCommandStart>) {
                    // Everything before the mark has been fed: the cursor is where the typed command begins.
                    term::Point point;
                    {
                        // The inner scope releases the terminal lock before the event is queued.
                        auto guard = shared.term_lock.lock();
                        point = shared.term.cursor_point();
                    }
                    proxy.enqueue(runtime_event::ShellCommandStart { point });
                } else if constexpr (std::is_same_v<T, osc::WorkingDirectory>) {
                    proxy.enqueue(runtime_event::WorkingDirectory { std::move(e.path) });
                } else if constexpr (std::is_same_v<T, osc::Notification>) {
                    proxy.enqueue(runtime_event::Notification { std::move(e.text) });
                } else if constexpr (std::is_same_v<T, osc::Progress>) {
                    proxy.enqueue(runtime_event::Progress { e.state, e.percent });
                } else if constexpr (std::is_same_v<T, osc::ShellPromptStart>) {
                    proxy.enqueue(runtime_event::ShellPromptStart {});
                } else if constexpr (std::is_same_v<T, osc::ShellCommandExecuted>) {
                    proxy.enqueue(runtime_event::ShellCommandExecuted {});
                } else if constexpr (std::is_same_v<T, osc::ShellCommandFinished>) {
                    proxy.enqueue(runtime_event::ShellCommandFinished { e.exit_code });
                } else if constexpr (std::is_same_v<T, osc::Notify>) {
                    proxy.enqueue(runtime_event::Notify { std::move(e.title), std::move(e.body) });
                }
            },
            event);
    }
    return result;
}

void terminal_push_remote_output(RemoteOutput& output, std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    ProcessedOutput processed;
    {
        // Held across the whole buffer, since the interceptor keeps its parsing state between
        // calls and copies of this handle share it. It is released before the two notifications
        // below.
        auto guard = output.m_interceptor->lock.lock();
        processed = process_output_buffer(*output.m_shared, output.m_proxy, output.m_interceptor->interceptor, bytes);
    }
    // The two notices differ: output wholly held back by a synchronized update still gives Output
    // but no Wakeup, and a buffer of nothing but intercepted sequences gives neither.
    if (processed.fed_bytes > 0)
        output.m_proxy.enqueue(runtime_event::Output {});
    if (processed.screen_updated)
        output.m_proxy.send(term::event::Wakeup {});
}

TerminalRuntime::TerminalRuntime(std::shared_ptr<RuntimeShared> shared, RuntimeEventProxy proxy,
                                 std::unique_ptr<TerminalBackend> backend, std::shared_ptr<RuntimeEventQueue> events,
                                 TerminalSize size, TerminalColorConfig colors)
    : m_shared(std::move(shared))
    , m_proxy(std::move(proxy))
    , m_backend(std::move(backend))
    , m_events(std::move(events))
    , m_size(size)
    , m_color_config(colors)
{
}

TerminalRuntime::~TerminalRuntime()
{
    // Shut the back end down first so the event loop ends on Shutdown, not on a closed channel.
    if (m_backend)
        m_backend->shutdown();
    // A feeding thread waiting for room is let go before the back end joins it.
    if (m_events)
        m_events->close();
}

void TerminalRuntime::resize(TerminalSize size)
{
    // Keeps the size as requested, even with zero columns or rows; only the grid is held to at
    // least one of each.
    m_size = size;
    resize_grid(size);
    // The program hears of the new size only once the grid has it: what it draws for that size (a shell's prompt
    // and its marks, drawn again on SIGWINCH) is read on the new grid, never on the old one.
    m_backend->resize(size);
}

void TerminalRuntime::resize_grid(TerminalSize size)
{
    auto guard = m_shared->term_lock.lock();
    auto& term = m_shared->term;
    size_t columns = std::max<size_t>(size.columns, 1);
    size_t rows = std::max<size_t>(size.rows, 1);
    term::Size target { .columns = columns, .screen_lines = rows, .cell_width = size.cell_width,
                        .cell_height = size.cell_height };
    // Narrowing while growing taller: rewrap at the old height first, so lines pulled from the history
    // land on rows that were already wrapped to the new width.
    if (columns < term.columns() && term.screen_lines() < rows) {
        // Going from 80x24 to 60x40 takes two steps, 60x24 and then 60x40.
        term::Size step = target;
        step.screen_lines = term.screen_lines();
        term.resize(step);
    }
    term.resize(target);
    m_shared->update_count.fetch_add(1);
}

// The caller holds the terminal lock, and the points are engine lines, where negative numbers lie
// in the history.
bool TerminalRuntime::apply_selection(uint32_t kind, term::Point start, term::Point end)
{
    // The sides are chosen so that both end cells are included whichever way the user drags.
    // Dragging back from column 9 to column 4 on one line anchors at the right of 9 and ends at
    // the left of 4. Equal points count as forward and select one cell.
    bool end_is_later = end.line > start.line || (end.line == start.line && end.column >= start.column);
    term::Selection selection(selection_type(kind), start, end_is_later ? term::Side::Left : term::Side::Right);
    selection.update(end, end_is_later ? term::Side::Right : term::Side::Left);
    m_shared->term.set_selection(selection);
    m_shared->update_count.fetch_add(1);
    return true;
}

bool TerminalRuntime::set_selection(uint32_t kind, uint16_t start_column, uint16_t start_row, uint16_t end_column,
                                    uint16_t end_row)
{
    auto guard = m_shared->term_lock.lock();
    // Viewport rows become engine lines by subtracting the scroll offset: row 3 with the display
    // scrolled back 10 lines is line -8. The offset is read under the same lock that sets the
    // selection, so the view cannot scroll in between.
    int32_t offset = int32_t(m_shared->term.display_offset());
    term::Point start { int32_t(minus_one(start_row)) - offset, minus_one(start_column) };
    term::Point end { int32_t(minus_one(end_row)) - offset, minus_one(end_column) };
    return apply_selection(kind, start, end);
}

// Same conversion as in set_selection, but done at the time of the call. A caller can keep the
// point while the display scrolls and pass it to set_selection_points later, which applies no
// offset of its own.
term::Point TerminalRuntime::engine_point(uint16_t column, uint16_t row)
{
    auto guard = m_shared->term_lock.lock();
    return { int32_t(minus_one(row)) - int32_t(m_shared->term.display_offset()), minus_one(column) };
}

bool TerminalRuntime::set_selection_points(uint32_t kind, term::Point start, term::Point end)
{
    auto guard = m_shared->term_lock.lock();
    return apply_selection(kind, start, end);
}

std::optional<VisibleSelection> TerminalRuntime::visible_selection()
{
    auto guard = m_shared->term_lock.lock();
    const auto& term = m_shared->term;
    auto range = term.selection_range();
    // Signed 64-bit values, because the arithmetic below goes negative for history lines and
    // unsigned sizes would wrap.
    int64_t d = int64_t(term.display_offset());
    int64_t r = int64_t(term.screen_lines());
    int64_t c = int64_t(term.columns());
    if (!range || r == 0 || c == 0)
        return std::nullopt;
    int64_t start_line = range->start.line, end_line = range->end.line;
    int64_t start_column = int64_t(range->start.column), end_column = int64_t(range->end.column);
    // The viewport covers engine lines -d to r - 1 - d. With 24 rows scrolled back by 5, that is
    // -5 to 18.
    if (end_line < -d || start_line > r - 1 - d)
        return std::nullopt;
    int64_t top = std::max(start_line, -d);
    int64_t bottom = std::min(end_line, r - 1 - d);
    if (range->is_block) {
        // A block has the same columns on each row, so cutting rows off leaves its start column
        // alone; only the right edge is held to the grid.
        end_column = std::min(end_column, c - 1);
        if (start_column > end_column || top > bottom)
            return std::nullopt;
    } else {
        // A running selection cut at the top covers its first visible row from the left edge, and
        // one cut at the bottom runs to the last column. With 24 rows and offset 5, a selection
        // from line -8 column 10 to line -3 column 20 becomes rows 1 to 3, from column 1 to column
        // 21.
        if (start_line < -d)
            start_column = 0;
        if (end_line > r - 1 - d)
            end_column = c - 1;
        if (top > bottom || (top == bottom && start_column > end_column))
            return std::nullopt;
    }
    int64_t top_row = top + d, bottom_row = bottom + d;
    if (top_row < 0 || bottom_row < 0)
        return std::nullopt;
    return VisibleSelection { uint16_t(start_column + 1), uint16_t(top_row + 1), uint16_t(end_column + 1),
                              uint16_t(bottom_row + 1) };
}

std::optional<CursorState> TerminalRuntime::cursor_state()
{
    auto guard = m_shared->term_lock.lock();
    const auto& term = m_shared->term;
    if (!term.cursor_visible())
        return std::nullopt;
    term::Point point = term.cursor_point();
    if (point.line < 0)
        return std::nullopt;
    // On the second half of a double-width character the cursor is reported on the first half, so
    // column 5 becomes 4. The line and column checks come first because the grid may only be
    // indexed inside its bounds.
    if (point.column > 0 && term.grid().contains_line(point.line) && point.column < term.columns()
        && term.grid()[point.line][point.column].has(term::CellFlags::WideCharSpacer))
        --point.column;
    auto shape = term.cursor_style().shape;
    if (shape == term::CursorShape::Hidden)
        return std::nullopt;
    return CursorState { point.column, point.line,
                         shape == term::CursorShape::Block || shape == term::CursorShape::HollowBlock };
}

ScrollState TerminalRuntime::scroll_state()
{
    auto guard = m_shared->term_lock.lock();
    const auto& term = m_shared->term;
    size_t total = term.total_lines(), screen = term.screen_lines();
    // 1024 lines in total on a 24-line screen leave 1000 of history. The comparison keeps the
    // unsigned subtraction from wrapping.
    return { term.display_offset(), total > screen ? total - screen : 0 };
}

bool TerminalRuntime::bracketed_paste_enabled()
{
    auto guard = m_shared->term_lock.lock();
    return m_shared->term.has_mode(term::TermMode::BracketedPaste);
}

namespace {

// The engine's damage as the view paints it (the terminal lock held).
RuntimeDamage runtime_damage(const term::Terminal& term, const term::Damage& damage)
{
    size_t c = term.columns(), r = term.screen_lines(), d = term.display_offset();
    if (damage.full)
        return { true, {} };
    // Damage is given in screen lines, which do not match viewport rows while the display is
    // scrolled back. Any damage then repaints everything, and none repaints nothing.
    if (d != 0)
        return { !damage.lines.empty(), {} };
    RuntimeDamage out;
    if (r == 0 || c == 0)
        return out;
    for (const auto& bound : damage.lines) {
        if (bound.line >= r)
            continue;
        // Bounds 10 to 12 become 9 to 13, and on an 80-column grid 0 to 79 stays as it is. The
        // zero test keeps the left bound from wrapping.
        size_t left = std::min(c - 1, bound.left == 0 ? 0 : bound.left - 1);
        size_t right = std::min(c - 1, bound.right + 1);
        if (right < left)
            continue;
        out.lines.push_back({ bound.line, left, right });
    }
    return out;
}

} // namespace

RuntimeDamage TerminalRuntime::take_damage()
{
    auto guard = m_shared->term_lock.lock();
    auto& term = m_shared->term;
    return runtime_damage(term, term.take_damage());
}

RuntimeFrame TerminalRuntime::take_frame(bool damaged_rows_only)
{
    auto guard = m_shared->term_lock.lock();
    auto& term = m_shared->term;
    // One damage value serves both the bounds to paint and the choice of rows, and the lock is
    // kept until the content is read, so no output can arrive between the two.
    const term::Damage damage = term.take_damage();
    RuntimeFrame out;
    out.damage = runtime_damage(term, damage);
    out.content = damaged_rows_only ? term.renderable_content(damage) : term.renderable_content();
    return out;
}

void TerminalRuntime::clear()
{
    auto guard = m_shared->term_lock.lock();
    auto& term = m_shared->term;
    term.clear_history();
    term.scroll_to_bottom();
    term.clear_selection();
    int32_t cursor_line = term.cursor_point().line;
    for (int32_t line = 0; line < cursor_line; ++line)
        term.clear_line(line);
    if (cursor_line > 0)
        term.copy_line(cursor_line, 0);
    term.set_cursor_line(0);
    for (int32_t line = 1; line < int32_t(term.screen_lines()); ++line)
        term.clear_line(line);
    // Lines have moved as well as changed, so the next frame repaints the whole view.
    term.mark_fully_damaged();
    m_shared->update_count.fetch_add(1);
}

term::RenderableContent TerminalRuntime::renderable_content()
{
    auto guard = m_shared->term_lock.lock();
    return m_shared->term.renderable_content();
}

std::optional<std::string> TerminalRuntime::selection_text()
{
    auto guard = m_shared->term_lock.lock();
    return m_shared->term.selection_to_string();
}

bool TerminalRuntime::has_selection()
{
    auto guard = m_shared->term_lock.lock();
    return m_shared->term.selection_range().has_value();
}

void TerminalRuntime::clear_selection()
{
    auto guard = m_shared->term_lock.lock();
    m_shared->term.clear_selection();
    // Counted even when nothing was selected, unlike the two scroll methods below, which count
    // only a real move.
    m_shared->update_count.fetch_add(1);
}

bool TerminalRuntime::scroll_display(int64_t delta)
{
    auto guard = m_shared->term_lock.lock();
    bool moved = m_shared->term.scroll_display(delta);
    if (moved)
        m_shared->update_count.fetch_add(1);
    return moved;
}

void TerminalRuntime::scroll_to_bottom()
{
    auto guard = m_shared->term_lock.lock();
    if (m_shared->term.display_offset() != 0) {
        m_shared->term.scroll_to_bottom();
        m_shared->update_count.fetch_add(1);
    }
}

// The engine's listener and the runtime get copies of one proxy, so both post to the same event
// queue. The grid starts with at least one column and one row, while the runtime keeps the size as
// given. The back end is only stored: it is not told the size here.
TerminalRuntime create_terminal_runtime(std::unique_ptr<TerminalBackend> backend, term::Config config,
                                        TerminalSize size, TerminalColorConfig colors,
                                        std::optional<WakeSender> wake)
{
    auto events = std::make_shared<RuntimeEventQueue>();
    RuntimeEventProxy proxy(events, std::move(wake));
    auto shared = std::make_shared<RuntimeShared>(
        std::move(config),
        term::Size { .columns = std::max<size_t>(size.columns, 1), .screen_lines = std::max<size_t>(size.rows, 1),
                     .cell_width = size.cell_width, .cell_height = size.cell_height },
        proxy);
    return TerminalRuntime(std::move(shared), std::move(proxy), std::move(backend), std::move(events), size, colors);
}

KeyboardModeFlags read_keyboard_mode_flags(RuntimeShared& shared)
{
    auto guard = shared.term_lock.lock();
    auto flags = shared.term.keyboard_flags();
    // True when the flag's bit is set in the copy read above. The flags are read under one lock,
    // so the snapshot cannot mix the state before and after a mode change.
    auto has = [&](term::KeyboardFlags f) { return term::any(flags & f); };
    return { .app_cursor = shared.term.has_mode(term::TermMode::AppCursor),
             .disambiguate_escape_codes = has(term::KeyboardFlags::DisambiguateEscapeCodes),
             .report_event_types = has(term::KeyboardFlags::ReportEventTypes),
             .report_alternate_keys = has(term::KeyboardFlags::ReportAlternateKeys),
             .report_all_keys_as_escape_codes = has(term::KeyboardFlags::ReportAllKeysAsEscapeCodes),
             .report_associated_text = has(term::KeyboardFlags::ReportAssociatedText) };
}

MouseModeFlags read_mouse_mode_flags(RuntimeShared& shared)
{
    auto guard = shared.term_lock.lock();
    const auto& term = shared.term;
    // The engine has no vi mode, so any reporting mode makes reporting active.
    return { .reporting_active = term.has_mode(term::TermMode::MouseMode),
             .report_clicks = term.has_mode(term::TermMode::MouseReportClick),
             .report_drag = term.has_mode(term::TermMode::MouseDrag),
             .report_motion = term.has_mode(term::TermMode::MouseMotion),
             .sgr = term.has_mode(term::TermMode::SgrMouse),
             .utf8 = term.has_mode(term::TermMode::Utf8Mouse) };
}

// The answer is a snapshot: once the lock is released, the feeding thread may switch screens
// before the caller acts on it.
bool is_alt_screen_active(RuntimeShared& shared)
{
    auto guard = shared.term_lock.lock();
    return shared.term.is_alt_screen();
}

} // namespace vh::term_ui
