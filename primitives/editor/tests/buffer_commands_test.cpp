/*
 * Drives the buffer's editing commands without a view and checks text, selection, clipboard and
 * undo depth afterwards. Most behaviour is written as tables: each row sets up a buffer, runs one
 * operation built by the small helper functions, and compares the outcome. Tests that need several
 * checks along the way work on a buffer directly. The last test runs random commands, checks the
 * buffer after each one, and then undoes everything to get back to the starting text.
 */
#include "primitives/editor/buffer.h"
#include "primitives/editor/tests/buffer_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <optional>

namespace vh::primitives {
namespace {

using testing::buffer_at;
using testing::buffer_with;

// The model side of the editor's actions: what an action's listener does with the buffer and the clipboard.
struct Clipboard {
    // Stays empty until an operation puts something in, which tells "nothing copied" apart from
    // "empty text copied".
    std::optional<std::string> text;
};

using Op = std::function<void(EditorBuffer&, Clipboard&)>;

struct Case {
    const char* name;
    std::string text;
    // Byte offsets, not chars; an anchor greater than the head sets up a backwards selection.
    uint64_t anchor, head;
    Op op;
    std::string after;
    uint64_t after_anchor, after_head;
    // Left at its default, a case also demands that the operation did not touch the clipboard.
    std::optional<std::string> clipboard = std::nullopt;
    // History entries after the operation; 0 states that nothing was recorded, or that everything
    // was undone.
    size_t undo_depth = 0;
};

void run_cases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        // All cases share the same check lines, so the name is what identifies the failing one.
        // EXPECT lets the remaining checks and cases run after a failure.
        SCOPED_TRACE(c.name);
        EditorBuffer b = buffer_with(c.text, c.anchor, c.head);
        Clipboard clipboard;
        c.op(b, clipboard);
        EXPECT_EQ(b.text(), c.after);
        EXPECT_EQ(b.anchor, c.after_anchor);
        EXPECT_EQ(b.head, c.after_head);
        EXPECT_EQ(clipboard.text, c.clipboard);
        EXPECT_EQ(b.undo_stack.size(), c.undo_depth);
    }
}

// Repeating the motion in one case shows what state the first press leaves behind for the second.
Op move(void (EditorBuffer::*motion)(bool), bool select = false, int times = 1)
{
    return [=](EditorBuffer& b, Clipboard&) {
        for (int i = 0; i < times; ++i)
            (b.*motion)(select);
    };
}

// Takes only commands that return an optional edit. The result is dropped, because the cases judge
// the buffer afterwards.
Op edit(std::optional<BufferEdit> (EditorBuffer::*command)())
{
    return [=](EditorBuffer& b, Clipboard&) { (b.*command)(); };
}

Op copy()
{
    return [](EditorBuffer& b, Clipboard& clip) {
        // An empty result leaves the clipboard as it was, so copying in an empty text does not
        // wipe earlier content.
        if (auto text = b.copy_text())
            clip.text = *text;
    };
}

Op cut()
{
    return [](EditorBuffer& b, Clipboard& clip) {
        // Cut changes the buffer and hands back the removed text; with nothing to remove, neither
        // buffer nor clipboard changes.
        if (auto result = b.cut())
            clip.text = result->text;
    };
}

Op paste(std::string text, bool single_line)
{
    return [=](EditorBuffer& b, Clipboard&) { b.paste(text, single_line); };
}

