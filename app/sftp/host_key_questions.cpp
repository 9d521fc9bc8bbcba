#include "app/sftp/host_key_questions.h"

#include <algorithm>

namespace vh::app {

void HostKeyQuestions::send(PaneIndex pane, core::HostKeyAnswer answer)
{
    if (pane < m_senders.size() && m_senders[pane])
        (void)m_senders[pane]->send(static_cast<uint8_t>(answer)); // a session already gone is no error
}

void HostKeyQuestions::connect(PaneIndex pane, Sender<uint8_t> answers)
{
    forget(pane);
    m_senders[pane] = std::move(answers);
}

void HostKeyQuestions::ask(PaneIndex pane, core::SshHostKeyPrompt request)
{
    // A pane's session asks one question at a time; a newer one of the same pane takes the earlier one's place.
    auto same = std::find_if(m_queue.begin(), m_queue.end(), [&](const Question& q) { return q.pane == pane; });
    if (same != m_queue.end()) {
        same->request = std::move(request);
        if (same == m_queue.begin())
            m_open_requested = true;
        return;
    }
    m_queue.push_back({ pane, std::move(request) });
    if (m_queue.size() == 1)
        m_open_requested = true;
}

void HostKeyQuestions::answer(core::HostKeyAnswer answer)
{
    if (m_queue.empty())
        return;
    send(m_queue.front().pane, answer);
    m_queue.pop_front();
    m_open_requested = !m_queue.empty();
}

void HostKeyQuestions::forget(PaneIndex pane)
{
    bool was_showing = !m_queue.empty() && m_queue.front().pane == pane;
    auto before = m_queue.size();
    std::erase_if(m_queue, [&](const Question& q) { return q.pane == pane; });
    if (m_queue.size() != before)
        send(pane, core::HostKeyAnswer::Reject);
    m_senders[pane].reset();
    if (was_showing)
        m_open_requested = !m_queue.empty();
}

} // namespace vh::app
