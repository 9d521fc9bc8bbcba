// The settings rows: `settings_row` (title, description, optional badge and a control, side by side above 680 px
// of window width, stacked otherwise), the control of each setting kind, and the custom rows of the catalogue
// (account card, password reset, version and updates, community, PIN unlock, biometric unlock, terminal
// autocomplete). Every control commits in the event that changes it; a failed store is logged and the control
// shows the stored value again.
#pragma once

#include "app/keybindings/settings_pages.h"
#include "auto_update/updater/types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {
class BiometricVerifier;
}

namespace vh::app {

class SettingsView;

// Above this window width rows put their control beside the text.
inline constexpr float settings_wide_min_width = 681;
bool settings_wide_layout(ui::Window& window);

struct SettingsBadge {
    std::string text;
    uint8_t kind { 0 };
};

ui::AnyElement settings_row(std::string_view title, std::string_view description, std::optional<SettingsBadge> badge,
                            ui::AnyElement control, bool nested, bool divider, ui::Window& window, ui::App& app);

ui::AnyElement render_setting_control(SettingsView& view, const SettingDef& def, ui::Window& window, ui::App& app);

// The selects' value types: scrollback lines; minutes idle before an automatic lock; off, or seconds until copied
// secrets are cleared.
using TerminalScrollbackSetting = uint64_t;
using IdleLockMinutes = uint32_t;
using ClipboardClearOption = std::optional<uint32_t>;

// The fixed option lists of the selects, in menu order.
std::vector<std::pair<std::string, TerminalScrollbackSetting>> scrollback_options();
std::vector<std::pair<std::string, IdleLockMinutes>> idle_lock_options();
std::vector<std::pair<std::string, ClipboardClearOption>> clipboard_clear_options();
std::vector<std::pair<std::string, ThemeMode>> theme_mode_options();

// The biometric unlock row. The catalogue leaves it out on Linux (the system verifier is never available), but the
// row works with any verifier: turning it on asks the verifier off the UI thread and sets the flag when the user
// verified; turning it off clears the flag at once. While a verification runs the toggle ignores changes.
ui::AnyElement render_biometric_unlock_row(SettingsView& view, std::shared_ptr<platform::BiometricVerifier> verifier,
                                           bool last, ui::Window& window, ui::App& app);

// A custom row by catalogue id; nothing for an id without a renderer.
std::optional<ui::AnyElement> render_custom_row(std::string_view id, SettingsView& view, bool last, ui::Window& window,
                                                ui::App& app);

// The version button: label, enabled, spinner and the action a click sends.
struct VersionButton {
    std::string label;
    bool enabled { true };
    bool spinner { false };
    update::UpdateAction action { update::UpdateAction::None };
};
VersionButton version_button_for(const update::UpdateStatus& status);
inline constexpr std::string_view app_version_text = "v0.1.3";

// The PIN row's state: an active account whose stored settings turn PIN unlock on and which has a stored PIN.
bool pin_unlock_enabled(ui::App& app);
// The PIN toggle: on opens the set-up dialog (which turns the flag on when the PIN is saved); off removes the PIN
// and clears the flag, and a failure shows "Couldn't disable PIN unlock".
void on_pin_unlock_toggled(bool on, const std::function<void(ui::Window&, ui::App&)>& open_dialog, ui::Window& window,
                           ui::App& app);

} // namespace vh::app
