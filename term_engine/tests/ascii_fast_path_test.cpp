// Runs of printable ASCII are written a run at a time; every case here is fed to two terminals, one with
// that path and one sending each character through the per-character path, and both must end up alike:
// cells, combining marks, wrap flags, history, cursor, damage and selection.
#include <gtest/gtest.h>

#include <string>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

struct FastPathCase {
    const char* name;
    size_t columns;
    std::string setup; // fed first, then damage is taken
    std::string run;   // fed after, in one piece
    bool select = false; // select the top two lines after the setup
};

// Expects both terminals to have the same number of columns, since one grid's width is used to
// index both. A failed ASSERT leaves only this function, so the caller goes on to its own checks.
void expect_same(const testing::Harness& fast, const testing::Harness& slow)
{
    const Grid& a = fast.term.grid();
    const Grid& b = slow.term.grid();
    // Checked before the loop, which takes its line numbers from one grid and would otherwise
    // index history lines that the other lacks.
    ASSERT_EQ(a.history_size(), b.history_size());
    for (int32_t l = a.topmost_line(); l <= a.bottommost_line(); ++l) {
        SCOPED_TRACE("line " + std::to_string(l));
        EXPECT_EQ(a[l].wraps(), b[l].wraps());
        // Combining marks are kept by the row, with the cell only flagged, so the lists are
        // compared apart from the cells.
        EXPECT_EQ(a[l].zero_width_list(), b[l].zero_width_list());
        for (size_t c = 0; c < a.columns(); ++c) {
            SCOPED_TRACE("column " + std::to_string(c));
            EXPECT_EQ(a[l][c], b[l][c]);
        }
    }
    EXPECT_EQ(fast.term.cursor_point(), slow.term.cursor_point());
    EXPECT_EQ(fast.screen(), slow.screen());
}

