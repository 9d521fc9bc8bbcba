// The settings screen's registry: its five pages, each a list of group headers, rows bound to one setting, rows
// whose value decides which rows appear under them, and custom rows that the settings screen draws itself. Every
// row carries the id, title, description and search words the screen shows and searches; bound rows read and write
// the live settings through their accessors when they are drawn or changed.
#pragma once

#include "app/storage/settings.h"
#include "ui/element.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

enum class SettingKind : uint8_t {
    AppFontSize,
    AppToggle,
    AccountToggle,
    IdleTimeout,
    DeviceToggle,
    ClipboardClear,
    FontFamily,
    ShellPath,
    TerminalFontSize,
    ScrollbackLines,
    ThemeModeChoice,
    ThemeName,
};

// The value a row edits: bool (toggles), uint32_t (idle minutes), optional<uint32_t> (clipboard seconds, none:
// never), std::string (names, paths), float (terminal font size), uint64_t (scrollback lines), or an enumeration.
using SettingValue = std::variant<bool, uint32_t, std::optional<uint32_t>, std::string, float, uint64_t, ThemeMode,
                                  AppFontSizePreset>;

struct SettingDef {
    SettingKind kind { SettingKind::AppToggle };
    std::function<SettingValue(ui::App&)> get;
    // Stores a new value; given nothing it leaves the setting as it is, except the shell path, which it empties.
    std::function<void(ui::App&, std::optional<SettingValue>)> set;
    std::string id;
    std::string title;
    std::string description;
    std::optional<std::string> label; // the control's placeholder
};

struct SettingsItem;

struct SettingsHeader {
    std::string title;
};
struct SettingWithChildren {
    SettingDef setting;
    std::vector<std::vector<SettingDef>> children; // one list per value of the setting
    std::function<size_t(ui::App&)> current_choice;
};
struct CustomSetting {
    std::string id;
    std::vector<std::string> keywords;
    // Drawn by the settings screen, which fills these in for its custom rows.
    std::function<ui::AnyElement(ui::Window&, ui::App&)> render;
    std::function<std::vector<std::pair<std::string, std::string>>(std::string_view, ui::App&)> search;
};

struct SettingsItem {
    std::variant<SettingsHeader, SettingDef, SettingWithChildren, CustomSetting> item;
};

struct SettingsPage {
    std::string title;
    std::vector<SettingsItem> items;
    bool custom_page { false };
};

// "General", "Appearance", "Privacy", "Terminal", "Keymap Editor", built anew on each call. The biometric-unlock
// row has no Linux counterpart and is never added.
std::vector<SettingsPage> build_settings_pages();

// How many of the texts contain at least one of the terms (each lower-cased) as a plain substring; 0 without terms.
size_t count_keyword_matches(const std::vector<std::string>& texts, const std::vector<std::string>& terms);

} // namespace vh::app
