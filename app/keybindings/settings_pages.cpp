/*
 * Builds the settings rows as plain data plus closures: each row's get reads the current value out
 * of the app, and its set writes a new one back. Values cross that boundary as a SettingValue, so
 * value_of unpacks them and a setter ignores the wrong type. Writes go three ways, to the app
 * settings, the active account's privacy settings or the device's privacy settings, and a failed
 * save is logged rather than returned. build_settings_pages makes the rows from the small
 * factories, then replaces some accessors where a row needs its own rule. count_keyword_matches is
 * separate and works on text alone.
 */
#include "app/keybindings/settings_pages.h"

#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "base/log.h"
#include "ui/app.h"
#include "ui/unicode.h"

namespace vh::app {

namespace {

constexpr std::string_view pages_log_target = "vornhale::screens::settings::renderers";

// The setters return void, so this is where an update's error ends: it is logged and the caller is
// not told. Code that must react to a failed save has to call update_app_settings itself.
void change_settings(ui::App& app, const std::function<void(AppSettings&)>& change)
{
    auto r = update_app_settings(app, change);
    if (!r.has_value())
        log::error(pages_log_target, "failed to save app settings: {}", r.error().to_string());
}

// Gives nothing in two cases that callers cannot tell apart: no argument, or an argument holding
// another alternative of the variant.
template<typename T>
std::optional<T> value_of(const std::optional<SettingValue>& v)
{
    if (!v)
        return std::nullopt;
    // get_if matches the exact type and converts nothing. A uint32_t 5000 handed to the scrollback
    // row, which is bound to uint64_t, yields nothing and the setter leaves the setting alone.
    if (const T* t = std::get_if<T>(&*v))
        return *t;
    return std::nullopt;
}

// A row bound to a field of AppSettings; an empty argument leaves it.
template<typename T>
SettingDef bound(SettingKind kind, std::function<T&(AppSettings&)> field, std::string id, std::string title,
                 std::string description, std::optional<std::string> label = std::nullopt)
{
    // T has to be one of the alternatives of SettingValue, and the control that calls set must
    // pass that same type. Both closures keep their own copy of the field accessor, because the
    // row outlives this call.
    SettingDef d;
    d.kind = kind;
    d.get = [field](ui::App& app) -> SettingValue {
        // The accessor wants a mutable AppSettings, so reading runs on a copy. The field's value
        // is copied into the SettingValue before that copy goes away.
        AppSettings copy = app_settings(app);
        return field(copy);
    };
    d.set = [field](ui::App& app, std::optional<SettingValue> v) {
        auto value = value_of<T>(v);
        if (!value)
            return;
        // The lambda refers to locals of the setter, so it is valid only while this call runs.
        // Using one accessor for reading and writing keeps both on the same field.
        change_settings(app, [&](AppSettings& s) { field(s) = *value; });
    };
    d.id = std::move(id);
    d.title = std::move(title);
    d.description = std::move(description);
    d.label = std::move(label);
    return d;
}

// Covers two shapes of row with one factory: pass a member pointer for the toggle or for the
// minutes, and nullptr for the other. The toggle wins when it is set; with both null the code
// would go through a null member pointer. The kind should agree with the pointer given, since
// nothing here checks it.
SettingDef account_setting(SettingKind kind, bool AccountPrivacySettings::*toggle, uint32_t AccountPrivacySettings::*minutes,
                           std::string id, std::string title, std::string description,
                           std::optional<std::string> label = std::nullopt)
{
    SettingDef d;
    d.kind = kind;
    d.get = [toggle, minutes](ui::App& app) -> SettingValue {
        // Without a DevicePrivacyState global the row shows the defaults of
        // AccountPrivacySettings.
        AccountPrivacySettings s;
        if (auto* state = app.try_global<DevicePrivacyState>())
            s = state->account_settings();
        if (toggle)
            return s.*toggle;
        // The type of the member picks the variant's alternative, bool above and uint32_t here,
        // which is the type the setter below expects back.
        return s.*minutes;
    };
    d.set = [toggle, minutes](ui::App& app, std::optional<SettingValue> v) {
        // Each branch captures the member pointer and the value by copy, so the change stays valid
        // after the branch's locals are gone. Only the one field is assigned; the rest of the
        // account's settings pass through untouched.
        std::function<void(AccountPrivacySettings&)> change;
        if (toggle) {
            auto value = value_of<bool>(v);
            if (!value)
                return;
            change = [toggle, b = *value](AccountPrivacySettings& s) { s.*toggle = b; };
        } else {
            auto value = value_of<uint32_t>(v);
            if (!value)
                return;
            change = [minutes, m = *value](AccountPrivacySettings& s) { s.*minutes = m; };
        }
        auto r = update_active_account_privacy(app, change);
        if (!r.has_value())
            log::error(pages_log_target, "failed to save account privacy settings: {}", r.error().to_string());
    };
    d.id = std::move(id);
    d.title = std::move(title);
    d.description = std::move(description);
    d.label = std::move(label);
    return d;
}

SettingDef clipboard_setting()
{
    SettingDef d;
    d.kind = SettingKind::ClipboardClear;
    d.get = [](ui::App& app) -> SettingValue {
        // The value is itself an optional, so an empty one is a real setting (never clear) and not
        // a missing value.
        if (auto* state = app.try_global<DevicePrivacyState>())
            return state->device_settings().clipboard_clear_seconds;
        return DevicePrivacySettings {}.clipboard_clear_seconds;
    };
    d.set = [](ui::App& app, std::optional<SettingValue> v) {
        // There are two layers of optional here. The outer one is empty when no usable argument
        // came, and the setter returns; the inner one is empty when the user chose never, and that
        // is stored. Testing the inner one instead would make never impossible to select.
        auto value = value_of<std::optional<uint32_t>>(v);
        auto* state = app.try_global<DevicePrivacyState>();
        if (!value || !state)
            return;
        // The save takes the whole structure, so the current settings are copied and one field
        // replaced. Starting from a fresh DevicePrivacySettings would reset the other fields.
        DevicePrivacySettings s = state->device_settings();
        s.clipboard_clear_seconds = *value;
        auto r = save_device_privacy_settings(app, s);
        if (!r.has_value())
            log::error(pages_log_target, "failed to save device privacy settings: {}", r.error().to_string());
    };
    d.id = "privacy-clipboard-clear";
    d.title = "Clear clipboard after copy";
    d.description = "Automatically clear copied secrets from the clipboard after a short delay.";
    d.label = "30 seconds";
    return d;
}

SettingsItem header(std::string title) { return { SettingsHeader { std::move(title) } }; }
SettingsItem row(SettingDef d) { return { std::move(d) }; }
// Both callbacks start empty. Calling an empty std::function throws std::bad_function_call, so
// they must be filled in, or tested, before use.
SettingsItem custom(std::string id, std::vector<std::string> keywords) { return { CustomSetting { std::move(id), std::move(keywords), {}, {} } }; }

bool is_scrollback_choice(uint64_t lines) { return lines == 1000 || lines == 2000 || lines == 5000 || lines == 10000; }

} // namespace

std::vector<SettingsPage> build_settings_pages()
{
    using K = SettingKind;
    std::vector<SettingsPage> pages;

    pages.push_back({ "General",
                      { header("Account"),
                        custom("account-card", { "account", "profile", "lock", "forget", "signed in account" }),
                        custom("password-reset", { "password", "reset password", "trusted device", "vault access", "account recovery" }),
                        header("Version"),
                        custom("version", { "version", "build", "app version", "manual update", "check for updates" }),
                        row(bound<bool>(K::AppToggle, [](AppSettings& s) -> bool& { return s.allow_auto_updates; },
                                        "general-allow-auto-updates", "Allow Auto Updates",
                                        "Automatically check for app updates. Download and install only when you choose Update.")),
                        header("Support"),
                        custom("discord", { "discord", "community", "support", "help", "bug", "report a bug", "feedback" }) },
                      false });

    SettingWithChildren theme_mode;
    theme_mode.setting = bound<ThemeMode>(K::ThemeModeChoice, [](AppSettings& s) -> ThemeMode& { return s.theme.mode; },
                                          "theme-mode", "Theme mode",
                                          "Choose whether Vornhale follows the system appearance or always uses one theme.",
                                          "System");
    // The position in this list is the number current_choice returns: list 0 has the light and
    // dark themes, list 1 the single fixed theme. Reordering the lists means changing
    // current_choice too.
    theme_mode.children = {
        { bound<std::string>(K::ThemeName, [](AppSettings& s) -> std::string& { return s.theme.light_theme_name; },
                             "theme-light", "Light theme", "Theme used when your system appearance is light.", "Tokyo Day"),
          bound<std::string>(K::ThemeName, [](AppSettings& s) -> std::string& { return s.theme.dark_theme_name; },
                             "theme-dark", "Dark theme", "Theme used when your system appearance is dark.", "Tokyo Night") },
        { bound<std::string>(K::ThemeName, [](AppSettings& s) -> std::string& { return s.theme.fixed_theme_name; },
                             "theme-fixed", "Theme", "Use one theme regardless of your system appearance.", "Tokyo Night") },
    };
    // ThemeMode::Fixed gives 1, so only the "theme-fixed" row appears; every other mode gives 0
    // and shows the light and dark rows.
    theme_mode.current_choice = [](ui::App& app) -> size_t { return app_settings(app).theme.mode == ThemeMode::Fixed ? 1 : 0; };
    // Names: an empty argument leaves them (the shell path alone is emptied by one).
    for (auto& list : theme_mode.children)
        for (auto& d : list) {
            // The bound setter is copied out first and the new closure owns that copy. Calling
            // d.set from inside instead would call the wrapper itself, through a reference that
            // dangles once the row has moved. Missing or non-string arguments still go through,
            // and the bound setter drops them.
            auto set = d.set;
            d.set = [set](ui::App& app, std::optional<SettingValue> v) {
                if (auto s = value_of<std::string>(v); s && s->empty())
                    return;
                set(app, std::move(v));
            };
        }
    pages.push_back({ "Appearance",
                      { header("Theme"), { std::move(theme_mode) }, header("Typography"),
                        row(bound<AppFontSizePreset>(K::AppFontSize, [](AppSettings& s) -> AppFontSizePreset& { return s.appearance.app_font_size; },
                                                     "appearance-app-font-size", "App font size",
                                                     "Choose the overall text size used across the Vornhale interface on this device.")),
                        row(bound<std::string>(K::FontFamily, [](AppSettings& s) -> std::string& { return s.appearance.app_font_family; },
                                               "appearance-app-font-family", "App font",
                                               "Choose the font family used across the Vornhale interface.", "Inter")),
                        header("Interaction"),
                        row(bound<bool>(K::AppToggle, [](AppSettings& s) -> bool& { return s.appearance.use_pointer_cursor; },
                                        "appearance-use-pointer-cursor", "Use pointer cursor",
                                        "Show the pointer cursor for buttons, links, and other clickable controls.")),
                        row(bound<bool>(K::AppToggle, [](AppSettings& s) -> bool& { return s.appearance.use_rounded_selection; },
                                        "appearance-use-rounded-selection", "Use rounded selection",
                                        "Show rounded corners for text selection in inputs and terminals.")) },
                      false });

    SettingWithChildren auto_lock;
    auto_lock.setting = account_setting(K::AccountToggle, &AccountPrivacySettings::auto_lock_idle, nullptr, "privacy-auto-lock-idle",
                                        "Auto-lock on idle",
                                        "Automatically lock unlocked accounts after a period without activity in Vornhale. Applies to this account on this device.");
    // List 0, for auto-lock off, is empty, so no row appears beneath; list 1 holds the idle
    // timeout.
    auto_lock.children = { {}, { account_setting(K::IdleTimeout, nullptr, &AccountPrivacySettings::auto_lock_idle_minutes,
                                                  "privacy-auto-lock-idle-minutes", "Idle timeout",
                                                  "How long Vornhale can stay idle before locking this account.", "15 minutes") } };
    // Must stay within the two lists above. Without the privacy state it is 0, which hides the
    // timeout.
    auto_lock.current_choice = [](ui::App& app) -> size_t {
        auto* state = app.try_global<DevicePrivacyState>();
        return state && state->account_settings().auto_lock_idle ? 1 : 0;
    };
    pages.push_back({ "Privacy",
                      { header("This account"), { std::move(auto_lock) },
                        custom("privacy-pin-unlock", { "pin", "unlock", "passcode", "quick unlock" }),
                        row(account_setting(K::AccountToggle, &AccountPrivacySettings::conceal_secrets, nullptr,
                                            "privacy-conceal-secrets", "Conceal secrets by default",
                                            "Hide private keys and other secrets for this account until you choose to reveal them.")),
                        header("This device"), row(clipboard_setting()) },
                      false });

    SettingDef shell = bound<std::string>(K::ShellPath, [](AppSettings& s) -> std::string& { return s.terminal.shell_path; },
                                          "terminal-shell-path", "Shell path",
                                          "Override the shell used for local terminals. Leave blank to use the system default.", "None");
    // Replaces the bound setter, which would ignore a missing argument. Here no argument, or one
    // that is not a string, becomes "" and is stored, so clearing the field returns to the system
    // default shell.
    shell.set = [](ui::App& app, std::optional<SettingValue> v) {
        std::string path = value_of<std::string>(v).value_or("");
        change_settings(app, [&](AppSettings& s) { s.terminal.shell_path = path; });
    };
    SettingDef scrollback = bound<uint64_t>(K::ScrollbackLines, [](AppSettings& s) -> uint64_t& { return s.terminal.scrollback_history; },
                                            "terminal-scrollback-history", "Scrollback history",
                                            "Choose how many lines each terminal keeps in scrollback.", "5,000 lines");
    // Only the reading is replaced, so the control always receives one of its four choices. A
    // stored 3000 is shown as 2000, while the stored number stays 3000 until the user picks a
    // value.
    scrollback.get = [](ui::App& app) -> SettingValue {
        uint64_t lines = app_settings(app).terminal.scrollback_history;
        return is_scrollback_choice(lines) ? lines : uint64_t(2000);
    };
    SettingDef terminal_font = bound<std::string>(K::FontFamily, [](AppSettings& s) -> std::string& { return s.terminal.font_family; },
                                                  "terminal-font-family", "Terminal font",
                                                  "Choose the font family used for newly opened terminal tabs.", "GeistMono Nerd Font");
    for (SettingDef* d : { &terminal_font }) {
        // Same guard as on the theme names: an empty string must not replace the font family. It
        // has to be in place before the row is moved into the page below.
        auto set = d->set;
        d->set = [set](ui::App& app, std::optional<SettingValue> v) {
            if (auto s = value_of<std::string>(v); s && s->empty())
                return;
            set(app, std::move(v));
        };
    }
    pages.push_back({ "Terminal",
                      { header("Behavior"), row(std::move(shell)), row(std::move(scrollback)),
                        row(bound<bool>(K::AppToggle, [](AppSettings& s) -> bool& { return s.terminal.draw_bold_text_with_bright_colors; },
                                        "terminal-draw-bold-text-with-bright-colors", "Draw bold text with bright colors",
                                        "When enabled, bold ANSI text uses the bright color palette instead of keeping normal colors.")),
                        header("Autocomplete"),
                        custom("terminal-autocomplete", { "autocomplete", "terminal autocomplete", "ssh autocomplete", "shell companion",
                                                          "server install", "remote install", "~/.vornhale", "ssh server" }),
                        header("Typography"),
                        row(bound<float>(K::TerminalFontSize, [](AppSettings& s) -> float& { return s.terminal.font_size; },
                                         "terminal-font-size", "Terminal font size",
                                         "Choose the text size used for newly opened terminal tabs on this device.")),
                        row(std::move(terminal_font)) },
                      false });

    // The one page with custom_page set; its single custom row carries the search words.
    pages.push_back({ "Keymap Editor",
                      { custom("keymap-editor", { "keyboard", "shortcuts", "keybindings", "hotkeys", "command palette", "tabs",
                                                  "terminal", "navigation" }) },
                      true });
    return pages;
}

size_t count_keyword_matches(const std::vector<std::string>& texts, const std::vector<std::string>& terms)
{
    if (terms.empty())
        return 0;
    std::vector<std::string> lowered;
    // Terms are lowered once, before the loops. The texts are compared as they are, so they should
    // arrive in lower case, as the keywords of the custom rows above are written.
    for (const auto& t : terms)
        lowered.push_back(ui::unicode::to_lower(t));
    size_t count = 0;
    for (const auto& text : texts)
        for (const auto& term : lowered)
            if (text.find(term) != std::string::npos) {
                // A text counts once however many terms it contains, hence the break. With texts
                // "keyboard" and "tabs" and terms "KEY" and "board", the first text stops at
                // "key", the second matches neither, and the result is 1. An empty term is found
                // in every text.
                ++count;
                break;
            }
    return count;
}

} // namespace vh::app
