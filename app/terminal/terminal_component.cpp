/*
 * Builds the parts a terminal view is given when a tab opens: start configuration, look, render
 * hooks and completion. The first step copies plain values out of the settings and the theme; the
 * appearance then also carries callbacks that read those globals again, so open tabs can follow
 * later changes. new_terminal_component ties it together for a local shell: it loads fonts, checks
 * the shell, computes the grid size, starts the shell and finally attaches completion. The
 * callbacks and hooks hold the App by reference, so the App has to outlive each view built here.
 */
#include "app/terminal/terminal_component.h"

#include "app/storage/settings_state.h"
#include "app/tabs/tab_manager.h"
#include "app/terminal/completion_list.h"
#include "app/terminal/find_bar.h"
#include "app/theme/app_theme.h"
#include "app/components/menu_styles.h"
#include "app/components/theme_access.h"
#include "app/keybindings/keybinding_service.h"
#include "app/context/app_hosts.h"
#include "base/log.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "ui/app.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::components::terminal";

std::array<uint8_t, 3> rgb(const Rgba& c) { return { color_channel_byte(c.r), color_channel_byte(c.g), color_channel_byte(c.b) }; }

term_ui::Rgba to_term(const Rgba& c) { return { c.r, c.g, c.b, c.a }; }

// Returns a copy, so a caller works with one consistent snapshot while it builds a tab. An app
// without the settings global, such as a bare test app, gets the defaults instead of failing.
AppSettings settings_copy(ui::App& app)
{
    if (app.has_global<AppSettingsState>())
        return app_settings(app);
    return AppSettings {};
}

} // namespace

uint8_t color_channel_byte(float channel)
{
    // The clamp has to come before the cast, because converting a float outside 0 to 255 to
    // uint8_t is undefined. A channel of 0.5 gives 127.5 and becomes 128, and 1.2 gives 306 and
    // becomes 255.
    float scaled = std::clamp(channel * 255.0f, 0.0f, 255.0f);
    return static_cast<uint8_t>(std::round(scaled)); // std::round takes halves away from zero
}

TerminalColors terminal_colors_from_theme(ui::App& app)
{
    const ThemeColors& t = theme_colors(app);
    TerminalColors out;
    out.present = true;
    out.cursor = rgb(t.cursor);
    for (size_t i = 0; i < 16; ++i)
        out.ansi[i] = rgb(t.at(i));
    out.foreground = rgb(t.foreground);
    out.background = rgb(t.background);
    return out;
}

term_ui::TerminalColorConfig terminal_color_config(const TerminalColors& colors)
{
    // Colours that are not present leave the configuration as it was default-constructed. An
    // absent cursor colour alone leaves only the cursor entry at its default.
    term_ui::TerminalColorConfig out;
    if (!colors.present)
        return out;
    auto conv = [](const std::array<uint8_t, 3>& c) { return term::Rgb { c[0], c[1], c[2] }; };
    if (colors.cursor)
        out.cursor_color = conv(*colors.cursor);
    for (size_t i = 0; i < 16; ++i)
        out.ansi_colors[i] = conv(colors.ansi[i]);
    out.foreground = conv(colors.foreground);
    out.background = conv(colors.background);
    return out;
}

term_ui::TerminalConfig terminal_config_from_settings(ui::App& app)
{
    AppSettings settings = settings_copy(app);
    term_ui::TerminalConfig config;
    // An empty path leaves shell_program unset, which check_shell_path accepts; an empty string
    // passed on would be checked as a file and refused.
    if (!settings.terminal.shell_path.empty())
        config.shell_program = settings.terminal.shell_path;
    config.colors = terminal_color_config(terminal_colors_from_theme(app));
    config.scrollback_lines = settings.terminal.scrollback_history;
    return config;
}

