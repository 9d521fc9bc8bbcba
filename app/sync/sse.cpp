/*
 * Cuts a byte stream that arrives in arbitrary chunks into checked text lines and gathers those
 * lines into events. The caller feeds a chunk, calls next_line until it returns none, and calls
 * finish at the end of the body; each good line then goes to the event builder, which hands out an
 * event at an empty line. The reader keeps m_start <= m_scanned <= buffer size.
 */
#include "app/sync/sse.h"
#include "base/utf8.h"

namespace vh::app {

void SseLineReader::feed(std::span<const uint8_t> bytes)
{
    // The lines already returned are cut off only once they are at least half the buffer, so each byte is moved a
    // bounded number of times (cutting them per line made a body of short lines cost its size squared).
    if (m_start > 0 && m_start >= m_buffer.size() - m_start) {
        m_buffer.erase(0, m_start);
        // m_scanned counts from the buffer's front, so it shifts with the cut: with 10 bytes,
        // m_start 6 and m_scanned 10, the cut leaves 0 and 4.
        m_scanned -= m_start;
        m_start = 0;
    }
    m_buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

Result<std::string> checked_line(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Checked on whole lines, since a chunk may end in the middle of a character.
    if (!is_valid_utf8(line))
        return fail("stream line is not valid UTF-8", ErrorKind::Parse);
    return line;
}

Result<std::string> line_too_long()
{
    return fail("stream line longer than " + std::to_string(max_sse_line_bytes) + " bytes", ErrorKind::Parse);
}

} // namespace

std::optional<Result<std::string>> SseLineReader::next_line()
{
    auto lf = m_buffer.find('\n', m_scanned);
    size_t end = lf == std::string::npos ? m_buffer.size() : lf;
    // The CR that may end the line is not counted.
    size_t length = end - m_start;
    if (length > 0 && lf != std::string::npos && m_buffer[end - 1] == '\r')
        --length;
    // Without an LF the last byte may be a CR whose LF is still to come, so one extra byte is let
    // through.
    if (length > max_sse_line_bytes + (lf == std::string::npos ? 1 : 0)) {
        drop();
        return line_too_long();
    }
    if (lf == std::string::npos) {
        m_scanned = m_buffer.size();
        return std::nullopt;
    }
    std::string line = m_buffer.substr(m_start, lf - m_start);
    m_start = lf + 1;
    m_scanned = m_start;
    return checked_line(std::move(line));
}

std::optional<Result<std::string>> SseLineReader::finish()
{
    if (m_start >= m_buffer.size()) {
        drop();
        return std::nullopt;
    }
    std::string line = m_buffer.substr(m_start);
    drop();
    return checked_line(std::move(line));
}

void SseLineReader::drop()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
}

Result<std::optional<SseEvent>> SseEventBuilder::feed_sse_line(std::string_view line)
{
    auto rest_after = [](std::string_view text, size_t prefix) {
        text.remove_prefix(prefix);
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        return text;
    };
    if (line.empty()) {
        // A name without data still makes an event, with empty data.
        if (!m_name && !m_has_data)
            return std::optional<SseEvent>();
        SseEvent event;
        event.event = m_name.value_or("message");
        event.data = std::move(m_data);
        m_name.reset();
        m_data.clear();
        m_has_data = false;
        return std::optional<SseEvent>(std::move(event));
    }
    if (line.starts_with("event:")) {
        m_name = std::string(rest_after(line, 6));
    } else if (line.starts_with("data:")) {
        auto data = rest_after(line, 5);
        // The joining LF counts too: "ab" then "cd" makes 5 bytes.
        if (m_data.size() + (m_has_data ? 1 : 0) + data.size() > max_sse_event_bytes) {
            m_name.reset();
            m_data = std::string(); // the memory goes with the event
            m_has_data = false;
            return fail("stream event longer than " + std::to_string(max_sse_event_bytes) + " bytes",
                        ErrorKind::Parse);
        }
        if (m_has_data)
            m_data += '\n';
        m_data += data;
        m_has_data = true;
    }
    // Comment lines and other fields, such as id or retry, end up here and are ignored.
    return std::optional<SseEvent>();
}

} // namespace vh::app
