// What a terminal runtime tells its view: engine events and the shell-integration marks taken out of the
// output, through one queue drained by the view's render pass. The queue folds together what needs no work per
// event (wake-ups, bells, output marks, titles, consecutive replies), so a flood of them costs one entry; what
// is left is bounded by holding the feeding thread back while the queue is full.
#pragma once

#include "base/channel.h"
#include "term_engine/event.h"
#include "term_engine/grid.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

// Entries waiting before a feeding thread is held back, and reply bytes folded into one entry.
inline constexpr size_t runtime_event_room = 8192;
inline constexpr size_t runtime_reply_fold_limit = 64 * 1024;
// Reply bytes waiting before a feeding thread is held back (folded replies make few but large entries).
inline constexpr size_t runtime_reply_room = 1024 * 1024;

// Producers (the feeding thread, the UI thread) push; the view pops. Pushing never blocks, so it is safe under
// the engine's locks; a feeding thread calls wait_for_room between slices, holding none of the locks the view's
// drain takes.
class RuntimeEventQueue {
public:
    // `room` entries may wait before wait_for_room holds a producer back.
    explicit RuntimeEventQueue(size_t room = runtime_event_room) : m_room(room == 0 ? 1 : room) {}

    // False when the event was folded into one that waits (the view will see it) or the queue is closed.
    bool push(TerminalRuntimeEvent event);
    // Blocks while the queue is full; returns at once when the view is gone.
    void wait_for_room();
    // The view is gone: what waits is dropped, producers are let go and later pushes are ignored.
    void close();

    std::optional<TerminalRuntimeEvent> try_recv();
    template<typename Rep, typename Period>
    std::optional<TerminalRuntimeEvent> recv_for(std::chrono::duration<Rep, Period> timeout)
    {
        std::unique_lock lock(m_mutex);
        m_readable.wait_for(lock, timeout, [&] { return !m_queue.empty() || m_closed; });
        return pop(lock);
    }
    size_t size() const;
    size_t reply_bytes() const;

private:
    // Which folded kind an entry is, so that popping it lets the next one of its kind be queued.
    enum Folded : uint8_t { Bell, Blink, MouseCursor, Title, OutputMark, folded_kinds };
    // The kind an event folds into while one of its kind is queued, or -1; push and pop sort events alike.
    static int folded_kind(const TerminalRuntimeEvent& event);
    std::optional<TerminalRuntimeEvent> pop(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_readable;
    std::condition_variable m_writable;
    std::deque<TerminalRuntimeEvent> m_queue;
    const size_t m_room;
    bool m_queued[folded_kinds] {};
    size_t m_reply_bytes = 0; // in the queued engine replies
    // The newest title (or reset) set while an earlier one still waits: that entry shows it when popped.
    std::optional<term::Event> m_latest_title;
    bool m_closed = false;
};

class RuntimeEventProxy {
public:
    RuntimeEventProxy(std::shared_ptr<RuntimeEventQueue> queue, std::optional<WakeSender> wake);

    // Posts one engine event; a wake-up is queued only when none is pending.
    void send(term::Event event) const;
    // Queues a runtime event and pokes the wake channel.
    void enqueue(TerminalRuntimeEvent event) const;
    // For the feeding thread, outside the engine's locks: waits while the view has a full queue to work off.
    void wait_for_room() const;

    // The render pass clears this before it drains the queue.
    void clear_wake_pending() const { m_wake_pending->store(false); }
    void close() const { m_closed->store(true, std::memory_order_release); }
    bool is_closed() const { return m_closed->load(std::memory_order_acquire); }

private:
    void poke() const;

    // Shared between the copies held by the runtime, the event loop and the engine's listener.
    std::shared_ptr<RuntimeEventQueue> m_queue;
    std::shared_ptr<std::atomic<bool>> m_closed;
    std::shared_ptr<std::atomic<bool>> m_wake_pending;
    mutable std::optional<WakeSender> m_wake;
};

} // namespace vh::term_ui
