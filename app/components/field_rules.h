// The account field rules and the validators the application's forms share. A rule takes the field's text and
// answers nothing (valid) or the message to show under the field; every rule lets the empty text pass, because the
// field's required check runs first. Characters are Unicode scalar values, never bytes.
#pragma once

#include "primitives/form/validators.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

std::optional<std::string> validate_pin(std::string_view text);
std::optional<std::string> validate_email(std::string_view text);
std::optional<std::string> validate_username(std::string_view text);
std::optional<std::string> validate_account_password(std::string_view text);
// An empty text passes; otherwise an optional '+' then only ASCII digits, a value of 1 to 65535.
std::optional<std::string> validate_port(std::string_view text);

inline constexpr std::string_view passwords_mismatch_text = "Passwords do not match";
inline constexpr std::string_view pins_mismatch_text = "PINs do not match";
inline constexpr std::string_view port_invalid_text = "Enter a valid port (1-65535)";

// The validator library of the forms, over a form's values record `V`.
template<typename V>
using FieldValidator = std::function<std::optional<std::string>(const std::string& text, const V& values)>;

template<typename V>
FieldValidator<V> password_length_validator()
{
    return [](const std::string& text, const V&) { return validate_account_password(text); };
}
template<typename V>
FieldValidator<V> username_validator()
{
    return [](const std::string& text, const V&) { return validate_username(text); };
}
template<typename V>
FieldValidator<V> email_validator()
{
    return [](const std::string& text, const V&) { return validate_email(text); };
}
template<typename V>
FieldValidator<V> pin_validator()
{
    return [](const std::string& text, const V&) { return validate_pin(text); };
}
template<typename V>
FieldValidator<V> port_validator()
{
    return [](const std::string& text, const V&) { return validate_port(text); };
}
// The text must equal `other(values)` byte for byte (no trimming); the message otherwise.
template<typename V>
FieldValidator<V> equals_field_validator(std::function<const std::string&(const V&)> other, std::string_view message)
{
    return [other = std::move(other), message = std::string(message)](const std::string& text,
                                                                       const V& values) -> std::optional<std::string> {
        if (text != other(values))
            return message;
        return std::nullopt;
    };
}
// The host form's rules that read its authentication mode (`values.auth_mode`: 0 password, 1 saved profile, 2 key):
// each field is needed only in the modes that use it, and then a blank text fails.
template<typename V>
FieldValidator<V> needed_in_mode_validator(bool (*needed)(uint8_t mode), std::string_view message)
{
    return [needed, message = std::string(message)](const std::string& text, const V& values) -> std::optional<std::string> {
        if (needed(values.auth_mode) && primitives::is_blank(text))
            return message;
        return std::nullopt;
    };
}
template<typename V>
FieldValidator<V> host_profile_validator()
{
    return needed_in_mode_validator<V>([](uint8_t mode) { return mode == 1; }, "Select a saved profile");
}
template<typename V>
FieldValidator<V> host_username_validator()
{
    return needed_in_mode_validator<V>([](uint8_t mode) { return mode != 1; }, "Username is required");
}
template<typename V>
FieldValidator<V> host_key_validator()
{
    return needed_in_mode_validator<V>([](uint8_t mode) { return mode == 2; }, "Select a saved key");
}
// Equal to the PIN field first ("PINs do not match"), then the PIN rule.
template<typename V>
FieldValidator<V> confirm_pin_validator(std::function<const std::string&(const V&)> pin)
{
    return [pin = std::move(pin)](const std::string& text, const V& values) -> std::optional<std::string> {
        if (text != pin(values))
            return std::string(pins_mismatch_text);
        return validate_pin(text);
    };
}

} // namespace vh::app
