#include "app/vault_lists/card_actions.h"

#include "app/components/app_button.h"
#include "app/components/hover_tooltip.h"
#include "app/components/theme_access.h"
#include "app/vault_lists/dialog_chrome.h"
#include "base/check.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::app {

VaultCard list_row_leading(VaultCard card, ui::AnyElement leading)
{
    card.leading = std::move(leading);
    return card;
}

VaultCard list_row_trailing(VaultCard card, ui::AnyElement trailing)
{
    card.content = std::move(trailing);
    return card;
}

VaultCard list_row_child(VaultCard card, ui::AnyElement child)
{
    card.actions.push_back(std::move(child));
    return card;
}

namespace {

// The label and icon of each action a row table names.
struct StandardAction {
    std::string_view id, label, icon;
};
constexpr StandardAction standard_actions[] = { { "install-key", "Install SSH key", "key" },
                                                { "delete", "Delete", "trash" },
                                                { "edit", "Edit", "compose" } };

const StandardAction& standard_action(std::string_view id)
{
    const auto* found = std::find_if(std::begin(standard_actions), std::end(standard_actions),
                                     [&](const StandardAction& a) { return a.id == id; });
    check(found != std::end(standard_actions), "an action id the row table names has no entry here");
    return *found;
}

ui::Hsla entry_hover_fill(ui::App& app) { return to_hsla(with_alpha(theme_colors(app).foreground, 0.1f)); }

// A press on an action is the action's, not the card's (no double click, no drag); the strip around the actions
// leaves presses to the card.
ui::Div stopping_click(ui::Div element, RowHandler on_click)
{
    return std::move(element)
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        if (on_click)
            on_click(w, a);
    });
}

} // namespace

ui::AnyElement list_row_entry_element(std::string_view card_id, std::string_view child_id, std::string label,
                                      std::string_view icon, RowHandler on_click, ui::App& app)
{
    ui::Div entry = ui::div()
                        .id(ui::ElementId::child(ui::ElementId(std::string(card_id)), std::string(child_id)))
                        .flex()
                        .items_center()
                        .gap(ui::rems(0.25f))
                        .px(ui::rems(0.5f))
                        .h(ui::rems(1.5f))
                        .rounded(6)
                        .text_size(ui::rems(0.75f))
                        .hover([bg = entry_hover_fill(app)](ui::Refinement r) { return std::move(r).bg(bg); })
                        .child(primitives::icon(icon, ui::rems(0.875f), to_hsla(theme_colors(app).muted_foreground)))
                        .child(ui::text(std::move(label)));
    return with_pointer_cursor(stopping_click(std::move(entry), std::move(on_click)), app);
}

VaultCard list_row_entry(VaultCard card, std::string_view child_id, std::string label, std::string_view icon,
                         RowHandler on_click, ui::App& app)
{
    ui::AnyElement entry = list_row_entry_element(card.id, child_id, std::move(label), icon, std::move(on_click), app);
    return list_row_child(std::move(card), std::move(entry));
}

VaultCard row_menu_items(VaultCard card, RowHandler on_edit, ui::App& app)
{
    const StandardAction& edit = standard_action("edit");
    return list_row_entry(std::move(card), edit.id, std::string(edit.label), edit.icon, std::move(on_edit), app);
}

VaultCard row_menu_delete_item(VaultCard card, RowHandler on_delete, ui::App& app)
{
    const StandardAction& remove = standard_action("delete");
    return list_row_entry(std::move(card), remove.id, std::string(remove.label), remove.icon, std::move(on_delete), app);
}

ui::AnyElement list_row_icon_button(std::string id, std::string_view icon, std::string tooltip, RowHandler on_click,
                                    ui::App& app)
{
    ui::Div button = with_hover_tooltip(ui::div()
                         .id(std::move(id))
                         .flex()
                         .items_center()
                         .justify_center()
                         .size(ui::rems(1.5f))
                         .rounded(6)
                         .hover([bg = entry_hover_fill(app)](ui::Refinement r) { return std::move(r).bg(bg); })
                         .child(primitives::icon(icon, ui::rems(0.875f), to_hsla(theme_colors(app).muted_foreground))),
                                        std::move(tooltip));
    return with_pointer_cursor(stopping_click(std::move(button), std::move(on_click)), app);
}

VaultCard list_row_finish(VaultCard card, RowHandler on_click)
{
    std::move(card.base).on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w,
                                                                               ui::App& a) {
        if (on_click)
            on_click(w, a);
    });
    return card;
}

RowActions row_actions_for(bool in_conflict, const std::optional<Uuid>& hovered, const Uuid& id)
{
    if (in_conflict)
        return RowActions::Conflict;
    return hovered && *hovered == id ? RowActions::Actions : RowActions::None;
}

std::vector<std::string_view> row_action_ids(RowKind kind)
{
    switch (kind) {
    case RowKind::KnownHost: return { "delete" };
    case RowKind::Host: return { "install-key", "delete", "edit" };
    default: return { "delete", "edit" };
    }
}

std::optional<std::string_view> delete_confirmation_title(RowKind kind)
{
    switch (kind) {
    case RowKind::KnownHost: return "Delete known host?";
    case RowKind::Host: return "Delete host?";
    case RowKind::Profile: return "Delete identity?";
    case RowKind::SshKey: return "Delete key?";
    case RowKind::Snippet: return "Delete snippet?";
    case RowKind::HostGroup:
    case RowKind::SnippetPackage: return std::nullopt;
    }
    return std::nullopt;
}

void append_row_actions(VaultCard& card, RowKind kind, RowActionHandlers handlers, RowActionLook look, ui::App& app)
{
    for (std::string_view id : row_action_ids(kind)) {
        const StandardAction& action = standard_action(id);
        RowHandler handler = std::move(id == "install-key" ? handlers.install_key
                                       : id == "delete"    ? handlers.remove
                                                           : handlers.edit);
        card.actions.push_back(look == RowActionLook::IconButtons
                                   ? list_row_icon_button(std::string(id), action.icon, std::string(action.label),
                                                          std::move(handler), app)
                                   : list_row_entry_element(card.id, id, std::string(action.label), action.icon,
                                                            std::move(handler), app));
    }
}

ui::Hsla drop_tint(const ThemeColors& theme)
{
    ui::Hsla tint = to_hsla(theme.blue);
    tint.a = 0.25f;
    return tint;
}

} // namespace vh::app
