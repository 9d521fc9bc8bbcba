// Properties of single code points on ICU, for word motion and query matching: Alphabetic, Numeric (general
// category N) and the full lower case of one code point taken without context.
#pragma once

#include <cstdint>

namespace vh::ui::unicode {

bool is_alphabetic(uint32_t code_point);
bool is_numeric(uint32_t code_point);

// A full lower-case mapping is at most three code points long.
struct LowerCase {
    char32_t code_points[3] {};
    uint8_t count = 0;

    bool operator==(const LowerCase&) const = default;
};

// The full (not simple) lower case with no context rules: "İ" gives "i̇", a capital sigma always the small one.
LowerCase to_lower_full(uint32_t code_point);

} // namespace vh::ui::unicode
