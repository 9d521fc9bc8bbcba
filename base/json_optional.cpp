/*
 * Tells a JSON null from any other value and builds the errors for a broken one. The reader
 * commits to null once the first non-space byte is n; before that it returns false without judging
 * the text, so the inner reader starts over from the first byte.
 */
#include "base/json_optional.h"

#include <fmt/format.h>

namespace vh::json {
namespace {

bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Line and column of the byte before `end` (the last one read), as the reader reports positions.
std::pair<size_t, size_t> position(std::string_view text, size_t end)
{
    size_t line = 1, column = 0;
    for (size_t i = 0; i < end && i < text.size(); ++i) {
        // A newline read last therefore gives the following line with column 0.
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return { line, column };
}

} // namespace

Error unexpected_identifier(size_t line, size_t column)
{
    return Error(fmt::format("expected ident at line {} column {}", line, column), ErrorKind::Parse);
}

Error unexpected_end_of_input(size_t line, size_t column)
{
    return Error(fmt::format("EOF while parsing a value at line {} column {}", line, column), ErrorKind::Parse);
}

Error trailing_characters(size_t line, size_t column)
{
    return Error(fmt::format("trailing characters at line {} column {}", line, column), ErrorKind::Parse);
}

namespace detail {

Result<bool> read_null(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && is_json_space(text[i]))
        ++i;
    // Empty or all-space text also ends here and is left to the inner reader.
    if (i == text.size() || text[i] != 'n')
        return false;
    ++i;
    for (char expected : std::string_view("ull")) {
        if (i == text.size()) {
            auto [line, column] = position(text, i);
            return unexpected_end_of_input(line, column);
        }
        // The index moves on before the position is taken, so the wrong byte is counted: "nuL"
        // gives column 3.
        if (text[i++] != expected) {
            auto [line, column] = position(text, i);
            return unexpected_identifier(line, column);
        }
    }
    while (i < text.size() && is_json_space(text[i]))
        ++i;
    if (i != text.size()) {
        // Here i still points at the extra byte, hence the + 1: "null x" gives column 6.
        auto [line, column] = position(text, i + 1);
        return trailing_characters(line, column);
    }
    return true;
}

} // namespace detail
} // namespace vh::json
