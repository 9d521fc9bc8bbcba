// The render pass's intake of the runtime's queue: the engine's questions are answered at once through the back
// end, titles and clipboard stores reach the window, and the shell-integration marks update the view's state.
#include "base/log.h"
#include "terminal_ui/runtime/query_reply.h"
#include "terminal_ui/view/view_state.h"
#include "ui/platform.h"
#include "ui/window.h"

#include <utility>
#include <variant>
#include <vector>

namespace vh::term_ui {

namespace {

// Answers written per tenth of a second. A program never needs more (a full-screen one asks a few dozen things at
// start); a flood of queries whose answers the other side does not read would otherwise queue them without end
// where the view cannot see (an SSH session's send buffer), so the rest of the tenth is dropped, as a full
// terminal line discards input.
constexpr size_t reply_budget = 64 * 1024;
constexpr auto reply_window = std::chrono::milliseconds(100);

// The reply to an engine request, or none when the event asks for none. Colour lookups read the engine's table,
// so they alone take the terminal lock. A program reading the clipboard is never answered.
std::optional<std::string> reply_to(TerminalRuntime& runtime, const term::Event& event, TerminalSize size)
{
    const bool color = std::holds_alternative<term::event::ColorRequest>(event);
    if (!color && !std::holds_alternative<term::event::PtyWrite>(event) &&
        !std::holds_alternative<term::event::TextAreaSizeRequest>(event) &&
        !std::holds_alternative<term::event::ClipboardLoad>(event))
        return std::nullopt;
    auto& shared = runtime.shared();
    if (!color)
        return engine_event_reply(event, size, {}, runtime.color_config(), {});
    auto guard = shared.term_lock.lock();
    return engine_event_reply(event, size, shared.term.colors(), runtime.color_config(), {});
}

} // namespace

// What the engine's events become in the view's list; everything else the engine says is dropped.
namespace view_event {
struct TitleChanged { std::string text; };
struct TitleReset {};
struct ClipboardWrite { term::ClipboardKind kind; std::string text; };
struct EngineWakeup {};
struct BellRang {};
struct ChildExited {};
} // namespace view_event

// The engine's events by the view's names; the view's own events keep their kind.
struct ViewEvent {
    std::variant<view_event::TitleChanged, view_event::TitleReset, view_event::ClipboardWrite,
                 view_event::EngineWakeup, view_event::BellRang, view_event::ChildExited, TerminalRuntimeEvent>
        kind;
};

namespace {

std::optional<ViewEvent> view_event_of(term::Event& event)
{
    if (auto* title = std::get_if<term::event::Title>(&event))
        return ViewEvent{view_event::TitleChanged{std::move(title->title)}};
    if (std::holds_alternative<term::event::ResetTitle>(event))
        return ViewEvent{view_event::TitleReset{}};
    if (auto* store = std::get_if<term::event::ClipboardStore>(&event))
        return ViewEvent{view_event::ClipboardWrite{store->kind, std::move(store->text)}};
    if (std::holds_alternative<term::event::Wakeup>(event))
        return ViewEvent{view_event::EngineWakeup{}};
    if (std::holds_alternative<term::event::Bell>(event))
        return ViewEvent{view_event::BellRang{}};
    if (std::holds_alternative<term::event::Exit>(event) || std::holds_alternative<term::event::ChildExit>(event))
        return ViewEvent{view_event::ChildExited{}};
    return std::nullopt;
}

} // namespace

bool TerminalView::take_reply_budget(size_t bytes)
{
    auto& s = *m_state;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.reply_window_start >= reply_window) {
        s.reply_window_start = now;
        s.reply_window_bytes = 0;
    }
    if (s.reply_window_bytes + bytes > reply_budget) {
        if (!std::exchange(s.reply_drop_logged, true))
            log::debug(view_log_target, "terminal query answers over {} bytes a tenth of a second are dropped",
                       reply_budget);
        return false;
    }
    s.reply_window_bytes += bytes;
    return true;
}

