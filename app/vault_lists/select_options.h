// The option sets of the application's selects (the vault dialogs' fixed and vault-backed choices, the settings
// rows and the list headers' sort menu) with their texts, labels and initial choices, and the styling every select
// and combo-box field gets: the two control sizes, the field look from the theme, the popover's opening animation.
#pragma once

#include "app/components/dialog_records.h"
#include "app/storage/settings.h"
#include "app/vault/vault_items.h"
#include "primitives/combobox/combobox.h"
#include "primitives/select/select.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// --- option types ---------------------------------------------------------------------------------------------
enum class HostAuthMode : uint8_t { Password = 0, Profile = 1, Key = 2 };
enum class ProfileAuthMode : uint8_t { None = 0, Password = 1, Key = 2 };

struct KeyOption {
    std::string name;
    Uuid id;
    bool operator==(const KeyOption&) const = default;
};
struct IdentityOption {
    std::string name;
    Uuid id;
    bool operator==(const IdentityOption&) const = default;
};
struct GroupOption {
    std::string name;
    std::optional<Uuid> id;
    bool operator==(const GroupOption&) const = default;
};
using PackageOption = GroupOption;


// The text forms the forms store: "password"/"profile"/"key", "none"/"password"/"key", "ed25519"/"rsa2048"/
// "rsa4096", and ids as hyphenated lower-case text ("" for a group or package without one).
std::string text_of(HostAuthMode mode);
std::string text_of(ProfileAuthMode mode);
std::string text_of(SshKeyType type);
std::string text_of(const KeyOption& option);
std::string text_of(const IdentityOption& option);
std::string text_of(const GroupOption& option);

// --- the dialogs' option sets ------------------------------------------------------------------------------------
// "Saved profile" (only when offered), "Manual password", "Direct key"; the initial mode chosen.
primitives::SelectState<HostAuthMode> host_auth_mode_options(bool offer_profile, HostAuthMode initial);
// "None", "Password", "SSH key"; nothing chosen.
primitives::SelectState<ProfileAuthMode> profile_auth_mode_options();
// "Ed25519", "RSA 2048", "RSA 4096"; nothing chosen.
primitives::SelectState<SshKeyType> key_type_options();
// The optional heading, one entry per key in vault order, then "No key"; chosen: the key the id text names.
primitives::SelectState<KeyOption> key_options(std::span<const VaultEntry<SshKey>> keys,
                                               std::optional<std::string> heading,
                                               std::optional<std::string_view> initial_id_text);
// One entry per profile (its name, then its username in the muted colour), no none entry.
primitives::SelectState<IdentityOption> identity_options(std::span<const VaultEntry<SshIdentity>> identities,
                                                         std::string_view initial_id_text, ui::Hsla muted_text);
// One entry per group, then the caller's none entry ("No group"); for packages the none entry ("No package") comes
// first, then one entry per package, in vault order.
primitives::SelectState<GroupOption> group_options(std::span<const VaultEntry<SshHostGroup>> groups,
                                                   primitives::SelectOption<GroupOption> none,
                                                   std::optional<Uuid> initial);
primitives::SelectState<PackageOption> package_options(std::span<const VaultEntry<SnippetPackage>> packages,
                                                       primitives::SelectOption<PackageOption> none,
                                                       std::optional<Uuid> initial);
// A none entry: no value, choosing it clears the choice.
template<typename T>
primitives::SelectOption<T> none_option(std::string label)
{
    primitives::MenuItem item = primitives::menu_item_new();
    item.label = label;
    return primitives::SelectOption<T> { std::move(item), std::nullopt, std::move(label), true };
}

// Every vault key, in vault order, as (name, fingerprint, id).
std::vector<InstallableKeyOption> installable_key_records(std::span<const VaultEntry<SshKey>> keys);
primitives::SelectState<InstallableKeyOption> installable_key_options(std::vector<InstallableKeyOption> records,
                                                                      std::optional<Uuid> initial);

// The first key (or profile) whose id the text names, as an option; nothing for a text that is no item id.
std::optional<KeyOption> find_key_option_by_id(std::string_view id_text, std::span<const VaultEntry<SshKey>> keys);
std::optional<IdentityOption> find_identity_option_by_id(std::string_view id_text,
                                                         std::span<const VaultEntry<SshIdentity>> identities);

// --- settings and list headers ------------------------------------------------------------------------------
// The heading "Sorting mode" then the four modes with their icons, the initial mode chosen, no change action.
primitives::SelectState<SortMode> sort_mode_options(SortMode initial);

// Which section of the settings a list header's sort choice is stored in.
enum class SortSection : uint8_t { Hosts, Keychain, Snippets };
// Stores the mode in that section only; a failure is neither reported nor retried.
void store_sort_mode(SortSection section, SortMode mode, ui::App& app);

template<typename T>
ui::Entity<primitives::SelectState<T>> new_select_state(ui::App& app, primitives::SelectState<T> state)
{
    return app.new_entity<primitives::SelectState<T>>([&] { return std::move(state); });
}
// The list header's sort select; with a section, a choice is stored there.
ui::Entity<primitives::SelectState<SortMode>> new_sort_select_state(ui::App& app, SortMode initial,
                                                                    std::optional<SortSection> section);

