// How a vault list row fills its card: the builder steps (leading, trailing, action entries, the card's click),
// the standard "Edit" and "Delete" entries, which rows show their actions, and the drop tint of the group and
// package cards.
#pragma once

#include "app/components/vault_card.h"
#include "app/theme/theme.h"
#include "app/vault/vault_context.h"
#include "ui/div.h"

#include <functional>
#include <optional>

namespace vh::app {

using RowHandler = std::function<void(ui::Window&, ui::App&)>;

VaultCard list_row_leading(VaultCard card, ui::AnyElement leading);
VaultCard list_row_trailing(VaultCard card, ui::AnyElement trailing);
VaultCard list_row_child(VaultCard card, ui::AnyElement child);
// An entry under the card's id: the muted icon and the label (0.75 rem), 1.5 rem high, lit under the pointer, the
// row's handler on click (the click stops there, so the card's own click does not run).
ui::AnyElement list_row_entry_element(std::string_view card_id, std::string_view child_id, std::string label,
                                      std::string_view icon, RowHandler on_click, ui::App& app);
VaultCard list_row_entry(VaultCard card, std::string_view child_id, std::string label, std::string_view icon,
                         RowHandler on_click, ui::App& app);
// "Edit" ("edit", icon "compose").
VaultCard row_menu_items(VaultCard card, RowHandler on_edit, ui::App& app);
// "Delete" ("delete", icon "trash").
VaultCard row_menu_delete_item(VaultCard card, RowHandler on_delete, ui::App& app);
// A square icon button (1.5 rem, the icon muted at 0.875 rem, lit under the pointer) with a hover tooltip; the
// click stops there.
ui::AnyElement list_row_icon_button(std::string id, std::string_view icon, std::string tooltip, RowHandler on_click,
                                    ui::App& app);
// The card's own click.
VaultCard list_row_finish(VaultCard card, RowHandler on_click);

// What a row shows besides its content: the conflict button alone for an item in conflict, else its actions only
// while it is the hovered card.
enum class RowActions : uint8_t { None, Conflict, Actions };
RowActions row_actions_for(bool in_conflict, const std::optional<Uuid>& hovered, const Uuid& id);

// The actions a row kind appends, in order (the host row's "Install SSH key" first; known hosts only delete).
enum class RowKind : uint8_t { KnownHost, Host, HostGroup, Profile, SshKey, SnippetPackage, Snippet };
std::vector<std::string_view> row_action_ids(RowKind kind);
// "Delete known host?", "Delete host?", ... (none for groups and packages: their lists set it).
std::optional<std::string_view> delete_confirmation_title(RowKind kind);

// What a row's actions run; the row kind says which of them it shows.
struct RowActionHandlers {
    RowHandler install_key {};
    RowHandler remove {};
    RowHandler edit {};
};
// Labelled entries, or square icon buttons with the label as their tooltip (the host and group cards).
enum class RowActionLook : uint8_t { Entries, IconButtons };
// Appends the row kind's actions in the order of `row_action_ids`.
void append_row_actions(VaultCard& card, RowKind kind, RowActionHandlers handlers, RowActionLook look, ui::App& app);

// The 25 % blue a group or package card takes while a host (or snippet) is dragged over it.
ui::Hsla drop_tint(const ThemeColors& theme);
template<typename Payload>
ui::Div with_drop_tint(ui::Div card, const ThemeColors& theme)
{
    return std::move(card).template drag_over<Payload>(
        [tint = drop_tint(theme)](ui::Refinement r, const Payload&) { return std::move(r).bg(tint); });
}

} // namespace vh::app
