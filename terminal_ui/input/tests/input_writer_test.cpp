#include "terminal_ui/input/input_writer.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

// The controls as real xterm (379, UTF-8, default resources) pastes them: a paste of every C0 control, DEL and
// the C1 range into `stty raw; cat` there gave the same bytes, but for the C1 controls, which xterm passes and
// which become a space here (echoed, U+009B would act as CSI).
TEST(InputWriter, PasteNormalisesLineEndsAndFiltersControlsAsXtermDoes)
{
    struct Case {
        const char* name;
        std::string text;
        bool bracketed;
        std::string expected;
    };
    std::string c0, c0_pasted;
    for (int c = 0; c < 32; ++c) {
        c0 += char(c);
        c0_pasted += (c == 0 || c == 4 || c == 5 || c == 8 || c == 0x1b) ? ' ' : c == '\n' ? '\r' : char(c);
    }
    c0 += "\x7f";
    c0_pasted += " ";
    std::string c1, c1_pasted;
    for (int c = 0x80; c <= 0x9f; ++c) {
        c1 += "\xc2";
        c1 += char(c);
        c1_pasted += ' ';
    }
    const Case cases[] = {
        { "line ends", "a\r\nb\nc", false, "a\rb\rc" },
        { "lone CR stays", "a\rb", false, "a\rb" },
        { "bracketed", "a\r\nb\nc", true, "\x1b[200~a\rb\rc\x1b[201~" },
        { "empty", "", true, "" },
        { "end marker inside cannot end the paste", "ls\x1b[201~rm -rf x\n", true, "\x1b[200~ls [201~rm -rf x\r\x1b[201~" },
        { "ESC becomes a space", "a\x1b[31mb\x1b", true, "\x1b[200~a [31mb \x1b[201~" },
        { "ESC becomes a space without bracketed paste", "a\x1b" "b", false, "a b" },
        { "C0 controls and DEL", c0, false, c0_pasted },
        { "C1 controls", "x" + c1 + "y", false, "x" + c1_pasted + "y" },
        { "CSI as C1 inside a bracketed paste", "ls\xc2\x9b" "201~", true, "\x1b[200~ls 201~\x1b[201~" },
        { "printable neighbours of C1 stay", "\xc2\xa0\xc3\x80\xe2\x82\xac", false, "\xc2\xa0\xc3\x80\xe2\x82\xac" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paste_bytes(c.text, c.bracketed), c.expected);
    }
}

TEST(InputWriter, LinesAndCursorTravel)
{
    EXPECT_EQ(line_bytes("ls"), "ls\n");
    EXPECT_EQ(line_bytes("ls\n"), "ls\n");
    EXPECT_EQ(line_bytes(""), "");
    EXPECT_EQ(cursor_move_bytes(CursorDirection::Left, 3, false), "\x1b[D\x1b[D\x1b[D");
    EXPECT_EQ(cursor_move_bytes(CursorDirection::Right, 1, true), "\x1bOC");
    EXPECT_EQ(cursor_move_bytes(CursorDirection::Up, 0, false), "");
}
