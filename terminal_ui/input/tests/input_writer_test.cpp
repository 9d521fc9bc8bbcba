#include "terminal_ui/input/input_writer.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

TEST(InputWriter, PasteNormalisesLineEndsAndCannotEndBracketedPasteEarly)
{
    struct Case {
        const char* name;
        std::string text;
        bool bracketed;
        std::string expected;
    };
    const Case cases[] = {
        { "line ends", "a\r\nb\nc", false, "a\rb\rc" },
        { "lone CR stays", "a\rb", false, "a\rb" },
        { "bracketed", "a\r\nb\nc", true, "\x1b[200~a\rb\rc\x1b[201~" },
        { "empty", "", true, "" },
        { "end marker inside is stripped", "ls\x1b[201~rm -rf x\n", true, "\x1b[200~lsrm -rf x\r\x1b[201~" },
        { "other ESC bytes are stripped", "a\x1b[31mb\x1b", true, "\x1b[200~a[31mb\x1b[201~" },
        { "ESC kept without bracketed paste", "a\x1b" "b", false, "a\x1b" "b" },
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
