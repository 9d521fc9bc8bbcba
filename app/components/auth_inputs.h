// The single-line text inputs of the authentication screens, the account dialogs, the settings view and the list
// headers: one constructor per field, each fixing its placeholder, masking, first-display focus and, for a few,
// its change handler. Every input starts from the application's field look (`new_field_input`); the rules on the
// typed text belong to the forms the inputs are bound to.
//
//     auto pin = new_single_line_input<input::pin>(app);
//     auto pw = new_single_line_input<input::unlock_password>(app, /*focus on first display*/ true);
#pragma once

#include "primitives/text/single_line_input.h"
#include "ui/app.h"

#include <functional>
#include <string>
#include <string_view>

namespace vh::app {

// The example address of the e-mail placeholders (RFC 2606's documentation domain).
inline constexpr std::string_view example_email = "you@example.com";
inline constexpr std::string_view bullet_placeholder_4 = "\u2022\u2022\u2022\u2022";
inline constexpr std::string_view bullet_placeholder_8 = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// An input with the theme-bound colours (read when the field draws) and the selection radius that follows the
// rounded-selection setting; no box.
primitives::SingleLineInput new_themed_input(ui::App& app);
// The same with the form-field box: full width, 2 rem high, padding 0.25 rem × 0.625 rem, radius 0.5 rem, and the
// theme-bound border and background.
primitives::SingleLineInput new_field_input(ui::App& app);

namespace input {
struct signin_identifier {};
struct password {};
struct totp_code {};
struct signup_username {};
struct signup_email {};
struct unlock_password {};   // takes: focus on first display
struct pin {};
struct pin_confirm {};
struct reset_token {};
struct settings_a {};        // number setting; takes NumberSettingField
struct settings_b {};        // text setting; takes TextSettingField
struct settings_search {};   // takes: the settings view's id, re-rendered on every change
struct keymap_filter {};     // the same
struct hosts_search {};
struct keychain_search {};
struct snippets_search {};
struct known_hosts_search {};
} // namespace input

// A number setting field: the current value as text, the placeholder, the writer of the setting and whether the
// view installs its own handlers (commit later) instead of the change handler.
struct NumberSettingField {
    std::string value;
    std::string placeholder;
    std::function<void(float value, ui::App& app)> write;
    bool commit_later { false };
};
struct TextSettingField {
    std::string value;
    std::string placeholder;
    std::function<void(std::string value, ui::App& app)> write;
    bool commit_later { false };
};

// The number field's reading of a text: Unicode white space trimmed, a decimal number, clamped to 8..32; nothing
// for text that is not a finite number.
std::optional<float> parse_number_setting(std::string_view text);
inline constexpr float number_setting_min = 8;
inline constexpr float number_setting_max = 32;

using InputEntity = ui::Entity<primitives::SingleLineInput>;

InputEntity make_input(ui::App& app, input::signin_identifier);
InputEntity make_input(ui::App& app, input::password);
InputEntity make_input(ui::App& app, input::totp_code);
InputEntity make_input(ui::App& app, input::signup_username);
InputEntity make_input(ui::App& app, input::signup_email);
InputEntity make_input(ui::App& app, input::unlock_password, bool focus_on_first_display);
InputEntity make_input(ui::App& app, input::pin);
InputEntity make_input(ui::App& app, input::pin_confirm);
InputEntity make_input(ui::App& app, input::reset_token);
InputEntity make_input(ui::App& app, input::settings_a, NumberSettingField field);
InputEntity make_input(ui::App& app, input::settings_b, TextSettingField field);
InputEntity make_input(ui::App& app, input::settings_search, ui::EntityId settings_view);
InputEntity make_input(ui::App& app, input::keymap_filter, ui::EntityId settings_view);
InputEntity make_input(ui::App& app, input::hosts_search);
InputEntity make_input(ui::App& app, input::keychain_search);
InputEntity make_input(ui::App& app, input::snippets_search);
InputEntity make_input(ui::App& app, input::known_hosts_search);

template<typename Tag, typename... Args>
InputEntity new_single_line_input(ui::App& app, Args&&... args)
{
    return make_input(app, Tag {}, std::forward<Args>(args)...);
}

} // namespace vh::app
