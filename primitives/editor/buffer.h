// EditorBuffer: the code editor's text model. The text (a Rope), the selection, the input method's marked range,
// undo and redo history and the cached measures the view reads. Every change of the text goes through
// replace_range, which returns the BufferEdit the editor hands on to its extension.
#pragma once

#include "primitives/rope/rope.h"
#include "primitives/text/byte_range.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::primitives {

// One change: [start, old_end) of the old text became [start, new_end) of the new one; the char fields give the
// same points as char indices.
struct BufferEdit {
    uint64_t start = 0;
    uint64_t old_end = 0;
    uint64_t new_end = 0;
    uint64_t start_char = 0;
    uint64_t old_end_char = 0;
    uint64_t new_end_char = 0;

    bool operator==(const BufferEdit&) const = default;
};

// The measures of a whole text.
struct TextMetrics {
    uint64_t longest_line_chars = 0; // rows split at LF, CR not counted, at most 1024
    uint64_t utf16_len = 0;
    bool has_non_bmp = false;

    static TextMetrics measure(const Rope& rope);
};

// One undo or redo entry. The rope is shared with the live text, not copied.
struct BufferSnapshot {
    std::optional<ByteRange> marked_range;
    Rope rope;
    uint64_t head = 0;
    uint64_t anchor = 0;
    uint64_t longest_line_chars = 0;
    uint64_t utf16_len = 0;
    bool has_non_bmp = false;
};

struct Position {
    uint32_t row = 0;
    uint32_t column = 0; // bytes from the row start

    bool operator==(const Position&) const = default;
};

// What a cut removed and put on the clipboard.
struct CutResult {
    std::string text;
    BufferEdit edit;
};

class EditorBuffer {
public:
    static constexpr size_t max_undo_steps = 1000;
    static constexpr uint64_t longest_line_cap = 1024;

    // An empty text with revision 0, as from_rope of the empty rope gives it.
    EditorBuffer() = default;
    static EditorBuffer from_rope(Rope rope, TextMetrics metrics, uint64_t revision);

    // Edits and history.
    BufferEdit replace_range(uint64_t start, uint64_t end, std::string_view text);
    std::optional<BufferEdit> undo();
    std::optional<BufferEdit> redo();

    // Positions.
    Position position_for_offset(uint64_t offset) const;
    uint64_t offset_for_position(uint32_t row, uint32_t column) const;
    ByteRange line_range_at(uint64_t offset) const;
    uint64_t offset_to_utf16(uint64_t offset) const;
    uint64_t offset_from_utf16(uint64_t units) const;
    uint64_t len() const { return rope.len_bytes(); }
    // The row's start plus its content length (before a trailing CR LF, LF or CR).
    uint64_t row_content_end(uint64_t row) const;

    // Chars and boundaries.
    std::optional<char32_t> char_at(uint64_t offset) const;
    std::optional<char32_t> char_before(uint64_t offset) const;
    std::pair<uint64_t, std::optional<char32_t>> step_char(uint64_t offset, bool forward) const;
    uint64_t next_char_boundary(uint64_t offset) const;

    ByteRange selection() const { return { std::min(head, anchor), std::max(head, anchor) }; }
    std::string text() const { return rope.to_string(); }

    // Motions: with `select` only head moves; each clears the marked range and ends the current undo step.
    void move_to(uint64_t target, bool select);
    void move_left(bool select);
    void move_right(bool select);
    void move_up(bool select);
    void move_down(bool select);
    void move_to_line_start(bool select);
    void move_to_line_end(bool select);
    void move_word_left(bool select);
    void move_word_right(bool select);
    void page_up(uint32_t rows);
    void page_down(uint32_t rows);
    // Anchor at 0, head at the end; the marked range stays.
    void select_all();
    // Collapses the selection at min(offset, len) and ends the current undo step.
    void set_cursor(uint64_t offset);
    uint64_t word_boundary(uint64_t offset, bool forward) const;
    // The double-click word: the run of ASCII letters, digits and '_' bytes around the offset (empty between two
    // other chars).
    ByteRange ascii_word_at(uint64_t offset) const;

    // Editing commands. Those that may find nothing to do return none and record nothing. Indent and outdent return
    // every edit they made, in the order made (empty when nothing changed), so an extension that follows each edit
    // stays in step.
    std::optional<BufferEdit> delete_left();
    std::optional<BufferEdit> delete_right();
    std::optional<BufferEdit> delete_word_left();
    std::optional<BufferEdit> delete_word_right();
    std::optional<BufferEdit> delete_to_line_start();
    std::optional<BufferEdit> delete_to_line_end();
    BufferEdit newline();
    std::vector<BufferEdit> indent();
    std::vector<BufferEdit> outdent();
    BufferEdit surround_selection(std::string_view prefix, std::string_view suffix);
    BufferEdit replace_and_mark_text(std::optional<ByteRange> utf16_range, std::string_view text,
                                     std::optional<ByteRange> utf16_selected);

    // Clipboard: the selection, or without one the whole row holding its start with the row's break.
    ByteRange clipboard_range() const;
    std::optional<std::string> copy_text() const;
    std::optional<CutResult> cut();
    // Replaces the selection and leaves the cursor after the text; line breaks are dropped in single-line mode.
    std::optional<BufferEdit> paste(std::string_view text, bool single_line);

    std::optional<ByteRange> marked_range;
    std::optional<uint64_t> merge_offset;
    std::deque<BufferSnapshot> undo_stack;
    std::vector<BufferSnapshot> redo_stack;
    Rope rope;
    std::string_view line_ending = "\n";
    uint64_t head = 0;
    uint64_t anchor = 0;
    uint64_t revision = 0;
    uint64_t saved_revision = 0;
    uint64_t longest_line_chars = 0;
    uint64_t utf16_len = 0;
    bool merge_pending = false;
    bool has_non_bmp = false;

private:
    BufferSnapshot snapshot() const;
    void restore(BufferSnapshot snapshot);
    void collapse(uint64_t offset);
    std::optional<BufferEdit> delete_selection();
    std::optional<BufferEdit> remove(uint64_t start, uint64_t end);
    std::pair<uint64_t, uint64_t> selected_rows() const;
    uint64_t word_left_target(uint64_t from) const;
    uint64_t word_right_target(uint64_t from) const;
    // Longest row content (break-set rows) among rows [first, last], stopping once one reaches `stop_at`.
    uint64_t longest_content(uint64_t first, uint64_t last, uint64_t stop_at) const;
    uint64_t content_chars(uint64_t row) const;
};

// The change that turns one text into the other (byte fields may fall inside a char).
BufferEdit edit_between(const Rope& old_text, const Rope& new_text);
// A row slice less one trailing "\r\n", "\n" or "\r".
std::string_view line_content(std::string_view row_slice);
uint64_t floor_char_boundary(const Rope& rope, uint64_t offset);
// The text unchanged, or without CR and LF when `single_line` is set.
std::string strip_line_breaks(bool single_line, std::string_view text);
// Rows a page move covers: floor(viewport / line height), at least 1.
uint32_t page_rows(float viewport_height, float line_height);

} // namespace vh::primitives
