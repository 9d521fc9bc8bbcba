// The events stream's wire format: a line reader over the body's chunks and the event builder fed line by line.
#pragma once

#include "app/vault/server_events.h"
#include "base/result.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::app {

// The longest line the reader holds: the server's events are small JSON objects, and a peer that never sends a
// line feed must not make the client buffer without end. A longer line is a broken stream.
inline constexpr size_t max_sse_line_bytes = 1024 * 1024;

// Splits bytes into lines at LF, dropping the LF and a CR before it. A line that is not UTF-8, or longer than
// max_sse_line_bytes, is an error (and, once reported, the reader's buffer is dropped).
class SseLineReader {
public:
    void feed(std::span<const uint8_t> bytes);
    // The next complete line, none when more bytes are needed.
    std::optional<Result<std::string>> next_line();
    // At the end of the body: the last line without LF, if any.
    std::optional<Result<std::string>> finish();

private:
    std::string m_buffer;
    size_t m_scanned = 0;
};

class SseEventBuilder {
public:
    // A complete event on an empty line that ends one.
    std::optional<SseEvent> feed_sse_line(std::string_view line);

private:
    std::optional<std::string> m_name;
    std::vector<std::string> m_data;
};

} // namespace vh::app
