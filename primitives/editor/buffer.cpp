/*
 * Holds an editor's text in a rope, edits it and converts between byte offsets, chars, UTF-16
 * units and rows with columns. An edit through replace_range first takes a snapshot, then changes
 * the rope and carries the selection, the marked range and the cached measures over to the new
 * text. Undo and redo exchange whole snapshots between two stacks and find the changed span by
 * comparing the two ropes. All three raise the revision and describe the change as a BufferEdit.
 * The cached UTF-16 length must stay in step with the rope, since offset conversions answer from
 * it directly.
 */
#include "primitives/editor/buffer.h"

#include <algorithm>

namespace vh::primitives {

namespace {

// The line ending is read from at most this many leading bytes.
constexpr uint64_t line_ending_probe = 8192;
// Below this many rows a row's length comes from two index lookups; above it one pass over the chars is cheaper.
constexpr uint64_t rows_by_lookup = 64;

// In mixed text a CRLF anywhere in the probe wins over a lone CR, and a CR wins over LF. Empty
// text or text without breaks gives LF.
std::string_view detect_line_ending(const Rope& rope)
{
    std::string head = rope.slice(0, std::min(rope.len_bytes(), line_ending_probe));
    if (head.find("\r\n") != std::string::npos)
        return "\r\n";
    if (head.find('\r') != std::string::npos)
        return "\r";
    return "\n";
}

// Carries a position across a replacement of [start, old_end) that now ends at new_end. With start
// 2, old_end 5 and new_end 3, position 2 stays, 4 moves to 3 and 9 becomes 7. A position exactly
// at an insertion point stays in front of the inserted text.
uint64_t map_position(uint64_t p, uint64_t start, uint64_t old_end, uint64_t new_end)
{
    if (p <= start)
        return p;
    if (p <= old_end)
        return new_end;
    return p - old_end + new_end;
}

// Rounds a byte that falls inside a char up to the index after that char, so an end position
// covers the whole char.
uint64_t char_index_ceil(const Rope& rope, uint64_t byte)
{
    uint64_t index = rope.byte_to_char(byte);
    return rope.floor_char_boundary(byte) == std::min(byte, rope.len_bytes()) ? index : index + 1;
}

} // namespace

TextMetrics TextMetrics::measure(const Rope& rope)
{
    const TextSummary& s = rope.summary();
    return { std::min(s.longest_row(), EditorBuffer::longest_line_cap), s.utf16, s.non_bmp };
}

EditorBuffer EditorBuffer::from_rope(Rope rope, TextMetrics metrics, uint64_t revision)
{
    EditorBuffer b;
    // The line ending is read before the rope is moved from.
    b.line_ending = detect_line_ending(rope);
    b.rope = std::move(rope);
    b.revision = revision;
    // Equal revisions mark the new buffer as having no unsaved edits.
    b.saved_revision = revision;
    b.longest_line_chars = std::min(metrics.longest_line_chars, longest_line_cap);
    b.utf16_len = metrics.utf16_len;
    b.has_non_bmp = metrics.has_non_bmp;
    return b;
}

BufferSnapshot EditorBuffer::snapshot() const
{
    return { marked_range, rope, head, anchor, longest_line_chars, utf16_len, has_non_bmp };
}

// Revision, line ending and both history stacks are not part of a snapshot and stay as they are,
// so undo and redo raise the revision themselves.
void EditorBuffer::restore(BufferSnapshot s)
{
    head = s.head;
    anchor = s.anchor;
    rope = std::move(s.rope);
    marked_range = s.marked_range;
    longest_line_chars = s.longest_line_chars;
    utf16_len = s.utf16_len;
    has_non_bmp = s.has_non_bmp;
}

// Gives the byte where a row's text stops, before its CRLF, LF or CR. Other separators count as
// content. A row past the end is treated as the last one, which may have no break at all.
uint64_t EditorBuffer::row_content_end(uint64_t row) const
{
    row = std::min(row, rope.line_breaks());
    uint64_t start = rope.row_to_byte(row);
    uint64_t end = row < rope.line_breaks() ? rope.row_to_byte(row + 1) : rope.len_bytes();
    if (end > start && rope.byte_at(end - 1) == uint8_t('\n')) {
        --end;
        if (end > start && rope.byte_at(end - 1) == uint8_t('\r'))
            --end;
    } else if (end > start && rope.byte_at(end - 1) == uint8_t('\r')) {
        --end;
    }
    return end;
}

uint64_t EditorBuffer::content_chars(uint64_t row) const
{
    return rope.byte_to_char(row_content_end(row)) - rope.byte_to_char(rope.row_to_byte(row));
}

// Measures rows first to last, both included; last must not be below first, or the unsigned
// difference wraps. Once a row reaches stop_at the search ends, so the result may be less than the
// true maximum but is enough for a comparison with stop_at.
uint64_t EditorBuffer::longest_content(uint64_t first, uint64_t last, uint64_t stop_at) const
{
    uint64_t best = 0;
    if (last - first < rows_by_lookup) {
        for (uint64_t row = first; row <= last; ++row) {
            best = std::max(best, content_chars(row));
            if (best >= stop_at)
                break;
        }
        return best;
    }
    // Many rows: one pass over their chars, ending a row at every break and keeping VT, FF, NEL, LS and PS in it.
    uint64_t end = last < rope.line_breaks() ? rope.row_to_byte(last + 1) : rope.len_bytes();
    RopeChars chars(rope, rope.row_to_byte(first));
    uint64_t run = 0;
    while (chars.offset() < end) {
        char32_t c = *chars.next();
        if (c == '\r' || c == '\n') {
            best = std::max(best, run);
            run = 0;
            if (c == '\r' && chars.offset() < end && rope.byte_at(chars.offset()) == uint8_t('\n'))
                chars.next();
        } else if (c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            // The separator ends the row but stays in its content, hence the extra char, which
            // matches what content_chars counts.
            best = std::max(best, run + 1);
            run = 0;
        } else {
            ++run;
        }
        if (best >= stop_at)
            return best;
    }
    // The last row may end without a break, so its run has not been compared yet.
    return std::max(best, run);
}

BufferEdit EditorBuffer::replace_range(uint64_t start, uint64_t end, std::string_view text)
{
    // Outside bytes that are not UTF-8 are stored as U+FFFD, so lengths are taken from the stored form.
    std::string cleaned;
    if (!is_valid_utf8(text)) {
        cleaned = sanitize_utf8(text);
        text = cleaned;
    }
    uint64_t len = rope.len_bytes();
    uint64_t s = std::min(start, len);
    // An end before the start collapses to the start, which turns the call into a plain insertion.
    uint64_t old_end = std::max(s, std::min(end, len));
    BufferSnapshot before = snapshot();
    uint64_t start_char = rope.byte_to_char(s);
    uint64_t old_end_char = rope.byte_to_char(old_end);

    uint64_t first_row = rope.byte_to_row(s);
    // Asked before the rope changes: only if a touched row was as long as the longest can this
    // edit shorten the maximum.
    bool may_shrink = longest_content(first_row, rope.byte_to_row(old_end), longest_line_chars) >= longest_line_chars;

    TextSummary inserted = TextSummary::of(text);
    // The removed units have to be counted while the old text is still in the rope.
    uint64_t removed_units = rope.byte_to_utf16(old_end) - rope.byte_to_utf16(s);
    rope.replace(s, old_end, text);
    utf16_len = utf16_len + inserted.utf16 - removed_units;
    has_non_bmp = has_non_bmp || inserted.non_bmp;
    uint64_t new_end = s + text.size();

    // With a longest line of 80, cutting that row to 50 gives grown 50 and may_shrink true, so the
    // maximum is read again from the summary. Growing another row from 30 to 40 leaves 80
    // untouched, and growing it to 90 sets 90 at once.
    uint64_t grown = std::min(longest_content(first_row, rope.byte_to_row(new_end), longest_line_cap), longest_line_cap);
    if (grown >= longest_line_chars)
        longest_line_chars = grown;
    else if (may_shrink)
        longest_line_chars = std::min(rope.summary().longest_row(), longest_line_cap);

    ++revision;
    head = map_position(head, s, old_end, new_end);
    anchor = map_position(anchor, s, old_end, new_end);
    if (marked_range)
        marked_range = ByteRange { map_position(marked_range->start, s, old_end, new_end),
                                   map_position(marked_range->end, s, old_end, new_end) };
    uint64_t new_end_char = start_char + inserted.chars;

    // A merged edit stores no snapshot, so one undo takes back the whole run: inserting "a" at 0
    // and then "b" at 1 leaves a single step. At the limit the oldest step is dropped.
    if (!(merge_pending && merge_offset == s)) {
        if (undo_stack.size() >= max_undo_steps)
            undo_stack.pop_front();
        undo_stack.push_back(std::move(before));
    }
    merge_pending = true;
    merge_offset = old_end + text.size();
    // The redo snapshots continue from text that this edit has just replaced.
    redo_stack.clear();
    return { s, old_end, new_end, start_char, old_end_char, new_end_char };
}

std::optional<BufferEdit> EditorBuffer::undo()
{
    if (undo_stack.empty())
        return std::nullopt;
    BufferSnapshot target = std::move(undo_stack.back());
    undo_stack.pop_back();
    // Ending the merge makes the next edit store its own step.
    merge_pending = false;
    merge_offset.reset();
    BufferSnapshot current = snapshot();
    // Compared before restore, while the rope still holds the text being left.
    BufferEdit edit = edit_between(rope, target.rope);
    restore(std::move(target));
    ++revision;
    redo_stack.push_back(std::move(current));
    return edit;
}

std::optional<BufferEdit> EditorBuffer::redo()
{
    if (redo_stack.empty())
        return std::nullopt;
    BufferSnapshot target = std::move(redo_stack.back());
    redo_stack.pop_back();
    merge_pending = false;
    merge_offset.reset();
    BufferSnapshot current = snapshot();
    BufferEdit edit = edit_between(rope, target.rope);
    restore(std::move(target));
    ++revision;
    // No limit check is needed: redo steps came off the undo stack, and a new edit clears them.
    undo_stack.push_back(std::move(current));
    return edit;
}

Position EditorBuffer::position_for_offset(uint64_t offset) const
{
    offset = std::min(offset, rope.len_bytes());
    uint64_t row = rope.byte_to_row(offset);
    return { uint32_t(row), uint32_t(offset - rope.row_to_byte(row)) };
}

// Columns are bytes within the row and stop before its line break: in "ab\r\ncd", row 0 with
// column 9 gives offset 2. A column inside a char moves back to its start.
uint64_t EditorBuffer::offset_for_position(uint32_t row, uint32_t column) const
{
    uint64_t r = std::min<uint64_t>(row, rope.line_breaks());
    uint64_t start = rope.row_to_byte(r);
    uint64_t content = row_content_end(r) - start;
    return rope.floor_char_boundary(start + std::min<uint64_t>(column, content));
}

ByteRange EditorBuffer::line_range_at(uint64_t offset) const
{
    uint64_t row = rope.byte_to_row(std::min(offset, rope.len_bytes()));
    uint64_t end = row < rope.line_breaks() ? rope.row_to_byte(row + 1) : rope.len_bytes();
    return { rope.row_to_byte(row), end };
}

uint64_t EditorBuffer::offset_to_utf16(uint64_t offset) const
{
    offset = std::min(offset, rope.len_bytes());
    if (offset == 0)
        return 0;
    if (offset == rope.len_bytes())
        return utf16_len;
    return rope.byte_to_utf16(offset);
}

uint64_t EditorBuffer::offset_from_utf16(uint64_t units) const
{
    if (units == 0)
        return 0;
    // Units at or past the end map to the end of the text without a rope lookup.
    if (units >= utf16_len)
        return rope.len_bytes();
    return rope.utf16_to_byte(units);
}

std::optional<char32_t> EditorBuffer::char_at(uint64_t offset) const { return rope.char_at(offset); }
std::optional<char32_t> EditorBuffer::char_before(uint64_t offset) const { return rope.char_before(offset); }

// Returns the new offset with the char stepped over. At either end of the text the offset stays at
// that end and the char is empty.
std::pair<uint64_t, std::optional<char32_t>> EditorBuffer::step_char(uint64_t offset, bool forward) const
{
    offset = std::min(offset, rope.len_bytes());
    if (forward) {
        std::optional<char32_t> c = rope.char_at(offset);
        if (!c)
            return { offset, std::nullopt };
        return { rope.floor_char_boundary(offset) + utf8_len(*c), c };
    }
    std::optional<char32_t> c = rope.char_before(offset);
    if (!c)
        return { 0, std::nullopt };
    return { rope.floor_char_boundary(offset) - utf8_len(*c), c };
}

uint64_t EditorBuffer::next_char_boundary(uint64_t offset) const
{
    if (offset >= rope.len_bytes())
        return rope.len_bytes();
    return step_char(offset, true).first;
}

BufferEdit edit_between(const Rope& a, const Rope& b)
{
    uint64_t prefix = common_prefix(a, b);
    // The limit keeps prefix and suffix from overlapping in repeated text: from "aaa" to "aa" the
    // prefix is 2 and the suffix 0, so the edit removes bytes 2 to 3.
    uint64_t limit = std::min(a.len_bytes(), b.len_bytes()) - prefix;
    uint64_t suffix = common_suffix(a, b, limit);
    BufferEdit e;
    e.start = prefix;
    e.old_end = a.len_bytes() - suffix;
    e.new_end = b.len_bytes() - suffix;
    e.start_char = a.byte_to_char(e.start);
    e.old_end_char = std::max(char_index_ceil(a, e.old_end), e.start_char);
    e.new_end_char = std::max(char_index_ceil(b, e.new_end), e.start_char);
    return e;
}

std::string_view line_content(std::string_view row)
{
    // CRLF is tested first, as the single-char case would leave its CR behind. One break at most
    // is removed, and the result is a view into the caller's row.
    if (row.ends_with("\r\n"))
        return row.substr(0, row.size() - 2);
    if (row.ends_with('\n') || row.ends_with('\r'))
        return row.substr(0, row.size() - 1);
    return row;
}

uint64_t floor_char_boundary(const Rope& rope, uint64_t offset) { return rope.floor_char_boundary(offset); }

std::string strip_line_breaks(bool single_line, std::string_view text)
{
    if (!single_line || text.find_first_of("\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Going byte by byte cannot split a char, because CR and LF never occur inside a multi-byte
    // UTF-8 sequence.
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

uint32_t page_rows(float viewport_height, float line_height)
{
    // Written as negated comparisons so that NaN also gives one row.
    if (!(line_height > 0) || !(viewport_height > 0))
        return 1;
    float rows = viewport_height / line_height;
    // Checked before the cast, since converting a float beyond the uint32_t range is undefined.
    // Otherwise the fraction is dropped: 100 over 30 gives 3, and 10 over 30 is raised from 0 to
    // 1.
    if (rows >= 4294967295.0f)
        return 4294967295u;
    return std::max<uint32_t>(1, uint32_t(rows));
}

} // namespace vh::primitives
