/*
 * Builds the byte strings sent to the shell for pasted text, single lines and runs of arrow keys.
 * Each function maps its arguments to a new string, so they share no state and can be called in
 * any order. Only the paste path filters its input; a line passes through unchanged apart from its
 * ending.
 */
#include "terminal_ui/input/input_writer.h"

namespace vh::term_ui {

namespace {

// xterm's default disallowedPasteControls.
bool is_disallowed_paste_control(char c)
{
    return c == '\0' || c == '\x04' || c == '\x05' || c == '\b' || c == '\x1b' || c == '\x7f';
}

} // namespace

std::string paste_bytes(std::string_view text, bool bracketed_paste)
{
    std::string out;
    if (text.empty())
        return out;
    out.reserve(text.size() + (bracketed_paste ? 12 : 0));
    if (bracketed_paste)
        out += bracketed_paste_start;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // In UTF-8 the C1 controls are C2 80 to C2 9F, so both bytes are consumed for one space:
        // C2 9B gives a single space, while C2 A0 is copied. The length is tested first because C2
        // may be the last byte.
        const bool c1 = c == '\xc2' && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) <= 0x9f;
        if (c1) {
            out += ' ';
            ++i;
        } else if (is_disallowed_paste_control(c)) {
            out += ' ';
        } else if (c == '\r') {
            out += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += '\r';
        } else {
            out += c;
        }
    }
    if (bracketed_paste)
        out += bracketed_paste_end;
    return out;
}

std::string line_bytes(std::string_view text)
{
    std::string out(text);
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out;
}

std::string cursor_move_bytes(CursorDirection direction, uint64_t count, bool app_cursor)
{
    char letter = direction == CursorDirection::Up ? 'A'
        : direction == CursorDirection::Down       ? 'B'
        : direction == CursorDirection::Right      ? 'C'
                                                   : 'D';
    std::string out;
    out.reserve(count * 3);
    for (uint64_t i = 0; i < count; ++i) {
        out += '\x1b';
        out += app_cursor ? 'O' : '[';
        out += letter;
    }
    return out;
}

} // namespace vh::term_ui
