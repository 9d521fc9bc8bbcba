/*
 * Carries terminal events from the threads that feed the engine to the view that draws, with one
 * mutex guarding the queue's changing state. push either appends an entry or folds the event into
 * a waiting one, and its result tells the proxy whether the view needs a poke. pop undoes what
 * push recorded, the kind flags and the reply bytes, so both have to sort events the same way
 * through folded_kind. wait_for_room is the separate blocking step, released by pop once there is
 * room again or by close.
 */
#include "terminal_ui/runtime/runtime_event.h"

#include <algorithm>

namespace vh::term_ui {

// Wakeup and PtyWrite give -1 here because they are merged elsewhere, the first by the proxy's
// pending flag and the second in push.
int RuntimeEventQueue::folded_kind(const TerminalRuntimeEvent& event)
{
    if (std::holds_alternative<runtime_event::Output>(event))
        return OutputMark;
    const auto* engine = std::get_if<runtime_event::Engine>(&event);
    if (!engine)
        return -1;
    const auto& e = engine->event;
    if (std::holds_alternative<term::event::Bell>(e))
        return Bell;
    if (std::holds_alternative<term::event::CursorBlinkingChange>(e))
        return Blink;
    if (std::holds_alternative<term::event::MouseCursorDirty>(e))
        return MouseCursor;
    if (std::holds_alternative<term::event::Title>(e) || std::holds_alternative<term::event::ResetTitle>(e))
        return Title;
    return -1;
}

bool RuntimeEventQueue::push(TerminalRuntimeEvent event)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        const int fold = folded_kind(event);
        auto* engine = std::get_if<runtime_event::Engine>(&event);
        if (auto* reply = engine ? std::get_if<term::event::PtyWrite>(&engine->event) : nullptr) {
            if (!m_queue.empty()) {
                // Replies keep their order among themselves and against the queries the view answers, so only
                // one that directly follows another joins it.
                auto* last = std::get_if<runtime_event::Engine>(&m_queue.back());
                auto* last_reply = last ? std::get_if<term::event::PtyWrite>(&last->event) : nullptr;
                m_reply_bytes += reply->text.size();
                // With 65,530 bytes waiting a 4-byte reply still joins (65,534), but the next one
                // would make 65,538 and starts an entry of its own.
                if (last_reply && last_reply->text.size() + reply->text.size() <= runtime_reply_fold_limit) {
                    last_reply->text += reply->text;
                    return false;
                }
            } else {
                m_reply_bytes += reply->text.size();
            }
        }
        // The waiting title keeps its place in the queue; only its content is replaced, when pop
        // swaps in m_latest_title.
        if (fold == Title && m_queued[Title]) {
            m_latest_title = std::move(std::get<runtime_event::Engine>(event).event);
            return false;
        }
        if (fold >= 0) {
            if (m_queued[fold])
                return false;
            m_queued[fold] = true;
        }
        m_queue.push_back(std::move(event));
    }
    // Notified outside the lock, so the woken reader does not at once block on it.
    m_readable.notify_one();
    return true;
}

void RuntimeEventQueue::wait_for_room()
{
    std::unique_lock lock(m_mutex);
    m_writable.wait(lock, [&] { return m_closed || (m_queue.size() < m_room && m_reply_bytes < runtime_reply_room); });
}

void RuntimeEventQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // m_queued is left as it is, since push returns before reading it once m_closed is set.
        m_queue.clear();
        m_latest_title.reset();
        m_reply_bytes = 0;
    }
    m_writable.notify_all();
    m_readable.notify_all();
}

std::optional<TerminalRuntimeEvent> RuntimeEventQueue::try_recv()
{
    std::unique_lock lock(m_mutex);
    return pop(lock);
}

size_t RuntimeEventQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

size_t RuntimeEventQueue::reply_bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_reply_bytes;
}

std::optional<TerminalRuntimeEvent> RuntimeEventQueue::pop(std::unique_lock<std::mutex>& lock)
{
    if (m_queue.empty())
        return std::nullopt;
    TerminalRuntimeEvent event = std::move(m_queue.front());
    m_queue.pop_front();
    const int fold = folded_kind(event);
    if (fold >= 0)
        m_queued[fold] = false;
    if (fold == Title) {
        if (m_latest_title)
            std::get<runtime_event::Engine>(event).event = std::move(*m_latest_title);
        m_latest_title.reset();
    } else if (auto* engine = std::get_if<runtime_event::Engine>(&event)) {
        if (auto* reply = std::get_if<term::event::PtyWrite>(&engine->event))
            m_reply_bytes -= std::min(m_reply_bytes, reply->text.size());
    }
    // Both limits must hold, as in wait_for_room: a short queue does not release a feeder while 1
    // MiB of replies is still waiting.
    const bool room = m_queue.size() < m_room && m_reply_bytes < runtime_reply_room;
    lock.unlock();
    if (room)
        m_writable.notify_all();
    return event;
}

RuntimeEventProxy::RuntimeEventProxy(std::shared_ptr<RuntimeEventQueue> queue, std::optional<WakeSender> wake)
    : m_queue(std::move(queue))
    , m_closed(std::make_shared<std::atomic<bool>>(false))
    , m_wake_pending(std::make_shared<std::atomic<bool>>(false))
    , m_wake(std::move(wake))
{
}

void RuntimeEventProxy::poke() const
{
    if (m_wake)
        m_wake->try_send(WakeSignal {}); // a full wake channel already means "render again"
}

void RuntimeEventProxy::send(term::Event event) const
{
    if (is_closed())
        return;
    // exchange returns the former value, so the first wake-up since clear_wake_pending gets false
    // and is queued, and later ones only poke.
    if (std::holds_alternative<term::event::Wakeup>(event) && m_wake_pending->exchange(true)) {
        poke();
        return;
    }
    // push returns false for a folded event, so only a new entry pokes the view.
    if (m_queue->push(runtime_event::Engine { std::move(event) }))
        poke();
}

void RuntimeEventProxy::enqueue(TerminalRuntimeEvent event) const
{
    if (is_closed())
        return;
    if (m_queue->push(std::move(event)))
        poke();
}

void RuntimeEventProxy::wait_for_room() const { m_queue->wait_for_room(); }

} // namespace vh::term_ui
