// The user's preferences: AppSettings (synchronised between devices as the user-preferences vault item) and
// DeviceUiSettings (the two sizes that stay on this device, in the key-value row "device_ui_settings").
// Readers are tolerant: missing keys take defaults, unknown keys are skipped, the positional array form is accepted.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vh::app {

// System takes the light or the dark theme name according to the window's appearance, and Fixed
// takes fixed_theme_name whatever the appearance is. A new enumerator also needs a row in the
// theme_modes table, or writing it aborts.
enum class ThemeMode : uint8_t { System, Fixed };
// Its JSON is read from plain text only; the map form that the other two enumerations accept is an
// error here.
enum class AppFontSizePreset : uint8_t { Small, Default, Large };
// Shared by the hosts, keychain and snippets records, so a new order becomes valid for all three
// at once.
enum class SortMode : uint8_t { NewToOld, OldToNew, AlphabeticalAsc, AlphabeticalDesc };

// These names serve twice: as the initial values of the records below and as the replacement
// normalize_app_settings puts in for a blank name.
inline constexpr std::string_view default_dark_theme = "Vornhale Dark";
inline constexpr std::string_view default_light_theme = "Vornhale Light";
inline constexpr std::string_view default_app_font_family = "Inter";
inline constexpr std::string_view default_terminal_font_family = "SauceCodePro Nerd Font Mono";
// Also stands in for a size that is NaN. It has to lie within 8..32, or normalising a default
// record would change it.
inline constexpr float default_terminal_font_size = 14.0f;

// All three names are kept whatever the mode is, so switching the mode loses no choice.
// AppSettingsState::set_theme_name changes only the one name that is in effect.
struct ThemeSettings {
    ThemeMode mode { ThemeMode::System };
    std::string fixed_theme_name { default_dark_theme };
    std::string light_theme_name { default_light_theme };
    std::string dark_theme_name { default_dark_theme };

    // The member initialisers are the single source of the defaults; nothing else is set here.
    static ThemeSettings defaults() { return {}; }
    friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};

// The font size preset sits in this record so that readers find all appearance values in one
// place, though it is saved separately through DeviceUiSettings.
struct AppearanceSettings {
    bool use_pointer_cursor { false };
    bool use_rounded_selection { true };
    AppFontSizePreset app_font_size { AppFontSizePreset::Default }; // device-local
    // Blank text becomes the default family, and a family that fails to load makes the whole
    // update fail, leaving the live record as it was.
    std::string app_font_family { default_app_font_family };
    friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

// Mixes synchronised values with one device size: changing font_size alone rewrites the device row
// but leaves an up-to-date vault item untouched.
struct TerminalSettings {
    // Trimmed but never filled in, unlike the font family, because empty has a meaning of its own.
    std::string shell_path;               // empty: the system's default shell
    // Normalising puts no bounds on this value; it stays as read or set.
    uint64_t scrollback_history { 2000 };
    bool draw_bold_text_with_bright_colors { false };
    bool fig_autocomplete_enabled { false };
    // The range is kept by normalize_app_settings, not by the type: 40 becomes 32 and 4 becomes 8.
    float font_size { default_terminal_font_size }; // device-local; kept within 8..32
    std::string font_family { default_terminal_font_family };
    friend bool operator==(const TerminalSettings&, const TerminalSettings&) = default;
};

// An entry with no keys and a missing entry are different states: the first records that the user
// unbound the command, the second that there is no override for it.
struct KeybindingOverride {
    // Stored trimmed; an entry whose id is blank is dropped when the settings are normalised.
    std::string command_id;
    std::vector<std::string> keys; // empty: the command is unbound
    friend bool operator==(const KeybindingOverride&, const KeybindingOverride&) = default;
};

struct KeyboardSettings {
    // Order counts. Both the record comparison and the JSON array comparison go position by
    // position, so the same bindings in another order are a change and cause the vault item to be
    // written again. Entries with equal ids are not merged.
    std::vector<KeybindingOverride> bindings;
    friend bool operator==(const KeyboardSettings&, const KeyboardSettings&) = default;
};

// This record and the two after it have the same shape but are separate types, so each list keeps
// its own order and each can gain fields without touching the others.
struct HostsSettings {
    SortMode sort_mode { SortMode::NewToOld };
    friend bool operator==(const HostsSettings&, const HostsSettings&) = default;
};
struct KeychainSettings {
    SortMode sort_mode { SortMode::NewToOld };
    friend bool operator==(const KeychainSettings&, const KeychainSettings&) = default;
};
struct SnippetsSettings {
    SortMode sort_mode { SortMode::NewToOld };
    friend bool operator==(const SnippetsSettings&, const SnippetsSettings&) = default;
};

// The whole live record, including the two sizes that are not synchronised. Code that saves it
// must therefore split it: app_settings_to_json gives the vault part and DeviceUiSettings holds
// the rest.
struct AppSettings {
    bool allow_auto_updates { true };
    ThemeSettings theme;
    AppearanceSettings appearance;
    TerminalSettings terminal;
    KeyboardSettings keyboard;
    HostsSettings hosts;
    KeychainSettings keychain;
    SnippetsSettings snippets;

