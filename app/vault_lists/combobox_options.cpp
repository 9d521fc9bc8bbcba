#include "app/vault_lists/combobox_options.h"

namespace vh::app {

std::vector<std::string> terminal_font_families()
{
    return { "SauceCodePro Nerd Font Mono", "Hack Nerd Font",      "IoskeleyMonoTerm Nerd Font Mono",
             "JetBrainsMono Nerd Font",     "GeistMono Nerd Font", "SpaceMono Nerd Font Mono",
             "VictorMono Nerd Font" };
}

std::vector<std::string> app_font_families() { return { "Inter", ".SystemUIFont" }; }

std::vector<std::string> font_family_choices(std::string_view setting_key)
{
    return setting_key == "terminal-font-family" ? terminal_font_families() : app_font_families();
}

primitives::ComboBoxState<ThemeNameSetting> theme_name_options(
    const std::vector<std::string>& theme_names, std::optional<std::string> current,
    std::function<void(const ThemeNameSetting&, ui::Window&, ui::App&)> on_change)
{
    std::vector<std::pair<std::string, ThemeNameSetting>> options;
    for (const auto& name : theme_names)
        options.emplace_back(name, ThemeNameSetting { name });
    std::optional<ThemeNameSetting> chosen;
    if (current)
        chosen = ThemeNameSetting { *current };
    return combobox_options(std::move(options), std::move(chosen), std::move(on_change));
}

primitives::ComboBoxState<FontFamilySetting> font_family_options(
    std::string_view setting_key, std::optional<std::string> current,
    std::function<void(const FontFamilySetting&, ui::Window&, ui::App&)> on_change)
{
    std::vector<std::pair<std::string, FontFamilySetting>> options;
    for (auto& family : font_family_choices(setting_key))
        options.emplace_back(family, FontFamilySetting { family });
    std::optional<FontFamilySetting> chosen;
    if (current)
        chosen = FontFamilySetting { *current };
    return combobox_options(std::move(options), std::move(chosen), std::move(on_change));
}

primitives::ComboBoxState<AccountOption> account_options(
    const std::vector<AccountOption>& records, std::optional<uint32_t> current,
    std::function<void(const AccountOption&, ui::Window&, ui::App&)> on_change)
{
    std::vector<std::pair<std::string, AccountOption>> options;
    std::optional<AccountOption> chosen;
    for (const auto& record : records) {
        options.emplace_back(primitives::combobox_display_text(record), record);
        if (current && !chosen && record.id == *current)
            chosen = record;
    }
    return combobox_options(std::move(options), std::move(chosen), std::move(on_change));
}

} // namespace vh::app
