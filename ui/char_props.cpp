/*
 * Answers class questions from ICU's property data and lower-cases through ICU's string routine,
 * because one code point can become several. ASCII takes a short cut without ICU, and input that
 * cannot be converted comes back unchanged.
 */
#include "ui/char_props.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace vh::ui::unicode {

bool is_alphabetic(uint32_t cp) { return u_hasBinaryProperty(UChar32(cp), UCHAR_ALPHABETIC); }

bool is_numeric(uint32_t cp) { return (U_GET_GC_MASK(UChar32(cp)) & U_GC_N_MASK) != 0; }

LowerCase to_lower_full(uint32_t cp)
{
    LowerCase out;
    if (cp < 0x80) {
        out.code_points[0] = cp >= 'A' && cp <= 'Z' ? char32_t(cp + 32) : char32_t(cp);
        out.count = 1;
        return out;
    }
    // A code point above 0xFFFF takes two UTF-16 units. One above 0x10FFFF has no UTF-16 form, so
    // the append reports an error.
    UChar src[2];
    int32_t src_len = 0;
    UBool error = false;
    U16_APPEND(src, src_len, 2, UChar32(cp), error);
    if (error) {
        out.code_points[0] = char32_t(cp);
        out.count = 1;
        return out;
    }
    // A lone code point has no neighbours, so the context rules (final sigma and the like) never apply.
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strToLower(dest, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || len <= 0) {
        out.code_points[0] = char32_t(cp);
        out.count = 1;
        return out;
    }
    // Reads whole code points, joining surrogate pairs; the count check keeps writes inside the
    // three slots.
    for (int32_t i = 0; i < len && out.count < 3;) {
        UChar32 c;
        U16_NEXT(dest, i, len, c);
        out.code_points[out.count++] = char32_t(c);
    }
    return out;
}

} // namespace vh::ui::unicode
