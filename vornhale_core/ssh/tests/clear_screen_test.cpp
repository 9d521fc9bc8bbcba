#include "vornhale_core/ssh/clear_screen.h"

#include <gtest/gtest.h>

using vh::core::is_clear_screen_only;

TEST(ClearScreen, RecognisesOnlyEraseThenHome)
{
    struct Case {
        const char* name;
        std::string chunk;
        bool expected;
    };
    const Case cases[] = {
        { "erase, line break, home", "\x1b[2J\r\n\x1b[H", true },
        { "home without a line break", "\x1b[2J\x1b[H", false },
        { "home before the erase does not count", "\x1b[H\x1b[2J\r\n\x1b[1;1f", true },
        { "printable byte after home", "\x1b[2J\r\n\x1b[H$", false },
        { "OSC ended by BEL is skipped", "\x1b[2J\r\n\x1b]0;t\x07\x1b[H", true },
        { "OSC ended by ESC backslash", "\x1b[2J\r\n\x1b]0;t\x1b\\\x1b[H", true },
        { "unterminated OSC", "\x1b[2J\r\n\x1b]0;t", false },
        { "erase alone", "\x1b[2J", false },
        { "home elsewhere", "\x1b[2J\r\n\x1b[2;1H", false },
        { "too short", "\x1b[2", false },
        { "no erase", "hello\r\n\x1b[H", false },
        { "cut-off CSI", "\x1b[2J\r\n\x1b[1;", false },
        { "ESC then other byte", "\x1b[2J\r\n\x1b" "7\x1b[H", false },
        { "ESC at the end", "\x1b[2J\r\n\x1b[H\x1b", false },
        { "tabs and spaces are fine", "\x1b[2J \t\n\x1b[1;1H ", true },
        { "UTF-8 byte after erase", "\x1b[2J\r\n\x1b[H\xc3\xa9", false },
        { "bytes before the erase are ignored", "junk\x1b[2J\n\x1b[f", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_clear_screen_only(std::string_view(c.chunk)), c.expected);
    }
}
