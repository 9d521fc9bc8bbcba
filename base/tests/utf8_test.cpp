#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vh {
namespace {

TEST(Utf8, ValidityOfByteSequences)
{
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        { "", true },
        { "plain ascii text longer than eight bytes", true },
        { "h\xC3\xA9llo \xF0\x9F\x98\x80", true },
        { "\xEF\xBF\xBD", true },                 // U+FFFD
        { "\xF4\x8F\xBF\xBF", true },             // U+10FFFF
        { "\xED\xA0\x80", false },                // a surrogate
        { "\xC0\xAF", false },                    // overlong
        { "\xE0\x80\xAF", false },                // overlong, three bytes
        { "\xF4\x90\x80\x80", false },            // past U+10FFFF
        { "\xE2\x82", false },                    // cut short
        { "12345678\xE2\x82", false },            // cut short after an ASCII run
        { "\x80", false },                        // a lone continuation byte
        { "\xF8\x88\x80\x80\x80", false },        // five-byte form
        { "abcdefg\xC3\x28", false },             // a lead byte without its continuation
        { std::string_view("a\0b", 3), true },    // NUL is a valid code point
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
}

// Characters are scalar values, not bytes: the cut never splits one, and "..." follows the last kept one.
TEST(Utf8, TruncateWithEllipsisAt48Characters)
{
    std::string a48(48, 'a');
    std::string u48;
    for (int i = 0; i < 48; ++i)
        u48 += "\u00e4";
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", "" },
        { "alice", "alice" },
        { a48, a48 },
        { a48 + "b", a48 + "..." },
        { a48 + "bcdef", a48 + "..." },
        { u48, u48 },
        { u48 + "\u00f6", u48 + "..." },
        { std::string(47, 'a') + "\U0001F600x", std::string(47, 'a') + "\U0001F600..." },
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(truncate_with_ellipsis(name, 48), shown);
    }
}

} // namespace
} // namespace vh
