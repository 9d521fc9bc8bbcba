#include "app/settings/settings_controls.h"

#include "app/accounts/session_manager.h"
#include "app/actions/action_types.h"
#include "app/components/auth_inputs.h"
#include "app/auth_screens/auth_screens.h"
#include "app/components/hover_tooltip.h"
#include "app/components/app_button.h"
#include "app/components/avatar.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/settings/settings_view.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/storage/unlock_pin.h"
#include "platform/biometric/biometric.h"
#include "app/theme/builtin_themes.h"
#include "app/vault_lists/combobox_options.h"
#include "app/vault_lists/select_options.h"
#include "auto_update/updater/auto_updater.h"
#include "base/log.h"
#include "base/utf8.h"
#include "primitives/combobox/combobox.h"
#include "primitives/icon/icon.h"
#include "primitives/select/select.h"
#include "ui/app.h"
#include "ui/text.h"

#include <cmath>
#include <ctime>
#include <cstdio>

namespace vh::app {

std::string app_settings_or_default_terminal_font(ui::App& app);

namespace {

constexpr std::string_view content_log_target = "vornhale::screens::settings::content";

template<typename T>
std::optional<T> current_as(const SettingDef& def, ui::App& app)
{
    if (!def.get)
        return std::nullopt;
    SettingValue v = def.get(app);
    if (const T* t = std::get_if<T>(&v))
        return *t;
    return std::nullopt;
}

template<typename T>
ui::AnyElement setting_select(SettingsView& view, const SettingDef& def, std::vector<std::pair<std::string, T>> options,
                              std::string placeholder, ui::Window& window, ui::App& app)
{
    std::optional<T> current = current_as<T>(def, app);
    auto state = view.control_state<primitives::SelectState<T>>(def.id, [&] {
        primitives::SelectState<T> s;
        for (auto& [label, value] : options)
            s.entries.push_back(primitives::select_option<T>(label, value));
        s.selected = current;
        s.on_change = [set = def.set](const T& value, ui::Window&, ui::App& a) {
            if (set)
                set(a, SettingValue(value));
        };
        return app.new_entity<primitives::SelectState<T>>([&] { return s; });
    });
    // The stored value wins over a choice the store refused.
    state.update(app, [&](primitives::SelectState<T>& s, ui::Context<primitives::SelectState<T>>&) { s.selected = current; });
    FieldLook look = style_select_field(control_size_style({}, true), false, app);
    return ui::component(apply_field_look(primitives::Select<T>(ui::ElementId(def.id), state), look)
                             .placeholder(std::move(placeholder)));
    (void)window;
}

// The theme and font rows: the state is made once per setting by `make(current, on_change)` (the option sets of
// the combo boxes), and the stored value is selected again on every render.
template<typename T, typename Make>
ui::AnyElement setting_combobox(SettingsView& view, const SettingDef& def, Make&& make, std::string placeholder,
                                std::string search_placeholder, ui::App& app)
{
    std::optional<std::string> current = current_as<std::string>(def, app);
    auto state = view.control_state<primitives::ComboBoxState<T>>(def.id, [&] {
        auto on_change = [set = def.set](const T& value, ui::Window&, ui::App& a) {
            if (set)
                set(a, SettingValue(combobox_display_text(value)));
        };
        return new_combobox_state<T>(app, make(current, std::move(on_change)));
    });
    state.update(app, [&](primitives::ComboBoxState<T>& s, ui::Context<primitives::ComboBoxState<T>>&) {
        s.selected = current ? std::optional<T>(T { *current }) : std::nullopt;
    });
    FieldLook look = style_combobox_field(control_size_style({}, true), app);
    return ui::component(apply_field_look(primitives::ComboBox<T>(ui::ElementId(def.id), state), look)
                             .placeholder(std::move(placeholder))
                             .search_placeholder(std::move(search_placeholder)));
}

std::string one_decimal(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", double(value));
    return buffer;
}

ui::AnyElement font_size_presets(const SettingDef& def, ui::Window&, ui::App& app)
{
    AppFontSizePreset current = current_as<AppFontSizePreset>(def, app).value_or(AppFontSizePreset::Default);
    if (static_cast<uint8_t>(current) > 2)
        current = AppFontSizePreset::Default;
    const ThemeColors& c = theme_colors(app);
    struct Preset {
        AppFontSizePreset preset;
        const char* id;
        const char* icon;
        const char* tooltip;
    };
    static constexpr Preset presets[] = {
        { AppFontSizePreset::Small, "app-font-size-small", "text-size-down", "Decrease text size" },
        { AppFontSizePreset::Default, "app-font-size-default", "text-size", "Default text size" },
        { AppFontSizePreset::Large, "app-font-size-large", "text-size-up", "Increase text size" },
    };
    ui::Div row = ui::div().flex().flex_row().gap(ui::rems(0.25f));
    for (const auto& p : presets) {
        bool selected = p.preset == current;
        ui::Div button = ui::div()
                             .id(p.id)
                             .p(ui::rems(0.5f))
                             .rounded(8)
                             .hover([hover = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(hover); })
                             .on_click([set = def.set, preset = p.preset](const ui::ClickEvent&, ui::Window&, ui::App& a) {
                                 if (set)
                                     set(a, SettingValue(preset));
                             })
                             .child(primitives::icon(p.icon, ui::rems(1),
                                                     to_hsla(selected ? c.foreground : c.muted_foreground)));
        if (selected)
            std::move(button).bg(to_hsla(c.surface_strong));
        std::move(row).child(with_pointer_cursor(with_hover_tooltip(std::move(button), p.tooltip), app));
    }
    return row;
}

void open_web(std::string_view path, ui::App& app)
{
    const std::string& base = settings_ops(app).web_site_base;
    if (base.empty())
        return;
    app.platform().open_url(base + "/" + std::string(path));
}

ui::AnyElement row_button(ui::ElementId id, std::string label, ButtonVariant variant, std::optional<std::string> icon_before,
                          std::optional<std::string> icon_after, bool enabled, bool spinner,
                          std::function<void(ui::Window&, ui::App&)> on_click, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div look = small_button_look().flex().flex_row().items_center().gap(ui::rems(0.5f));
    if (!settings_wide_layout(window))
        std::move(look).w_full();
    if (spinner)
        std::move(look).child(loading_spinner(app, { .size = std::nullopt, .colour = to_hsla(c.muted_foreground), .margin_top = std::nullopt }));
    if (icon_before)
        std::move(look).child(primitives::icon(*icon_before, ui::rems(0.875f)));
    std::move(look).child(ui::text(std::move(label)));
    if (icon_after)
        std::move(look).child(primitives::icon(*icon_after, ui::rems(0.875f), to_hsla(c.muted_foreground)));
    if (enabled)
        std::move(look).on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            on_click(w, a);
        });
    auto button = app_button(with_pointer_cursor(std::move(look), app), std::move(id), variant, app);
    *button.disabled = !enabled;
    return ui::component(std::move(button));
}

