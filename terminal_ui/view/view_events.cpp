// The render pass's intake of the runtime's queue: the engine's questions are answered at once through the back
// end, titles and clipboard stores reach the window, and the shell-integration marks update the view's state.
#include "base/log.h"
#include "terminal_ui/runtime/query_reply.h"
#include "terminal_ui/view/view_state.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace vh::term_ui {

namespace {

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

size_t TerminalView::drain_runtime_events()
{
    auto& s = *m_state;
    bool changed = false;
    size_t taken = 0;
    m_runtime->proxy().clear_wake_pending();
    while (taken < max_events_per_render) {
        auto e = m_runtime->events().try_recv();
        if (!e)
            break;
        ++taken;
        if (auto* engine = std::get_if<runtime_event::Engine>(&*e)) {
            const auto& event = engine->event;
            if (auto reply = reply_to(*m_runtime, event, m_size)) {
                if (!reply->empty())
                    m_runtime->write(std::vector<uint8_t>(reply->begin(), reply->end()));
            } else if (auto* title = std::get_if<term::event::Title>(&event)) {
                s.pending_title = title->title;
            } else if (std::holds_alternative<term::event::ResetTitle>(event)) {
                s.pending_title = std::string(default_window_title);
            } else if (auto* store = std::get_if<term::event::ClipboardStore>(&event)) {
                if (s.app)
                    s.app->platform().write_clipboard(store->text);
            } else if (std::holds_alternative<term::event::Exit>(event) && !s.exited) {
                s.exited = true;
                if (m_exit_callback)
                    m_exit_callback();
            }
            continue;
        }
        if (std::holds_alternative<runtime_event::Output>(*e) ||
            std::holds_alternative<runtime_event::ShellPromptStart>(*e))
            if (s.app)
                mark_fade_ready(s, *s.app);
        if (std::holds_alternative<runtime_event::Output>(*e) && s.find_open && !s.find_query.empty()) {
            s.find_dirty = true;
            if (s.app && !s.find_debounce_pending) {
                s.find_debounce_pending = true;
                m_find_debounce.emplace(find_debounce_task(this, s.app));
                m_find_debounce->start();
            }
        }
        if (std::holds_alternative<runtime_event::ShellPromptStart>(*e)) {
            s.shell_state = ShellState::Prompt;
            if (!s.tracking.current_command_start && !s.tracking.pending_start_points.empty())
                s.tracking.current_command_start = s.tracking.pending_start_points.front().column;
            s.tracking.pending_start_points.clear();
        } else if (auto* start = std::get_if<runtime_event::ShellCommandStart>(&*e)) {
            s.shell_state = ShellState::CommandStarted;
            if (s.snippet)
                continue; // the fill keeps its own anchor
            s.tracking.current_command_start = start->point.column;
            auto& points = s.tracking.pending_start_points;
            if (points.empty() || !(points.back() == start->point))
                points.push_back(start->point);
        } else if (std::holds_alternative<runtime_event::ShellCommandExecuted>(*e) ||
                   std::holds_alternative<runtime_event::ShellCommandFinished>(*e)) {
            s.shell_state = std::holds_alternative<runtime_event::ShellCommandExecuted>(*e) ? ShellState::Executing
                                                                                           : ShellState::Idle;
            s.tracking.clear();
            if (std::holds_alternative<runtime_event::ShellCommandExecuted>(*e))
                end_snippet_fill();
            hide_completion_list();
            changed = true;
        } else if (auto* dir = std::get_if<runtime_event::WorkingDirectory>(&*e)) {
            log::debug(view_log_target, "terminal working directory event: path={:?}", dir->path);
            s.working_directory = dir->path;
        }
    }
    // The rest of a flood waits for the next render, which is asked for here.
    if ((changed || taken == max_events_per_render || s.pending_title) && s.app)
        s.app->refresh_windows();
    return taken;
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
