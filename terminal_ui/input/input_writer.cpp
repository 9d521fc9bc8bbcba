#include "terminal_ui/input/input_writer.h"

namespace vh::term_ui {

std::string paste_bytes(std::string_view text, bool bracketed_paste)
{
    std::string out;
    if (text.empty())
        return out;
    out.reserve(text.size() + (bracketed_paste ? 12 : 0));
    if (bracketed_paste)
        out += bracketed_paste_start;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (bracketed_paste && c == '\x1b') {
            if (text.substr(i, bracketed_paste_end.size()) == bracketed_paste_end)
                i += bracketed_paste_end.size() - 1;
            continue;
        }
        if (c == '\r') {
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
