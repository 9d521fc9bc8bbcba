#include "app/sync/sse.h"
#include "base/utf8.h"

namespace vh::app {

void SseLineReader::feed(std::span<const uint8_t> bytes)
{
    m_buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

Result<std::string> checked_line(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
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
    // The CR that may end the line is not counted.
    size_t length = lf == std::string::npos ? m_buffer.size() : lf;
    if (length > 0 && lf != std::string::npos && m_buffer[length - 1] == '\r')
        --length;
    if (length > max_sse_line_bytes + (lf == std::string::npos ? 1 : 0)) {
        m_buffer.clear();
        m_scanned = 0;
        return line_too_long();
    }
    if (lf == std::string::npos) {
        m_scanned = m_buffer.size();
        return std::nullopt;
    }
    std::string line = m_buffer.substr(0, lf);
    m_buffer.erase(0, lf + 1);
    m_scanned = 0;
    return checked_line(std::move(line));
}

std::optional<Result<std::string>> SseLineReader::finish()
{
    if (m_buffer.empty())
        return std::nullopt;
    std::string line = std::move(m_buffer);
    m_buffer.clear();
    m_scanned = 0;
    return checked_line(std::move(line));
}

std::optional<SseEvent> SseEventBuilder::feed_sse_line(std::string_view line)
{
    auto rest_after = [](std::string_view text, size_t prefix) {
        text.remove_prefix(prefix);
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        return std::string(text);
    };
    if (line.empty()) {
        if (!m_name && m_data.empty())
            return std::nullopt;
        SseEvent event;
        event.event = m_name.value_or("message");
        for (size_t i = 0; i < m_data.size(); ++i) {
            if (i)
                event.data += '\n';
            event.data += m_data[i];
        }
        m_name.reset();
        m_data.clear();
        return event;
    }
    if (line.starts_with("event:"))
        m_name = rest_after(line, 6);
    else if (line.starts_with("data:"))
        m_data.push_back(rest_after(line, 5));
    return std::nullopt;
}

} // namespace vh::app
