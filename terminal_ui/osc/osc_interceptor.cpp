/*
 * Splits program output into bytes to pass on and events taken from OSC sequences, which run from
 * ESC ] to BEL or ESC \. feed() drives a state machine byte by byte, with state and payload kept
 * in the object so that a sequence may span calls. dispatch() gives a finished payload to
 * parse_osc_payload, then either queues the event or rebuilds the sequence for output. Pending
 * bytes are flushed ahead of an event, so the items keep the order of the input.
 */
#include "terminal_ui/osc/osc_interceptor.h"

#include "terminal_ui/text/text_utils.h"

#include <charconv>
#include <string_view>

namespace vh::term_ui {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t bel = 0x07;

// An unsigned number with an optional leading "+", at most 255; nothing otherwise.
std::optional<uint32_t> parse_u8_field(std::string_view text)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit keeps value at 255 * 10 + 9 = 2559 or less, so a long run of
        // digits cannot overflow.
        if (value > 255)
            return std::nullopt;
    }
    return value;
}

std::optional<int32_t> parse_i32(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" gets through the loop;
        // "+2147483648" does as well and is refused by the range check after the sign is applied.
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<OscEvent> parse_progress(std::string_view fields)
{
    // Without a semicolon semi is npos, and substr then takes the whole text as the state.
    auto semi = fields.find(';');
    std::string_view state_text = fields.substr(0, semi);
    auto state = parse_u8_field(state_text);
    if (!state)
        return std::nullopt;
    uint32_t percent = 0;
    // A bad state drops the event, but a missing or malformed percentage only counts as 0. "1;150"
    // is capped to state 1 at 100, and states from 5 up become 0.
    if (semi != std::string_view::npos)
        percent = parse_u8_field(fields.substr(semi + 1)).value_or(0);
    return osc::Progress { static_cast<uint8_t>(*state >= 5 ? 0 : *state),
                           static_cast<uint8_t>(percent >= 100 ? 100 : percent) };
}

} // namespace

std::optional<OscEvent> parse_osc_payload(std::span<const uint8_t> payload)
{
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    // Returning nothing here makes dispatch send the sequence on, so a payload that is not valid
    // UTF-8 still reaches the output.
    if (text.size() < 2 || !is_valid_utf8(text))
        return std::nullopt;

    if (text.starts_with("7;")) {
        std::string_view rest = text.substr(2);
        if (rest.size() >= 7 && rest.starts_with("file://")) {
            std::string_view after = rest.substr(7);
            auto slash = after.find('/');
            if (slash == std::string_view::npos)
                return osc::WorkingDirectory { std::string(rest) };
            return osc::WorkingDirectory { percent_decode(after.substr(slash)) };
        }
        return osc::WorkingDirectory { std::string(rest) };
    }
    if (text.starts_with("9;")) {
        std::string_view rest = text.substr(2);
        // Has to come before the general case, or the progress report "9;4;1;50" would turn into a
        // notification reading "4;1;50".
        if (rest.starts_with("4;"))
            return parse_progress(rest.substr(2));
        return osc::Notification { std::string(rest) };
    }
    if (text.size() < 4)
        return std::nullopt;
    if (text.starts_with("133;")) {
        if (text.size() <= 4)
            return std::nullopt;
        // Only this one letter decides the event; text after A, B or C is ignored.
        switch (text[4]) {
        case 'A': return osc::ShellPromptStart {};
        case 'B': return osc::ShellCommandStart {};
        case 'C': return osc::ShellCommandExecuted {};
        case 'D': {
            std::string_view after = text.substr(5);
            // "133;D;1" carries exit code 1. "133;D" and "133;D;x" still report that the command
            // finished, but with no code.
            if (after.starts_with(";"))
                return osc::ShellCommandFinished { parse_i32(after.substr(1)) };
            return osc::ShellCommandFinished { std::nullopt };
        }
        default: return std::nullopt;
        }
    }
    if (text.starts_with("777;") && text.size() >= 11 && text.substr(4).starts_with("notify;")) {
        // 11 is the length of "777;notify;". The next semicolon ends the first field and later
        // ones belong to the second: "a;b;c" gives "a" and "b;c".
        std::string_view rest = text.substr(11);
        auto semi = rest.find(';');
        if (semi == std::string_view::npos)
            return osc::Notify { std::string(rest), {} };
        return osc::Notify { std::string(rest.substr(0, semi)), std::string(rest.substr(semi + 1)) };
    }
    return std::nullopt;
}

