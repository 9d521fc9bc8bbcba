/*
 * Turns embedded theme documents into immutable shared themes. The list is read from the theme
 * folder, where a bad document is tolerated, while the two defaults come from a separate embedded
 * set, where a bad one stops the program. Both are kept in function-local statics, so the work is
 * done once, on first use.
 */
#include "app/theme/builtin_themes.h"

#include "app/assets/app_assets.h"

#include <algorithm>
#include <array>

namespace vh::embedded {
std::span<const EmbeddedFile> fallback_themes();
} // namespace vh::embedded

namespace vh::app {
namespace {

// The size is written out: a name too many does not compile, but one too few leaves an empty name
// at the end, so change the number along with the list.
constexpr std::array<std::string_view, 57> file_names {
    "atom-one-dark.json", "atom-one-light.json", "ayu-dark.json", "ayu-light.json", "catppuccin-latte.json",
    "catppuccin-mocha.json", "vornhale-dark.json", "vornhale-light.json", "dracula-alucard.json", "dracula.json",
    "everforest-dark.json", "everforest-light.json", "fleet-dark.json", "fleet-gray.json", "fleet-light.json",
    "fleet-purple.json", "flexoki-dark.json", "flexoki-light.json", "gruvbox-dark.json", "gruvbox-light.json",
    "jetbrains-dark.json", "jetbrains-light.json", "kanagawa-dragon.json", "kanagawa-lotus.json",
    "kanagawa-wave.json", "monokai-light-sun.json", "monokai-light.json", "monokai-machine.json",
    "monokai-octagon.json", "monokai-ristretto.json", "monokai-spectrum.json", "monokai.json", "nord-dark.json",
    "nord-light.json", "rose-pine-dawn.json", "rose-pine-moon.json", "rose-pine.json", "snazzy.json",
    "solarized-dark.json", "solarized-light.json", "harbor-dark.json", "harbor-light.json", "tokyo-day.json",
    "tokyo-night.json", "winter-day.json", "winter-night.json", "xcode-bare.json", "xcode-civic.json",
    "xcode-default-dark.json", "xcode-default-light.json", "xcode-dusk.json", "xcode-high-contrast-dark.json",
    "xcode-low-key.json", "xcode-midnight.json", "xcode-presentation-dark.json", "xcode-presentation-light.json",
    "xcode-sunset.json",
};

// Has no failure result, because `choose_theme` turns here when a name matches nothing and there
// is no further theme to fall back on.
std::shared_ptr<const Theme> fallback(std::string_view file)
{
    auto bytes = find_embedded(embedded::fallback_themes(), file);
    check(bytes.has_value(), "fallback theme missing from the build");
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto document = read_theme_document(text).value_or_abort("the fallback theme is a fixed text");
    return std::make_shared<const Theme>(build_theme(document));
}

} // namespace

std::span<const std::string_view> builtin_theme_file_names()
{
    return file_names;
}

std::optional<Theme> load_builtin_theme(std::string_view file_name)
{
    auto text = embedded_theme_files(file_name);
    if (!text)
        return std::nullopt;
    auto document = read_theme_document(*text);
    if (!document)
        return std::nullopt;
    return build_theme(*document);
}

const std::vector<std::shared_ptr<const Theme>>& builtin_themes()
{
    static const auto themes = [] {
        std::vector<std::shared_ptr<const Theme>> out;
        for (auto name : file_names) {
            // A document that does not read is left out; its name falls back like an unknown one.
            if (auto theme = load_builtin_theme(name))
                out.push_back(std::make_shared<const Theme>(std::move(*theme)));
        }
        // The sort gives the order of the list; themes of equal name keep their file order, and
        // `choose_theme` takes the first of them.
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        return out;
    }();
    return themes;
}

std::shared_ptr<const Theme> default_theme_ref(WindowAppearance appearance)
{
    static const auto dark = fallback("vornhale-dark.json");
    static const auto light = fallback("vornhale-light.json");
    // Relies on the order of the enumerators: both light values must come before `Dark`, and
    // `VibrantDark` after it. The first call builds both themes, whichever is asked for.
    return appearance >= WindowAppearance::Dark ? dark : light;
}

Theme default_theme_for_appearance(WindowAppearance appearance)
{
    return *default_theme_ref(appearance);
}

} // namespace vh::app