ui::AnyElement control_column(std::vector<ui::AnyElement> children, ui::Window& window)
{
    bool wide = settings_wide_layout(window);
    ui::Div column = ui::div().flex().flex_col().gap(ui::rems(0.5f));
    if (wide)
        std::move(column).items_end().text_right();
    else
        std::move(column).items_start().w_full();
    for (auto& child : children)
        std::move(column).child(std::move(child));
    return column;
}

const AppDatabase* database_of(ui::App& app) { return app.try_global<AppDatabase>(); }

std::optional<Uuid> privacy_account(ui::App& app)
{
    if (auto* state = app.try_global<DevicePrivacyState>())
        return state->account_id();
    return std::nullopt;
}

} // namespace

std::string settings_created_on_text(std::chrono::system_clock::time_point time)
{
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    if (!localtime_r(&t, &local))
        return {};
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" + std::to_string(local.tm_year + 1900);
}

namespace {

ui::AnyElement render_account_card(SettingsView& view, bool last, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    auto account = settings_ops(app).current_account ? settings_ops(app).current_account(app) : std::nullopt;
    bool wide = settings_wide_layout(window);
    ui::Div summary = ui::div().flex().flex_col().gap(ui::rems(0.125f));
    std::move(summary).child(ui::div().font_weight(500).child(ui::text(account ? account->username : std::string("Not signed in"))));
    if (account)
        std::move(summary).child(ui::div()
                                               .text_size(ui::rems(0.875f))
                                               .text_color(to_hsla(c.muted_foreground))
                                               .whitespace_nowrap()
                                               .child(ui::text("Created on " + account->created_on)));
    // The buttons keep their labels on one line; the name and date give way first, and in a narrow window the
    // buttons go on to a second line rather than squeeze their labels.
    ui::Div buttons = ui::div().flex().flex_row().flex_wrap().gap(ui::rems(0.5f));
    if (wide)
        std::move(buttons).flex_none();
    auto kept_whole = [](ui::AnyElement button) { return ui::div().flex_none().whitespace_nowrap().child(std::move(button)); };
    std::move(buttons).child(kept_whole(row_button("account-view-profile", "View Profile", ButtonVariant::Ghost, std::nullopt,
                                                  "external-link", true, false,
                                                  [](ui::Window&, ui::App& a) { open_web("dashboard", a); }, window, app)));
    std::move(buttons).child(kept_whole(row_button("account-lock", "Lock", ButtonVariant::Outline, "lock", std::nullopt, true,
                                                  false,
                                                  [](ui::Window&, ui::App& a) {
                                                      if (const auto& lock = settings_ops(a).lock_or_switch_accounts)
                                                          lock(a);
                                                  },
                                                  window, app)));
    std::string username = account ? account->username : std::string();
    std::move(buttons).child(kept_whole(row_button(
        "account-forget", "Forget", ButtonVariant::Outline, "trash", std::nullopt, true, false,
        [username, confirm = view.confirm](ui::Window& w, ui::App& a) {
            std::string shown = truncate_with_ellipsis(username, 48);
            // The question is the account's in front now: answered when another is, it forgets nobody.
            open_confirm(confirm,
                         { .title = "Forget account?",
                           .message = shown + " will be removed from this device and the app will lock." +
                                      unpushed_changes_warning(a),
                           .confirm_label = "Forget", .destructive = true },
                         w, a, [asked_for = active_account_id(a)](bool confirmed, ui::App& app2) {
                             if (!confirmed || !asked_for || active_account_id(app2) != asked_for
                                 || !has_live_session(app2))
                                 return;
                             const auto& forget = settings_ops(app2).forget_current_account;
                             if (!forget)
                                 return;
                             if (auto r = forget(app2); !r.has_value())
                                 log::error(content_log_target, "failed to forget current account: {}", r.error().to_string());
                         });
        },
        window, app)));
    ui::Div panel = ui::div().flex().p(ui::rems(1)).rounded(12).bg(to_hsla(c.surface)).gap(ui::rems(1));
    // The name and the date keep their width: the buttons go to the next line when both do not fit.
    ui::Div who = ui::div().flex().flex_row().items_center().flex_1().gap(ui::rems(0.75f));
    if (account)
        std::move(who).child(Avatar { ui::Refinement().size(ui::rems(2.25f)).style(), AvatarProfile { account->username, account->avatar_color, account->avatar_url } }
                                 .render(window, app));
    std::move(who).child(std::move(summary));
    if (wide)
        std::move(panel).flex_row().flex_wrap().items_center().justify_between();
    else
        std::move(panel).flex_col().items_start();
    ui::Div card = ui::div().id("account-card").flex().flex_col().gap(ui::rems(1)).pt(ui::rems(1)).pb(ui::rems(1));
    if (!last)
        std::move(card).border_b(1).border_color(to_hsla(c.border));
    return std::move(card).child(std::move(panel).child(std::move(who)).child(std::move(buttons)));
}

ui::AnyElement render_password_reset_row(SettingsView& view, bool last, ui::Window& window, ui::App& app)
{
    auto open = view.open_password_reset_dialog;
    auto button = row_button("password-reset-open", "Reset password", ButtonVariant::Outline, std::nullopt, std::nullopt, true,
                             false,
                             [open](ui::Window& w, ui::App& a) {
                                 if (open)
                                     open(w, a);
                             },
                             window, app);
    return settings_row("Reset Password",
                        "Change your password from this device without losing access to your saved items.", std::nullopt,
                        std::move(button), false, !last, window, app);
}

ui::AnyElement render_version_row(SettingsView&, bool last, ui::Window& window, ui::App& app)
{
    update::UpdateStatus status = update::status::Idle {};
    if (auto* global = app.try_global<update::GlobalAutoUpdater>(); global && app.entity_exists(global->updater.id()))
        status = global->updater.read(app).status();
    VersionButton b = version_button_for(status);
    const ThemeColors& c = theme_colors(app);
    auto button = row_button("version-update", b.label, ButtonVariant::Outline, std::nullopt, std::nullopt, b.enabled,
                             b.spinner,
                             [action = b.action](ui::Window&, ui::App& a) { update::dispatch_update_action(action, a); },
                             window, app);
    std::vector<ui::AnyElement> children;
    children.push_back(std::move(button));
    children.push_back(ui::div()
                           .text_size(ui::rems(0.875f))
                           .font_weight(500)
                           .font_family(app_settings_or_default_terminal_font(app))
                           .text_color(to_hsla(c.muted_foreground))
                           .child(ui::text(std::string(app_version_text))));
    return settings_row("Current Version", "Current app build and manual update check.", std::nullopt,
                        control_column(std::move(children), window), false, !last, window, app);
}

ui::AnyElement render_community_row(SettingsView&, bool last, ui::Window& window, ui::App& app)
{
    auto button = row_button("join-discord", "Join Discord", ButtonVariant::Outline, std::nullopt, "external-link", true,
                             false,
                             [](ui::Window&, ui::App& a) { a.dispatch_global_action(actions::JoinDiscord {}); }, window, app);
    return settings_row("Discord", "Report bugs, ask questions, and share feedback with the Vornhale community.",
                        std::nullopt, std::move(button), false, !last, window, app);
}

ui::AnyElement render_pin_unlock_row(SettingsView& view, bool last, ui::Window& window, ui::App& app)
{
    Toggle toggle { ui::ElementId("PIN unlock"), {}, pin_unlock_enabled(app) };
    toggle.on_toggle = [open = view.open_pin_dialog](bool on, ui::Window& w, ui::App& a) { on_pin_unlock_toggled(on, open, w, a); };
    return settings_row("PIN unlock", "Unlock this account on this device with a PIN after signing in with your password.",
                        std::nullopt, ui::component(std::move(toggle)), false, !last, window, app);
}

ui::AnyElement render_terminal_autocomplete_row(SettingsView& view, bool last, ui::Window& window, ui::App& app)
{
    SettingDef def;
    def.kind = SettingKind::AppToggle;
    def.id = "terminal-autocomplete";
    def.title = "Terminal autocomplete";
    def.description = "Enable terminal completions for local sessions and SSH sessions. SSH autocomplete requires the "
                      "Vornhale shell companion on the remote server, and Vornhale will ask before installing it under "
                      "~/.vornhale. Some shells and completion generators may not be supported.";
    def.get = [](ui::App& a) -> SettingValue { return app_settings(a).terminal.fig_autocomplete_enabled; };
    def.set = [](ui::App& a, std::optional<SettingValue> v) {
        const bool* on = v ? std::get_if<bool>(&*v) : nullptr;
        if (!on)
            return;
        auto r = update_app_settings(a, [&](AppSettings& s) { s.terminal.fig_autocomplete_enabled = *on; });
        if (!r.has_value())
            log::error("vornhale::screens::settings::renderers", "failed to save app settings: {}", r.error().to_string());
    };
    std::vector<ui::AnyElement> children;
    children.push_back(render_setting_control(view, def, window, app));
    children.push_back(row_button("autocomplete-learn-more", "Learn more", ButtonVariant::Ghost, std::nullopt,
                                  "external-link", true, false,
                                  [](ui::Window&, ui::App& a) { open_web("docs/autocomplete/ssh", a); }, window, app));
    return settings_row(def.title, def.description, SettingsBadge { "Beta", 4 }, control_column(std::move(children), window),
                        false, !last, window, app);
}

} // namespace

