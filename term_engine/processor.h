// The parser side of a terminal: the escape-sequence parser plus the synchronized-update buffer
// (private mode 2026). The runtime keeps it behind its own lock, taken before the terminal's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "term_engine/parser.h"

namespace vh::term {

class Terminal;

// How long a synchronized update may hold output back before it is applied anyway (as xterm-class
// terminals do, so a program that dies mid-update cannot freeze the screen).
inline constexpr std::chrono::milliseconds sync_update_timeout{150};
// Bytes a synchronized update may hold back; beyond this the update ends at once.
inline constexpr size_t max_sync_bytes = 2 * 1024 * 1024;

class Processor {
public:
    using Clock = std::chrono::steady_clock;

    // Parses bytes and applies them to the terminal. Inside a synchronized update they are held back.
    void advance(Terminal& term, std::span<const uint8_t> bytes);
    void advance(Terminal& term, std::string_view bytes)
    {
        advance(term, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    // Bytes held back by the current synchronized update (0 when none is active).
    size_t sync_bytes_count() const { return m_sync_active ? m_sync_buffer.size() : 0; }
    bool sync_active() const { return m_sync_active; }
    // When the current synchronized update must end at the latest.
    std::optional<Clock::time_point> sync_timeout() const
    {
        return m_sync_active ? std::optional(m_sync_deadline) : std::nullopt;
    }
    // Ends the synchronized update now, applying what it held back.
    void stop_sync(Terminal& term);

    const Parser& parser() const { return m_parser; }

private:
    friend class Terminal;
    void begin_sync();
    size_t run(Terminal& term, std::span<const uint8_t> bytes);

    Parser m_parser;
    bool m_sync_active = false;
    bool m_replaying = false;
    Clock::time_point m_sync_deadline{};
    std::vector<uint8_t> m_sync_buffer;
};

} // namespace vh::term
