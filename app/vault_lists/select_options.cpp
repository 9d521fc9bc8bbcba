#include "app/vault_lists/select_options.h"

#include "app/components/menu_styles.h"
#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/form_records.h"
#include "app/vault_lists/sorting.h"
#include "primitives/icon/icon.h"
#include "ui/transition.h"

#include <cmath>

namespace vh::app {

using primitives::SelectOption;
using primitives::SelectState;

std::string text_of(HostAuthMode mode)
{
    switch (mode) {
    case HostAuthMode::Profile: return "profile";
    case HostAuthMode::Key: return "key";
    case HostAuthMode::Password: break;
    }
    return "password";
}
std::string text_of(ProfileAuthMode mode)
{
    switch (mode) {
    case ProfileAuthMode::Password: return "password";
    case ProfileAuthMode::Key: return "key";
    case ProfileAuthMode::None: break;
    }
    return "none";
}
std::string text_of(SshKeyType type)
{
    switch (type) {
    case SshKeyType::Rsa2048: return "rsa2048";
    case SshKeyType::Rsa4096: return "rsa4096";
    case SshKeyType::Ed25519: break;
    }
    return "ed25519";
}
std::string text_of(const KeyOption& option) { return option.id.to_string(); }
std::string text_of(const IdentityOption& option) { return option.id.to_string(); }
std::string text_of(const GroupOption& option) { return option.id ? option.id->to_string() : std::string(); }

SelectState<HostAuthMode> host_auth_mode_options(bool offer_profile, HostAuthMode initial)
{
    SelectState<HostAuthMode> s;
    if (offer_profile)
        s.entries.push_back(primitives::select_option("Saved profile", HostAuthMode::Profile));
    s.entries.push_back(primitives::select_option("Manual password", HostAuthMode::Password));
    s.entries.push_back(primitives::select_option("Direct key", HostAuthMode::Key));
    s.selected = initial;
    return s;
}

SelectState<ProfileAuthMode> profile_auth_mode_options()
{
    SelectState<ProfileAuthMode> s;
    s.entries.push_back(primitives::select_option("None", ProfileAuthMode::None));
    s.entries.push_back(primitives::select_option("Password", ProfileAuthMode::Password));
    s.entries.push_back(primitives::select_option("SSH key", ProfileAuthMode::Key));
    return s;
}

SelectState<SshKeyType> key_type_options()
{
    SelectState<SshKeyType> s;
    s.entries.push_back(primitives::select_option("Ed25519", SshKeyType::Ed25519));
    s.entries.push_back(primitives::select_option("RSA 2048", SshKeyType::Rsa2048));
    s.entries.push_back(primitives::select_option("RSA 4096", SshKeyType::Rsa4096));
    return s;
}

std::optional<KeyOption> find_key_option_by_id(std::string_view id_text, std::span<const VaultEntry<SshKey>> keys)
{
    auto id = parse_item_id(id_text);
    if (!id)
        return std::nullopt;
    for (const auto& e : keys)
        if (e.id == *id)
            return KeyOption { e.record.name, e.id };
    return std::nullopt;
}

std::optional<IdentityOption> find_identity_option_by_id(std::string_view id_text,
                                                         std::span<const VaultEntry<SshIdentity>> identities)
{
    auto id = parse_item_id(id_text);
    if (!id)
        return std::nullopt;
    for (const auto& e : identities)
        if (e.id == *id)
            return IdentityOption { e.record.name, e.id };
    return std::nullopt;
}

SelectState<KeyOption> key_options(std::span<const VaultEntry<SshKey>> keys, std::optional<std::string> heading,
                                   std::optional<std::string_view> initial_id_text)
{
    SelectState<KeyOption> s;
    if (heading)
        s.entries.push_back(primitives::MenuLabel { *heading });
    for (const auto& e : keys)
        s.entries.push_back(primitives::select_option(e.record.name, KeyOption { e.record.name, e.id }));
    s.entries.push_back(none_option<KeyOption>("No key"));
    if (initial_id_text)
        s.selected = find_key_option_by_id(*initial_id_text, keys);
    return s;
}

SelectState<IdentityOption> identity_options(std::span<const VaultEntry<SshIdentity>> identities,
                                             std::string_view initial_id_text, ui::Hsla muted_text)
{
    SelectState<IdentityOption> s;
    for (const auto& e : identities) {
        SelectOption<IdentityOption> option
            = primitives::select_option(e.record.name, IdentityOption { e.record.name, e.id });
        option.item.label_children.push_back([name = e.record.name, username = e.record.username, muted_text] {
            return ui::div()
                .flex()
                .flex_row()
                .items_center()
                .gap(ui::rems(0.125f))
                .child(ui::AnyElement(name))
                .child(ui::div().text_color(muted_text).child(ui::AnyElement(username)))
                ;
        });
        s.entries.push_back(std::move(option));
    }
    s.selected = find_identity_option_by_id(initial_id_text, identities);
    return s;
}

namespace {
template<typename R>
SelectState<GroupOption> collection_options(std::span<const VaultEntry<R>> records, SelectOption<GroupOption> none,
                                            bool none_first, std::optional<Uuid> initial)
{
    SelectState<GroupOption> s;
    if (none_first)
        s.entries.push_back(std::move(none));
    for (const auto& e : records)
        s.entries.push_back(primitives::select_option(e.record.name, GroupOption { e.record.name, e.id }));
    if (!none_first)
        s.entries.push_back(std::move(none));
    if (initial)
        for (const auto& e : records)
            if (e.id == *initial) {
                s.selected = GroupOption { e.record.name, e.id };
                break;
            }
    return s;
}
} // namespace

SelectState<GroupOption> group_options(std::span<const VaultEntry<SshHostGroup>> groups, SelectOption<GroupOption> none,
                                       std::optional<Uuid> initial)
{
    return collection_options(groups, std::move(none), false, initial);
}

SelectState<PackageOption> package_options(std::span<const VaultEntry<SnippetPackage>> packages,
                                           SelectOption<PackageOption> none, std::optional<Uuid> initial)
{
    return collection_options(packages, std::move(none), true, initial);
}

std::vector<InstallableKeyOption> installable_key_records(std::span<const VaultEntry<SshKey>> keys)
{
    std::vector<InstallableKeyOption> out;
    out.reserve(keys.size());
    for (const auto& e : keys)
        out.push_back({ e.record.name, e.record.fingerprint, e.id });
    return out;
}

SelectState<InstallableKeyOption> installable_key_options(std::vector<InstallableKeyOption> records,
                                                          std::optional<Uuid> initial)
{
    SelectState<InstallableKeyOption> s;
    for (const auto& r : records)
        s.entries.push_back(primitives::select_option(r.name, r));
    if (initial)
        for (const auto& r : records)
            if (r.key_id == *initial) {
                s.selected = r;
                break;
            }
    return s;
}

SelectState<SortMode> sort_mode_options(SortMode initial)
{
    SelectState<SortMode> s;
    s.entries.push_back(primitives::MenuLabel { "Sorting mode" });
    for (const SortModeInfo& info : sort_mode_table) {
        SelectOption<SortMode> option = primitives::select_option(std::string(info.label), info.mode);
        option.item.label_children.push_back([info] {
            return ui::div()
                .flex()
                .flex_row()
                .items_center()
                .gap(ui::rems(0.5f))
                .child(primitives::icon(info.icon, ui::rems(0.875f)))
                .child(ui::AnyElement(std::string(info.label)))
                ;
        });
        s.entries.push_back(std::move(option));
    }
    s.selected = initial;
    return s;
}

void store_sort_mode(SortSection section, SortMode mode, ui::App& app)
{
    if (!app.has_global<AppSettingsState>())
        return;
    AppSettings settings = app_settings(app);
    switch (section) {
    case SortSection::Hosts: settings.hosts.sort_mode = mode; break;
    case SortSection::Keychain: settings.keychain.sort_mode = mode; break;
    case SortSection::Snippets: settings.snippets.sort_mode = mode; break;
    }
    normalize_app_settings(settings);
    (void)AppSettingsState::update(app, settings);
}

ui::Entity<SelectState<SortMode>> new_sort_select_state(ui::App& app, SortMode initial,
                                                        std::optional<SortSection> section)
{
    SelectState<SortMode> state = sort_mode_options(initial);
    if (section)
        state.on_change = [s = *section](const SortMode& mode, ui::Window&, ui::App& a) { store_sort_mode(s, mode, a); };
    return new_select_state(app, std::move(state));
}

// --- styling ---------------------------------------------------------------------------------------------------

FieldLook control_size_style(FieldLook look, bool large)
{
    auto rem_px = [](float r) { return ui::Pixels(16 * r); };
    ui::StyleRefinement& s = look.base;
    s.height = ui::rems(large ? 2.0f : 1.5f);
    s.padding_left = s.padding_right = ui::rems(large ? 0.625f : 0.5f);
    s.gap_x = s.gap_y = ui::rems(large ? 0.5f : 0.25f);
    s.corner_radii = ui::Corners<ui::Pixels>::all(rem_px(large ? 0.5f : 0.375f));
    if (!large)
        s.text.font_size = ui::rems(0.875f);
    return look;
}

namespace {
struct FieldColours {
    ui::Hsla subtle_fill, border, muted_text, accent;
};
FieldColours field_colours(ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return { to_hsla(c.hover_overlay), to_hsla(c.border), to_hsla(c.muted_foreground),
             to_hsla(c.accent) };
}
bool pointer_cursor(ui::App& app)
{
    return app.has_global<AppSettingsState>() && app_settings(app).appearance.use_pointer_cursor;
}
void border_all(ui::StyleRefinement& s, ui::Pixels w) { s.border_top = s.border_right = s.border_bottom = s.border_left = w; }
} // namespace

FieldLook style_select_field(FieldLook look, bool borderless, ui::App& app)
{
    FieldColours c = field_colours(app);
    look.placeholder_color = c.muted_text;
    look.icon_color = c.muted_text;
    look.menu = app_menu_style(app);
    look.animation = popover_open_animation();
    if (pointer_cursor(app))
        look.base.cursor = ui::Cursor::PointingHand;
    if (!borderless) {
        look.base.width = ui::full();
        look.base.min_width = ui::rems(12);
        border_all(look.base, 1);
        look.base.border_color = c.border;
        look.base.background = ui::solid(c.subtle_fill);
        ui::StyleRefinement focus;
        ui::Hsla ring = c.accent;
        focus.border_color = ring;
        focus.outline_width = 2;
        ring.a = 0.2f;
        focus.outline_color = ring;
        look.focus_visible = focus;
    } else {
        border_all(look.base, 1);
        look.base.border_color = ui::Hsla { 0, 0, 1, 0 };
        look.base.text.color = c.muted_text;
        ui::StyleRefinement hover;
        hover.background = ui::solid(c.subtle_fill);
        look.hover = hover;
    }
    return look;
}

FieldLook style_combobox_field(FieldLook look, ui::App& app)
{
    FieldColours c = field_colours(app);
    look.base.width = ui::full();
    look.base.min_width = ui::rems(12);
    border_all(look.base, 1);
    look.base.border_color = c.border;
    look.base.background = ui::solid(c.subtle_fill);
    look.icon_color = c.muted_text;
    look.placeholder_color = c.muted_text;
    look.menu = app_menu_style(app);
    look.animation = popover_open_animation();
    look.selection_radius = &rounded_selection_radius;
    ui::StyleRefinement focus;
    focus.border_color = c.accent;
    look.focus_visible = focus;
    if (pointer_cursor(app))
        look.base.cursor = ui::Cursor::PointingHand;
    return look;
}

float rounded_selection_radius(ui::App& app)
{
    return app.has_global<AppSettingsState>() && app_settings(app).appearance.use_rounded_selection ? 6.0f : 0.0f;
}

primitives::ContextMenuStyles app_menu_style(ui::App& app)
{
    primitives::ContextMenuStyles styles = app_menu_styles();
    AppFontSizePreset size = app.has_global<AppSettingsState>() ? app_settings(app).appearance.app_font_size
                                                                 : AppFontSizePreset::Default;
    styles.max_height = ui::Pixels(size == AppFontSizePreset::Small ? 224 : size == AppFontSizePreset::Large ? 288 : 256);
    return styles;
}

primitives::ContextMenuPanelWrapper popover_open_animation()
{
    return [](ui::Div panel, const primitives::ContextMenuPanelContext& context, ui::Window& window, ui::App&) {
        constexpr auto duration = std::chrono::milliseconds(140);
        if (context.close_delay && *context.close_delay < duration)
            *context.close_delay = duration;
        float p = ui::use_transition_f32(window, ui::ElementId::child(context.focus_id, "open"),
                                         duration, [](float t) { return 1 - std::pow(1 - t, 5.0f); },
                                         context.open ? 1.0f : 0.0f, 0.0f);
        p = std::clamp(p, 0.0f, 1.0f);
        ui::Transformation t;
        t.scale = 0.95f + 0.05f * p;
        t.origin_fraction = context.content_origin;
        panel.style().opacity = p;
        panel.style().transform = t;
        panel.style().position = ui::Position::Relative;
        panel.style().inset_top = ui::px(-6 * (1 - p));
        return panel;
    };
}

primitives::ComboBoxStyles combobox_menu_styles(const primitives::ContextMenuStyles& menu)
{
    primitives::ComboBoxStyles styles;
    if (menu.max_height)
        styles.max_height = *menu.max_height;
    styles.panel_style = menu.panel_style;
    styles.entry_style = menu.entry_style;
    styles.highlighted_style = menu.highlighted_style;
    styles.separator_style = menu.separator_style;
    styles.label_style = menu.label_style;
    styles.scrollbar_style = menu.scrollbar_style;
    return styles;
}

primitives::ComboBoxPanelDecorator combobox_panel_decorator(primitives::ContextMenuPanelWrapper animation)
{
    return [animation = std::move(animation)](ui::Div panel, const primitives::OverlayInfo& info, ui::Window& window,
                                              ui::App& app) {
        primitives::ContextMenuPanelContext context;
        context.focus_id = info.id;
        // The animation raises the exit delay to its own length, which the combo box then waits for.
        context.close_delay = info.exit_duration;
        context.content_origin = info.origin ? *info.origin : ui::Point { 0.5f, 0 };
        context.open = info.open;
        return animation(std::move(panel), context, window, app);
    };
}

std::string_view select_field_id(SelectField field)
{
    switch (field) {
    case SelectField::HostGroup: return "host-group-select";
    case SelectField::HostAuthMode: return "host-auth-mode-select";
    case SelectField::HostIdentity: return "host-identity-select";
    case SelectField::HostKey: return "host-key-select";
    case SelectField::KeyType: return "key-type-select";
    case SelectField::IdentityAuthMode: return "identity-auth-mode-select";
    case SelectField::IdentityKey: return "identity-key-select";
    case SelectField::SnippetPackage: return "snippet-package-select";
    }
    return "select";
}

std::optional<std::string_view> select_field_placeholder(SelectField field)
{
    switch (field) {
    case SelectField::HostGroup: return "None";
    case SelectField::HostAuthMode: return std::nullopt;
    case SelectField::HostIdentity: return "Production Admin";
    case SelectField::HostKey: return "Production Ed25519";
    case SelectField::KeyType: return "Ed25519";
    case SelectField::IdentityAuthMode: return "None";
    case SelectField::IdentityKey: return "Production Ed25519";
    case SelectField::SnippetPackage: return "None";
    }
    return std::nullopt;
}

ui::AnyElement sort_select_field(const ui::ElementId& id, ui::Entity<SelectState<SortMode>> state, ui::App& app)
{
    FieldLook look = control_size_style(style_select_field(control_size_style({}, true), true, app), false);
    return apply_field_look(primitives::Select<SortMode>(id, std::move(state)), look).into_element();
}

} // namespace vh::app