std::string app_settings_or_default_terminal_font(ui::App& app)
{
    if (app.has_global<AppSettingsState>())
        return app_settings(app).terminal.font_family;
    return AppSettings::defaults().terminal.font_family;
}

bool settings_wide_layout(ui::Window& window) { return window.viewport_size().width >= settings_wide_min_width; }

ui::AnyElement settings_row(std::string_view title, std::string_view description, std::optional<SettingsBadge> badge,
                            ui::AnyElement control, bool nested, bool divider, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    bool wide = settings_wide_layout(window);
    ui::Div title_line = ui::div().flex().flex_row().items_center().gap(ui::rems(0.25f)).text_size(ui::rems(0.875f))
                             .child(ui::div().min_w(ui::px(0)).child(ui::text(std::string(title))));
    if (badge) {
        Badge b;
        b.variant = static_cast<BadgeVariant>(std::min<uint8_t>(badge->kind, 4));
        // In a narrow column the title wraps; the badge keeps its one line.
        std::move(title_line).child(ui::div().flex_none().whitespace_nowrap().child(
            ui::component(std::move(b).child(ui::text(badge->text)))));
    }
    ui::Div text = ui::div().flex().flex_col().gap(ui::rems(0.25f))
                       .child(std::move(title_line))
                       .child(ui::div().text_size(ui::rems(0.875f)).text_color(to_hsla(c.muted_foreground))
                                  .child(ui::text(std::string(description))));
    ui::Div row = ui::div().w_full().py(ui::rems(1.25f));
    if (nested)
        std::move(row).px(ui::rems(2)).bg(to_hsla(with_alpha(c.surface, 0.5f)));
    else
        std::move(row).bg(to_hsla(c.background));
    if (divider)
        std::move(row).border_b(1).border_color(to_hsla(with_alpha(c.border, 0.7f)));
    if (wide)
        return std::move(row)
            .flex()
            .flex_row()
            .items_center()
            .gap(ui::rems(1.5f))
            .child(std::move(text).flex_1().min_w(ui::px(0)))
            // At least 192 px, as wide as a wider control (the shell path's field), so the text wraps before it.
            .child(ui::div().flex().flex_col().items_end().min_w(ui::px(192)).flex_none().child(std::move(control)));
    return std::move(row)
        .flex()
        .flex_col()
        .gap(ui::rems(0.75f))
        .child(std::move(text))
        .child(ui::div().w_full().child(std::move(control)));
}

