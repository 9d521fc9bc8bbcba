// An account's avatar: its picture (only through the avatar cache, which takes plain names on the API origin), else
// the upper-cased first letter of the username on a circle in the account's colour, else a blank circle.
#pragma once

#include "app/theme/theme.h"
#include "ui/element.h"
#include "ui/style.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

struct AvatarProfile {
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
};

// "red", "green", "yellow", "cyan", "magenta" (exact); anything else is blue.
const Rgba& avatar_circle_colour(std::string_view avatar_color, const ThemeColors& colours);
// The first character of the username in full upper case ("ß" gives "SS"); U+0000 for an empty name.
std::string avatar_initial(std::string_view username);
// The avatar name to load through the cache: a plain name as it is, or the cache's own download URL of a plain
// name; none for any other URL, which draws the initial instead.
std::optional<std::string> avatar_cache_name(std::string_view avatar_url);

// An avatar without a profile shows the active account's; pictures come from the accounts' avatar folder.
struct Avatar {
    ui::StyleRefinement style;
    std::optional<AvatarProfile> profile;

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

} // namespace vh::app