void reemit_osc(std::span<const uint8_t> payload, std::vector<uint8_t>& out, bool st)
{
    out.push_back(esc);
    out.push_back(']');
    out.insert(out.end(), payload.begin(), payload.end());
    if (st) {
        out.push_back(esc);
        out.push_back('\\');
    } else {
        out.push_back(bel);
    }
}

void OscInterceptor::dispatch(std::vector<uint8_t>& pass, std::vector<InterceptedItem>& items, bool st)
{
    if (auto event = parse_osc_payload(m_payload)) {
        if (!pass.empty()) {
            items.emplace_back(std::move(pass));
            // A moved-from vector has no specified content, so it is reset before more bytes are
            // added.
            pass = {};
        }
        items.emplace_back(std::move(*event));
    } else {
        // Appended to pass and not queued as an item, so an unhandled sequence joins the plain
        // output around it.
        reemit_osc(m_payload, pass, st);
    }
    m_payload.clear();
    m_state = State::Ground;
}

void OscInterceptor::pass_on_over_long(std::vector<uint8_t>& pass)
{
    reemit_osc(m_payload, pass);
    m_payload.clear();
    // clear() keeps the capacity; this asks for the memory of an over-long payload to be released.
    m_payload.shrink_to_fit();
    m_state = State::Ground;
}

// An ESC or a partial payload at the end of bytes is held in the object and is missing from the
// returned items until a later call completes it.
std::vector<InterceptedItem> OscInterceptor::feed(std::span<const uint8_t> bytes)
{
    std::vector<InterceptedItem> items;
    if (bytes.empty())
        return items;
    std::vector<uint8_t> pass;
    pass.reserve(bytes.size());
    for (uint8_t b : bytes) {
        switch (m_state) {
        case State::Ground:
            if (b == esc)
                m_state = State::Escape;
            else
                pass.push_back(b);
            break;
        case State::Escape:
            if (b == ']') {
                m_payload.clear();
                m_state = State::OscStart;
            } else {
                // The ESC was held back while its meaning was open, so it must go out before b;
                // "ESC [" thus passes through unchanged.
                pass.push_back(esc);
                pass.push_back(b);
                m_state = State::Ground;
            }
            break;
        case State::OscStart:
            m_payload.push_back(b);
            m_state = State::OscPayload;
            break;
        case State::OscPayload:
            if (b == bel) {
                dispatch(pass, items, false);
            } else if (b == esc) {
                // This may be the first half of ESC \, so the ESC is not stored until the next
                // byte decides.
                m_state = State::OscEscape;
            } else if (m_payload.size() < OSC_PAYLOAD_LIMIT) {
                m_payload.push_back(b);
            } else {
                pass_on_over_long(pass); // this byte is dropped; the rest flows as output
            }
            break;
        case State::OscEscape:
            if (b == '\\') {
                // Without a backslash the ESC was payload after all, and both bytes are stored.
                // Two must fit, hence the limit less one.
                dispatch(pass, items, true);
            } else if (m_payload.size() < OSC_PAYLOAD_LIMIT - 1) {
                m_payload.push_back(esc);
                m_payload.push_back(b);
                m_state = State::OscPayload;
            } else {
                pass_on_over_long(pass);
            }
            break;
        }
    }
    if (!pass.empty())
        items.emplace_back(std::move(pass));
    return items;
}

} // namespace vh::term_ui
