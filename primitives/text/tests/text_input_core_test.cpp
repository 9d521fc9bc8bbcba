/*
 * Drives the text core without laying out a window and checks its undo history, word and grapheme
 * moves, UTF-16 conversion, composition, masking and clipboard use. The helpers take a snapshot
 * first and pass it along with the edit, because an undo step restores the state from before the
 * edit. Offsets are bytes into UTF-8 text unless the type says Utf16. Table-driven tests build a
 * fresh fixture per case, so no history or selection leaks from one case into the next.
 */
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_input_core.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::primitives;

namespace {

struct Core {
    // Declared before core because members are built in this order and core's initializer already
    // asks t for its dispatcher; it also outlives core on destruction.
    ui::test::TestApp t;
    TextInputCore core { ui::FocusHandle::create(), t.app().dispatcher() };

    // With no explicit range the edit replaces marked text if there is any, otherwise the
    // selection, which is just the caret in these tests.
    void type(std::string_view s) { core.replace_text_in_range(core.snapshot(), EditKind::Insert, std::nullopt, s); }
    void backspace()
    {
        // Taken before select_to widens the selection, so that undo returns to the caret the user
        // had and not to the temporary selection that only names the range to delete.
        EditSnapshot before = core.snapshot();
        if (core.selected_range.empty())
            core.select_to(core.previous_grapheme_boundary(core.caret()));
        // selected_range counts bytes while the edit expects UTF-16 units, so an emoji selected as
        // 4 bytes has to be passed as 2 units.
        core.replace_text_in_range(before, EditKind::Backspace, core.offset_to_utf16(core.selected_range), "");
    }
    void del()
    {
        EditSnapshot before = core.snapshot();
        if (core.selected_range.empty())
            core.select_to(core.next_grapheme_boundary(core.caret()));
        core.replace_text_in_range(before, EditKind::Delete, core.offset_to_utf16(core.selected_range), "");
    }
    void paste(std::string_view s) { core.replace_text_in_range(core.snapshot(), EditKind::Paste, std::nullopt, s); }
    // Undoes until the history is empty and returns how many steps that took, which lets a test
    // compare real undos with the stack size.
    size_t undo_all()
    {
        size_t n = 0;
        while (core.undo())
            ++n;
        return n;
    }
};

const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

} // namespace

TEST(TextInputCore, UndoGroupsRunsOfOneKind)
{
    struct Case {
        const char* name;
        std::function<void(Core&)> edits;
        // Size of the undo stack after the edits, which is smaller than the number of edits when
        // neighbours join.
        size_t steps;
        std::string text_after_one_undo;
    };
    // Edits join only while the kind stays the same and the caret has not been moved in between.
    // In "backspace then delete", the caret at 2 in "abcd" first removes b, leaving "acd", then
    // removes c, leaving "ad"; one undo therefore gives "acd". The set_text calls add no step of
    // their own, so three backspaces still count as 1.
    const Case cases[] = {
        { "three typed letters", [](Core& c) { c.type("a"); c.type("b"); c.type("c"); }, 1, "" },
        { "typing after a caret move", [](Core& c) { c.type("a"); c.type("b"); c.core.move_left(); c.type("c"); }, 2, "ab" },
        { "typing then pasting", [](Core& c) { c.type("a"); c.paste("xy"); }, 2, "a" },
        { "three backspaces", [](Core& c) { c.core.set_text("abcd"); c.backspace(); c.backspace(); c.backspace(); }, 1, "abcd" },
        { "backspace then delete", [](Core& c) { c.core.set_text("abcd"); c.core.move_to(2); c.backspace(); c.del(); }, 2, "acd" },
        { "forward deletes", [](Core& c) { c.core.set_text("abcd"); c.core.move_to(0); c.del(); c.del(); }, 1, "abcd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core f;
        c.edits(f);
        EXPECT_EQ(f.core.undo_stack.size(), c.steps);
        ASSERT_TRUE(f.core.undo());
        EXPECT_EQ(f.core.text.str(), c.text_after_one_undo);
    }
}

TEST(TextInputCore, NoOpEditsRedoAndSetText)
{
    Core f;
    f.type("ab");
    auto undo_before = f.core.undo_stack.size();
    auto last = f.core.last_edit;
    // Replacing an empty range with nothing changes nothing and records nothing.
    EXPECT_FALSE(f.core.replace_text_in_range(f.core.snapshot(), EditKind::Replace, ui::Utf16Range { 2, 2 }, ""));
    EXPECT_EQ(f.core.undo_stack.size(), undo_before);
    EXPECT_EQ(f.core.last_edit, last);

    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.redo_stack.size(), 1u);
    f.type("x"); // clears redo and does not join the step before the undo
    EXPECT_TRUE(f.core.redo_stack.empty());
    EXPECT_EQ(f.core.text.str(), "x");
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.text.str(), "");

    // Planted by hand so that set_text has a composition to clear. Together with the checks below
    // it shows that set_text drops the history, puts the caret at the end and ends any
    // composition.
    f.core.marked_range = ByteRange { 0, 0 };
    f.core.set_text("hello");
    EXPECT_FALSE(f.core.undo());
    EXPECT_EQ(f.core.selected_range, (ByteRange { 5, 5 }));
    EXPECT_FALSE(f.core.marked_range);

    // Selecting everything in an empty text must give an empty range at 0.
    f.core.set_text("");
    f.core.select_all();
    EXPECT_EQ(f.core.selected_range, (ByteRange { 0, 0 }));
}

