// Helpers for reading a session's events in tests.
#pragma once

#include "vornhale_core/ssh/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vh::core::test {

using namespace std::chrono_literals;

inline std::string to_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The next event within `timeout`, or nothing.
inline std::optional<SshEvent> next_event(const SshSessionHandle& handle, std::chrono::milliseconds timeout = 15s)
{
    auto envelope = handle.events->recv_for(timeout);
    if (!envelope)
        return std::nullopt;
    return std::move(envelope->event);
}

// Reads events until one of type E arrives (returned) or the session closes first (nothing).
template<typename E>
std::optional<E> wait_for(const SshSessionHandle& handle, std::vector<SshEvent>* seen = nullptr,
                          std::chrono::milliseconds timeout = 15s)
{
    // One deadline covers the whole wait. Each receive gets only the time still left, so a steady
    // stream of other events cannot stretch the wait much past `timeout`.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto event = next_event(handle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now()));
        if (!event)
            return std::nullopt;
        // Recorded before the checks below, so `seen` also holds the wanted event or the closing
        // one.
        if (seen)
            seen->push_back(*event);
        // Tested before SshClosed, so wait_for<SshClosed> returns the close event itself instead
        // of nothing.
        if (auto* wanted = std::get_if<E>(&*event))
            return *wanted;
        if (std::holds_alternative<SshClosed>(*event))
            return std::nullopt;
    }
    return std::nullopt;
}

// The terminal output among the events, in order.
inline std::string output_text(const std::vector<SshEvent>& events)
{
    std::string text;
    for (const auto& e : events)
        if (auto* o = std::get_if<SshOutput>(&e))
            text += to_text(o->bytes);
    return text;
}

// Every event up to and including Closed.
inline std::vector<SshEvent> drain_until_closed(const SshSessionHandle& handle, std::chrono::milliseconds timeout = 30s)
{
    std::vector<SshEvent> events;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto event = next_event(handle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now()));
        // When no event comes in time the list ends without an SshClosed, and close_reason then
        // gives nothing for it.
        if (!event)
            break;
        events.push_back(*event);
        if (std::holds_alternative<SshClosed>(events.back()))
            break;
    }
    return events;
}

// Steps keep their order of arrival, and one that was reported twice appears twice.
inline std::vector<ConnectionStep> steps_of(const std::vector<SshEvent>& events)
{
    std::vector<ConnectionStep> steps;
    for (const auto& e : events)
        if (auto* s = std::get_if<SshStatus>(&e))
            steps.push_back(s->step);
    return steps;
}

// Looks at the last event only. That fits the lists of drain_until_closed, which stops right after
// SshClosed; an SshClosed followed by other events gives nothing here.
inline std::optional<CloseReason> close_reason(const std::vector<SshEvent>& events)
{
    if (events.empty())
        return std::nullopt;
    if (auto* c = std::get_if<SshClosed>(&events.back()))
        return c->reason;
    return std::nullopt;
}

} // namespace vh::core::test
