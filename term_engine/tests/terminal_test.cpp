/*
 * Runs control sequences through a small terminal and checks the text and the cursor they leave.
 * One table drives both tests: the first compares each stream's result with the expected screen,
 * and the second feeds the same streams one byte at a time and compares with a terminal that got
 * them whole. A new table entry is thus covered both ways. Only the final state is checked, so a
 * case has to end where its effect shows.
 */
#include <gtest/gtest.h>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

// One stream and the state it leaves on a fresh terminal. "cursor moves" as an example: the cursor
// goes to {4, 4}, up 2 and left 3 to {2, 1}, writes X, goes down to {3, 2} and writes Y, then
// right 2 to {3, 5} and writes Z, ending on {3, 6}.
struct ScreenCase {
    const char* name;
    // Some literals are split, as in "\x1b" "7", because a hex escape takes in each hex digit that
    // follows it; unsplit, the 7 would become part of the escape.
    std::string input;
    std::string screen; // lines joined with '|', trailing blanks trimmed
    // Zero-based line and column, while the sequences count from 1. It tells apart cases whose
    // screens look alike: erasing the whole display leaves the cursor on {1, 1}, a full reset puts
    // it on {0, 0}. After a tenth character it stays on column 9, with the wrap still pending
    // until the next one.
    Point cursor;
};

// 10 columns x 5 lines for every case.
const ScreenCase screen_cases[] = {
    {"plain text", "hello", "hello||||", {0, 5}},
    {"crlf", "ab\r\ncd", "ab|cd|||", {1, 2}},
    {"lf keeps column", "ab\ncd", "ab|  cd|||", {1, 4}},
    {"autowrap", "0123456789abc", "0123456789|abc|||", {1, 3}},
    {"pending wrap at last column", "0123456789", "0123456789||||", {0, 9}},
    {"pending wrap cancelled by CR", "0123456789\rX", "X123456789||||", {0, 1}},
    {"no autowrap overwrites last", "\x1b[?7l0123456789abc", "012345678c||||", {0, 9}},
    {"scroll at bottom", "1\r\n2\r\n3\r\n4\r\n5\r\n6", "2|3|4|5|6", {4, 1}},
    {"backspace", "abc\b\bX", "aXc||||", {0, 2}},
    {"tab stops", "a\tb\tc", "a       bc||||", {0, 9}},
    {"tab at end stays on last column", "\t\t\tX", "         X||||", {0, 9}},
    {"cup", "\x1b[3;4HX", "||   X||", {2, 4}},
    {"cup clamps absurd values", "\x1b[99999999;99999999HX", "||||         X", {4, 9}},
    {"cursor moves", "\x1b[5;5H\x1b[2A\x1b[3DX\x1b[BY\x1b[2CZ", "|| X|  Y  Z|", {3, 6}},
    {"hpr vpr", "\x1b[2;3H\x1b[4ay\x1b[2ez", "|      y||       z|", {3, 8}},
    {"cht cbt", "\x1b[2Ix\x1b[5Zy", "y        x||||", {0, 1}},
    {"il outside region ignored", "1\r\n2\r\n3\x1b[2;3r\x1b[1;1H\x1b[L", "1|2|3||", {0, 0}},
    {"dl outside region ignored", "1\r\n2\r\n3\x1b[1;2r\x1b[3;1H\x1b[M", "1|2|3||", {2, 0}},
    {"bs with wrap pending", "0123456789\bX", "01234567X9||||", {0, 9}},
    {"cha and vpa", "\x1b[4GX\x1b[3dY", "   X||    Y||", {2, 5}},
    {"cnl cpl", "ab\x1b[2EX\x1b[FY", "ab|Y|X||", {1, 1}},
    {"el to end", "abcdef\x1b[3D\x1b[K", "abc||||", {0, 3}},
    {"el to start", "abcdef\x1b[3D\x1b[1K", "    ef||||", {0, 3}},
    {"el whole", "abcdef\x1b[2K", "||||", {0, 6}},
    {"ed below", "1\r\n2\r\n3\x1b[2;1H\x1b[J", "1||||", {1, 0}},
    {"ed above", "1\r\n2\r\n3\x1b[2;1H\x1b[1J", "||3||", {1, 0}},
    {"ed all keeps cursor", "1\r\n2\x1b[2J", "||||", {1, 1}},
    {"ich", "abcdef\x1b[1;2H\x1b[2@", "a  bcdef||||", {0, 1}},
    {"ich pushes off the end", "0123456789\x1b[1;1H\x1b[3@", "   0123456||||", {0, 0}},
    {"dch", "abcdef\x1b[1;2H\x1b[2P", "adef||||", {0, 1}},
    {"ech", "abcdef\x1b[1;2H\x1b[2X", "a  def||||", {0, 1}},
    {"il", "1\r\n2\r\n3\x1b[2;1H\x1b[L", "1||2|3|", {1, 0}},
    {"dl", "1\r\n2\r\n3\x1b[1;1H\x1b[M", "2|3|||", {0, 0}},
    {"il absurd count", "1\r\n2\x1b[1;1H\x1b[99999999L", "||||", {0, 0}},
    {"scroll region", "\x1b[2;4r\x1b[4;1Ha\nb\nc", "|a| b|  c|", {3, 3}},
    {"region keeps outside lines", "top\x1b[5;1Hbot\x1b[2;4r\x1b[4;1H1\n2\n3", "top|1| 2|  3|bot", {3, 3}},
    {"su sd", "1\r\n2\r\n3\x1b[S", "2|3|||", {2, 1}},
    {"sd", "1\r\n2\r\n3\x1b[2T", "||1|2|3", {2, 1}},
    {"ri at top scrolls down", "1\r\n2\x1b[H\x1bM", "|1|2||", {0, 0}},
    {"decsc decrc", "ab\x1b" "7\x1b[4;4Hxy\x1b" "8Z", "abZ|||   xy|", {0, 3}},
    {"dec graphics", "\x1b(0qx\x1b(Bq", "─│q||||", {0, 3}},
    {"shift out to g1", "\x1b)0a\x0eq\x0fq", "a─q||||", {0, 3}},
    {"rep", "ab\x1b[3b", "abbbb||||", {0, 5}},
    {"decaln", "\x1b#8", "EEEEEEEEEE|EEEEEEEEEE|EEEEEEEEEE|EEEEEEEEEE|EEEEEEEEEE", {0, 0}},
    {"wide char", "a中b", "a中b||||", {0, 4}},
    {"wide char at last column wraps", "012345678中", "012345678|中|||", {1, 2}},
    {"wide char overwritten by narrow", "中\rx", "x||||", {0, 1}},
    {"narrow over spacer clears wide", "中\x1b[1;2Hx", " x||||", {0, 2}},
    {"combining mark", "e\xcc\x81x", "e\xcc\x81x||||", {0, 2}},
    {"invalid utf8 as replacement", "a\xff" "b\xe4\xb8" "c", "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c||||", {0, 5}},
    {"c1 csi in utf8", "\xc2\x9b" "2CX", "  X||||", {0, 3}},
    {"cancelled sequence", "\x1b[1\x18X", "X||||", {0, 1}},
    {"unknown csi ignored", "a\x1b[?999zb", "ab||||", {0, 2}},
    {"osc swallowed", "a\x1b]999;junk\x07" "b", "ab||||", {0, 2}},
    {"dcs swallowed", "a\x1bPqabc\x1b\\b", "ab||||", {0, 2}},
    {"apc swallowed", "a\x1b_Gfoo\x1b\\b", "ab||||", {0, 2}},
    {"insert mode", "abc\x1b[1;1H\x1b[4hX\x1b[4l", "Xabc||||", {0, 1}},
    {"lnm", "\x1b[20hab\ncd", "ab|cd|||", {1, 2}},
    {"origin mode", "\x1b[2;4r\x1b[?6h\x1b[1;1HX\x1b[9;1HY", "|X||Y|", {3, 1}},
    {"ris", "abc\x1b[2;3r\x1b" "c", "||||", {0, 0}},
    {"alternate screen 1049", "main\x1b[?1049halt\x1b[?1049l", "main||||", {0, 4}},
    {"alternate screen shows alt", "main\x1b[?1049h\x1b[Halt", "alt||||", {0, 3}},
    {"47 keeps alt content", "\x1b[?47hx\x1b[?47l\x1b[?47h", "x||||", {0, 1}},
    {"1047 clears alt on exit", "\x1b[?1047hx\x1b[?1047l\x1b[?1047h", "||||", {0, 1}},
};

