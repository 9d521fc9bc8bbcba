#include "term_engine/processor.h"

#include <algorithm>
#include <string_view>

#include "term_engine/terminal.h"

namespace vh::term {

namespace {
// End of a synchronized update (DECRST 2026). Only this exact form ends a held-back update early;
// anything else waits for the time-out, as other terminals do.
constexpr std::string_view end_sync = "\x1b[?2026l";
} // namespace

void Processor::advance(Terminal& term, std::span<const uint8_t> bytes)
{
    // A loop rather than recursion: a chunk may hold any number of updates.
    while (!bytes.empty()) {
        if (!m_sync_active) {
            bytes = bytes.subspan(run(term, bytes));
            continue;
        }
        size_t i = 0;
        bool ended = false;
        while (i < bytes.size() && !ended) {
            m_sync_buffer.push_back(bytes[i++]);
            ended = (m_sync_buffer.size() >= end_sync.size() &&
                     std::equal(end_sync.begin(), end_sync.end(), m_sync_buffer.end() - ptrdiff_t(end_sync.size()))) ||
                    m_sync_buffer.size() >= max_sync_bytes;
        }
        bytes = bytes.subspan(i);
        if (ended)
            stop_sync(term);
    }
}

size_t Processor::run(Terminal& term, std::span<const uint8_t> bytes)
{
    size_t consumed = 0;
    while (consumed < bytes.size()) {
        consumed += m_parser.advance(term, bytes.subspan(consumed));
        if (term.take_sync_request() && !m_replaying) {
            begin_sync();
            break; // the rest of the chunk belongs to the update
        }
    }
    return consumed;
}

void Processor::begin_sync()
{
    m_sync_active = true;
    m_sync_deadline = Clock::now() + sync_update_timeout;
    m_sync_buffer.clear();
}

void Processor::stop_sync(Terminal& term)
{
    if (!m_sync_active)
        return;
    m_sync_active = false;
    std::vector<uint8_t> held = std::move(m_sync_buffer);
    m_sync_buffer.clear();
    // Updates nested in the held bytes are already over: replay them without holding back again.
    m_replaying = true;
    run(term, held);
    m_replaying = false;
    term.m_mode &= ~TermMode::SyncUpdate;
    term.mark_fully_damaged();
    if (held.capacity() <= 64 * 1024) {
        held.clear();
        m_sync_buffer = std::move(held); // keep a modest buffer for the next update
    }
}

} // namespace vh::term
