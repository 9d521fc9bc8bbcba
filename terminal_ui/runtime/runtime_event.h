// What a terminal runtime tells its view: engine events and the shell-integration marks taken out of the
// output, through one queue drained by the view's render pass. The proxy coalesces the engine's wake-ups so
// at most one waits in the queue, and pokes the view's wake channel on every post.
#pragma once

#include "base/channel.h"
#include "term_engine/event.h"
#include "term_engine/grid.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vh::term_ui {

// The view's wake channel carries no data: any message means "render again".
struct WakeSignal {};
using WakeSender = vh::Sender<WakeSignal>;

namespace runtime_event {
struct Engine { term::Event event; };
struct Output {};
struct ShellPromptStart {};
struct ShellCommandStart { term::Point point; }; // where the typed command begins
struct ShellCommandExecuted {};
struct ShellCommandFinished { std::optional<int32_t> exit_code; };
struct Notify { std::string title; std::string body; };
struct Notification { std::string text; };
struct Progress { uint8_t state; uint8_t percent; };
struct WorkingDirectory { std::string path; };
} // namespace runtime_event

using TerminalRuntimeEvent
    = std::variant<runtime_event::Engine, runtime_event::Output, runtime_event::ShellPromptStart,
                   runtime_event::ShellCommandStart, runtime_event::ShellCommandExecuted,
                   runtime_event::ShellCommandFinished, runtime_event::Notify, runtime_event::Notification,
                   runtime_event::Progress, runtime_event::WorkingDirectory>;

class RuntimeEventProxy {
public:
    RuntimeEventProxy(vh::Sender<TerminalRuntimeEvent> queue, std::optional<WakeSender> wake);

    // Posts one engine event; a wake-up is queued only when none is pending.
    void send(term::Event event) const;
    // Queues a runtime event and pokes the wake channel.
    void enqueue(TerminalRuntimeEvent event) const;

    // The render pass clears this before it drains the queue.
    void clear_wake_pending() const { m_wake_pending->store(false); }
    void close() const { m_closed->store(true, std::memory_order_release); }
    bool is_closed() const { return m_closed->load(std::memory_order_acquire); }

private:
    void poke() const;

    // Senders are used from the engine's feeding thread and the UI thread; the channel locks inside.
    mutable vh::Sender<TerminalRuntimeEvent> m_queue;
    // Shared between the copies held by the runtime, the event loop and the engine's listener.
    std::shared_ptr<std::atomic<bool>> m_closed;
    std::shared_ptr<std::atomic<bool>> m_wake_pending;
    mutable std::optional<WakeSender> m_wake;
};

} // namespace vh::term_ui