// No case here gives a clipboard or undo depth, so each also checks that moving leaves both alone.
TEST(EditorCommandsTest, MovementAndSelection)
{
    // Rows start at bytes 0, 6 and 9. Down from 4 wants column 4, but "hi" has only 2 bytes, so it
    // lands on 8; a second down keeps column 2 and reaches 11, not 13.
    const std::string two_rows = "hello\nhi\nworld";
    // Columns are bytes, so a target inside a char moves back to its start: in "ab\néx" column 1
    // of the second row is byte 4, the middle of é, and the cursor goes to 3. Horizontal motions
    // count from the head even when there is a selection, hence 2..6 goes left to 5 rather than to
    // 2.
    run_cases({
        { "down keeps the byte column", two_rows, 4, 4, move(&EditorBuffer::move_down), two_rows, 8, 8 },
        { "down twice: no goal column", two_rows, 4, 4, move(&EditorBuffer::move_down, false, 2), two_rows, 11, 11 },
        { "down into a multi-byte char", "ab\néx", 1, 1, move(&EditorBuffer::move_down), "ab\néx", 3, 3 },
        { "down on the last row goes to the end", two_rows, 10, 10, move(&EditorBuffer::move_down), two_rows, 14, 14 },
        { "up on the first row goes to 0", two_rows, 3, 3, move(&EditorBuffer::move_up), two_rows, 0, 0 },
        { "up keeps the column", two_rows, 12, 12, move(&EditorBuffer::move_up), two_rows, 8, 8 },
        { "line end stops before CR LF", "abc\r\ndef", 1, 1, move(&EditorBuffer::move_to_line_end), "abc\r\ndef", 3, 3 },
        { "right steps into CR LF", "abc\r\ndef", 3, 3, move(&EditorBuffer::move_right), "abc\r\ndef", 4, 4 },
        { "right steps out of CR LF", "abc\r\ndef", 4, 4, move(&EditorBuffer::move_right), "abc\r\ndef", 5, 5 },
        { "left from a selection starts at head", "abcdefgh", 2, 6, move(&EditorBuffer::move_left), "abcdefgh", 5, 5 },
        { "right from a selection starts at head", "abcdefgh", 2, 6, move(&EditorBuffer::move_right), "abcdefgh", 7, 7 },
        { "line start", "abcdefgh", 2, 6, move(&EditorBuffer::move_to_line_start), "abcdefgh", 0, 0 },
        { "select right", "abcdefgh", 3, 3, move(&EditorBuffer::move_right, true), "abcdefgh", 3, 4 },
        { "select left over the anchor", "abcdefgh", 3, 4, move(&EditorBuffer::move_left, true, 2), "abcdefgh", 3, 2 },
        { "left over a non-BMP char", "a\xF0\x9F\x98\x80", 5, 5, move(&EditorBuffer::move_left), "a\xF0\x9F\x98\x80", 1, 1 },
        { "word right crosses a row break", "a  \n  b", 1, 1, move(&EditorBuffer::move_word_right), "a  \n  b", 6, 6 },
        { "word right over a punctuation run", "a..b", 1, 1, move(&EditorBuffer::move_word_right), "a..b", 3, 3 },
        { "word left over leading spaces", "  ", 2, 2, move(&EditorBuffer::move_word_left), "  ", 0, 0 },
        { "word right on non-ASCII letters", "héllo wörld", 0, 0, move(&EditorBuffer::move_word_right), "héllo wörld", 7, 7 },
        { "empty text stays at 0", "", 0, 0, move(&EditorBuffer::move_word_right), "", 0, 0 },
        { "left at 0 collapses there", "abc", 2, 0, move(&EditorBuffer::move_left), "abc", 0, 0 },
        { "word left at 0", "abc", 0, 0, move(&EditorBuffer::move_word_left), "abc", 0, 0 },
        { "right at the end collapses there", "abc", 1, 3, move(&EditorBuffer::move_right), "abc", 3, 3 },
        { "line end at the end", "abc", 3, 3, move(&EditorBuffer::move_to_line_end), "abc", 3, 3 },
    });
}

TEST(EditorCommandsTest, WordMotionVisitsRunStarts)
{
    // The runs "foo", ".", "bar" and "baz" start at 0, 3, 4 and 8. Spaces are not a stop of their
    // own: moving right from 4 skips the one at 7. The fifth press in each direction checks that
    // the cursor stays put at the end of the text.
    EditorBuffer b = buffer_at("foo.bar baz", 0);
    std::vector<uint64_t> right;
    for (int i = 0; i < 5; ++i) {
        b.move_word_right(false);
        right.push_back(b.head);
    }
    EXPECT_EQ(right, (std::vector<uint64_t> { 3, 4, 8, 11, 11 }));
    std::vector<uint64_t> left;
    for (int i = 0; i < 5; ++i) {
        b.move_word_left(false);
        left.push_back(b.head);
    }
    EXPECT_EQ(left, (std::vector<uint64_t> { 8, 4, 3, 0, 0 }));
}

