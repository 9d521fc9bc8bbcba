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
// The most data one event may gather over its lines, for the same reason: a peer that sends data lines and never the
// empty line that ends the event must not make the client keep them all. A larger event is a broken stream.
inline constexpr size_t max_sse_event_bytes = 1024 * 1024;

// Splits bytes into lines at LF, dropping the LF and a CR before it. A line that is not UTF-8, or longer than
// max_sse_line_bytes, is an error (and, once reported, the reader's buffer is dropped). The cost is linear in the
// bytes fed, however short the lines.
class SseLineReader {
public:
    void feed(std::span<const uint8_t> bytes);
    // The next complete line, none when more bytes are needed.
    std::optional<Result<std::string>> next_line();
    // At the end of the body: the last line without LF, if any.
    std::optional<Result<std::string>> finish();

private:
    void drop();

    std::string m_buffer;
    size_t m_start = 0;   // where the first line not yet returned begins
    size_t m_scanned = 0; // the bytes from m_start up to here hold no LF
};

class SseEventBuilder {
public:
    // A complete event on an empty line that ends one; an error (and the event dropped) when the event's data
    // passes max_sse_event_bytes.
    Result<std::optional<SseEvent>> feed_sse_line(std::string_view line);

private:
    std::optional<std::string> m_name;
    std::string m_data; // the data lines so far, joined with LF
    bool m_has_data = false;
};

} // namespace vh::app
