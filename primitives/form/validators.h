// The built-in field checks. Each keeps only its parameters and answers with the message when the text fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vh::primitives {

// Empty or only Unicode white space.
bool is_blank(std::string_view text);
// Unicode scalar values, not bytes; invalid bytes count one each.
size_t char_count(std::string_view text);

std::optional<std::string> check_required(std::string_view text, const std::string& message);
std::optional<std::string> check_exact_length(std::string_view text, size_t count, const std::string& message);

} // namespace vh::primitives