TEST(EditorCommandsTest, PagesSelectAllAndCursor)
{
    EXPECT_EQ(page_rows(100, 20), 5u);
    // A viewport of less than two rows, or of no height at all, still pages by one row, so the key
    // has an effect.
    EXPECT_EQ(page_rows(30, 20), 1u);
    EXPECT_EQ(page_rows(0, 20), 1u);

    // The modulo keeps each row at 5 bytes with its break, 100 in all, so column 1 exists in each
    // of the twenty.
    std::string rows;
    for (int i = 0; i < 20; ++i)
        rows += "row" + std::to_string(i % 10) + "\n";
    EditorBuffer b = buffer_at(rows, 1);
    b.page_down(page_rows(100, 20));
    EXPECT_EQ(b.position_for_offset(b.head), (Position { 5, 1 }));
    EXPECT_EQ(b.anchor, b.head);
    b.page_up(3);
    EXPECT_EQ(b.position_for_offset(b.head), (Position { 2, 1 }));
    // From row 2 there are not ten rows above, so the cursor goes to offset 0 and not to column 1
    // of the first row.
    b.page_up(10);
    EXPECT_EQ(b.head, 0u);

    // Select all keeps the marked range; a following select-left keeps the anchor at 0.
    b.marked_range = ByteRange { 0, 1 };
    // Set by hand, so that the check below can tell that selecting all ends the merging of edits.
    b.merge_pending = true;
    b.select_all();
    EXPECT_EQ(b.anchor, 0u);
    EXPECT_EQ(b.head, rows.size());
    EXPECT_EQ(b.marked_range, (ByteRange { 0, 1 }));
    EXPECT_FALSE(b.merge_pending);
    // The head steps back over the final line break, and unlike selecting all, the motion drops
    // the marked range.
    b.move_left(true);
    EXPECT_EQ(b.anchor, 0u);
    EXPECT_EQ(b.head, rows.size() - 1);
    EXPECT_EQ(b.marked_range, std::nullopt);

    // Far beyond the 100 bytes of text, so both ends of the selection are expected at the text's
    // end.
    b.set_cursor(999);
    EXPECT_EQ(b.head, rows.size());
    EXPECT_EQ(b.anchor, rows.size());
}

