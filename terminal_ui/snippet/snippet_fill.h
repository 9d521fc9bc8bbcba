// Snippet placeholder filling: after a snippet with placeholders is typed into the shell, the view keeps a
// fill so Tab and Shift+Tab move the shell's cursor between placeholders. This holds the record, how it is
// built, and how a placeholder is found again in the command text now on the screen. Offsets count characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::term_ui {

struct SnippetPlaceholder {
    std::string text;
    size_t start;        // character offsets inside the fill's text, end exclusive
    size_t end;
    bool edited = false; // typed over: its text on the screen is no longer known
};

struct SnippetFill {
    std::string text; // the expanded snippet exactly as written to the shell
    std::vector<SnippetPlaceholder> placeholders;
    size_t active_index = 0;
    bool cursor_placed = false;
    bool awaiting_echo = true;
};

// A placeholder as the application's expansion gives it.
struct SnippetPlaceholderSpec {
    std::optional<std::string> text;
    size_t start;
    size_t end;
};

// Keeps the specifications with a text and a non-empty range, in order.
SnippetFill build_snippet_fill(std::string text, const std::vector<SnippetPlaceholderSpec>& specs);

// The character range of placeholder `index` within the command text, or nothing.
std::optional<std::pair<size_t, size_t>> locate_snippet_placeholder(std::string_view command_text,
                                                                    const SnippetFill& fill, size_t index);

// Character index where the last occurrence of the needle starts; an empty needle gives the character count.
std::optional<size_t> rfind_char_index(std::string_view text, std::string_view needle);

} // namespace vh::term_ui