std::vector<std::pair<std::string, TerminalScrollbackSetting>> scrollback_options()
{
    return { { "1,000 lines", 1000 }, { "2,000 lines", 2000 }, { "5,000 lines", 5000 }, { "10,000 lines", 10000 } };
}

std::vector<std::pair<std::string, IdleLockMinutes>> idle_lock_options()
{
    return { { "1 minute", 1 }, { "5 minutes", 5 }, { "15 minutes", 15 }, { "30 minutes", 30 }, { "1 hour", 60 } };
}

std::vector<std::pair<std::string, ClipboardClearOption>> clipboard_clear_options()
{
    return { { "Off", std::nullopt }, { "10 seconds", 10u }, { "30 seconds", 30u }, { "1 minute", 60u }, { "2 minutes", 120u } };
}

std::vector<std::pair<std::string, ThemeMode>> theme_mode_options()
{
    return { { "System", ThemeMode::System }, { "Fixed", ThemeMode::Fixed } };
}

ui::AnyElement render_setting_control(SettingsView& view, const SettingDef& def, ui::Window& window, ui::App& app)
{
    using K = SettingKind;
    auto placeholder = [&](const char* fallback) { return def.label.value_or(fallback); };
    switch (def.kind) {
    case K::AppFontSize:
        return font_size_presets(def, window, app);
    case K::AppToggle:
    case K::AccountToggle:
    case K::DeviceToggle: {
        Toggle toggle { ui::ElementId(def.title), {}, current_as<bool>(def, app).value_or(false) };
        toggle.on_toggle = [set = def.set](bool on, ui::Window&, ui::App& a) {
            if (set)
                set(a, SettingValue(on));
        };
        return ui::component(std::move(toggle));
    }
    case K::IdleTimeout:
        return setting_select<IdleLockMinutes>(view, def, idle_lock_options(), placeholder("15 minutes"), window, app);
    case K::ClipboardClear:
        return setting_select<ClipboardClearOption>(view, def, clipboard_clear_options(), placeholder("30 seconds"),
                                                      window, app);
    case K::ScrollbackLines:
        return setting_select<TerminalScrollbackSetting>(view, def, scrollback_options(), placeholder("5,000 lines"), window, app);
    case K::ThemeModeChoice:
        return setting_select<ThemeMode>(view, def, theme_mode_options(), placeholder("System"), window, app);
    case K::FontFamily:
        return setting_combobox<FontFamilySetting>(
            view, def,
            [&](std::optional<std::string> current, auto on_change) {
                return font_family_options(def.id, std::move(current), std::move(on_change));
            },
            placeholder("Inter"), "Search fonts\u2026", app);
    case K::ThemeName: {
        std::vector<std::string> names;
        for (const auto& theme : builtin_themes())
            names.push_back(theme->name);
        return setting_combobox<ThemeNameSetting>(
            view, def,
            [&](std::optional<std::string> current, auto on_change) {
                return theme_name_options(names, std::move(current), std::move(on_change));
            },
            placeholder("Tokyo Night"), "Search themes\u2026", app);
    }
    case K::ShellPath: {
        auto input = view.control_state<primitives::SingleLineInput>(def.id, [&] {
            return new_single_line_input<input::settings_b>(
                app, TextSettingField { current_as<std::string>(def, app).value_or(""), placeholder("None"),
                                        [set = def.set](std::string text, ui::App& a) {
                                            if (set)
                                                set(a, SettingValue(std::move(text)));
                                        } });
        });
        ui::Div box = ui::div().child(ui::view_element(ui::AnyView(input)));
        if (settings_wide_layout(window))
            std::move(box).w(ui::px(240)).max_w(ui::px(240));
        else
            std::move(box).w_full();
        return box;
    }
    case K::TerminalFontSize: {
        auto input = view.control_state<primitives::SingleLineInput>(def.id, [&] {
            float value = current_as<float>(def, app).value_or(14.0f);
            return new_single_line_input<input::settings_a>(
                app, NumberSettingField { one_decimal(value), placeholder("14.0"), [set = def.set](float number, ui::App& a) {
                                             if (set)
                                                 set(a, SettingValue(number));
                                         } });
        });
        ui::Div box = ui::div().child(ui::view_element(ui::AnyView(input)));
        if (settings_wide_layout(window))
            std::move(box).w(ui::px(104)).max_w(ui::px(104));
        else
            std::move(box).w_full();
        return box;
    }
    }
    return ui::div();
}

