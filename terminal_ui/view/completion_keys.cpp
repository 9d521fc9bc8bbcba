/*
 * Classifies keystrokes for the completion list and turns an accepted suggestion into terminal
 * input. completion_accept_bytes emits cursor-right sequences, DEL bytes and text, and
 * predict_edited_line replays that same small vocabulary on a copy of the typed line. The two must
 * agree: a new kind of control sequence emitted by the first makes the second return nothing until
 * it can read it. Both decode UTF-8 first, so cursor and range positions count code points, not
 * bytes.
 */
#include "terminal_ui/view/completion_keys.h"

#include "base/utf8.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>

namespace vh::term_ui {

namespace {

constexpr std::string_view cursor_right = "\x1b[C";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_shell_special(char32_t c)
{
    return std::u32string_view(U"\t !\"#$&'()*;<>?[\\]`{|}~").find(c) != std::u32string_view::npos;
}

} // namespace

CompletionKey classify_completion_key(const Keystroke& k)
{
    const bool ctrl = k.modifiers.control;
    if (k.key == "up" || (ctrl && k.key == "p"))
        return CompletionKey::Up;
    if (k.key == "down" || (ctrl && k.key == "n"))
        return CompletionKey::Down;
    if (k.key == "tab")
        return CompletionKey::Accept;
    if (k.key == "enter")
        return CompletionKey::Enter;
    if (k.key == "escape")
        return CompletionKey::Escape;
    return CompletionKey::Other;
}

// Expects a keystroke already classified as Up or Down: whatever is not "up", "down" or "p" is
// named "ctrl-n".
std::string_view completion_move_name(const Keystroke& k)
{
    if (k.key == "up")
        return "up";
    if (k.key == "down")
        return "down";
    return k.key == "p" ? "ctrl-p" : "ctrl-n";
}

std::optional<size_t> moved_completion_index(size_t current, size_t count, int step)
{
    if (count == 0)
        return std::nullopt;
    // An index past the end counts as the last entry: with 3 entries, 7 is taken as 2, so a step
    // of -1 gives 1.
    const size_t clamped = std::min(current, count - 1);
    if ((step < 0 && clamped == 0) || (step > 0 && clamped + 1 >= count))
        return std::nullopt;
    const size_t next = step < 0 ? clamped - 1 : clamped + 1;
    if (next == current)
        return std::nullopt;
    return next;
}

std::string escape_inserted_for_shell(std::string_view text)
{
    const auto chars = chars_vec(text);
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        const bool trailing_space = i + 1 == chars.size() && chars[i] == U' ';
        if (is_shell_special(chars[i]) && !trailing_space)
            out += '\\';
        append_utf8(out, chars[i]);
    }
    return out;
}

std::optional<std::string> completion_accept_bytes(const TerminalAutocompleteSuggestion& s, const TypedCommand& typed,
                                                   const std::optional<std::string>& requested_line)
{
    // The replacement range indexes the line the request was made for, so it means nothing on a
    // line edited since.
    if (!requested_line || *requested_line != typed.text)
        return std::nullopt;
    const auto line = chars_vec(typed.text);
    const auto value = chars_vec(s.value);
    if (std::ranges::any_of(value, is_control))
        return std::nullopt;
    const uint64_t start = s.replace_start, end = s.replace_end, n = line.size(), cursor = typed.cursor_index;
    if (!(start <= end && end <= n && start <= cursor && cursor <= end))
        return std::nullopt;
    // For "cd Doc" with range 3 to 6 and value "Downloads/", "Do" is shared: one DEL removes the
    // "c", then "wnloads/" is typed.
    size_t common = 0;
    while (common < end - start && common < value.size() && line[start + common] == value[common])
        ++common;
    std::string bytes;
    // DEL deletes backwards, so the cursor must first reach the end of the range.
    for (uint64_t i = cursor; i < end; ++i)
        bytes += cursor_right;
    bytes.append(end - start - common, '\x7f');
    std::string inserted;
    for (size_t i = common; i < value.size(); ++i)
        append_utf8(inserted, value[i]);
    if (s.kind == SuggestionKind::File || s.kind == SuggestionKind::Folder)
        inserted = escape_inserted_for_shell(inserted);
    bytes += inserted;
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::optional<TypedCommand> predict_edited_line(const TypedCommand& typed, std::string_view bytes)
{
    auto line = chars_vec(typed.text);
    size_t cursor = std::min(typed.cursor_index, line.size());
    const auto input = chars_vec(bytes);
    for (size_t i = 0; i < input.size(); ++i) {
        const char32_t c = input[i];
        if (c == 0x1b) {
            if (i + 2 < input.size() && input[i + 1] == U'[' && input[i + 2] == U'C') {
                cursor = std::min(cursor + 1, line.size());
                // The loop's own increment passes the third character of the sequence.
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (c == 0x7f) {
            // With nothing left of the cursor to delete, no line is predicted.
            if (cursor == 0)
                return std::nullopt;
            line.erase(line.begin() + std::ptrdiff_t(--cursor));
            continue;
        }
        if (is_control(c))
            return std::nullopt;
        line.insert(line.begin() + std::ptrdiff_t(cursor++), c);
    }
    std::string text;
    for (char32_t c : line)
        append_utf8(text, c);
    return TypedCommand{std::move(text), cursor};
}

} // namespace vh::term_ui
