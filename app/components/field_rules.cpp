#include "app/components/field_rules.h"

#include "terminal_ui/text/text_utils.h"

#include <charconv>

namespace vh::app {

std::optional<std::string> validate_pin(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    auto chars = term_ui::chars_vec(text);
    for (char32_t c : chars)
        if (c < U'0' || c > U'9')
            return "PIN must be numbers only";
    if (chars.size() < 4)
        return "PIN must be at least 4 digits";
    if (chars.size() > 12)
        return "PIN must be 12 digits or fewer";
    return std::nullopt;
}

std::optional<std::string> validate_email(std::string_view text)
{
    std::string_view trimmed = term_ui::trim(text);
    if (trimmed.empty())
        return std::nullopt;
    size_t at = trimmed.find('@');
    bool valid = at != std::string_view::npos && at > 0 && at + 1 < trimmed.size()
        && trimmed.find('.', at + 1) != std::string_view::npos;
    if (!valid)
        return "Enter a valid email address";
    return std::nullopt;
}

std::optional<std::string> validate_username(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    size_t count = primitives::char_count(text);
    if (count < 3)
        return "Username must be at least 3 characters";
    if (count > 32)
        return "Username must be 32 characters or fewer";
    if (term_ui::trim(text).size() != text.size())
        return "Username cannot have leading or trailing spaces";
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return "Username can only contain letters, numbers, underscores, and hyphens";
    }
    return std::nullopt;
}

std::optional<std::string> validate_account_password(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    size_t count = primitives::char_count(text);
    if (count < 8)
        return "Password must be at least 8 characters";
    if (count > 256)
        return "Password must be 256 characters or fewer";
    return std::nullopt;
}

std::optional<std::string> validate_port(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    if (digits.empty())
        return std::string(port_invalid_text);
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::string(port_invalid_text);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return std::string(port_invalid_text);
    return std::nullopt;
}

} // namespace vh::app
