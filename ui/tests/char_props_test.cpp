#include "ui/char_props.h"

#include <gtest/gtest.h>

namespace vh::ui::unicode {
namespace {

TEST(CharPropsTest, AlphabeticAndNumeric)
{
    struct Case {
        char32_t cp;
        bool alphabetic;
        bool numeric;
    };
    const Case cases[] = {
        { U'a', true, false },       { U'Z', true, false },      { U'é', true, false },
        { U'ж', true, false },       { U'中', true, false },     { 0x0345, true, false }, // combining ypogegrammeni
        { U'1', false, true },       { 0x0663, false, true },    { 0x216B, true, true }, // Arabic-Indic three; Roman numeral twelve
        { 0x00BD, false, true },     { U'_', false, false },     { U'.', false, false },
        { U' ', false, false },      { 0x1F600, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << uint32_t(c.cp));
        EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
        EXPECT_EQ(is_numeric(c.cp), c.numeric);
    }
}

TEST(CharPropsTest, FullLowerCaseOfOneCodePoint)
{
    struct Case {
        char32_t cp;
        LowerCase lower;
    };
    const Case cases[] = {
        { U'A', { { U'a' }, 1 } },
        { U'a', { { U'a' }, 1 } },
        { U'É', { { U'é' }, 1 } },
        { 0x0130, { { U'i', 0x0307 }, 2 } }, // capital I with dot above grows to two code points
        { 0x03A3, { { 0x03C3 }, 1 } },       // capital sigma: the small sigma, never the final form, without context
        { 0x1E9E, { { 0x00DF }, 1 } },       // capital sharp s
        { 0x01C4, { { 0x01C6 }, 1 } },
        { 0x1F600, { { 0x1F600 }, 1 } },
        { U'1', { { U'1' }, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << uint32_t(c.cp));
        EXPECT_EQ(to_lower_full(c.cp), c.lower);
    }
}

} // namespace
} // namespace vh::ui::unicode