VersionButton version_button_for(const update::UpdateStatus& status)
{
    using namespace update::status;
    using A = update::UpdateAction;
    return std::visit(
        [](const auto& s) -> VersionButton {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, Idle>)
                return { "Check for updates", true, false, A::Check };
            else if constexpr (std::is_same_v<T, Checking>)
                return { "Checking...", false, true, A::None };
            else if constexpr (std::is_same_v<T, Available>)
                return { "Update to v" + s.version, true, false, A::Install };
            else if constexpr (std::is_same_v<T, Downloading>)
                return { "Downloading...", false, true, A::None };
            else if constexpr (std::is_same_v<T, Installing>)
                return { "Installing...", false, true, A::None };
            else if constexpr (std::is_same_v<T, ReadyToRestart>)
                return { "Restart to update", true, false, A::Restart };
            else if (s.build_cannot_check)
                return { "Check for updates", true, false, A::Check }; // nothing to retry: a check says why again
            else
                return { "Retry update", true, false, A::CheckOrInstall };
        },
        status);
}

void on_pin_unlock_toggled(bool on, const std::function<void(ui::Window&, ui::App&)>& open_dialog, ui::Window& window,
                           ui::App& app)
{
    if (on) {
        // The dialog stores the PIN and turns the flag on; the toggle follows on the next render.
        if (open_dialog)
            open_dialog(window, app);
        return;
    }
    auto account = privacy_account(app);
    const AppDatabase* db = database_of(app);
    auto* privacy = app.try_global<DevicePrivacyState>();
    if (!account || !db || !privacy)
        return;
    auto r = disable_pin_unlock(*privacy, *db, *account);
    if (!r.has_value()) {
        show_app_toast(app, AppToast { .title = "Couldn't disable PIN unlock", .message = r.error().message(), .kind = ToastKind::Error },
                       &window);
        return;
    }
    app.notify_global<DevicePrivacyState>();
    app.refresh_windows();
}