// The empty braces stand for an untouched clipboard and the last number for the undo depth: 1 even
// when a bracket pair goes in one press, 0 when there was nothing to delete.
TEST(EditorCommandsTest, Deletions)
{
    // Both brackets go only when the cursor stands directly between them; in "(x)" at 2 the left
    // neighbour is x, so only that is removed. Deletion is by code point: the two-byte accent goes
    // and its base letter stays. From a selection, line deletions cover the selection and the rest
    // of the line: 1..4 in "ab\ncd\nef" removes bytes 1..5 towards the end and 0..4 towards the
    // start.
    run_cases({
        { "empty bracket pair goes in one press", "()", 1, 1, edit(&EditorBuffer::delete_left), "", 0, 0, {}, 1 },
        { "empty quote pair", "\"\"", 1, 1, edit(&EditorBuffer::delete_left), "", 0, 0, {}, 1 },
        { "only the char inside a pair", "(x)", 2, 2, edit(&EditorBuffer::delete_left), "()", 1, 1, {}, 1 },
        { "f() backspace", "f()", 2, 2, edit(&EditorBuffer::delete_left), "f", 1, 1, {}, 1 },
        { "f() delete right", "f()", 2, 2, edit(&EditorBuffer::delete_right), "f(", 2, 2, {}, 1 },
        { "unpaired neighbours", "ab", 1, 1, edit(&EditorBuffer::delete_left), "b", 0, 0, {}, 1 },
        { "combining mark apart from its base", "e\xCC\x81", 3, 3, edit(&EditorBuffer::delete_left), "e", 1, 1, {}, 1 },
        { "LF of CR LF first", "ab\r\ncd", 4, 4, edit(&EditorBuffer::delete_left), "ab\rcd", 3, 3, {}, 1 },
        { "backspace at 0 does nothing", "abc", 0, 0, edit(&EditorBuffer::delete_left), "abc", 0, 0, {}, 0 },
        { "delete right at the end does nothing", "abc", 3, 3, edit(&EditorBuffer::delete_right), "abc", 3, 3, {}, 0 },
        { "selection is deleted", "abcdef", 4, 1, edit(&EditorBuffer::delete_left), "aef", 1, 1, {}, 1 },
        { "word left takes spaces and the word", "foo bar   ", 10, 10, edit(&EditorBuffer::delete_word_left), "foo ", 4, 4, {}, 1 },
        { "word left over punctuation", "x.,", 3, 3, edit(&EditorBuffer::delete_word_left), "x", 1, 1, {}, 1 },
        { "word left five chars", "foo  ", 5, 5, edit(&EditorBuffer::delete_word_left), "", 0, 0, {}, 1 },
        { "word right takes the word and spaces", "foo   bar", 0, 0, edit(&EditorBuffer::delete_word_right), "bar", 0, 0, {}, 1 },
        { "word right on spaces takes the spaces", "   bar", 0, 0, edit(&EditorBuffer::delete_word_right), "bar", 0, 0, {}, 1 },
        { "to line end joins at the content end", "abc\ndef", 3, 3, edit(&EditorBuffer::delete_to_line_end), "abcdef", 3, 3, {}, 1 },
        { "to line end", "abc\ndef", 1, 1, edit(&EditorBuffer::delete_to_line_end), "a\ndef", 1, 1, {}, 1 },
        { "to line end with CR LF removes the CR first", "ab\r\ncd", 2, 2, edit(&EditorBuffer::delete_to_line_end), "ab\ncd", 2, 2, {}, 1 },
        { "to line start at the start joins", "abc\ndef", 4, 4, edit(&EditorBuffer::delete_to_line_start), "abcdef", 3, 3, {}, 1 },
        { "to line end from a selection", "ab\ncd\nef", 1, 4, edit(&EditorBuffer::delete_to_line_end), "a\nef", 1, 1, {}, 1 },
        { "to line start from a selection", "ab\ncd\nef", 1, 4, edit(&EditorBuffer::delete_to_line_start), "d\nef", 0, 0, {}, 1 },
    });
    // The second backspace in CR LF text removes the CR.
    EditorBuffer b = buffer_at("a\r\nb", 3);
    // From offset 3 the first press removes the LF at byte 2 and the second the CR at byte 1.
    b.delete_left();
    b.delete_left();
    EXPECT_EQ(b.text(), "ab");
}

TEST(EditorCommandsTest, NewlineIndentOutdent)
{
    auto newline = [](EditorBuffer& b, Clipboard&) { b.newline(); };
    // Wrapped by hand because indent and outdent return a list with one edit per changed row,
    // which the edit helper does not accept.
    auto indent = [](EditorBuffer& b, Clipboard&) { b.indent(); };
    auto outdent = [](EditorBuffer& b, Clipboard&) { b.outdent(); };
    // Between the braces of "  {}" the cursor goes from 3 past one break and six spaces to 10.
    // Indenting three rows moves the anchor from 1 to 5, past one insertion, and the head from 6
    // to 18, past three. An anchor exactly at a row's start stays in front of the inserted spaces,
    // as 3 does in the row-start case. Outdent takes either a single tab or up to four spaces from
    // a row, not a mix of both.
    run_cases({
        { "between braces", "  {}", 3, 3, newline, "  {\n      \n  }", 10, 10, {}, 1 },
        { "between braces with tab indentation", "\t\tf() {}", 7, 7, newline, "\t\tf() {\n\t\t    \n\t\t}", 14, 14, {}, 1 },
        { "between quotes only the line ending", "\"\"", 1, 1, newline, "\"\n\"", 2, 2, {}, 1 },
        { "CR LF buffer", "a\r\nb", 1, 1, newline, "a\r\n\r\nb", 3, 3, {}, 1 },
        { "replaces the selection", "abcd", 1, 3, newline, "a\nd", 2, 2, {}, 1 },
        { "indent at the cursor", "abcd", 2, 2, indent, "ab    cd", 6, 6, {}, 1 },
        { "indent replaces a one-row selection", "abcd", 1, 3, indent, "a    d", 5, 5, {}, 1 },
        { "indent rows, not the row the selection ends at column 0", "a\nb\nc\nd", 1, 6, indent,
          "    a\n    b\n    c\nd", 5, 18, {}, 3 },
        { "indent from row start to row start", "r0\nr1\nr2\nr3", 3, 9, indent, "r0\n    r1\n    r2\nr3", 3, 17, {}, 2 },
        { "outdent spaces before a tab", "  \tx", 0, 0, outdent, "\tx", 0, 0, {}, 1 },
        { "outdent a tab only", "\t  x", 0, 0, outdent, "  x", 0, 0, {}, 1 },
        { "outdent at most four spaces", "      x", 0, 0, outdent, "  x", 0, 0, {}, 1 },
        { "outdent nothing", "x", 0, 0, outdent, "x", 0, 0, {}, 0 },
    });
}