    static AppSettings defaults() { return {}; }
    // Compares every member of every nested record, so a new field takes part in the check by
    // which a reload decides whether anything changed.
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Holds the fields apart from DeviceUiSettings so that the generic codec can read them while the
// derived type has a writer of its own. Its defaults are the same as those in AppearanceSettings
// and TerminalSettings, so an empty object gives the default sizes.
struct DeviceUiSettingsFields {
    AppFontSizePreset app_font_size { AppFontSizePreset::Default };
    float terminal_font_size { default_terminal_font_size };
    friend bool operator==(const DeviceUiSettingsFields&, const DeviceUiSettingsFields&) = default;
};
// Its own type so that its JSON writes the size with the fraction a person would write ("13.5", "14.0"), not the
// float's widened double ("13.5" is exact, but 13.1f would come out as 13.100000381469727).
struct DeviceUiSettings : DeviceUiSettingsFields {};

// The synchronised form: every field except appearance.appFontSize and terminal.fontSize.
json::Value app_settings_to_json(const AppSettings& settings);
// The result is as stored: blank names and sizes out of range are still in it until
// normalize_app_settings has run.
Result<AppSettings> app_settings_from_json(const json::Value& value);

std::string device_ui_settings_to_json(const DeviceUiSettings& settings);
// Text that is no valid record gives an error; load_device_ui_settings treats a row like that as
// absent.
Result<DeviceUiSettings> device_ui_settings_from_json(std::string_view text);

// A float as the shortest decimal that reads back as the same float, always with a fraction ("14.0").
json::Value float_to_json(float f);

} // namespace vh::app

// ---- JSON declarations --------------------------------------------------------------------------------------------

namespace vh::json {

// The settings enumerations name an unknown text in their error and list the valid ones: the texts come from the
// user's own preferences, not from secrets.
template<>
struct Codec<app::ThemeMode> {
    // Full specialisations are not templates any more, so their members are defined once in
    // settings.cpp and only declared here.
    static Result<app::ThemeMode> read(const Value& value);
    static Value write(app::ThemeMode mode);
};
template<>
struct Codec<app::AppFontSizePreset> {
    static Result<app::AppFontSizePreset> read(const Value& value);
    static Value write(app::AppFontSizePreset preset);
};
template<>
struct Codec<app::SortMode> {
    static Result<app::SortMode> read(const Value& value);
    static Value write(app::SortMode mode);
};

// The table pairs each JSON key with its member and drives both reading and writing in the generic
// codec. Because the positional array form is accepted, the order of the fields is part of the
// format as well as the keys: in an array the second entry is fixedThemeName.
template<>
struct JsonRecord<app::ThemeSettings> {
    using R = app::ThemeSettings;
    static constexpr std::string_view name = "ThemeSettings";
    static constexpr auto fields = std::make_tuple(field("mode", &R::mode, Missing::Default),
                                                   field("fixedThemeName", &R::fixed_theme_name, Missing::Default),
                                                   field("lightThemeName", &R::light_theme_name, Missing::Default),
                                                   field("darkThemeName", &R::dark_theme_name, Missing::Default));
};

template<>
struct JsonRecord<app::AppearanceSettings> {
    using R = app::AppearanceSettings;
    static constexpr std::string_view name = "AppearanceSettings";
    // appFontSize stays in the table although the synchronised form leaves it out, so an item that
    // carries it can still supply the first size on a device with no row of its own.
    static constexpr auto fields =
        std::make_tuple(field("usePointerCursor", &R::use_pointer_cursor, Missing::Default),
                        field("useRoundedSelection", &R::use_rounded_selection, Missing::Default),
                        field("appFontSize", &R::app_font_size, Missing::Default),
                        field("appFontFamily", &R::app_font_family, Missing::Default));
};

template<>
struct JsonRecord<app::TerminalSettings> {
    using R = app::TerminalSettings;
    static constexpr std::string_view name = "TerminalSettings";
    // fontSize is read here for the same reason as appFontSize above, and app_settings_to_json
    // erases it by this exact key.
    static constexpr auto fields = std::make_tuple(
        field("shellPath", &R::shell_path, Missing::Default),
        field("scrollbackHistory", &R::scrollback_history, Missing::Default),
        field("drawBoldTextWithBrightColors", &R::draw_bold_text_with_bright_colors, Missing::Default),
        field("figAutocompleteEnabled", &R::fig_autocomplete_enabled, Missing::Default),
        field("fontSize", &R::font_size, Missing::Default),
        field("fontFamily", &R::font_family, Missing::Default));
};

template<>
struct JsonRecord<app::KeybindingOverride> {
    using R = app::KeybindingOverride;
    static constexpr std::string_view name = "KeybindingOverride";
    // Neither key is required. An entry without "keys" reads as an unbound command, and one
    // without "commandId" gets an empty id, so normalising removes it.
    static constexpr auto fields = std::make_tuple(field("commandId", &R::command_id, Missing::Default),
                                                   field("keys", &R::keys, Missing::Default));
};

template<>
struct JsonRecord<app::KeyboardSettings> {
    using R = app::KeyboardSettings;
    static constexpr std::string_view name = "KeyboardSettings";
    // An object without "bindings" gives an empty list, meaning no overrides.
    static constexpr auto fields = std::make_tuple(field("bindings", &R::bindings, Missing::Default));
};

template<>
struct JsonRecord<app::HostsSettings> {
    static constexpr std::string_view name = "HostsSettings";
    // In the full settings this nests as {"hosts": {"sortMode": "newToOld"}}; the next two records
    // follow the same pattern under their own keys.
    static constexpr auto fields = std::make_tuple(field("sortMode", &app::HostsSettings::sort_mode, Missing::Default));
};
template<>
struct JsonRecord<app::KeychainSettings> {
    static constexpr std::string_view name = "KeychainSettings";
    static constexpr auto fields =
        std::make_tuple(field("sortMode", &app::KeychainSettings::sort_mode, Missing::Default));
};
template<>
struct JsonRecord<app::SnippetsSettings> {
    static constexpr std::string_view name = "SnippetsSettings";
    static constexpr auto fields =
        std::make_tuple(field("sortMode", &app::SnippetsSettings::sort_mode, Missing::Default));
};

template<>
struct JsonRecord<app::AppSettings> {
    using R = app::AppSettings;
    static constexpr std::string_view name = "AppSettings";
    // Every field may be missing, so {} reads as the default settings. The keys "appearance" and
    // "terminal" are also used literally in app_settings_to_json; renaming one here alone would
    // leave its size in the synchronised form.
    static constexpr auto fields = std::make_tuple(field("allowAutoUpdates", &R::allow_auto_updates, Missing::Default),
                                                   field("theme", &R::theme, Missing::Default),
                                                   field("appearance", &R::appearance, Missing::Default),
                                                   field("terminal", &R::terminal, Missing::Default),
                                                   field("keyboard", &R::keyboard, Missing::Default),
                                                   field("hosts", &R::hosts, Missing::Default),
                                                   field("keychain", &R::keychain, Missing::Default),
                                                   field("snippets", &R::snippets, Missing::Default));
};

template<>
struct JsonRecord<app::DeviceUiSettingsFields> {
    using R = app::DeviceUiSettingsFields;
    // Carries the name of the derived type, since this table does the reading for it.
    static constexpr std::string_view name = "DeviceUiSettings";
    static constexpr auto fields = std::make_tuple(field("appFontSize", &R::app_font_size, Missing::Default),
                                                   field("terminalFontSize", &R::terminal_font_size, Missing::Default));
};

// Replaces the generic codec for this type: read goes through the fields record, while write
// builds the object itself to control how the float is written.
template<>
struct Codec<app::DeviceUiSettings> {
    static Result<app::DeviceUiSettings> read(const Value& value);
    static Value write(const app::DeviceUiSettings& settings);
};

} // namespace vh::json

// The codecs of these records are compiled once, in settings.cpp.
extern template struct vh::json::Codec<vh::app::ThemeSettings>;
// Each of these lines keeps including files from instantiating the codec themselves and relies on
// a matching definition at the end of settings.cpp. A record listed only here would fail at link
// time.
extern template struct vh::json::Codec<vh::app::AppearanceSettings>;
extern template struct vh::json::Codec<vh::app::TerminalSettings>;
extern template struct vh::json::Codec<vh::app::KeybindingOverride>;
extern template struct vh::json::Codec<vh::app::KeyboardSettings>;
extern template struct vh::json::Codec<vh::app::HostsSettings>;
extern template struct vh::json::Codec<vh::app::KeychainSettings>;
extern template struct vh::json::Codec<vh::app::SnippetsSettings>;
extern template struct vh::json::Codec<vh::app::AppSettings>;
extern template struct vh::json::Codec<vh::app::DeviceUiSettingsFields>;
