/*
 * Covers the hex helpers from the single digit up to whole byte strings. Encoding gives lower
 * case, decoding takes either case, and malformed text yields a Parse error with a fixed message.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

namespace vh {
namespace {

TEST(Hex, DigitValues)
{
    // The refused characters include the direct neighbours of each accepted range: '/' and ':'
    // around the digits, '@' and 'G' around the capitals, '`' and 'g' around the small letters.
    struct Case {
        char c;
        int expected;
    } cases[] = {
        { '0', 0 }, { '9', 9 }, { 'a', 10 }, { 'f', 15 }, { 'A', 10 }, { 'F', 15 },
        { 'g', -1 }, { 'G', -1 }, { '/', -1 }, { ':', -1 }, { '@', -1 }, { '`', -1 }, { ' ', -1 }, { '\0', -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "char " << int(c.c));
        EXPECT_EQ(hex_value(c.c), c.expected);
    }
}

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase)
{
    const std::vector<uint8_t> bytes { 0x00, 0x01, 0x7f, 0x80, 0xab, 0xff };
    EXPECT_EQ(to_hex(bytes), "00017f80abff");
    EXPECT_EQ(to_hex({}), "");
    for (std::string_view text : { "00017f80abff", "00017F80ABFF", "00017f80ABff" }) {
        SCOPED_TRACE(text);
        auto decoded = from_hex(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
        EXPECT_EQ(*decoded, bytes);
    }
    auto empty = from_hex("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(Hex, RejectsMalformedText)
{
    // An odd length is reported before any bad digit: "00 01" has five characters and fails on
    // length despite its space, while "00 1" has four and fails on the space.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        { "abc", "odd number of hex digits" },
        { "0g", "invalid hex digit" },
        { "g0", "invalid hex digit" },
        { "00 1", "invalid hex digit" },
        { "00 01", "odd number of hex digits" },
        { "0x00", "invalid hex digit" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = from_hex(c.text);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), c.message);
        EXPECT_EQ(decoded.error().kind(), ErrorKind::Parse);
    }
}

} // namespace
} // namespace vh