size_t TerminalView::drain_runtime_events()
{
    // Clearing the flag before popping means an event pushed during the drain wakes the view again.
    m_runtime->proxy().clear_wake_pending();
    std::vector<ViewEvent> list;
    bool wakeup_held = false; // consecutive wake-ups become one, stored ahead of the next real event
    size_t taken = 0;
    while (taken < max_events_per_render) {
        auto e = m_runtime->events().try_recv();
        if (!e)
            break;
        ++taken;
        std::optional<ViewEvent> item;
        if (auto* engine = std::get_if<runtime_event::Engine>(&*e)) {
            if (auto reply = reply_to(*m_runtime, engine->event, m_size)) {
                if (!reply->empty() && take_reply_budget(reply->size()))
                    m_runtime->write(std::vector<uint8_t>(reply->begin(), reply->end()));
                continue;
            }
            item = view_event_of(engine->event);
        } else {
            item = ViewEvent{std::move(*e)};
        }
        if (!item)
            continue;
        if (std::holds_alternative<view_event::EngineWakeup>(item->kind)) {
            wakeup_held = true;
            continue;
        }
        if (wakeup_held)
            list.push_back(ViewEvent{view_event::EngineWakeup{}});
        wakeup_held = false;
        list.push_back(std::move(*item));
    }
    if (wakeup_held)
        list.push_back(ViewEvent{view_event::EngineWakeup{}});
    bool changed = false;
    for (auto& item : list)
        changed |= apply_view_event(item);
    // The rest of a flood waits for the next render, which is asked for here.
    if ((changed || taken == max_events_per_render) && m_state->app)
        m_state->app->refresh_windows();
    return taken;
}

// One entry of the render pass's list; true when the view needs another render for it.
bool TerminalView::apply_view_event(ViewEvent& event)
{
    auto& item = event.kind;
    auto& s = *m_state;
    if (auto* title = std::get_if<view_event::TitleChanged>(&item)) {
        s.pending_title = std::move(title->text);
        return true;
    }
    if (std::holds_alternative<view_event::TitleReset>(item)) {
        s.pending_title = std::string(default_window_title);
        return true;
    }
    if (auto* store = std::get_if<view_event::ClipboardWrite>(&item)) {
        if (s.app)
            s.app->platform().write_clipboard(store->text);
        return false;
    }
    if (std::holds_alternative<view_event::ChildExited>(item)) {
        // One-shot: a second exit finds no callback.
        if (auto callback = std::exchange(s.exit_callback, nullptr))
            callback();
        return false;
    }
    auto* e = std::get_if<TerminalRuntimeEvent>(&item);
    if (!e)
        return false; // EngineWakeup, BellRang: the render itself is the effect
    if (std::holds_alternative<runtime_event::Output>(*e)) {
        if (s.app)
            mark_fade_ready(s, *s.app, "output");
        if (s.find_open && !s.find_query.empty()) {
            s.find_dirty = true;
            if (s.app && !s.find_debounce_pending) {
                s.find_debounce_pending = true;
                m_find_debounce.emplace(find_debounce_task(this, s.app));
                m_find_debounce->start();
            }
        }
    } else if (std::holds_alternative<runtime_event::ShellPromptStart>(*e)) {
        s.shell_state = ShellState::Prompt;
        if (s.app)
            mark_fade_ready(s, *s.app, "shell_prompt");
        if (!s.tracking.current_command_start && !s.tracking.pending_start_points.empty())
            s.tracking.current_command_start = s.tracking.pending_start_points.front().column;
        s.tracking.pending_start_points.clear();
    } else if (auto* start = std::get_if<runtime_event::ShellCommandStart>(&*e)) {
        s.shell_state = ShellState::CommandStarted;
        // A snippet fill keeps its own anchor, and so does a line the completion is asking about or showing a list
        // for (a shell that draws its prompt again mid-line would otherwise cut the typed word in two).
        if (s.snippet || s.last_payload)
            return false;
        s.tracking.current_command_start = start->point.column;
        auto& points = s.tracking.pending_start_points;
        if (points.empty() || !(points.back() == start->point))
            points.push_back(start->point);
    } else if (std::holds_alternative<runtime_event::ShellCommandExecuted>(*e)) {
        s.shell_state = ShellState::Executing;
        if (s.app)
            s.command_executed_at = s.app->now();
        s.tracking.clear();
        end_snippet_fill();
        hide_completion_list();
        return true;
    } else if (auto* finished = std::get_if<runtime_event::ShellCommandFinished>(&*e)) {
        s.shell_state = ShellState::Idle;
        s.last_exit_status = finished->exit_code;
        s.command_executed_at.reset();
        s.tracking.clear();
        hide_completion_list();
        return true;
    } else if (auto* dir = std::get_if<runtime_event::WorkingDirectory>(&*e)) {
        log::debug(view_log_target, "terminal working directory event: path={:?}", dir->path);
        s.working_directory = dir->path;
    }
    return false;
}

void TerminalView::apply_pending_title(ui::Window& window)
{
    auto& s = *m_state;
    if (!s.pending_title)
        return;
    window.set_title(std::move(*s.pending_title));
    s.pending_title.reset();
}

} // namespace vh::term_ui
