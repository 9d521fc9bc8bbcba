#include "terminal_ui/runtime/runtime_event.h"

namespace vh::term_ui {

RuntimeEventProxy::RuntimeEventProxy(vh::Sender<TerminalRuntimeEvent> queue, std::optional<WakeSender> wake)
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
    if (std::holds_alternative<term::event::Wakeup>(event) && m_wake_pending->exchange(true)) {
        poke();
        return;
    }
    m_queue.send(runtime_event::Engine { std::move(event) });
    poke();
}

void RuntimeEventProxy::enqueue(TerminalRuntimeEvent event) const
{
    if (is_closed())
        return;
    m_queue.send(std::move(event));
    poke();
}

} // namespace vh::term_ui
