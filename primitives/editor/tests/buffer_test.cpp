/*
 * Checks EditorBuffer without a window: edits go in through replace_range or typed input, and the
 * tests read back the text, the returned BufferEdit and the state that must follow, such as the
 * selection, the undo stacks and the cached lengths. Offsets are bytes unless a name says chars or
 * UTF-16, so the samples mix one- to four-byte characters to expose a mix-up of units. A
 * BufferEdit lists start, old end and new end in bytes, then the same three in characters.
 */
#include "primitives/editor/buffer.h"
#include "primitives/editor/tests/buffer_fixture.h"
#include "primitives/editor/typed_text.h"

#include <gtest/gtest.h>

#include <random>

namespace vh::primitives {
namespace {

using testing::buffer_at;
using testing::buffer_with;

// Sends one insert per byte, as separate keystrokes would, so that the merging of undo steps can
// be observed. The text must be ASCII: a longer character would be split into bytes that are
// invalid on their own.
void type(EditorBuffer& b, std::string_view text)
{
    for (char c : text)
        insert_typed_text(b, std::nullopt, std::string(1, c), {});
}

TEST(EditorBufferTest, EmptyText)
{
    EditorBuffer b;
    EXPECT_EQ(b.position_for_offset(0), (Position { 0, 0 }));
    EXPECT_EQ(b.line_range_at(0), (ByteRange { 0, 0 }));
    EXPECT_EQ(b.offset_for_position(5, 5), 0u);
    EXPECT_EQ(b.undo(), std::nullopt);
    EXPECT_EQ(b.line_ending, "\n");
    EXPECT_EQ(b.revision, 0u);
}

TEST(EditorBufferTest, ReplaceRangeClampsAndReportsBytesAndChars)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t start, end;
        std::string insert;
        std::string after;
        BufferEdit edit;
    };
    // In the "aéb" case é takes 2 bytes and each € takes 3, so the bytes run 1, 3, 7 while the
    // characters run 1, 2, 3. For a backwards range the start wins: 2..1 inserts at 2. The literal
    // is split before "b" because a hex escape would otherwise take the b as another digit.
    const Case cases[] = {
        { "past the end inserts at the end", "abc", 10, 20, "x", "abcx", { 3, 3, 4, 3, 3, 4 } },
        { "backwards range removes nothing", "abc", 2, 1, "x", "abxc", { 2, 2, 3, 2, 2, 3 } },
        { "chars differ from bytes", "aéb", 1, 3, "€€", "a€€b", { 1, 3, 7, 1, 2, 3 } },
        { "removal", "héllo", 0, 3, "", "llo", { 0, 3, 0, 0, 2, 0 } },
        { "invalid bytes are stored as U+FFFD", "ab", 1, 1, "\xFF", "a\xEF\xBF\xBD" "b", { 1, 1, 4, 1, 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBuffer b = buffer_at(c.text, 0);
        uint64_t revision = b.revision;
        EXPECT_EQ(b.replace_range(c.start, c.end, c.insert), c.edit);
        EXPECT_EQ(b.text(), c.after);
        EXPECT_EQ(b.revision, revision + 1);
        EXPECT_EQ(b.utf16_len, b.rope.len_utf16());
    }
}

TEST(EditorBufferTest, PositionsMoveWithTheEdit)
{
    // Before S stays, inside [S, old_end] goes to new_end, after moves by the size change.
    EditorBuffer b = buffer_with("0123456789", 2, 8);
    b.marked_range = ByteRange { 4, 9 };
    // The new end is 3 + 2 = 5 and the text shrinks by one byte. So 2 stays, 8 becomes 7, the
    // mark's start 4 lies inside the replaced range and goes to 5, and its end 9 becomes 8.
    b.replace_range(3, 6, "ab");
    EXPECT_EQ(b.anchor, 2u);
    EXPECT_EQ(b.head, 7u);
    EXPECT_EQ(b.marked_range, (ByteRange { 5, 8 }));
}

TEST(EditorBufferTest, TypedWordIsOneUndoStep)
{
    EditorBuffer b;
    type(b, "abc");
    EXPECT_EQ(b.undo_stack.size(), 1u);
    EXPECT_EQ(b.undo(), (BufferEdit { 0, 3, 0, 0, 3, 0 }));
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(b.head, 0u);
    EXPECT_EQ(b.redo(), (BufferEdit { 0, 0, 3, 0, 0, 3 }));
    EXPECT_EQ(b.text(), "abc");
    EXPECT_EQ(b.head, 3u);

    // Going left and back right ends at the same offset, yet "c" must not join "ab": a caret move
    // closes the step even when the position matches again.
    EditorBuffer moved;
    type(moved, "ab");
    moved.move_left(false);
    moved.move_right(false);
    type(moved, "c");
    EXPECT_EQ(moved.undo_stack.size(), 2u);
}

TEST(EditorBufferTest, TypingOverASelectionOpensAStepAtTheNextChar)
{
    EditorBuffer b = buffer_with("xxabyy", 2, 4);
    type(b, "c");
    EXPECT_EQ(b.text(), "xxcyy");
    EXPECT_EQ(b.merge_offset, 5u); // old end 4 plus one inserted byte
    type(b, "d");                  // starts at 3: a new step
    type(b, "e");                  // joins it
    // The two steps are "c" together with the removal of "ab", and then "de". The first "d" starts
    // at 3, not at the merge offset 5, while "e" starts at 4, where "d" ended.
    EXPECT_EQ(b.undo_stack.size(), 2u);
}

TEST(EditorBufferTest, UndoHistoryKeepsAThousandSteps)
{
    EditorBuffer b;
    // Makes 1001 separate steps, one more than the history holds, so the oldest is dropped and its
    // "x" remains after everything else is undone.
    for (int i = 0; i < 1001; ++i) {
        b.move_to(b.len(), false);
        b.replace_range(b.len(), b.len(), "x");
    }
    EXPECT_EQ(b.undo_stack.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.text(), "x"); // the first edit can no longer be undone
    EXPECT_EQ(b.undo(), std::nullopt);
    EXPECT_EQ(b.redo_stack.size(), 1000u);
    b.replace_range(0, 0, "y");
    EXPECT_TRUE(b.redo_stack.empty());
    EXPECT_EQ(b.redo(), std::nullopt);
}

TEST(EditorBufferTest, UndoRestoresSelectionAndMarkedRange)
{
    EditorBuffer b = buffer_with("hello world", 0, 5);
    b.marked_range = ByteRange { 1, 2 };
    b.replace_range(0, 5, "bye");
    // Moves the caret away from where the edit left it. Undo must bring back the selection from
    // before the edit, and redo the one in place when undo ran, which is why head is 1 and not 3
    // after the redo.
    b.head = b.anchor = 1;
    b.marked_range.reset();
    uint64_t revision = b.revision;
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.text(), "hello world");
    EXPECT_EQ(b.anchor, 0u);
    EXPECT_EQ(b.head, 5u);
    EXPECT_EQ(b.marked_range, (ByteRange { 1, 2 }));
    EXPECT_EQ(b.revision, revision + 1);
    EXPECT_FALSE(b.merge_pending);
    ASSERT_TRUE(b.redo());
    EXPECT_EQ(b.text(), "bye world");
    EXPECT_EQ(b.head, 1u);
}

TEST(EditorBufferTest, LineEndingDetection)
{
    struct Case {
        std::string text;
        std::string_view ending;
    };
    // The first case shows that the first break does not decide: CR LF is chosen though a lone LF
    // precedes it. In the long case the break sits at byte 9000, out of reach, so the default
    // applies.
    const Case cases[] = {
        { "a\nb\r\nc", "\r\n" },
        { "a\rb\nc", "\r" },
        { "a\nb", "\n" },
        { std::string(9000, 'x') + "\r\n", "\n" }, // only the first 8192 bytes are read
        { "", "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10));
        EXPECT_EQ(buffer_at(c.text, 0).line_ending, c.ending);
    }
}

TEST(EditorBufferTest, RowsAndContent)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> contents;
    };
    // LS, VT and FF end a row just as CR and LF do, but only CR and LF are cut from the row's
    // content. A trailing break opens one more, empty row.
    const Case cases[] = {
        { "CR LF", "ab\r\ncd", { "ab", "cd" } },
        { "lone CR", "ab\rcd", { "ab", "cd" } },
        { "LS stays in the content", "ab\xE2\x80\xA8" "cd", { "ab\xE2\x80\xA8", "cd" } },
        { "VT and FF", "a\vb\fc", { "a\v", "b\f", "c" } },
        { "trailing break", "ab\n", { "ab", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBuffer b = buffer_at(c.text, 0);
        ASSERT_EQ(b.rope.row_count(), c.contents.size());
        for (size_t row = 0; row < c.contents.size(); ++row) {
            EXPECT_EQ(line_content(b.rope.row_slice(row)), c.contents[row]);
            // row_content_end works out the same end on its own, so it has to agree with
            // line_content about which breaks count as content.
            EXPECT_EQ(b.row_content_end(row) - b.rope.row_to_byte(row), c.contents[row].size());
        }
    }
    // An offset between CR and LF belongs to the row the pair ends.
    EditorBuffer crlf = buffer_at("ab\r\ncd", 0);
    EXPECT_EQ(crlf.position_for_offset(3), (Position { 0, 3 }));
    EXPECT_EQ(crlf.position_for_offset(4), (Position { 1, 0 }));
    EXPECT_EQ(crlf.line_range_at(3), (ByteRange { 0, 4 }));
    EXPECT_EQ(crlf.line_range_at(5), (ByteRange { 4, 6 }));
}

TEST(EditorBufferTest, OffsetForPositionClampsToContentAndCharStart)
{
    // Byte 2 is inside é, so the column falls back to 1. Below, row 7 becomes the last row, and
    // column 9 stops at 3, ahead of the CR LF.
    EXPECT_EQ(buffer_at("aé", 0).offset_for_position(0, 2), 1u);
    EXPECT_EQ(buffer_at("a\nb", 0).offset_for_position(7, 0), 2u);
    EXPECT_EQ(buffer_at("abc\r\nd", 0).offset_for_position(0, 9), 3u);
}

TEST(EditorBufferTest, Utf16Conversions)
{
    // The emoji is 4 bytes in UTF-8 and 2 units in UTF-16, which gives 6 bytes and 1 + 2 + 1 = 4
    // units. An index past the end, such as 9, yields the byte length.
    EditorBuffer b = buffer_at("a\xF0\x9F\x98\x80" "b", 0);
    EXPECT_EQ(b.utf16_len, 4u);
    EXPECT_TRUE(b.has_non_bmp);
    EXPECT_EQ(b.offset_to_utf16(5), 3u);
    EXPECT_EQ(b.offset_to_utf16(6), 4u);
    EXPECT_EQ(b.offset_from_utf16(1), 1u);
    EXPECT_EQ(b.offset_from_utf16(2), 1u); // inside the surrogate pair: the emoji's start
    EXPECT_EQ(b.offset_from_utf16(3), 5u);
    EXPECT_EQ(b.offset_from_utf16(9), 6u);
    EditorBuffer bmp = buffer_at("aé€b", 0);
    EXPECT_FALSE(bmp.has_non_bmp);
    EXPECT_EQ(bmp.offset_to_utf16(3), 2u);
    EXPECT_EQ(bmp.offset_from_utf16(3), 6u);
    // has_non_bmp stays set after the emoji goes; the length stays exact.
    b.replace_range(1, 5, "");
    EXPECT_TRUE(b.has_non_bmp);
    EXPECT_EQ(b.utf16_len, 2u);
}

TEST(EditorBufferTest, LongestRowCapsGrowsAndRescans)
{
    std::string long_row(2000, 'x');
    EditorBuffer b = buffer_at("short\n" + long_row + "\nmiddle row\n", 0);
    EXPECT_EQ(b.longest_line_chars, 1024u);
    // Deleting the longest row rescans the whole text.
    b.replace_range(6, 6 + 2001, "");
    EXPECT_EQ(b.text(), "short\nmiddle row\n");
    EXPECT_EQ(b.longest_line_chars, 10u);
    // Typing into a row grows the measure from the touched rows alone.
    b.replace_range(0, 0, std::string(20, 'y'));
    // The 20 new characters join "short" on row 0: 20 + 5 = 25, above the earlier 10.
    EXPECT_EQ(b.longest_line_chars, 25u);
    // An edit on a shorter row leaves it.
    b.replace_range(b.len(), b.len(), "z");
    EXPECT_EQ(b.longest_line_chars, 25u);
    // A row longer than the cap typed in one paste.
    b.replace_range(0, 0, std::string(3000, 'w'));
    EXPECT_EQ(b.longest_line_chars, 1024u);
}

TEST(EditorBufferTest, LongestRowRescanAcrossManyRows)
{
    // Removing many rows at once, the longest among them: the rescan finds the next longest elsewhere.
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += std::string(size_t(i % 50), 'a') + "\n";
    text += std::string(300, 'b') + "\n" + std::string(120, 'c');
    EditorBuffer b = buffer_at(text, 0);
    EXPECT_EQ(b.longest_line_chars, 300u);
    // Row 501 is the last one, the 120 c's, so removing everything before its start takes out the
    // 300 b's and the 500 shorter rows together.
    uint64_t rows_end = b.rope.row_to_byte(501);
    b.replace_range(0, rows_end, "");
    EXPECT_EQ(b.longest_line_chars, 120u);
}

TEST(EditorBufferTest, EditBetween)
{
    struct Case {
        const char* name;
        std::string a, b;
        BufferEdit edit;
    };
    // The common prefix is measured in bytes. é and è share their first byte, so the byte start is
    // 1, inside the character, while the character start is still 0. For "aa" and "aaa" the prefix
    // uses up both bytes of the shorter text, leaving none for the suffix, so the two cannot
    // overlap.
    const Case cases[] = {
        { "same first byte", "é", "è", { 1, 2, 2, 0, 1, 1 } },
        { "identical", "abc", "abc", { 3, 3, 3, 3, 3, 3 } },
        { "insertion", "abc", "abXc", { 2, 2, 3, 2, 2, 3 } },
        { "suffix limited by the shorter text", "aa", "aaa", { 2, 2, 3, 2, 2, 3 } },
        { "to empty", "héllo", "", { 0, 6, 0, 0, 5, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit_between(Rope(c.a), Rope(c.b)), c.edit);
    }
}

TEST(EditorBufferTest, UndoOfAnEditInALargeTextReportsTheEdit)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "row " + std::to_string(i) + " of the file\n";
    EditorBuffer b = buffer_at(text, 0);
    uint64_t mid = b.rope.row_to_byte(10000);
    // Row 10000 starts with "r" and follows a newline, neither of which is a "p", so comparing the
    // two texts can place this edit at one spot only.
    std::string paste(1000, 'p');
    BufferEdit done = b.replace_range(mid, mid, paste);
    std::optional<BufferEdit> undone = b.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, (BufferEdit { mid, mid + 1000, mid, done.start_char, done.start_char + 1000, done.start_char }));
    EXPECT_EQ(b.text(), text);
}

// Random edits keep the cached measures equal to the text's own.
TEST(EditorBufferTest, CachedMeasuresFollowRandomEdits)
{
    // The fixed seed replays the same edits on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const char* pieces[] = { "a", "é", "\xF0\x9F\x98\x80", "\n", "\r\n", " ", "xyz" };
    EditorBuffer b;
    for (int i = 0; i < 400; ++i) {
        uint64_t s = b.rope.floor_char_boundary(rng() % (b.len() + 1));
        // Since s is already a character boundary, rounding e down cannot bring it below s, and
        // the range is always valid.
        uint64_t e = b.rope.floor_char_boundary(std::min<uint64_t>(b.len(), s + rng() % 6));
        std::string insert;
        for (unsigned k = rng() % 5; k > 0; --k)
            insert += pieces[rng() % std::size(pieces)];
        b.replace_range(s, e, insert);
        ASSERT_EQ(b.utf16_len, b.rope.len_utf16());
        ASSERT_TRUE(b.rope.check_invariants());
        // Checked in one direction only: the flag may remain set after the last emoji is gone, but
        // must not be clear while one is present.
        ASSERT_TRUE(b.has_non_bmp || !b.rope.has_non_bmp());
    }
}

} // namespace
} // namespace vh::primitives