TEST(EditorCommandsTest, ClipboardAndHistory)
{
    auto typed = [](std::string text) {
        return [text](EditorBuffer& b, Clipboard&) {
            // Goes byte by byte, so the text has to be ASCII; a longer char would be inserted in
            // pieces.
            for (char c : text) {
                BufferEdit e = b.replace_range(b.head, b.head, std::string(1, c));
                // Assigning the cursor directly is not a motion, so the next insertion can still
                // join the same undo step. The cases that expect a single step for typing and
                // pasting depend on this.
                b.head = b.anchor = e.new_end;
            }
        };
    };
    // Both operations are captured by value, because the combined one outlives this call.
    auto then = [](Op first, Op second) {
        return [=](EditorBuffer& b, Clipboard& c) {
            first(b, c);
            second(b, c);
        };
    };
    auto undo = [](EditorBuffer& b, Clipboard&) { b.undo(); };
    // Cutting without a selection takes the row's break along, "ab\n", while copying the last row
    // gives "cd", as it has none. Moving left and right again returns to the same offset but still
    // ends the first step, so the "c" typed afterwards makes a second one.
    run_cases({
        { "cut without a selection takes the row", "ab\ncd", 1, 1, cut(), "cd", 0, 0, "ab\n", 1 },
        { "cut on an empty last row does nothing", "ab\n", 3, 3, cut(), "ab\n", 3, 3, {}, 0 },
        { "cut a selection", "abcd", 3, 1, cut(), "ad", 1, 1, "bc", 1 },
        { "copy without a selection takes the row", "ab\ncd", 4, 4, copy(), "ab\ncd", 4, 4, "cd", 0 },
        { "copy in an empty text", "", 0, 0, copy(), "", 0, 0, {}, 0 },
        { "paste drops line breaks in single-line mode", "", 0, 0, paste("a\r\nb", true), "ab", 2, 2, {}, 1 },
        { "paste keeps CR LF otherwise", "", 0, 0, paste("a\r\nb", false), "a\r\nb", 4, 4, {}, 1 },
        { "paste replaces the selection", "abcd", 1, 3, paste("XY", false), "aXYd", 3, 3, {}, 1 },
        { "typing then pasting is one step", "", 0, 0, then(typed("ab"), paste("xyz", false)), "abxyz", 5, 5, {}, 1 },
        { "undo of typed text and paste", "", 0, 0, then(then(typed("ab"), paste("xyz", false)), undo), "", 0, 0, {}, 0 },
        { "a move splits the step", "", 0, 0,
          then(then(typed("ab"), move(&EditorBuffer::move_left)), then(move(&EditorBuffer::move_right), typed("c"))),
          "abc", 3, 3, {}, 2 },
    });
}