// --- field styling -------------------------------------------------------------------------------------------
// What the styling sets on a select or combo-box field, applied to the widget by `apply_field_look`.
struct FieldLook {
    ui::StyleRefinement base;
    std::optional<ui::StyleRefinement> hover;
    std::optional<ui::StyleRefinement> focus_visible;
    std::optional<ui::Hsla> placeholder_color;
    std::optional<ui::Hsla> icon_color;
    std::optional<primitives::ContextMenuStyles> menu;
    primitives::ContextMenuPanelWrapper animation;
    // The corner radius of text selected in the field's search box (combo boxes).
    primitives::RadiusHook selection_radius;
};

// Large: height 2 rem, padding 0.625 rem left and right, gap 0.5 rem, radius 0.5 rem; small: 1.5, 0.5, 0.25,
// 0.375 rem and text 0.875 rem. A later preset replaces every property of an earlier one.
FieldLook control_size_style(FieldLook look, bool large);
// The theme's field colours, border and focus ring (borderless: a transparent border, muted text, a hover fill).
FieldLook style_select_field(FieldLook look, bool borderless, ui::App& app);
FieldLook style_combobox_field(FieldLook look, ui::App& app);
// 6 px while "rounded selection" is on, else 0; read at every call, so the setting applies without restyling.
float rounded_selection_radius(ui::App& app);
// The menu style of the application's popovers, its list height following the app font size (224/256/288 px).
primitives::ContextMenuStyles app_menu_style(ui::App& app);
// Fades the list in, growing from 95 % and sliding 6 px down into place, over 140 ms.
primitives::ContextMenuPanelWrapper popover_open_animation();

template<typename T>
primitives::Select<T> apply_field_look(primitives::Select<T> select, const FieldLook& look)
{
    // The setters change the select in place and hand back a reference to it: assigning that back to `s` would be a
    // self-move, which empties its texts and lists.
    auto s = std::move(select).style(look.base);
    if (look.hover)
        (void)std::move(s).hover_style(*look.hover);
    if (look.focus_visible)
        (void)std::move(s).focus_visible_style(*look.focus_visible);
    if (look.placeholder_color)
        (void)std::move(s).placeholder_color(*look.placeholder_color);
    if (look.icon_color)
        (void)std::move(s).icon_color(*look.icon_color);
    if (look.menu)
        (void)std::move(s).styles(*look.menu);
    if (look.animation)
        (void)std::move(s).panel_wrapper(look.animation);
    return s;
}

// The menu look and the opening animation in the combo box's own terms.
primitives::ComboBoxStyles combobox_menu_styles(const primitives::ContextMenuStyles& menu);
primitives::ComboBoxPanelDecorator combobox_panel_decorator(primitives::ContextMenuPanelWrapper animation);

// The combo box has no hover hook; everything else of the look reaches it.
template<typename T>
primitives::ComboBox<T> apply_field_look(primitives::ComboBox<T> combo, const FieldLook& look)
{
    auto c = std::move(combo).style(look.base);
    auto colour = [](ui::Hsla value) { return [value](ui::App&) { return value; }; };
    if (look.focus_visible)
        (void)std::move(c).focus_visible_style(*look.focus_visible);
    if (look.placeholder_color)
        (void)std::move(c).placeholder_color(colour(*look.placeholder_color));
    if (look.icon_color)
        (void)std::move(c).icon_color(colour(*look.icon_color));
    if (look.menu)
        (void)std::move(c).styles(combobox_menu_styles(*look.menu));
    if (look.animation)
        (void)std::move(c).panel_decorator(combobox_panel_decorator(look.animation));
    if (look.selection_radius)
        (void)std::move(c).search_field_hook(
            [radius = look.selection_radius](primitives::SingleLineInput& field, ui::App&) { field.selection_corner_radius = radius; });
    return c;
}

// --- the dialogs' select fields ------------------------------------------------------------------------------
// The eight fields, each with its own element id and placeholder.
enum class SelectField : uint8_t {
    HostGroup,
    HostAuthMode,
    HostIdentity,
    HostKey,
    KeyType,
    IdentityAuthMode,
    IdentityKey,
    SnippetPackage,
};
std::string_view select_field_id(SelectField field);
// "None", none, "Production Admin", "Production Ed25519", "Ed25519", "None", "Production Ed25519", "None".
std::optional<std::string_view> select_field_placeholder(SelectField field);

// The control a form draws for the field: large size, default look, the field's placeholder.
template<typename T>
ui::AnyElement select_field_widget(SelectField field, ui::Entity<primitives::SelectState<T>> state, ui::App& app)
{
    FieldLook look = style_select_field(control_size_style({}, true), false, app);
    auto select = apply_field_look(primitives::Select<T>(ui::ElementId(std::string(select_field_id(field))), std::move(state)),
                                   look);
    if (auto placeholder = select_field_placeholder(field))
        (void)std::move(select).placeholder(std::string(*placeholder));
    return std::move(select).into_element();
}
// The callback a form binds (`bind_select`'s render) for the field.
template<typename T>
std::function<ui::AnyElement(ui::Entity<primitives::SelectState<T>>, ui::App&)> select_field_callback(SelectField field)
{
    return [field](ui::Entity<primitives::SelectState<T>> state, ui::App& app) {
        return select_field_widget<T>(field, std::move(state), app);
    };
}

// The sort menu of a list header: small, borderless.
ui::AnyElement sort_select_field(const ui::ElementId& id, ui::Entity<primitives::SelectState<SortMode>> state,
                                 ui::App& app);

} // namespace vh::app