TEST(TerminalScreen, TableOfStreams)
{
    for (const auto& c : screen_cases) {
        SCOPED_TRACE(c.name);
        // A new terminal for each case, since modes, scroll regions and tab stops set by one
        // stream would otherwise act on the next.
        Harness h(10, 5);
        h.feed(c.input);
        EXPECT_EQ(h.screen(), c.screen);
        // Counts cells, not bytes: "a中b" is five bytes long but ends on column 4, as the middle
        // character takes two cells.
        EXPECT_EQ(h.term.cursor_point(), c.cursor);
    }
}

// Cuts each escape sequence and each multibyte character at each possible place, so the parser has
// to carry its state from one feed to the next.
TEST(TerminalScreen, ByteAtATimeMatchesWholeChunk)
{
    for (const auto& c : screen_cases) {
        SCOPED_TRACE(c.name);
        // Both terminals start alike, so a difference can come only from how the input was cut.
        Harness whole(10, 5), split(10, 5);
        whole.feed(c.input);
        for (char ch : c.input)
            split.feed(std::string_view(&ch, 1));
        // Compared with the other terminal rather than the table, so this test fails for chunking
        // alone and not for a wrong table entry.
        EXPECT_EQ(split.screen(), whole.screen());
        EXPECT_EQ(split.term.cursor_point(), whole.term.cursor_point());
    }
}

} // namespace
} // namespace vh::term
