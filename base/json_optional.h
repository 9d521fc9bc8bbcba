// Optional members: the one rule by which a member that may hold null is read, from JSON text (sidecar lines,
// server responses, stored settings) or from a parsed value (vault records, sync responses). Null is absent;
// anything else goes to the inner kind's reader, whose result or error is the result.
#pragma once

#include "base/json.h"

#include <optional>
#include <string_view>

namespace vh::json {

// The reader's errors for a broken "null": a letter other than the expected one ("nuL"), or input that ends
// first ("nul"). Line and column are 1-based and count the bytes read so far on the line.
Error unexpected_identifier(size_t line, size_t column);
Error unexpected_end_of_input(size_t line, size_t column);
Error trailing_characters(size_t line, size_t column);

namespace detail {
// Absent (true) when the text is null with optional white space around; an error for a broken null; false when
// the value is something else and belongs to the inner reader.
Result<bool> read_null(std::string_view text);
} // namespace detail

// Reads a member's value from its JSON text: white space (space, tab, line feed, carriage return), then null or
// a value of T.
template<typename T>
Result<std::optional<T>> read_optional(std::string_view text)
{
    auto is_null = detail::read_null(text);
    if (!is_null)
        return std::move(is_null).error();
    if (*is_null)
        return std::optional<T> {};
    auto value = from_text<T>(text);
    if (!value)
        return std::move(value).error();
    return std::optional<T>(std::move(*value));
}

// Reads a member from a parsed value, consuming it: null is absent, anything else goes to T's reader.
template<typename T>
Result<std::optional<T>> read_optional_value(Value&& value)
{
    if (value.is_null())
        return std::optional<T> {};
    Value owned = std::move(value);
    auto v = Codec<T>::read(owned);
    if (!v)
        return std::move(v).error();
    return std::optional<T>(std::move(*v));
}

} // namespace vh::json
