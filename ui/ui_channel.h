// UiReceiver<T>: the UI-thread end of a vh::channel that a Task can co_await. Senders on any thread wake the UI
// thread through the dispatcher's foreground queue; a burst of sends costs one wake, not one per message.
// Works for unbounded, capacity-1 and one-shot channels alike (it only ever takes from the receiver).
#pragma once

#include "base/channel.h"
#include "ui/app.h"
#include "ui/dispatcher.h"
#include "ui/task.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vh::ui {

namespace detail {

// Reached from sending threads: the dispatcher pointer is cleared under the mutex when the UiReceiver goes, so a
// late sender never touches a dispatcher that may be gone.
struct UiWakeGate {
    std::mutex mutex;
    Dispatcher* dispatcher { nullptr };
    std::atomic<bool> wake_pending { false };
    // UI thread only: the coroutine waiting in recv(), if any.
    Runnable waiting;
};

struct UiWaitAwaiter {
    std::shared_ptr<UiWakeGate> gate;
    bool await_ready() { return false; }
    template<typename P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        if (cancel_if_dropped(h))
            return;
        gate->waiting = make_waker(h);
    }
    void await_resume() {}
};

template<typename T>
struct UiReceiverState {
    Receiver<T> receiver;
    std::shared_ptr<UiWakeGate> gate { std::make_shared<UiWakeGate>() };
};

template<typename T>
Task<std::optional<T>> ui_recv(std::shared_ptr<UiReceiverState<T>> state)
{
    for (;;) {
        std::optional<T> message = state->receiver.try_recv();
        if (message)
            co_return std::move(message);
        if (state->receiver.is_disconnected())
            co_return std::nullopt;
        // Any send after the checks above posts a wake (or finds one still queued), which resumes us here.
        UiWaitAwaiter wait { state->gate };
        co_await wait;
    }
}

} // namespace detail

template<typename T>
class UiReceiver {
public:
    UiReceiver() = default;
    UiReceiver(Dispatcher& dispatcher, Receiver<T> receiver)
        : m_state(std::make_shared<detail::UiReceiverState<T>>())
    {
        m_state->receiver = std::move(receiver);
        m_state->gate->dispatcher = &dispatcher;
        std::weak_ptr<detail::UiWakeGate> weak = m_state->gate;
        m_state->receiver.set_waker([weak] {
            auto gate = weak.lock();
            if (!gate || gate->wake_pending.exchange(true))
                return;
            std::lock_guard lock(gate->mutex);
            if (!gate->dispatcher)
                return;
            gate->dispatcher->dispatch_foreground([weak] {
                auto g = weak.lock();
                if (!g)
                    return;
                // Cleared before resuming, so a message sent from here on posts a fresh wake.
                g->wake_pending = false;
                if (Runnable waiter = std::exchange(g->waiting, {}))
                    waiter();
            });
        });
    }
    UiReceiver(UiReceiver&&) noexcept = default;
    UiReceiver& operator=(UiReceiver&& other) noexcept
    {
        if (this != &other) {
            shut();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    UiReceiver(const UiReceiver&) = delete;
    UiReceiver& operator=(const UiReceiver&) = delete;
    ~UiReceiver() { shut(); }

    // co_await rx.recv(): the next message, or nothing once it is empty and every sender is gone. One waiter at a
    // time; the Task does not depend on this object staying where it is.
    Task<std::optional<T>> recv()
    {
        if (!m_state)
            fatal("recv() on an empty UiReceiver");
        return detail::ui_recv<T>(m_state);
    }
    std::optional<T> try_recv() { return m_state ? m_state->receiver.try_recv() : std::nullopt; }
    bool is_disconnected() const { return !m_state || m_state->receiver.is_disconnected(); }
    explicit operator bool() const { return m_state != nullptr; }

private:
    void shut()
    {
        if (!m_state)
            return;
        Dispatcher* dispatcher = nullptr;
        {
            std::lock_guard lock(m_state->gate->mutex);
            dispatcher = std::exchange(m_state->gate->dispatcher, nullptr);
        }
        m_state->receiver.close();
        // A task still waiting learns on the next turn that nothing will arrive.
        if (Runnable waiter = std::exchange(m_state->gate->waiting, {}); waiter && dispatcher)
            dispatcher->dispatch_foreground(std::move(waiter));
        m_state.reset();
    }

    std::shared_ptr<detail::UiReceiverState<T>> m_state;
};

// `auto rx = ui_receiver(app, std::move(receiver));` on the UI thread.
template<typename T>
UiReceiver<T> ui_receiver(App& app, Receiver<T> receiver)
{
    return UiReceiver<T>(app.dispatcher(), std::move(receiver));
}

} // namespace vh::ui