// The history keeps at most 1,000 steps and 64 MiB, dropping the oldest; the newest step always stays.
TEST(TextInputCore, HistoryIsBounded)
{
    Core f;
    for (int i = 0; i < 1100; ++i)
        f.paste("a"); // pastes never join

    EXPECT_EQ(f.core.undo_stack.size(), TextInputCore::max_history_steps);
    EXPECT_EQ(f.undo_all(), TextInputCore::max_history_steps);
    EXPECT_EQ(f.core.text.size(), 100u); // the first 100 letters can no longer be undone

    // A step holds the text from before its paste, so 13 pastes of 1 MiB would keep 0 + 1 + ... +
    // 12 = 78 MiB. That is over the byte limit long before the step limit matters, so older steps
    // have to go.
    Core big;
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 13; ++i)
        big.paste(chunk);
    EXPECT_LT(big.core.undo_stack.size(), 13u);
    size_t bytes = 0;
    for (const auto& s : big.core.undo_stack)
        bytes += s.text.size();
    EXPECT_LE(bytes, TextInputCore::max_history_bytes);
    ASSERT_TRUE(big.core.undo()); // the last paste comes back out
    EXPECT_EQ(big.core.text.size(), 12 * chunk.size());
}

TEST(TextInputCore, WordMoves)
{
    struct Case {
        const char* name;
        std::string text;
        size_t from;
        bool right;
        // Caret positions after successive moves. A repeated last value, as in 7, 7 or 0, 0,
        // checks that a further move at the edge of the text stays put.
        std::vector<size_t> stops;
    };
    // A run of spaces and a hyphen are each a stop of their own: from 3 in "foo  bar" one move
    // crosses both spaces to 5, and from 3 in "foo-bar" it crosses only the hyphen to 4.
    const Case cases[] = {
        { "foo bar right", "foo bar", 1, true, { 3, 4, 7, 7 } },
        { "foo bar left", "foo bar", 7, false, { 4, 3, 0, 0 } },
        { "foo-bar right", "foo-bar", 3, true, { 4, 7 } },
        { "foo-bar left", "foo-bar", 4, false, { 3, 0 } },
        { "two spaces right", "foo  bar", 3, true, { 5, 8 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core f;
        f.core.set_text(c.text);
        f.core.move_to(c.from);
        for (size_t stop : c.stops) {
            c.right ? f.core.move_word_right() : f.core.move_word_left();
            EXPECT_EQ(f.core.caret(), stop);
        }
    }
    // The end of the text belongs to the last word, and an offset inside a run of spaces gives the
    // whole run. The boundary functions return the piece that was crossed, not just its far edge.
    EXPECT_EQ(word_range_at("foo bar", 7), (ByteRange { 4, 7 }));
    EXPECT_EQ(word_range_at("foo   bar", 4), (ByteRange { 3, 6 }));
    EXPECT_EQ(previous_word_boundary("foo bar", 4), (ByteRange { 3, 4 }));
    EXPECT_EQ(next_word_boundary("foo  bar", 3), (ByteRange { 3, 5 }));
}

TEST(TextInputCore, GraphemeMoves)
{
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // woman ZWJ girl, 11 bytes
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> rightward;
    };
    // Stops are byte offsets after each grapheme. In the first case a takes byte 0, e with its
    // accent takes 1 to 3 and z takes 4, so the caret goes 1, 4, 5 and never rests between e and
    // the accent.
    const Case cases[] = {
        { "combining acute", "ae\xCC\x81z", { 1, 4, 5 } },
        { "zwj family", "a" + family + "b", { 1, 12, 13 } },
        { "emoji", "a" + emoji, { 1, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core f;
        f.core.set_text(c.text);
        f.core.move_to(0);
        for (size_t stop : c.rightward) {
            f.core.move_right();
            EXPECT_EQ(f.core.caret(), stop);
        }
        // Starts one before the last stop because the caret is already on the last one; the walk
        // back ends at the first stop, not at 0.
        for (auto it = c.rightward.rbegin() + 1; it != c.rightward.rend(); ++it) {
            f.core.move_left();
            EXPECT_EQ(f.core.caret(), *it);
        }
    }
}

TEST(TextInputCore, Utf16ConversionsAndClamping)
{
    Core f;
    // Bytes: a at 0, the emoji at 1 to 4, b at 5, end at 6. UTF-16 units: a at 0, the emoji at 1
    // and 2, b at 3, end at 4.
    f.core.set_text("a" + emoji + "b");
    EXPECT_EQ(f.core.offset_to_utf16(ByteRange { 1, 5 }), (ui::Utf16Range { 1, 3 }));
    ui::Utf16Range adjusted;
    // The request covers only half of the surrogate pair, so it is widened to the whole character
    // and adjusted reports the range really returned.
    EXPECT_EQ(f.core.text_for_range({ 1, 2 }, &adjusted), emoji);
    EXPECT_EQ(adjusted, (ui::Utf16Range { 1, 3 }));
    EXPECT_EQ(f.core.range_from_utf16({ 2, 2 }), (ByteRange { 5, 5 })); // inside the pair: after the character
    EXPECT_EQ(f.core.range_from_utf16({ 9, 100 }), (ByteRange { 6, 6 }));
    EXPECT_EQ(f.core.clamp_range(3, 2), (ByteRange { 1, 1 })); // inside: back to the start; backwards: empty
    f.core.set_text("abc");
    EXPECT_EQ(f.core.text_for_range({ 0, 1000 }, &adjusted), "abc");
    EXPECT_EQ(adjusted, (ui::Utf16Range { 0, 3 }));

    // Long texts go through the checkpoint index; it agrees with a plain walk everywhere.
    std::string long_text;
    // One repetition has characters of 1, 2, 4 and 3 bytes, 10 bytes and 5 units together, so the
    // text ends at exactly 20,000 bytes.
    while (long_text.size() < 20000)
        long_text += "x\xC3\xA9" + emoji + "\xE4\xBD\xA0";
    f.core.set_text(long_text);
    size_t units = 0;
    for (size_t b = 0; b <= long_text.size(); ++b) {
        // 37 has no factor in common with the 10-byte pattern, so the samples drift through it and
        // land on characters of each width.
        if (b % 37 == 0) {
            ASSERT_EQ(f.core.offset_to_utf16(b), units) << b;
            ASSERT_EQ(f.core.range_from_utf16({ units, units }).start, b) << b;
        }
        if (b < long_text.size()) {
            auto c = static_cast<unsigned char>(long_text[b]);
            // Continuation bytes add nothing. A lead byte of 0xF0 or more starts a 4-byte
            // character, which needs two UTF-16 units.
            if ((c & 0xC0) != 0x80)
                units += c >= 0xF0 ? 2 : 1;
            // Only character starts are compared.
            while (b + 1 < long_text.size() && (static_cast<unsigned char>(long_text[b + 1]) & 0xC0) == 0x80)
                ++b;
        }
    }
}

TEST(TextInputCore, KanaComposition)
{
    Core f;
    f.core.set_text("ab");
    // The selection given here counts UTF-16 units from the start of the inserted text. The kana
    // is one unit but 3 bytes, so {1, 1} puts the caret at 2 + 3 = 5.
    EXPECT_TRUE(f.core.replace_and_mark_text_in_range(std::nullopt, "\xE3\x81\x8B", ui::Utf16Range { 1, 1 }));
    EXPECT_EQ(f.core.text.size(), 5u);
    EXPECT_EQ(f.core.marked_range, (ByteRange { 2, 5 }));
    EXPECT_EQ(f.core.caret(), 5u);
    // Committing replaces the marked text and ends the composition; undo brings the composition back.
    EXPECT_TRUE(f.core.replace_text_in_range(f.core.snapshot(), EditKind::Replace, std::nullopt, "\xE5\xAE\xB6"));
    EXPECT_EQ(f.core.text.str(), "ab\xE5\xAE\xB6");
    EXPECT_FALSE(f.core.marked_range);
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.marked_range, (ByteRange { 2, 5 }));
    // An empty composition step deletes the composed text.
    EXPECT_TRUE(f.core.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt));
    EXPECT_EQ(f.core.text.str(), "ab");
    EXPECT_FALSE(f.core.marked_range);
}

TEST(TextInputCore, MaskOffsets)
{
    ui::test::TestApp t;
    SingleLineInput in(t.app());
    in.masked = true;
    // Qualified so that the core's own set_text runs, which needs no context.
    in.TextInputCore::set_text("ab");
    EXPECT_EQ(in.display_text(), "\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(in.masked_offset(1), 3u);
    // A bullet is 3 bytes, and a displayed offset inside one goes to the nearer edge: 1 gives 0, 2
    // gives 1, and 4 goes back to 1. Offsets past the end stop at the text length, and SIZE_MAX
    // checks that the arithmetic does not wrap.
    for (auto [displayed, real] : { std::pair<size_t, size_t> { 1, 0 }, { 2, 1 }, { 4, 1 }, { 100, 2 }, { SIZE_MAX, 2 } })
        EXPECT_EQ(SingleLineInput::unmasked_offset("ab", U'\u2022', displayed), real) << displayed;
    // One bullet per grapheme: a letter with a combining mark, and a ZWJ sequence.
    in.TextInputCore::set_text("xe\xCC\x81\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_EQ(in.display_text().size(), 9u);
    EXPECT_EQ(in.masked_offset(4), 6u);
}

TEST(TextInputCore, CopyAndCutUseTheClipboard)
{
    Core f;
    auto& platform = f.t.platform();
    f.core.set_text("hello");
    // set_text leaves only a caret, so this copy has nothing to take and must leave the clipboard
    // alone.
    f.core.copy(platform);
    EXPECT_EQ(platform.clipboard, "");
    f.core.move_to(1);
    f.core.select_to(3);
    // move_to fixes one end at 1 and select_to extends to 3; cut reports that byte range as well
    // as filling the clipboard.
    EXPECT_EQ(f.core.cut(platform), (ByteRange { 1, 3 }));
    EXPECT_EQ(platform.clipboard, "el");
}
