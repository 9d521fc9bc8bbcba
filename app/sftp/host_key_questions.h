// The host-key questions of the browser's two panes. Each pane keeps the answer sender of its own session, so an
// answer always reaches the session that asked (never the other pane's); one dialog shows one question at a time and
// a second question waits for the first. Lives on the UI thread.
#pragma once

#include "base/channel.h"
#include "vornhale_core/ssh/session.h"

#include <array>
#include <deque>
#include <optional>

namespace vh::app {

class HostKeyQuestions {
public:
    using PaneIndex = uint8_t;

    // A pane's new session: its answer sender. A question still kept for the pane's earlier session is rejected.
    void connect(PaneIndex pane, Sender<uint8_t> answers);
    // The pane's session asked. Shown at once when no other question is showing, else it waits its turn.
    void ask(PaneIndex pane, core::SshHostKeyPrompt request);

    struct Question {
        PaneIndex pane;
        core::SshHostKeyPrompt request;
    };
    // The question the dialog shows, if any.
    const Question* showing() const { return m_queue.empty() ? nullptr : &m_queue.front(); }
    // Set when a question came to the front; the render opens the dialog and clears it.
    bool take_open_request() { return std::exchange(m_open_requested, false); }

    // The user's answer to the showing question goes to the pane that asked; the next question shows.
    void answer(core::HostKeyAnswer answer);
    // The dialog closed without an answer: the showing question is rejected.
    void dismissed() { answer(core::HostKeyAnswer::Reject); }
    // The pane's session is closed: its question (showing or waiting) is rejected and its sender dropped.
    void forget(PaneIndex pane);

private:
    void send(PaneIndex pane, core::HostKeyAnswer answer);

    std::array<std::optional<Sender<uint8_t>>, 2> m_senders;
    std::deque<Question> m_queue;
    bool m_open_requested = false;
};

} // namespace vh::app