term_ui::TerminalPalette terminal_palette_from_theme(ui::App& app, term_ui::TerminalPalette base)
{
    const ThemeColors& t = theme_colors(app);
    // Palette slots are fixed by index: 0 to 15 are the theme's numbered colours, 16 the text, 17
    // the background, 18 the cursor and 19 the selection. A change to this layout has to be made
    // together with the code that reads the palette.
    for (size_t i = 0; i < 16; ++i)
        base[i] = to_term(t.at(i));
    base[16] = to_term(t.foreground);
    base[17] = to_term(t.background);
    base[18] = to_term(t.cursor);
    base[19] = to_term(t.selection_background);
    return base;
}

term_ui::TerminalAppearance terminal_appearance_from_settings(ui::App& app)
{
    AppSettings settings = settings_copy(app);
    term_ui::TerminalAppearance a = term_ui::TerminalAppearance::default_appearance();
    a.font.family = settings.terminal.font_family;
    a.font_size = { settings.terminal.font_size, term_ui::FontSize::Unit::Pixels };
    a.padding = { 0, 8, 8, 8 };
    a.bold_as_bright = settings.terminal.draw_bold_text_with_bright_colors;
    // Font, size and bold as bright follow later settings changes; the rest is fixed when the tab opens.
    a.font_provider = [&app, opened = a.font] {
        // Starts from the font description as the tab opened with it and replaces only the family,
        // so the other font properties stay the same for the life of the tab.
        term_ui::FontDescription font = opened;
        if (app.has_global<AppSettingsState>())
            font.family = app_settings(app).terminal.font_family;
        return font;
    };
    // The size is captured by value as the fallback for an app without settings; with settings the
    // number is read anew on each call.
    a.font_size_provider = [&app, size = a.font_size] {
        if (!app.has_global<AppSettingsState>())
            return size;
        return term_ui::FontSize { app_settings(app).terminal.font_size, term_ui::FontSize::Unit::Pixels };
    };
    // The flag itself serves as the revision, 0 or 1, so the number differs exactly when the
    // setting has been flipped.
    a.style_revision_provider = [&app, bold = a.bold_as_bright] {
        return uint8_t(app.has_global<AppSettingsState>() ? app_settings(app).terminal.draw_bold_text_with_bright_colors
                                                          : bold);
    };
    a.highlight_radius_provider = [&app] {
        return app.has_global<AppSettingsState>() && app_settings(app).appearance.use_rounded_selection ? 6.0f : 0.0f;
    };
    // Merged before the provider below copies it as its base. Each later call overwrites slots 0
    // to 19 from the current theme and takes the remaining ones from this copy, so repeated theme
    // changes do not build on each other.
    a.palette = terminal_palette_from_theme(app, a.palette);
    // A theme or appearance change recolours the open tabs.
    a.palette_provider = [&app, base = a.palette] { return terminal_palette_from_theme(app, base); };
    // White thumbs vanish on a light theme's terminal: the thumbs are its background mixed toward its text.
    a.scrollbar_colors_provider = [&app] {
        const ThemeColors& theme = theme_colors(app);
        const auto b = to_term(theme.background), f = to_term(theme.foreground);
        auto mix = [&](float t) {
            // A plain linear mix per channel, always opaque. With a background channel of 1 and a
            // text channel of 0, the three steps 0.35, 0.5 and 0.65 give 0.65, 0.5 and 0.35, each
            // further from the background.
            return term_ui::Rgba { b.r + (f.r - b.r) * t, b.g + (f.g - b.g) * t, b.b + (f.b - b.b) * t, 1.f };
        };
        return std::array<term_ui::Rgba, 3> { mix(0.35f), mix(0.5f), mix(0.65f) };
    };
    return a;
}

term_ui::TerminalViewHooks terminal_view_options(ui::App& app)
{
    term_ui::TerminalViewHooks hooks;
    hooks.find_bar = make_terminal_find_bar(app);
    hooks.completion_list = [&app](const term_ui::CompletionListProps& props, ui::Window& window) {
        return render_completion_list(props, window, app);
    };
    hooks.menu_shortcut_hint = [&app](std::string_view label) { return terminal_menu_shortcut_hint(app, label); };
    // The right-click menu in the theme's colours, as the tab bar's and the SFTP rows' menus.
    hooks.menu_styles = std::make_shared<const primitives::ContextMenuStyles>(app_menu_styles());
    return hooks;
}

