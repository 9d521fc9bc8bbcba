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

// Simple lower case maps each scalar value to one (no "ss", no added dot); what is not valid UTF-8 is kept byte
// for byte.
TEST(Utf8, LowerUnicodeOneScalarValueAtATime)
{
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view lower;
    };
    const Case cases[] = {
        { "empty", "", "" },
        { "ascii", "Alice@Example.ORG 42", "alice@example.org 42" },
        { "latin", "\u00c4DA \u00d6l \u00dcber", "\u00e4da \u00f6l \u00fcber" },
        { "greek capitals", "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3", "\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03c5\u03c3" },
        { "cyrillic", "\u041c\u041e\u0421\u041a\u0412\u0410", "\u043c\u043e\u0441\u043a\u0432\u0430" },
        { "sharp s stays one letter", "STRA\u00dfE", "stra\u00dfe" },
        { "dotted capital I is a plain i", "\u0130stanbul", "istanbul" },
        { "four-byte letters", "\U00010400", "\U00010428" }, // Deseret
        { "no case", "\u65e5\u672c \U0001F600", "\u65e5\u672c \U0001F600" },
        { "already lower", "caf\u00e9", "caf\u00e9" },
        { "invalid bytes kept", "A\xFF" "B\xC3", "a\xFF" "b\xC3" },
        { "a lone continuation byte", "\x80Z", "\x80z" },
        { "a surrogate's bytes kept", "\xED\xA0\x80Q", "\xED\xA0\x80q" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lower_unicode(c.text), c.lower);
    }
}

} // namespace
} // namespace vh
