/*
 * Translates an updater notice into a toast request for the active window, or into the removal of
 * the toast on screen. Kind, title, message and buttons come from the updater's own description of
 * the notice. Showing and removing use one shared key, which is what ties successive notices
 * together. The buttons are built later, whenever the toast is drawn, from copies the request
 * carries.
 */
#include "app/workspace/update_toasts.h"

#include "app/components/app_button.h"
#include "app/components/keyed_toast.h"
#include "app/components/toast_card.h"
#include "app/workspace/web_links.h"
#include "auto_update/updater/auto_updater.h"
#include "auto_update/updater/config.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/window.h"

#include <memory>

namespace vh::app {

namespace {

ToastKind toast_kind(update::ToastKind kind)
{
    // There is no default case, so a compiler can point out a kind added later; a value outside
    // the three falls through to Info.
    switch (kind) {
    case update::ToastKind::Information: return ToastKind::Info;
    case update::ToastKind::Error: return ToastKind::Error;
    case update::ToastKind::Success: return ToastKind::Success;
    }
    return ToastKind::Info;
}

// The address is shared and not copied per button, and the click handler's share keeps it alive
// after the notice itself is gone.
ui::AnyElement toast_button(update::ToastButton which, std::shared_ptr<const std::optional<std::string>> notes_url,
                            ui::Window& window, ui::App& app)
{
    std::string label(update::toast_button_text(which));
    ui::Div look = ui::div()
                       .px(ui::px(10))
                       .h(ui::px(26))
                       .rounded(6)
                       .text_size(ui::rems(0.8125f))
                       .child(ui::text(label))
                       .on_click([which, notes_url](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           switch (which) {
                           case update::ToastButton::Retry:
                               update::dispatch_update_action(update::UpdateAction::CheckOrInstall, a);
                               break;
                           case update::ToastButton::Restart:
                               update::dispatch_update_action(update::UpdateAction::Restart, a);
                               break;
                           case update::ToastButton::ViewNotes:
                               // Without an address the click does nothing; with one it still has
                               // to pass the web address check before the browser gets it.
                               if (*notes_url)
                                   (void)open_web_address(**notes_url, a);
                               break;
                           }
                       });
    // The id comes from the label, so the buttons of one toast need different labels to stay
    // distinct.
    std::string id = "auto-update-" + label;
    return app_button(with_pointer_cursor(std::move(look), app), ui::ElementId(id), ButtonVariant::Outline, app)
        .render(window, app);
}

} // namespace

void show_update_notice(const update::UpdateNotice& notice, ui::App& app)
{
    // With no active window the notice is dropped, not kept for later.
    ui::Window* window = app.active_window();
    if (!window)
        return;
    auto toast = update::toast_for_notice(notice);
    // A notice without a toast of its own clears whatever an earlier one left under the key.
    if (!toast) {
        toast_op_in_window(app, window->id(), auto_update_toast_key);
        return;
    }
    AppToast request;
    request.kind = toast_kind(toast->kind);
    request.title = toast->title;
    request.message = toast->message;
    request.key = primitives::ToastKey(std::string(auto_update_toast_key));
    // An update is the device's, not the account's in front: every account sees it.
    request.owner = device_toast_owner;
    if (!toast->buttons.empty()) {
        auto buttons = toast->buttons;
        // The action builder runs on later draws, when the local toast no longer exists, so it
        // owns its button list and a share of the address.
        auto notes = std::make_shared<const std::optional<std::string>>(toast->notes_url);
        request.actions = [buttons, notes](const primitives::ToastRenderContext&, ui::Window& w, ui::App& a) {
            ui::Div row = ui::div().flex().items_center().gap(ui::px(6));
            for (auto which : buttons)
                std::move(row).child(toast_button(which, notes, w, a));
            return ui::AnyElement(std::move(row));
        };
    }
    show_app_toast(app, std::move(request), window);
}

} // namespace vh::app
