// Takes the shell-integration OSC sequences (7, 9, 9;4, 133, 777;notify) out of a terminal's output before the
// engine sees it, and passes every other byte on unchanged and in order. A byte-level state machine that keeps
// its state between chunks, so a sequence split over any number of reads is seen whole. One per runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vh::term_ui {

// The longest payload collected; a longer sequence is passed on to the engine rather than buffered without end.
inline constexpr size_t OSC_PAYLOAD_LIMIT = 65536;

namespace osc {
struct WorkingDirectory { std::string path; };
struct Notification { std::string text; };
struct Progress { uint8_t state; uint8_t percent; };
struct ShellPromptStart {};
struct ShellCommandStart {};
struct ShellCommandExecuted {};
struct ShellCommandFinished { std::optional<int32_t> exit_code; };
struct Notify { std::string title; std::string body; };
} // namespace osc

using OscEvent = std::variant<osc::WorkingDirectory, osc::Notification, osc::Progress, osc::ShellPromptStart,
                              osc::ShellCommandStart, osc::ShellCommandExecuted, osc::ShellCommandFinished,
                              osc::Notify>;

// One item of a fed chunk: bytes for the engine, or an intercepted event, in stream order.
using InterceptedItem = std::variant<std::vector<uint8_t>, OscEvent>;

class OscInterceptor {
public:
    enum class State : uint8_t { Ground = 0, Escape = 1, OscStart = 2, OscPayload = 3, OscEscape = 4 };

    std::vector<InterceptedItem> feed(std::span<const uint8_t> bytes);
    State state() const { return m_state; }

private:
    void dispatch(std::vector<uint8_t>& pass, std::vector<InterceptedItem>& items, bool st);
    void pass_on_over_long(std::vector<uint8_t>& pass);

    std::vector<uint8_t> m_payload;
    State m_state { State::Ground };
};

// Nothing when the payload is not one of ours; it then goes to the engine.
std::optional<OscEvent> parse_osc_payload(std::span<const uint8_t> payload);

// Appends ESC ] payload and BEL, or ST when `st`: a sequence keeps the terminator the program ended it with, so
// the engine answers a query with the same one.
void reemit_osc(std::span<const uint8_t> payload, std::vector<uint8_t>& out, bool st = false);

} // namespace vh::term_ui
