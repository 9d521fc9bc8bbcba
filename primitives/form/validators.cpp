#include "primitives/form/validators.h"

#include "ui/unicode.h"

#include <cstdint>

namespace vh::primitives {

namespace {

// Decodes one scalar at `i`; malformed input yields U+FFFD and advances one byte.
char32_t next_scalar(std::string_view s, size_t& i)
{
    auto b = uint8_t(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto cont = uint8_t(s[i + size_t(k)]);
        if ((cont >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    i += size_t(len);
    return c;
}

} // namespace

bool is_blank(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
        if (!ui::unicode::is_white_space(next_scalar(text, i)))
            return false;
    return true;
}

size_t char_count(std::string_view text)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n)
        next_scalar(text, i);
    return n;
}

std::optional<std::string> check_required(std::string_view text, const std::string& message)
{
    if (is_blank(text))
        return message;
    return std::nullopt;
}

std::optional<std::string> check_exact_length(std::string_view text, size_t count, const std::string& message)
{
    if (char_count(text) != count)
        return message;
    return std::nullopt;
}

} // namespace vh::primitives
