/*
 * Shared behaviour behind the vault lists: hover state, delete confirmations, text buttons and
 * dialog panel styles. The delete functions only open a confirmation and return; the vault is
 * looked up and written in the callback, once the user has confirmed. What the callback needs is
 * therefore captured by value, and failed writes are logged.
 */
#include "app/vault_lists/list_handlers.h"

#include "app/vault/vault_store.h"
#include "base/check.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"

namespace vh::app {

bool set_hovered_card(std::optional<Uuid>& cell, const Uuid& id, bool hovered)
{
    if (hovered) {
        if (cell == id)
            return false;
        cell = id;
        return true;
    }
    // Moving from card A to card B may report B's enter before A's leave. The cell then already
    // names B, so A's late leave changes nothing and asks for no redraw.
    if (cell != id)
        return false;
    cell.reset();
    return true;
}

void confirm_delete_item(const ConfirmState& confirm, DeleteItemRequest request, ui::Window& window, ui::App& app)
{
    check(request.vault != nullptr, "a delete request without its vault");
    ConfirmOptions options { std::move(request.title), std::move(request.message), "Delete", true };
    // Title and message have moved into the options, so only the small fields are captured. The
    // log target and the kind's tag are string views and own no text, so they must refer to text
    // that outlives the open panel, such as literals.
    open_confirm(confirm, std::move(options), window, app,
                 [kind = request.kind, id = request.id, target = request.log_target, what = request.what,
                  vault = request.vault](bool confirmed, ui::App& a) {
                     if (!confirmed)
                         return;
                     std::vector<VaultItemWrite> batch { { VaultItemWrite::Delete { kind, id } } };
                     if (auto written = write_vault_item(vault(a), batch); !written)
                         log::error(target, "failed to delete {}: {}", what, written.error().to_string());
                 });
}

void confirm_delete_collection(const ConfirmState& confirm, DeleteCollectionRequest request,
                               std::shared_ptr<std::optional<Uuid>> open, std::function<void(ui::App&)> redraw,
                               ui::Window& window, ui::App& app)
{
    check(request.vault != nullptr && request.writes != nullptr, "a collection delete without its vault or writes");
    ConfirmOptions options { std::move(request.title), std::move(request.message), "Delete", true };
    // The options were filled in an earlier statement, so moving the rest of the request into the
    // callback loses nothing. The redraw function may be empty, but the open cell is dereferenced
    // unchecked and must not be null.
    open_confirm(confirm, std::move(options), window, app,
                 [request = std::move(request), open = std::move(open), redraw = std::move(redraw)](bool confirmed,
                                                                                                   ui::App& a) {
                     if (!confirmed)
                         return;
                     VaultContext& vault = request.vault(a);
                     // The batch is built from the vault's items at the time of the answer, so
                     // members added or removed while the panel was open are taken into account.
                     std::vector<VaultItemWrite> batch = request.writes(vault.items(), request.id);
                     if (auto written = write_vault_item(vault, batch); !written)
                         log::error(request.log_target, "failed to delete {}: {}", request.what,
                                    written.error().to_string());
                     // Only the deleted collection is closed; if another one is open by now, it
                     // stays open.
                     if (*open == request.id)
                         open->reset();
                     if (redraw)
                         redraw(a);
                 });
}

ui::AnyElement list_text_button(std::string id, std::string label, std::optional<std::string_view> icon,
                                  ButtonVariant variant, std::function<void(ui::Window&, ui::App&)> on_click,
                                  ui::Window& window, ui::App& app)
{
    ui::Div look = small_button_look().flex().items_center().gap(ui::rems(0.375f));
    if (icon)
        std::move(look).child(primitives::icon(*icon, ui::rems(0.875f)));
    std::move(look).child(ui::text(std::move(label))).on_click(
        [on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            // Propagation stops before the callback runs, so a click on the button does not also
            // act on an element around it. The callback is called unchecked and must not be empty.
            w.stop_propagation();
            on_click(w, a);
        });
    return app_button(with_pointer_cursor(std::move(look), app), ui::ElementId(std::move(id)), variant, app)
        .render(window, app);
}

primitives::StyleHook list_dialog_panel_style(float width_px)
{
    // The themed hook is looked up once, here, and the returned style keeps it. If there is none,
    // the refinement passes through unchanged and only the width applies.
    return panel_width_style(width_px, [themed = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
        return themed && *themed ? (*themed)(std::move(r), a) : r;
    });
}

} // namespace vh::app