bool pin_unlock_enabled(ui::App& app)
{
    auto account = privacy_account(app);
    const AppDatabase* db = database_of(app);
    if (!account || !db)
        return false;
    return load_account_privacy_settings(*db, *account).pin_unlock && load_unlock_pin(*db, *account).has_value();
}

namespace {

constexpr std::string_view biometric_label = "Windows Hello";

void report_biometric_failure(std::string_view verb, const std::string& message, ui::Window* window, ui::App& app)
{
    show_app_toast(app,
                   AppToast { .title = std::string(verb) + std::string(biometric_label) + " unlock", .message = message,
                              .kind = ToastKind::Error },
                   window);
}

Result<void> save_biometric_flag(bool on, ui::App& app)
{
    auto r = update_active_account_privacy(app, [on](AccountPrivacySettings& s) { s.biometric_unlock = on; });
    if (!r.has_value())
        return std::move(r).error();
    return ok();
}

} // namespace

ui::AnyElement render_biometric_unlock_row(SettingsView& view, std::shared_ptr<platform::BiometricVerifier> verifier,
                                           bool last, ui::Window& window, ui::App& app)
{
    auto account = privacy_account(app);
    const AppDatabase* db = database_of(app);
    bool on = account && db && verifier && verifier->is_available()
              && load_account_privacy_settings(*db, *account).biometric_unlock;
    Toggle toggle { ui::ElementId("Biometric unlock"), {}, on };
    toggle.on_toggle = [weak = view.weak_self(), verifier](bool want, ui::Window& w, ui::App& a) {
        auto entity = weak.upgrade();
        if (!entity || entity->read(a).biometric_pending || !verifier)
            return;
        if (!want) {
            if (auto r = save_biometric_flag(false, a); !r.has_value())
                report_biometric_failure("Couldn't disable ", r.error().message(), &w, a);
            a.notify(entity->id());
            return;
        }
        entity->update(a, [](SettingsView& v, ui::Context<SettingsView>& cx) {
            v.biometric_pending = true;
            cx.notify();
        });
        uint64_t window_id = w.id();
        a.spawn([weak, verifier, window_id](ui::AsyncApp cx) -> ui::Task<void> {
            auto verify_job = [verifier] {
                return request_windows_hello_verification(*verifier, "Enable " + std::string(biometric_label) + " unlock for Vornhale",
                                                          std::nullopt);
            };
            auto verify_task = cx.background_spawn(std::move(verify_job));
            Result<bool> verified = co_await std::move(verify_task);
            (void)cx.update([&](ui::App& a2) {
                ui::Window* win = a2.window_by_id(window_id);
                (void)weak.update(a2, [](SettingsView& v, ui::Context<SettingsView>& vcx) {
                    v.biometric_pending = false;
                    vcx.notify();
                });
                if (!verified.has_value()) {
                    report_biometric_failure("Couldn't enable ", verified.error().message(), win, a2);
                    return;
                }
                if (!*verified)
                    return; // cancelled by the user: nothing changes, no toast
                if (auto r = save_biometric_flag(true, a2); !r.has_value())
                    report_biometric_failure("Couldn't enable ", r.error().message(), win, a2);
            });
        }).detach();
    };
    return settings_row("Biometric unlock",
                        "Unlock this account on this device with Windows Hello after signing in with your password.",
                        std::nullopt, ui::component(std::move(toggle)), false, !last, window, app);
}

std::optional<ui::AnyElement> render_custom_row(std::string_view id, SettingsView& view, bool last, ui::Window& window,
                                                ui::App& app)
{
    if (id == "account-card")
        return render_account_card(view, last, window, app);
    if (id == "password-reset")
        return render_password_reset_row(view, last, window, app);
    if (id == "version")
        return render_version_row(view, last, window, app);
    if (id == "discord")
        return render_community_row(view, last, window, app);
    if (id == "privacy-pin-unlock")
        return render_pin_unlock_row(view, last, window, app);
    if (id == "terminal-autocomplete")
        return render_terminal_autocomplete_row(view, last, window, app);
    return std::nullopt;
}

} // namespace vh::app
