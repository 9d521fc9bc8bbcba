/*
 * Turns a key name into its cap text: an exact, case-sensitive table lookup first, then
 * `capitalize_first` for names the table lacks.
 */
#include "app/components/key_display.h"

#include "app/components/avatar.h"
#include "terminal_ui/text/text_utils.h"

#include <array>
#include <utility>

namespace vh::app {

std::string capitalize_first(std::string_view text)
{
    if (text.empty())
        return {};
    std::vector<char32_t> chars = term_ui::chars_vec(text);
    std::string first = term_ui::to_utf8({ chars.front() });
    // Bytes that don't decode cleanly encode back differently, so `first.size()` would not match
    // the input's first character and the cut below would fall in the wrong place.
    if (!text.starts_with(first))
        return std::string(text);
    return avatar_initial(first) + std::string(text.substr(first.size()));
}

std::string key_display_text(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> fixed { {
        { "cmd", "\xE2\x8C\x98" },
        { "alt", "Alt" },
        { "ctrl", "Ctrl" },
        { "shift", "\xE2\x87\xA7" },
        { "space", "\xE2\x90\xA3" },
        { "enter", "\xE2\x86\xA9" },
        { "escape", "\xE2\x8E\x8B" },
    } };
    for (const auto& [key, text] : fixed)
        if (key == name)
            return std::string(text);
    return capitalize_first(name);
}

} // namespace vh::app
