/*
 * Records the placeholders of a typed snippet and finds one's character range again in command
 * text that may have changed since. The lookup first seeks the whole snippet verbatim and adds the
 * stored offsets. Failing that, it walks the placeholders in order, searching for each text behind
 * the previous match. All matching runs on decoded characters, so byte offsets must not be mixed
 * in.
 */
#include "terminal_ui/snippet/snippet_fill.h"

#include "terminal_ui/text/text_utils.h"

#include <algorithm>

namespace vh::term_ui {

namespace {

std::optional<size_t> find_from(const std::vector<char32_t>& haystack, const std::vector<char32_t>& needle, size_t from)
{
    // An empty needle would match at once in std::search, so it is refused here; a start equal to
    // the size is allowed and finds nothing.
    if (needle.empty() || from > haystack.size())
        return std::nullopt;
    auto it = std::search(haystack.begin() + std::ptrdiff_t(from), haystack.end(), needle.begin(), needle.end());
    if (it == haystack.end())
        return std::nullopt;
    return size_t(it - haystack.begin());
}

} // namespace

SnippetFill build_snippet_fill(std::string text, const std::vector<SnippetPlaceholderSpec>& specs)
{
    SnippetFill fill;
    fill.text = std::move(text);
    for (const auto& spec : specs)
        if (spec.text && spec.start < spec.end)
            fill.placeholders.push_back({ *spec.text, spec.start, spec.end, false });
    return fill;
}

std::optional<size_t> rfind_char_index(std::string_view text, std::string_view needle)
{
    auto hay = chars_vec(text);
    auto pin = chars_vec(needle);
    // std::find_end returns the end for an empty needle, which the check below would report as not
    // found.
    if (pin.empty())
        return hay.size();
    if (pin.size() > hay.size())
        return std::nullopt;
    auto it = std::find_end(hay.begin(), hay.end(), pin.begin(), pin.end());
    if (it == hay.end())
        return std::nullopt;
    return size_t(it - hay.begin());
}

std::optional<std::pair<size_t, size_t>> locate_snippet_placeholder(std::string_view command_text,
                                                                    const SnippetFill& fill, size_t index)
{
    if (index >= fill.placeholders.size() || fill.placeholders[index].edited)
        return std::nullopt;
    const auto& target = fill.placeholders[index];
    // Taking the last occurrence skips earlier text: in "sudo ssh -p 22 host" the snippet starts
    // at 5, so stored offsets 7 to 9 become 12 to 14.
    if (auto at = rfind_char_index(command_text, fill.text))
        return std::pair { *at + target.start, *at + target.end };

    auto command = chars_vec(command_text);
    size_t position = 0;
    for (size_t i = 0; i <= index; ++i) {
        const auto& placeholder = fill.placeholders[i];
        if (placeholder.edited || placeholder.text.empty()) {
            if (i == index)
                return std::nullopt;
            continue;
        }
        auto needle = chars_vec(placeholder.text);
        auto found = find_from(command, needle, position);
        if (i == index) {
            if (!found)
                return std::nullopt;
            return std::pair { *found, *found + needle.size() };
        }
        // A missing earlier placeholder leaves the position unchanged, so later ones can still be
        // found.
        if (found)
            position = *found + needle.size();
    }
    return std::nullopt;
}

} // namespace vh::term_ui
