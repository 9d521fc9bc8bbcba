/*
 * Holds the table of embedded font families and loads one into the text system when its name is
 * asked for. The free load_font_family ignores names outside the table, makes sure the application
 * has a registry and passes the name on to it. The registry reads the family's files through one
 * callback, hands them over together through another and then remembers the name under a mutex.
 */
#include "app/storage/font_registry.h"

#include "app/errors/app_errors.h"
#include "ui/app.h"
#include "ui/text_system.h"

namespace vh::app {

const std::vector<BuiltInFontFamily>& built_in_font_families()
{
    // Built on first use and kept until the program ends, so pointers into it stay valid. Each
    // path must exist as an asset, or loading its family fails.
    static const std::vector<BuiltInFontFamily> families {
        { "Inter",
          { "fonts/inter/Inter-Thin.ttf", "fonts/inter/Inter-ExtraLight.ttf", "fonts/inter/Inter-Light.ttf",
            "fonts/inter/Inter-Regular.ttf", "fonts/inter/Inter-Medium.ttf", "fonts/inter/Inter-SemiBold.ttf",
            "fonts/inter/Inter-Bold.ttf", "fonts/inter/Inter-ExtraBold.ttf", "fonts/inter/Inter-Black.ttf" } },
        { "Symbols Nerd Font Mono", { "fonts/symbols/SymbolsNerdFontMono-Regular.ttf" } },
        { "SauceCodePro Nerd Font Mono",
          { "fonts/saucecode/SauceCodeProNerdFontMono-Regular.ttf",
            "fonts/saucecode/SauceCodeProNerdFontMono-Bold.ttf" } },
        { "Hack Nerd Font", { "fonts/hack/HackNerdFont-Regular.ttf", "fonts/hack/HackNerdFont-Bold.ttf" } },
        { "IoskeleyMonoTerm Nerd Font Mono",
          { "fonts/ioskeley/IoskeleyMonoTerm-Regular.ttf", "fonts/ioskeley/IoskeleyMonoTerm-Bold.ttf" } },
        { "JetBrainsMono Nerd Font",
          { "fonts/jetbrains/JetBrainsMonoNerdFont-Regular.ttf", "fonts/jetbrains/JetBrainsMonoNerdFont-Bold.ttf" } },
        { "GeistMono Nerd Font",
          { "fonts/geist/GeistMonoNerdFont-Regular.otf", "fonts/geist/GeistMonoNerdFont-Bold.otf" } },
        { "SpaceMono Nerd Font Mono",
          { "fonts/space/SpaceMonoNerdFontMono-Regular.ttf", "fonts/space/SpaceMonoNerdFontMono-Bold.ttf" } },
        { "VictorMono Nerd Font",
          { "fonts/victor/VictorMonoNerdFont-Regular.ttf", "fonts/victor/VictorMonoNerdFont-Bold.ttf" } },
    };
    return families;
}

const BuiltInFontFamily* find_built_in_font_family(std::string_view name)
{
    for (const auto& family : built_in_font_families()) {
        if (family.name == name)
            return &family;
    }
    return nullptr;
}

FontRegistryState::FontRegistryState(FontAssetLoader load_asset, FontInstaller install_fonts)
    : m_load_asset(std::move(load_asset)), m_install_fonts(std::move(install_fonts)),
      m_loaded(std::make_unique<Loaded>())
{
}

bool FontRegistryState::is_loaded(std::string_view family) const
{
    // The set compares with std::less<>, so the view is looked up without building a string.
    std::lock_guard lock(m_loaded->mutex);
    return m_loaded->names.contains(family);
}

Result<void> FontRegistryState::load_font_family(std::string_view name)
{
    const auto* family = find_built_in_font_family(name);
    if (!family)
        return ok(); // a system font or a misspelt name: nothing of ours to load
    if (is_loaded(name))
        return ok();

    std::vector<ui::AssetBytes> files;
    files.reserve(family->files.size());
    // All files are gathered before any is handed over: if the last of Inter's nine were absent,
    // the text system would receive none of the other eight.
    for (auto path : family->files) {
        auto bytes = m_load_asset(path);
        if (!bytes)
            return fail("load font family " + std::string(name) + ": " + bytes.error().to_string(),
                        bytes.error().kind(), bytes.error().native_code());
        // Two layers: the Result tells whether reading failed, the optional inside it whether the
        // asset exists.
        if (!*bytes)
            return embedded_font_missing_error(name, path);
        files.push_back(std::move(**bytes));
    }
    auto installed = m_install_fonts(std::move(files));
    if (!installed)
        return installed;

    // Reached only after the install succeeded; recording the name earlier would make a failed
    // family count as loaded and keep later calls from trying again.
    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names.emplace(name);
    return ok();
}

void init_font_registry(ui::App& app)
{
    // A second registry would start with an empty set and load families again that the text system
    // already holds.
    if (app.has_global<FontRegistryState>())
        return;
    // The registry lives in the application's globals, so the application outlives these two functions.
    auto load_asset = [&app](std::string_view path) -> Result<std::optional<ui::AssetBytes>> {
        return app.load_asset(path);
    };
    auto install_fonts = [](std::vector<ui::AssetBytes> files) { return ui::TextSystem::instance().add_fonts(std::move(files)); };
    app.set_global(FontRegistryState(std::move(load_asset), std::move(install_fonts)));
}

Result<void> load_font_family(ui::App& app, std::string_view family)
{
    // Tested before the registry is touched, so a system font name does not install one.
    if (!find_built_in_font_family(family))
        return ok();
    init_font_registry(app);
    return app.global<FontRegistryState>().load_font_family(family);
}

} // namespace vh::app
