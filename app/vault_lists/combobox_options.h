// The searchable choices of the settings (theme name, font family) and of the permissions dialog (owner, group):
// their option sets and the states their combo boxes keep; and the workspace's command palette state.
#pragma once

#include "app/components/dialog_records.h"
#include "primitives/combobox/combobox_view.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vh::app {

struct ThemeNameSetting {
    std::string name;
    bool operator==(const ThemeNameSetting&) const = default;
};
struct FontFamilySetting {
    std::string family;
    bool operator==(const FontFamilySetting&) const = default;
};

// What the trigger and the filter show for a value: its text.
inline std::string combobox_display_text(const ThemeNameSetting& value) { return value.name; }
inline std::string combobox_display_text(const FontFamilySetting& value) { return value.family; }

// The fixed families: the terminal's seven Nerd Font families, and the interface's two.
std::vector<std::string> terminal_font_families();
std::vector<std::string> app_font_families();
// "terminal-font-family" takes the terminal list, every other key the interface list.
std::vector<std::string> font_family_choices(std::string_view setting_key);

// One entry per (label, value) in order, its filter text the label; the current value is the choice whether or not
// an entry carries it.
template<typename T>
primitives::ComboBoxState<T> combobox_options(std::vector<std::pair<std::string, T>> options, std::optional<T> current,
                                              std::function<void(const T&, ui::Window&, ui::App&)> on_change)
{
    primitives::ComboBoxState<T> state;
    state.on_change = std::move(on_change);
    for (auto& [label, value] : options) {
        primitives::MenuItem item = primitives::menu_item_new();
        item.label = label;
        state.options.push_back(primitives::ComboBoxOption<T> { std::move(item), {}, std::move(value), label, false });
    }
    state.selected = std::move(current);
    return state;
}

// One option per name, in order, label and value the name.
primitives::ComboBoxState<ThemeNameSetting> theme_name_options(
    const std::vector<std::string>& theme_names, std::optional<std::string> current,
    std::function<void(const ThemeNameSetting&, ui::Window&, ui::App&)> on_change);
// One option per family of `font_family_choices(setting_key)`.
primitives::ComboBoxState<FontFamilySetting> font_family_options(
    std::string_view setting_key, std::optional<std::string> current,
    std::function<void(const FontFamilySetting&, ui::Window&, ui::App&)> on_change);
// Labels "name (id)" (the id alone for an empty name); the choice is the first record with the current id, none
// when no record has it.
primitives::ComboBoxState<AccountOption> account_options(
    const std::vector<AccountOption>& records, std::optional<uint32_t> current,
    std::function<void(const AccountOption&, ui::Window&, ui::App&)> on_change);

template<typename T>
ui::Entity<primitives::ComboBoxState<T>> new_combobox_state(ui::App& app, primitives::ComboBoxState<T> state)
{
    return app.new_entity<primitives::ComboBoxState<T>>([&] { return std::move(state); });
}

} // namespace vh::app
