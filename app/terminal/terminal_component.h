// What the application puts around a terminal view when a tab opens: the configuration, fonts, colours and look
// taken from the settings and the theme, the render hooks (find bar, completion list), and the completion
// service. Local shell tabs are built here whole; SSH tabs take the same parts for their session's runtime.
#pragma once

#include "base/result.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/view/terminal_view.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vh::ui {
class App;
}

namespace vh::app {

struct TerminalColors {
    bool present = false;
    std::optional<std::array<uint8_t, 3>> cursor;
    std::array<std::array<uint8_t, 3>, 16> ansi {};
    std::array<uint8_t, 3> foreground {};
    std::array<uint8_t, 3> background {};
};

// A theme channel (0 to 1) as a byte: ×255, clamped, halves rounded away from zero.
uint8_t color_channel_byte(float channel);
TerminalColors terminal_colors_from_theme(ui::App& app);
term_ui::TerminalColorConfig terminal_color_config(const TerminalColors& colors);

// The shell (empty shellPath: none), scrollback and colours of the settings.
term_ui::TerminalConfig terminal_config_from_settings(ui::App& app);

// Font, size, padding (0 top, 8 elsewhere), selection radius (6 with rounded selection, else 0), palette from
// the theme, bold-as-bright.
// The current theme's colours in a terminal palette; the entries the theme has no colour for stay as in `base`.
term_ui::TerminalPalette terminal_palette_from_theme(ui::App& app, term_ui::TerminalPalette base);
term_ui::TerminalAppearance terminal_appearance_from_settings(ui::App& app);

// The hooks every terminal view gets: find bar, completion list and the menu's shortcut hints.
term_ui::TerminalViewHooks terminal_view_options(ui::App& app);
// The hint beside a right-click menu entry: the fixed copy, paste and select-all keys, the clear command's current
// shortcut ("Unbound" without one), none for the link entries.
std::optional<std::string> terminal_menu_shortcut_hint(ui::App& app, std::string_view label);

// The completion service, only when completion is switched on in the settings.
std::optional<term_ui::AutocompleteHandler> terminal_completion_service(ui::App& app);

// A shellPath that is set must name an executable file.
Result<void> check_shell_path(const std::optional<std::string>& shell);

// A local shell tab's terminal: the shell started on a pseudo-terminal, the view configured. The error says why
// the shell could not start.
Result<term_ui::TerminalView> new_terminal_component(ui::App& app);

} // namespace vh::app