TEST(AsciiFastPath, MatchesPerCharacterPath)
{
    const std::string wide = "\xe6\xbc\xa2";  // U+6F22, two columns
    const std::string acute = "\xcc\x81";     // U+0301, combining
    // Each case aims at one state that a run must respect. Twenty letters in 8 columns fill rows
    // of 8, 8 and 4. Eight letters in 8 columns leave the wrap pending, so the next run starts on
    // a new row. The alphabet in 6 columns needs five rows but gets a scroll region of two. Seven
    // short lines on 5 rows push two into the history.
    const FastPathCase cases[] = {
        {"wraps at the right margin", 8, "", "abcdefghijklmnopqrst"},
        {"fills exactly to the margin, then one more", 8, "", "abcdefgh" "i"},
        {"pending wrap before the run", 8, "abcdefgh", "xyz"},
        {"auto-wrap off overwrites the last column", 8, "\x1b[?7l", "abcdefghijklmno"},
        {"auto-wrap off, then on again mid-stream", 8, "\x1b[?7labcdefghij\x1b[?7h", "klmnopqrstu"},
        {"insert mode shifts the line", 10, "0123456789\r\x1b[4h", "ab"},
        {"insert mode with a wide character pushed out", 10, "abcdefgh" + wide + "\r\x1b[4h", "xy"},
        {"G0 line drawing", 10, "\x1b(0", "lqqk\r\nx  x\r\nmqqj"},
        {"G0 line drawing, then back to ASCII", 10, "\x1b(0qq\x1b(B", "qq"},
        {"shift out to G1 line drawing", 10, "\x1b)0\x0e", "qqq\x0fqqq"},
        {"single shift", 10, "\x1b*0\x1bN", "qqq"},
        {"UK charset", 10, "\x1b(A", "#1#"},
        {"run ending in a combining character", 10, "", "abc" + acute + "def"},
        {"combining character after a wrap", 4, "", "abcd" + acute + "ef"},
        {"run ending before a wide character", 10, "", "abcd" + wide + "ef"},
        {"wide character at the margin", 5, "", "abcd" + wide + "ef"},
        {"run over the right half of a wide character", 10, wide + wide + "\r\x1b[C", "x"},
        {"run over the left half of a wide character", 10, "ab" + wide + "\r\x1b[2C", "x"},
        {"run ending on a wide character's left half", 10, "ab" + wide + "cd\r", "xyz"},
        {"run covering several wide characters", 10, wide + wide + wide + "\r\x1b[C", "abcd"},
        {"run over cells with combining marks", 10, "ab" + acute + "cd" + acute + "e\r", "xyzw"},
        {"run next to combining marks it leaves alone", 10, "ab" + acute + "cdef\r\x1b[3C", "XY"},
        {"coloured run over attributes", 10, "\x1b[41m     \x1b[0m\r", "\x1b[1;32mab\x1b[0mcd"},
        {"scrolls into the history", 6, "", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven"},
        {"long run through a scroll region", 6, "\x1b[2;3r\x1b[2H", "abcdefghijklmnopqrstuvwxyz"},
        {"REP after a run", 10, "", "ab\x1b[3b"},
        {"long run after a gap on a fresh line", 20, "\r\n", "\x1b[5Gabcdefghijkl"},
        {"long run on an erased line", 20, "0123456789abcdefghij\r\x1b[2K", "\x1b[3Gxxxxxxxxxxxx"},
        {"long run over the start of a written line", 20, "0123456789abcdefghij\r", "xxxxxxxxxxxx"},
        {"long run with a coloured erase background", 20, "\x1b[44m\x1b[2J\x1b[H", "abcdefghijklmnopqrstuvwxyz"},
        {"long runs in a scroll region", 20, "\x1b[2;4r\x1b[4H", "abcdefghijklmnopqrstuvwxyz0123456789\r\nabcdefghijkl"},
        {"selection over written lines", 8, "hello\r\nworld\r\n", "a long line that wraps and scrolls", true},
        {"selection kept on untouched lines", 8, "hello\r\nworld\r\n\r\n\r\n", "\x1b[4Hxy", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Same size and history limit for both, so the path taken is the only difference between
        // them.
        testing::Harness fast(c.columns, 5, Config{.history_lines = 20});
        testing::Harness slow(c.columns, 5, Config{.history_lines = 20});
        // Must come before the first feed, so that the setup too goes through the per-character
        // path here.
        slow.term.set_ascii_fast_path(false);
        // Pointers, so that the loop works on the two harnesses themselves and puts both through
        // the same steps in the same order.
        for (auto* h : {&fast, &slow}) {
            h->feed(c.setup);
            if (c.select) {
                // On "hello" and "world" this covers "ello" and "worl". It is placed before the
                // run, so the run has a selection to overwrite or to leave alone.
                h->term.set_selection(Selection(SelectionType::Simple, {0, 1}, Side::Left));
                h->term.update_selection({1, 3}, Side::Right);
            }
            // Discards the damage of the setup and the selection. Otherwise a full damage from
            // set_selection would hide differences in what the run itself touched.
            h->term.take_damage();
            h->feed(c.run);
        }
        expect_same(fast, slow);
        const Damage da = fast.term.take_damage();
        const Damage db = slow.term.take_damage();
        EXPECT_EQ(da.full, db.full);
        EXPECT_EQ(da.lines, db.lines);
        EXPECT_EQ(fast.term.selection_range().has_value(), slow.term.selection_range().has_value());
        // Comparing the optionals, not bare strings, tells a dropped selection from one whose text
        // is empty.
        EXPECT_EQ(fast.term.selection_to_string(), slow.term.selection_to_string());
    }
}

// Byte at a time and whole: the run path sees runs of every length, split anywhere.
TEST(AsciiFastPath, SplitRunsMatchWholeRuns)
{
    // The first line is 35 columns long and fills four rows of 9, 9, 9 and 8, which is the whole
    // screen, so the second line pushes text into the history. It also mixes colours, a wide
    // character, a combining mark and a tab between the ASCII runs.
    const std::string stream = "\x1b[31mred text that wraps\x1b[0m past the margin\r\n"
                               "\xe6\xbc\xa2 wide and e\xcc\x81 combining, then\tplain ascii to the end";
    testing::Harness whole(9, 4, Config{.history_lines = 10});
    whole.feed(stream);
    // Pieces of one byte also cut through escape sequences and multi-byte characters, so the
    // parser has to carry its state from one feed to the next. The larger sizes move the cuts to
    // other places in the stream.
    for (size_t piece : {1, 2, 3, 5, 8, 13}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        testing::Harness split(9, 4, Config{.history_lines = 10});
        // substr shortens the last piece when the length is no multiple of the piece size.
        for (size_t off = 0; off < stream.size(); off += piece)
            split.feed(std::string_view(stream).substr(off, piece));
        expect_same(split, whole);
    }
}

} // namespace
} // namespace vh::term
