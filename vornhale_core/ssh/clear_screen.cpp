/*
 * Decides whether a chunk of terminal output is a screen clear with nothing visible after it. It
 * finds the first ESC [2J, ignores what came before, and walks the rest: line breaks, blanks,
 * control bytes and complete escape sequences may pass, while printable text gives false. ESC [2J,
 * CR LF, ESC [H is accepted; without the line break it is not.
 */
#include "vornhale_core/ssh/clear_screen.h"

#include <algorithm>
#include <array>

namespace vh::core {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr std::array<uint8_t, 4> erase_display = { esc, '[', '2', 'J' };

bool is_cursor_home(std::span<const uint8_t> seq)
{
    auto is = [&](std::string_view text) {
        return seq.size() == text.size() && std::equal(seq.begin(), seq.end(), text.begin(),
                                                        [](uint8_t a, char b) { return a == uint8_t(b); });
    };
    // The forms are compared literally, so an equivalent such as ESC [;H does not count.
    return is("\x1b[H") || is("\x1b[f") || is("\x1b[1;1H") || is("\x1b[1;1f");
}

} // namespace

bool is_clear_screen_only(std::span<const uint8_t> chunk)
{
    if (chunk.size() < 4)
        return false;
    auto found = std::search(chunk.begin(), chunk.end(), erase_display.begin(), erase_display.end());
    if (found == chunk.end())
        return false;
    size_t i = static_cast<size_t>(found - chunk.begin()) + erase_display.size();
    // An erase at the very end of the chunk is refused, as no cursor move follows it.
    if (i >= chunk.size())
        return false;

    bool line_break_seen = false;
    bool home_seen = false;
    while (i < chunk.size()) {
        uint8_t b = chunk[i];
        if (b == '\n' || b == '\r') {
            line_break_seen = true;
            ++i;
        } else if (b == esc) {
            size_t start = i;
            if (i + 1 >= chunk.size())
                return false;
            uint8_t kind = chunk[i + 1];
            size_t j = i + 2;
            if (kind == ']') {
                // Operating-system command: ends at BEL or at ESC '\'; an ESC not followed by '\' is body.
                bool ended = false;
                while (j < chunk.size()) {
                    if (chunk[j] == 0x07) {
                        ++j;
                        ended = true;
                        break;
                    }
                    if (chunk[j] == esc && j + 1 < chunk.size() && chunk[j + 1] == '\\') {
                        j += 2;
                        ended = true;
                        break;
                    }
                    ++j;
                }
                if (!ended)
                    return false;
            } else if (kind == '[') {
                // Parameters run up to a final byte between 0x40 and 0x7E. A sequence cut off by
                // the end of the chunk makes the answer false.
                while (j < chunk.size() && !(chunk[j] >= 0x40 && chunk[j] <= 0x7E))
                    ++j;
                if (j >= chunk.size())
                    return false;
                ++j;
            } else {
                return false;
            }
            // A home sequence counts when a line break came earlier in the tail; other complete
            // sequences, colours for example, are skipped without effect.
            if (line_break_seen && is_cursor_home(chunk.subspan(start, j - start)))
                home_seen = true;
            i = j;
        } else if (b < 0x20 || b == ' ') {
            ++i;
        } else {
            // Reached by printable ASCII, DEL and bytes from 0x80 up, so UTF-8 text counts as
            // visible too.
            return false;
        }
    }
    return home_seen;
}

bool is_clear_screen_only(std::string_view chunk)
{
    return is_clear_screen_only(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
}

} // namespace vh::core