// Indent and outdent over several rows report every edit, in the order made, so an extension that follows each edit
// (a syntax tree kept in step) can replay them onto the old text and arrive at the new one.
TEST(EditorCommandsTest, MultiRowIndentAndOutdentReportEveryEdit)
{
    // Replays position-only edits: bytes outside every edit must be the old text's, bytes inside are new.
    struct Replay {
        std::string text;
        // One flag per byte of the text above, true where an edit wrote it; both have to change
        // together to keep their lengths equal.
        std::vector<bool> fresh;
        void apply(const BufferEdit& e)
        {
            // Guards the replace and the iterator arithmetic below. A fatal failure leaves only
            // this function, so the caller's loop goes on.
            ASSERT_LE(e.old_end, text.size());
            text.replace(size_t(e.start), size_t(e.old_end - e.start), std::string(size_t(e.new_end - e.start), '?'));
            fresh.erase(fresh.begin() + long(e.start), fresh.begin() + long(e.old_end));
            fresh.insert(fresh.begin() + long(e.start), size_t(e.new_end - e.start), true);
        }
        void expect_gives(const std::string& result) const
        {
            // Equal lengths first, since the loop indexes both strings with the same counter.
            ASSERT_EQ(text.size(), result.size());
            for (size_t i = 0; i < result.size(); ++i) {
                // Written bytes match anything; the others must be old text that ended up in the
                // right place, which fails if an edit is missing or reported out of order.
                ASSERT_TRUE(fresh[i] || text[i] == result[i]) << "byte " << i;
            }
        }
    };
    struct Case {
        const char* name;
        std::string text;
        uint64_t anchor, head;
        bool indent;
        size_t edits;
    };
    // In the mixed outdent the selection covers four rows, but "c" has no indentation and yields
    // no edit, so three are expected. In the blank-row case the head is at the start of the empty
    // last row, which adds none either.
    const Case cases[] = {
        { "indent three rows", "one\ntwo\nthree\nfour", 1, 12, true, 3 },
        { "outdent mixed rows", "    a\n\tb\nc\n  d\n", 0, 14, false, 3 },
        { "outdent of blank rows", "  \n  \n", 0, 6, false, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBuffer b = buffer_with(c.text, c.anchor, c.head);
        Replay replay { c.text, std::vector<bool>(c.text.size(), false) };
        std::vector<BufferEdit> edits = c.indent ? b.indent() : b.outdent();
        // Fatal for this test, so the replay is not run on a wrong number of edits.
        ASSERT_EQ(edits.size(), c.edits);
        for (const auto& e : edits)
            replay.apply(e);
        replay.expect_gives(b.text());
        // Each per-row edit is its own undo step.
        EXPECT_EQ(b.undo_stack.size(), c.edits);
    }
}

// Surrounding with nothing selected puts both brackets in at 5 and the cursor between them at 6.
TEST(EditorCommandsTest, SurroundAndComposition)
{
    EditorBuffer b = buffer_at("hello world", 5);
    BufferEdit e = b.surround_selection("(", ")");
    EXPECT_EQ(e, (BufferEdit { 5, 5, 7, 5, 5, 7 }));
    EXPECT_EQ(b.head, 6u);
    EXPECT_EQ(b.anchor, 6u);

    // A backwards selection keeps its direction around the inner text.
    EditorBuffer back = buffer_with("abcd", 3, 1);
    back.surround_selection("[", "]");
    EXPECT_EQ(back.text(), "a[bc]d");
    // The opening bracket shifts both ends by one: head 1 becomes 2 and anchor 3 becomes 4.
    EXPECT_EQ(back.head, 2u);
    EXPECT_EQ(back.anchor, 4u);

    // Composition: marks the inserted text; a sub-range in UTF-16 units places the selection inside it.
    EditorBuffer ime = buffer_at("x\xF0\x9F\x98\x80y", 5);
    // The range counts UTF-16 units within the new text, despite its type's name. One unit is the
    // first kana, 3 bytes long, so the cursor lands at 5 + 3 = 8, and the six inserted bytes are
    // marked as 5..11.
    e = ime.replace_and_mark_text(std::nullopt, "かな", ByteRange { 1, 1 });
    EXPECT_EQ(ime.marked_range, (ByteRange { 5, 11 }));
    EXPECT_EQ(ime.head, 8u);
    EXPECT_EQ(ime.anchor, 8u);
    // The next composition step replaces the marked text.
    ime.replace_and_mark_text(std::nullopt, "漢", std::nullopt);
    EXPECT_EQ(ime.text(), "x\xF0\x9F\x98\x80漢y");
    EXPECT_EQ(ime.marked_range, (ByteRange { 5, 8 }));
    // A platform range in UTF-16 units around the emoji.
    ime.replace_and_mark_text(ByteRange { 1, 3 }, "e", std::nullopt);
    // The emoji takes two UTF-16 units, 1..3, but bytes 1..5. An explicit range wins over the
    // marked text, so the kanji stays and the mark moves to the new "e".
    EXPECT_EQ(ime.text(), "xe漢y");
    EXPECT_EQ(ime.marked_range, (ByteRange { 1, 2 }));
    // A selected count inside a surrogate pair stops before that char.
    EditorBuffer pair = buffer_at("", 0);
    pair.replace_and_mark_text(std::nullopt, "\xF0\x9F\x98\x80", ByteRange { 1, 1 });
    EXPECT_EQ(pair.head, 0u);
}

} // namespace
} // namespace vh::primitives

