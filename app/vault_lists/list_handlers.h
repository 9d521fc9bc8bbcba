// The handlers every vault list view attaches to its cards and header the same way: hover tracking, opening a
// group or package with a double click, the one-item delete confirmation, the header's text buttons and the
// anchors of the view's dialogs. The views own the cells; these only read and write them and redraw the view.
#pragma once

#include "app/components/app_button.h"
#include "app/components/confirm.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/dialog_creation.h"
#include "primitives/dialog/dialog_anchor.h"
#include "ui/div.h"
#include "ui/entity.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

// The pointer entered or left card `id`: entering makes it the hovered card, leaving clears the cell only while it
// still names this card (moving straight onto the next card keeps that one). True when the cell changed.
bool set_hovered_card(std::optional<Uuid>& cell, const Uuid& id, bool hovered);

// The card's hover handler: keeps `hovered` as above and redraws the view when it changed. These attach to the
// card in place and hand it back, like the element's own builder steps.
template<typename V>
ui::Div&& track_row_hover(ui::Div&& card, std::shared_ptr<std::optional<Uuid>> hovered, ui::WeakEntity<V> self, Uuid id)
{
    return std::move(card).on_hover([hovered = std::move(hovered), self = std::move(self), id](bool on, ui::Window&,
                                                                                              ui::App& a) {
        if (set_hovered_card(*hovered, id, on))
            (void)self.update(a, [](V&, ui::Context<V>& c) { c.notify(); });
    });
}

// A double click on a group or package card opens it: the view's open cell names it and the view redraws. A single
// click does nothing.
template<typename V>
ui::Div&& open_group_on_double_click(ui::Div&& card, std::shared_ptr<std::optional<Uuid>> open, ui::WeakEntity<V> self,
                                     Uuid id)
{
    return std::move(card).on_click([open = std::move(open), self = std::move(self), id](const ui::ClickEvent& e,
                                                                                         ui::Window&, ui::App& a) {
        if (e.up.click_count < 2 || *open == id)
            return;
        *open = id;
        (void)self.update(a, [](V&, ui::Context<V>& c) { c.notify(); });
    });
}

// The drag source of a host or snippet card: the drag start names item `id` in the view's dragged cell, redraws
// the view and shows `payload` (a view) as the preview under the pointer.
template<typename Payload, typename V>
ui::Div&& start_card_drag(ui::Div&& card, Payload payload, Uuid id, std::shared_ptr<std::optional<Uuid>> dragged,
                          ui::WeakEntity<V> self)
{
    return std::move(card).on_drag(std::move(payload), [id, dragged = std::move(dragged), self = std::move(self)](
                                                           const Payload& p, ui::Point, ui::Window&, ui::App& a) {
        *dragged = id;
        (void)self.update(a, [](V&, ui::Context<V>& c) { c.notify(); });
        return a.new_entity<Payload>([&] { return p; });
    });
}

// The delete of one item (host, snippet, known host, identity, key): the confirmation panel with `title`,
// `message` and "Delete", destructive; confirming deletes the item of `kind` and `id` in one write, and a failed
// write is logged under `log_target` as "failed to delete <what>: <error>". `vault` finds the application's vault
// when the answer comes (the shell owns it; this library sits below the shell).
// The log target of every one-item delete; `what` is then the kind's tag ("ssh_host").
inline constexpr std::string_view item_delete_log_target = "vornhale::screens::app::shared";
struct DeleteItemRequest {
    std::string title;
    std::string message;
    VaultItemKind kind {};
    Uuid id;
    std::string_view log_target;
    std::string_view what;
    VaultContext& (*vault)(ui::App&) = nullptr;
};
void confirm_delete_item(const ConfirmState& confirm, DeleteItemRequest request, ui::Window& window, ui::App& app);

// The delete of a group or package: the confirmation panel as above; confirming writes `writes(items, id)` (its
// members moved back to the top level, then the collection's delete) in one write, logs a failure as
// "failed to delete <what>: <error>", and, whether or not the write went through, closes the collection when it is
// the open one and redraws the view through `redraw`.
struct DeleteCollectionRequest {
    std::string title;
    std::string message;
    Uuid id;
    std::function<std::vector<VaultItemWrite>(const VaultItems&, const Uuid&)> writes;
    std::string_view log_target;
    std::string_view what;
    VaultContext& (*vault)(ui::App&) = nullptr;
};
void confirm_delete_collection(const ConfirmState& confirm, DeleteCollectionRequest request,
                               std::shared_ptr<std::optional<Uuid>> open, std::function<void(ui::App&)> redraw,
                               ui::Window& window, ui::App& app);

// A text button of a list page or its dialogs: the small button look with an optional icon before its label.
ui::AnyElement list_text_button(std::string id, std::string label, std::optional<std::string_view> icon,
                                  ButtonVariant variant, std::function<void(ui::Window&, ui::App&)> on_click,
                                  ui::Window& window, ui::App& app);

// The themed panel style at a fixed width (`panel_width`).
primitives::StyleHook list_dialog_panel_style(float width_px);

// The anchor of one of the view's dialogs: its handle, the themed panel at `width_px` and its content builder.
template<typename V>
ui::AnyElement list_dialog_anchor(std::string id, const primitives::DialogHandle<V>& handle, float width_px,
                                  primitives::ContentBuilder<V> build)
{
    return primitives::DialogAnchor<V>(ui::ElementId(std::move(id)))
        .handle(handle)
        .panel_style(list_dialog_panel_style(width_px))
        .content(std::move(build))
        .child([](bool, primitives::DialogHandle<V>) -> ui::AnyElement { return ui::div(); });
}

} // namespace vh::app
