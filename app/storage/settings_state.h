// AppSettingsState: the live AppSettings with this device's two sizes merged in. It is replaced whole, never edited
// in place. Saving writes the device row "device_ui_settings" always and the user-preferences vault item only when
// its synchronised content changes. What it needs of the vault store, fonts, theme and windows comes through
// SettingsHost, so the logic runs without the UI. The application keeps it as a typed global of the UI application,
// replaced through the functions at the end of this file so that the global's observers hear of every replacement.
#pragma once

#include "app/storage/database.h"
#include "app/storage/settings.h"
#include "base/uuid.h"
#include "ui/platform.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// The one user-preferences item of every vault: same id on every device and account.
inline constexpr std::string_view user_preferences_item_id_text = "41f8e54f-0385-4e14-b9a5-88b64c3be5d9";
inline constexpr std::string_view user_preferences_kind = "user_preferences";
Uuid user_preferences_item_id();

// The system window appearance as the platform reports it.
using WindowAppearance = ui::Appearance;

// The payload of the item read under the fixed id.
struct PreferencesPayload {
    Uuid id;
    std::string kind;
    json::Value content;
};

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual Result<void> load_font_family(std::string_view family) = 0;
    // The item with the fixed id in the current vault: nothing when there is none.
    virtual Result<std::optional<PreferencesPayload>> read_user_preferences() = 0;
    // Writes (encrypts, stores, queues for sync) the item with the fixed id and kind "user_preferences".
    virtual Result<void> write_user_preferences(const json::Value& content) = 0;
    virtual WindowAppearance window_appearance() = 0;
    // Picks the colour theme for these settings (init_theme).
    virtual void apply_theme(const AppSettings& settings, WindowAppearance appearance) = 0;
    virtual void refresh_windows() = 0;
    // The live record was replaced; the global's observers are told once the whole operation has succeeded.
    virtual void settings_replaced(const AppSettings&) {}
};

// Trims names, fills blank ones with defaults, clamps the terminal font size to 8..32 and drops bindings without
// a command id (trimming the others' ids).
void normalize_app_settings(AppSettings& settings);

// JSON equality as the settings compare it: object key order ignored, whole and fractional numbers never equal.
bool json_values_equal(const json::Value& a, const json::Value& b);

// Reads "device_ui_settings" under the lock; absent, unreadable or failed all give nothing.
std::optional<DeviceUiSettings> load_device_ui_settings(const AppDatabase& database);

class AppSettingsState {
public:
    // Defaults with the device row's sizes, normalised. Never fails.
    AppSettingsState(AppDatabase database, SettingsHost& host);

    const AppSettings& settings() const { return m_settings; }

    Result<void> update(const AppSettings& settings);
    Result<AppSettings> reload_from_vault();

    // The same operations on the application's global, which must be installed. A replacement notifies the
    // global's observers once, after the theme and the redraw; a failure, or a reload that finds nothing new, none.
    static Result<void> update(ui::App& app, const AppSettings& settings);
    static Result<AppSettings> reload_from_vault(ui::App& app);
    static Result<AppSettings> set_theme_name(ui::App& app, std::string_view theme_name);

    Result<AppSettings> update_app_settings(const std::function<void(AppSettings&)>& change);
    Result<AppSettings> set_keybinding_override(std::string_view command_id, std::vector<std::string> keys);
    Result<AppSettings> clear_keybinding(std::string_view command_id);
    Result<AppSettings> set_theme_name(std::string_view theme_name);

private:
    Result<void> load_fonts(const AppSettings& settings);
    void install(AppSettings settings);

    AppDatabase m_database;
    SettingsHost& m_host;
    AppSettings m_settings;
};

// Installs the global from the defaults and the device row of the `AppDatabase` global, unless one is installed.
// The host must outlive the global. Never fails.
void init_app_settings(ui::App& app, SettingsHost& host);

// The live record of the installed global.
const AppSettings& app_settings(ui::App& app);
// The interface font family the settings name, or the default one before the settings are loaded.
std::string app_font_family(ui::App& app);

// The settings screens' and the key-binding service's operations on the global (see the members above).
Result<AppSettings> update_app_settings(ui::App& app, const std::function<void(AppSettings&)>& change);
Result<AppSettings> set_keybinding_override(ui::App& app, std::string_view command_id, std::vector<std::string> keys);
Result<AppSettings> clear_keybinding(ui::App& app, std::string_view command_id);

} // namespace vh::app
