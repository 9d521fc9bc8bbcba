// The editing and motion commands on an EditorBuffer. Every text change goes through replace_range, so history,
// revision and position mapping follow one rule.
#include "primitives/editor/buffer.h"
#include "primitives/editor/char_class.h"

#include <algorithm>

namespace vh::primitives {

namespace {

// One indent step, four spaces. newline and indent insert it whole, while outdent uses its size as
// the most spaces it removes from a row.
constexpr std::string_view indent_unit = "    ";

// Narrower than bracket_closer, which also pairs quotes: newline opens up an indented row between
// brackets but not between two quotes.
bool is_bracket_opener(char32_t c) { return c == '(' || c == '[' || c == '{'; }

} // namespace

void EditorBuffer::move_to(uint64_t target, bool select)
{
    // Clamps to the text's length only, so a target inside a char stays there and callers should
    // pass a char boundary.
    head = std::min(target, rope.len_bytes());
    if (!select)
        anchor = head;
    marked_range.reset();
    merge_pending = false;
}

// Puts the cursor where an edit left it. Unlike move_to and set_cursor it doesn't clamp and leaves
// merge_pending alone, because it runs as part of an edit and not as a motion that ends the undo
// step.
void EditorBuffer::collapse(uint64_t offset)
{
    marked_range.reset();
    head = anchor = offset;
}

// The test for 0 keeps head - 1 from wrapping around. Flooring then finds the start of the char
// before: with a three-byte char at 5 to 8, head 8 gives 7, which floors to 5.
void EditorBuffer::move_left(bool select) { move_to(head == 0 ? 0 : rope.floor_char_boundary(head - 1), select); }

void EditorBuffer::move_right(bool select) { move_to(next_char_boundary(head), select); }

void EditorBuffer::move_up(bool select)
{
    Position p = position_for_offset(head);
    move_to(p.row == 0 ? 0 : offset_for_position(p.row - 1, p.column), select);
}

void EditorBuffer::move_down(bool select)
{
    Position p = position_for_offset(head);
    // Rows count from 0, so the last row's index equals the number of line breaks: two breaks make
    // rows 0 to 2. Moving down from there goes to the end of the text.
    bool last = p.row >= rope.line_breaks();
    move_to(last ? rope.len_bytes() : offset_for_position(p.row + 1, p.column), select);
}

void EditorBuffer::move_to_line_start(bool select) { move_to(rope.row_to_byte(rope.byte_to_row(head)), select); }

void EditorBuffer::move_to_line_end(bool select) { move_to(row_content_end(rope.byte_to_row(head)), select); }

// Skips whitespace to the left, then the run of like chars before it. In "foo  bar  " from 10, the
// loop stops at 8 and word_boundary gives 5. Line breaks count as whitespace, so the target may
// lie in an earlier row.
uint64_t EditorBuffer::word_left_target(uint64_t from) const
{
    uint64_t pos = from;
    for (;;) {
        auto [prev, c] = step_char(pos, false);
        if (!c || !is_whitespace(*c))
            break;
        pos = prev;
    }
    return word_boundary(pos, false);
}

// The mirror order of word_left_target: the run first, then the whitespace after it, so the target
// is the start of the next run. In "foo  bar" from 0, word_boundary gives 3 and the loop goes on
// to 5. Starting on whitespace, word_boundary stays put and only the loop moves.
uint64_t EditorBuffer::word_right_target(uint64_t from) const
{
    uint64_t pos = word_boundary(from, true);
    for (;;) {
        auto [next, c] = step_char(pos, true);
        if (!c || !is_whitespace(*c))
            break;
        pos = next;
    }
    return pos;
}

void EditorBuffer::move_word_left(bool select) { move_to(word_left_target(head), select); }

void EditorBuffer::move_word_right(bool select) { move_to(word_right_target(head), select); }

void EditorBuffer::page_up(uint32_t rows)
{
    for (uint32_t i = 0; i < rows; ++i)
        move_up(false);
}

void EditorBuffer::page_down(uint32_t rows)
{
    for (uint32_t i = 0; i < rows; ++i)
        move_down(false);
}

void EditorBuffer::select_all()
{
    anchor = 0;
    head = rope.len_bytes();
    merge_pending = false;
}

void EditorBuffer::set_cursor(uint64_t offset)
{
    collapse(std::min(offset, rope.len_bytes()));
    merge_pending = false;
}

// Walks to the end of the run of word chars, or of punctuation, that touches the offset on the
// chosen side. With whitespace or no char on that side it returns the offset itself, clamped, so
// callers have to skip whitespace themselves. In "a+=b" from 1 forward, the run "+=" ends at 3.
uint64_t EditorBuffer::word_boundary(uint64_t offset, bool forward) const
{
    auto [pos, c] = step_char(offset, forward);
    if (!c || is_whitespace(*c))
        return std::min(offset, rope.len_bytes());
    bool word = is_word_char(*c);
    for (;;) {
        auto [next, d] = step_char(pos, forward);
        if (!d || is_whitespace(*d) || is_word_char(*d) != word)
            return pos;
        pos = next;
    }
}

// Works on bytes and not chars: every byte of a non-ASCII char is 0x80 or above, so such a char
// ends the run. A missing byte counts as no word byte, which ends the forward loop at the end of
// the text.
ByteRange EditorBuffer::ascii_word_at(uint64_t offset) const
{
    auto is_word_byte = [](std::optional<uint8_t> b) {
        return b && ((*b >= 'a' && *b <= 'z') || (*b >= 'A' && *b <= 'Z') || (*b >= '0' && *b <= '9') || *b == '_');
    };
    offset = std::min(offset, rope.len_bytes());
    uint64_t start = offset;
    while (start > 0 && is_word_byte(rope.byte_at(start - 1)))
        --start;
    uint64_t end = offset;
    while (is_word_byte(rope.byte_at(end)))
        ++end;
    return { start, end };
}

std::optional<BufferEdit> EditorBuffer::remove(uint64_t start, uint64_t end)
{
    // An empty range must not reach replace_range, so that a delete with nothing to take returns
    // none and records no undo step.
    if (end <= start)
        return std::nullopt;
    return replace_range(start, end, {});
}

std::optional<BufferEdit> EditorBuffer::delete_selection()
{
    ByteRange sel = selection();
    BufferEdit e = replace_range(sel.start, sel.end, {});
    collapse(e.new_end);
    return e;
}

std::optional<BufferEdit> EditorBuffer::delete_left()
{
    if (head != anchor)
        return delete_selection();
    std::optional<char32_t> before = char_before(head);
    // Both neighbours are read before the test for head 0; at the start of the text `before` is
    // empty and the pair test simply fails. For "(|)" with head 1 the range removed is 0 to 2.
    // Quote pairs count too, as bracket_closer returns the quote itself.
    std::optional<char32_t> after = char_at(head);
    // An empty pair goes away in one press.
    if (before && after && bracket_closer(*before) == *after)
        return remove(head - utf8_len(*before), head + utf8_len(*after));
    if (head == 0)
        return std::nullopt;
    return remove(rope.floor_char_boundary(head - 1), head);
}

std::optional<BufferEdit> EditorBuffer::delete_right()
{
    if (head != anchor)
        return delete_selection();
    if (head >= rope.len_bytes())
        return std::nullopt;
    return remove(head, next_char_boundary(head));
}

std::optional<BufferEdit> EditorBuffer::delete_word_left()
{
    if (head != anchor)
        return delete_selection();
    return remove(word_left_target(head), head);
}

std::optional<BufferEdit> EditorBuffer::delete_word_right()
{
    if (head != anchor)
        return delete_selection();
    return remove(head, word_right_target(head));
}

std::optional<BufferEdit> EditorBuffer::delete_to_line_end()
{
    // With a selection, the cut runs from its start to the content end of the row holding its end,
    // so the rest of that last row goes as well.
    if (head != anchor) {
        ByteRange sel = selection();
        return remove(sel.start, row_content_end(rope.byte_to_row(sel.end)));
    }
    uint64_t end = row_content_end(rope.byte_to_row(head));
    // Nothing is left to cut on this row, so the command falls back to delete_right and takes the
    // char that follows the cursor. delete_to_line_start does the same with delete_left at a row
    // start.
    if (head == end)
        return delete_right();
    return remove(head, end);
}

std::optional<BufferEdit> EditorBuffer::delete_to_line_start()
{
    if (head != anchor) {
        ByteRange sel = selection();
        return remove(rope.row_to_byte(rope.byte_to_row(sel.start)), sel.end);
    }
    uint64_t start = rope.row_to_byte(rope.byte_to_row(head));
    if (head == start)
        return delete_left();
    return remove(start, head);
}

// Between a bracket and its closer, makes two breaks and puts the cursor on the indented row
// between them. For "  {}" with the cursor at 3 and "\n" as line ending, `first` is 1 + 2 + 4 = 7
// bytes, the insertion 10, and the cursor lands at 10 with the closer at 13. Elsewhere only the
// line ending replaces the selection, with no indentation carried over.
BufferEdit EditorBuffer::newline()
{
    std::optional<char32_t> before = char_before(head);
    std::optional<char32_t> after = char_at(head);
    if (head == anchor && before && is_bracket_opener(*before) && after && bracket_closer(*before) == *after) {
        uint64_t row = rope.byte_to_row(head);
        uint64_t start = rope.row_to_byte(row);
        std::string content = rope.slice(start, row_content_end(row));
        std::string indentation = content.substr(0, content.find_first_not_of(" \t"));
        std::string first = std::string(line_ending) + indentation + std::string(indent_unit);
        uint64_t at = head;
        BufferEdit e = replace_range(at, at, first + std::string(line_ending) + indentation);
        collapse(at + first.size());
        return e;
    }
    ByteRange sel = selection();
    BufferEdit e = replace_range(sel.start, sel.end, line_ending);
    collapse(e.new_end);
    return e;
}

std::pair<uint64_t, uint64_t> EditorBuffer::selected_rows() const
{
    ByteRange sel = selection();
    uint64_t first = rope.byte_to_row(sel.start);
    uint64_t last = rope.byte_to_row(sel.end);
    // A selection that ends at the start of a row does not take that row in.
    if (sel.start != sel.end && last > 0 && position_for_offset(sel.end).column == 0)
        --last;
    return { first, last };
}

std::vector<BufferEdit> EditorBuffer::indent()
{
    auto [first, last] = selected_rows();
    ByteRange sel = selection();
    // A cursor or a selection within one row is replaced by the indent unit, as typed text would
    // be. Only a selection over several rows shifts them.
    if (sel.start == sel.end || last <= first) {
        BufferEdit e = replace_range(sel.start, sel.end, indent_unit);
        collapse(e.new_end);
        return { e };
    }
    std::vector<BufferEdit> edits;
    // Runs from the last row up, so an insertion doesn't move the rows still to be done. The
    // decrement inside the test lets the unsigned counter stop after row 0 without wrapping.
    for (uint64_t row = last + 1; row-- > first;) {
        uint64_t at = rope.row_to_byte(row);
        edits.push_back(replace_range(at, at, indent_unit));
    }
    return edits;
}

std::vector<BufferEdit> EditorBuffer::outdent()
{
    ByteRange sel = selection();
    uint64_t first = rope.byte_to_row(sel.start);
    uint64_t last = first;
    if (sel.start != sel.end)
        last = std::max(first, selected_rows().second);
    std::vector<BufferEdit> edits;
    for (uint64_t row = first; row <= last; ++row) {
        // Looked up afresh for each row, since removals in the rows above have moved its start.
        // Each returned edit therefore counts in the text left by the edits before it.
        uint64_t at = rope.row_to_byte(row);
        std::optional<char32_t> c = char_at(at);
        if (c == U'\t') {
            edits.push_back(replace_range(at, at + 1, {}));
        } else if (c == U' ') {
            uint64_t end = at;
            // Takes at most one unit of spaces: six leading spaces leave two, and two spaces
            // before a tab are removed while the tab stays.
            while (end - at < indent_unit.size() && rope.byte_at(end) == uint8_t(' '))
                ++end;
            edits.push_back(replace_range(at, end, {}));
        }
    }
    return edits;
}

BufferEdit EditorBuffer::surround_selection(std::string_view prefix, std::string_view suffix)
{
    ByteRange sel = selection();
    bool backwards = head < anchor;
    // Copied out before the replacement, because the new text is built around it. The selection
    // then covers the same inner text and keeps its direction: "ab" selected at 3 to 5 and wrapped
    // in "**" is selected at 5 to 7.
    std::string inner = rope.slice(sel.start, sel.end);
    BufferEdit e = replace_range(sel.start, sel.end, std::string(prefix) + inner + std::string(suffix));
    marked_range.reset();
    uint64_t s = sel.start + prefix.size();
    uint64_t d = inner.size();
    if (d == 0) {
        head = anchor = s;
    } else if (backwards) {
        head = s;
        anchor = s + d;
    } else {
        head = s + d;
        anchor = s;
    }
    return e;
}

namespace {

// Bytes of the first `units` UTF-16 units of a text, whole chars only.
uint64_t utf16_prefix_bytes(std::string_view text, uint64_t units)
{
    uint64_t bytes = 0;
    while (bytes < text.size()) {
        uint32_t len = utf8_len_of_lead(uint8_t(text[size_t(bytes)]));
        uint32_t width = len == 4 ? 2 : 1;
        if (units < width)
            break;
        units -= width;
        bytes += len;
    }
    return bytes;
}

} // namespace

BufferEdit EditorBuffer::replace_and_mark_text(std::optional<ByteRange> utf16_range, std::string_view text,
                                               std::optional<ByteRange> utf16_selected)
{
    std::string cleaned = sanitize_utf8(text);
    // The explicit range wins, then the text already marked, then the selection, so each new
    // composition replaces the one before. UTF-16 offsets have to be converted here, while the
    // text they refer to is still unchanged.
    ByteRange target = utf16_range ? ByteRange { offset_from_utf16(utf16_range->start), offset_from_utf16(utf16_range->end) }
        : marked_range              ? *marked_range
                                    : selection();
    BufferEdit e = replace_range(target.start, target.end, cleaned);
    marked_range = ByteRange { e.start, e.new_end };
    if (utf16_selected) {
        // The selected range counts from the start of the inserted text and not of the document,
        // so it is measured in `cleaned` and then shifted by e.start.
        anchor = e.start + utf16_prefix_bytes(cleaned, utf16_selected->start);
        head = e.start + utf16_prefix_bytes(cleaned, utf16_selected->end);
    } else {
        head = anchor = e.new_end;
    }
    return e;
}

ByteRange EditorBuffer::clipboard_range() const
{
    ByteRange sel = selection();
    if (sel.start != sel.end)
        return sel;
    return line_range_at(sel.start);
}

std::optional<std::string> EditorBuffer::copy_text() const
{
    ByteRange range = clipboard_range();
    // An empty range here means a cursor on a row with neither content nor a break, so the caller
    // can leave the clipboard as it was.
    if (range.start == range.end)
        return std::nullopt;
    return rope.slice(range.start, range.end);
}

std::optional<CutResult> EditorBuffer::cut()
{
    ByteRange range = clipboard_range();
    if (range.start == range.end)
        return std::nullopt;
    std::string text = rope.slice(range.start, range.end);
    BufferEdit e = replace_range(range.start, range.end, {});
    return CutResult { std::move(text), e };
}

std::optional<BufferEdit> EditorBuffer::paste(std::string_view text, bool single_line)
{
    // Stripped before the test for empty, so pasting a lone line break in single-line mode at a
    // cursor does nothing. Over a selection an empty result still goes ahead and deletes the
    // selected text.
    std::string inserted = strip_line_breaks(single_line, text);
    ByteRange sel = selection();
    // Nothing to do: an empty paste at a cursor would only add an undo step.
    if (inserted.empty() && sel.start == sel.end)
        return std::nullopt;
    BufferEdit e = replace_range(sel.start, sel.end, inserted);
    collapse(e.new_end);
    return e;
}

} // namespace vh::primitives