namespace vh::primitives {
namespace {

// Random commands keep the buffer's invariants (positions inside the text on char boundaries, cached measures exact)
// and undoing every step returns the original text.
TEST(EditorCommandsTest, RandomCommandsKeepInvariantsAndUndoAll)
{
    // Mixes chars of one, two and four bytes, all three line endings, and brackets and quotes for
    // the pair rules. A lone CR followed by a piece starting with LF also forms a CR LF across two
    // insertions.
    const char* pieces[] = { "a", "é", "\xF0\x9F\x98\x80", "\n", "\r\n", "\r", " ", "(", ")", "\"", "\t", "_x" };
    // Fixed seeds give the same commands on each run, so a failure can be repeated.
    for (unsigned seed : { 3u, 17u, 29u }) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::string original;
        for (int i = 0; i < 300; ++i)
            original += pieces[rng() % std::size(pieces)];
        EditorBuffer b = testing::buffer_at(original, 0);
        for (int step = 0; step < 400; ++step) {
            // The added 1 makes the end of the text reachable and keeps the modulo from dividing
            // by zero once the text is empty. Rounding down keeps the position off the middle of a
            // char.
            auto boundary = [&] { return b.rope.floor_char_boundary(rng() % (b.len() + 1)); };
            switch (rng() % 16) {
            // Moves only the head, so whatever anchor is left from before makes a selection in
            // either direction.
            case 0: b.head = boundary(); break;
            case 1: b.anchor = boundary(); b.head = boundary(); break;
            case 2: b.move_word_left(rng() % 2); break;
            case 3: b.move_word_right(rng() % 2); break;
            case 4: b.move_up(rng() % 2); break;
            case 5: b.move_down(rng() % 2); break;
            case 6: b.delete_left(); break;
            case 7: b.delete_word_right(); break;
            case 8: b.delete_to_line_end(); break;
            case 9: b.delete_to_line_start(); break;
            case 10: b.newline(); break;
            case 11: b.indent(); break;
            case 12: b.outdent(); break;
            case 13: b.paste(pieces[rng() % std::size(pieces)], false); break;
            case 14: b.replace_and_mark_text(std::nullopt, pieces[rng() % std::size(pieces)], std::nullopt); break;
            case 15: b.surround_selection("[", "]"); break;
            }
            for (uint64_t p : { b.head, b.anchor }) {
                ASSERT_LE(p, b.len());
                // An offset that rounds down to itself is on a char boundary.
                ASSERT_EQ(b.rope.floor_char_boundary(p), p);
            }
            if (b.marked_range) {
                ASSERT_LE(b.marked_range->end, b.len());
                ASSERT_EQ(b.rope.floor_char_boundary(b.marked_range->start), b.marked_range->start);
            }
            ASSERT_EQ(b.utf16_len, b.rope.len_utf16());
            // Only the cap is checked, not the exact length of the longest line.
            ASSERT_LE(b.longest_line_chars, EditorBuffer::longest_line_cap);
        }
        ASSERT_TRUE(b.rope.check_invariants());
        // Undoes until no step is left; the comparison below then holds only if each change was
        // recorded and reversed exactly.
        while (b.undo()) {
        }
        EXPECT_EQ(b.text(), original);
    }
}

} // namespace
} // namespace vh::primitives