std::optional<std::string> terminal_menu_shortcut_hint(ui::App& app, std::string_view label)
{
    // Copy, Paste and Select All sit on fixed keys, Clear follows the user's binding; each as it works in a
    // terminal (Control+Shift with the letter).
    std::string_view built_in = label == "Copy" ? "secondary-c" : label == "Paste" ? "secondary-v"
                              : label == "Select All"                       ? "secondary-a" : "";
    // Both lookups below go through the keybinding service, so without it no entry shows a hint.
    if (!app.has_global<KeybindingService>())
        return std::nullopt;
    if (!built_in.empty()) {
        auto key = KeybindingService::terminal_built_in_key(app, built_in);
        return key ? std::optional<std::string>(shortcut_display_label(*key)) : std::nullopt;
    }
    if (label == "Clear")
        return KeybindingService::terminal_shortcut_label(app, "app.terminal.clear");
    return std::nullopt;
}

std::optional<term_ui::AutocompleteHandler> terminal_completion_service(ui::App& app)
{
    if (!settings_copy(app).terminal.fig_autocomplete_enabled)
        return std::nullopt;
    return term_ui::autocomplete_service_global(app);
}

Result<void> check_shell_path(const std::optional<std::string>& shell)
{
    // No shell set is valid and means the choice is left to the code that starts the terminal.
    if (!shell)
        return ok();
    std::error_code ec;
    // The error_code overload reports a failed lookup through ec instead of throwing. It follows
    // symbolic links, so a link to a shell passes.
    auto status = std::filesystem::status(*shell, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return fail("the shell '" + *shell + "' does not exist", ErrorKind::NotFound);
    // Asked only once the path is known to be a regular file, since on a directory X_OK means
    // permission to search it and would succeed.
    if (::access(shell->c_str(), X_OK) != 0)
        return fail("the shell '" + *shell + "' is not executable", ErrorKind::Io, errno);
    return ok();
}

Result<term_ui::TerminalView> new_terminal_component(ui::App& app)
{
    AppSettings settings = settings_copy(app);
    // A failed font load is logged and the tab opens all the same. The symbols font is tried only
    // after the configured family has loaded.
    if (auto* hosts = app.try_global<AppHosts>(); hosts && hosts->settings) {
        auto loaded = hosts->settings->load_font_family(settings.terminal.font_family);
        if (loaded.has_value())
            loaded = hosts->settings->load_font_family("Symbols Nerd Font Mono");
        if (!loaded.has_value())
            log::error(log_target, "Failed to load terminal font '{}': {}", settings.terminal.font_family,
                       loaded.error().to_string());
    }
    term_ui::TerminalConfig config = terminal_config_from_settings(app);
    // Checked before anything is started, so a bad path is reported by name and no view is created
    // for it. The error is carried over into a Result of the view's type to match the return type.
    if (auto checked = check_shell_path(config.shell_program); !checked.has_value()) {
        Result<term_ui::TerminalView> failed = fail(checked.error());
        return std::move(failed).with_context("create terminal");
    }
    // The cell size comes from the same family and size the appearance uses; the shell is started
    // with the resulting columns and rows.
    GridMetrics metrics = ssh_grid_metrics(settings.terminal.font_family, settings.terminal.font_size);
    term_ui::LocalShellRequest request;
    request.size = { metrics.cell_width, metrics.line_height, metrics.columns, metrics.rows };
    // config is moved from here on, so the shell check above has to stay ahead of this line.
    request.config = std::move(config);
    auto view = term_ui::start_local_terminal(std::move(request), terminal_appearance_from_settings(app),
                                              terminal_view_options(app));
    if (!view.has_value())
        return std::move(view).with_context("create terminal");
    view->set_startup_fade(true);
    // Uses the snapshot taken at the top. When no service is available the terminal simply runs
    // without completion.
    if (settings.terminal.fig_autocomplete_enabled)
        if (auto service = term_ui::autocomplete_service_global(app))
            view->set_completion_service(*service);
    return view;
}

} // namespace vh::app
