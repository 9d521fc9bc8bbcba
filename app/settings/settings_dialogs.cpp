/*
 * Builds the PIN and password reset dialogs and ties them to a settings view. A row calls an
 * opener on the view, which opens a dialog handle; an anchor drawn by the view holds a copy of
 * that handle and creates the dialog entity when its content is asked for. Each dialog owns its
 * inputs and a form built over them, and its buttons either submit that form or close the handle.
 * The PIN form is given a callback that closes the dialog, while the reset form's callback marks
 * the dialog done and leaves it open.
 */
#include "app/settings/settings_dialogs.h"

#include "app/accounts/session_manager.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "http/http_client.h"
#include "app/settings/settings_view.h"
#include "app/vault_lists/dialog_chrome.h"
#include "primitives/dialog/dialog_anchor.h"
#include "ui/app.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

// The fields' column in the dialog's scrolling area, at most the window's height less 240 px.
ui::AnyElement scroll_body(ui::Div content, ui::ScrollHandle scroll, ui::Window& window, ui::App& app)
{
    // The padding belongs to the content inside the scrolling area, so it scrolls along with the
    // fields.
    ui::Div scrolled = ui::div().w_full().child(std::move(content).px(ui::rems(1)).pb(ui::rems(1)));
    return dialog_scroll_body("dialog-scroll-content", std::move(scrolled), std::move(scroll), window, app);
}

// Submits inside an entity update, which supplies the mutable form and its context. The return
// value is dropped because the dialogs show progress and errors from the form's own `submitting`
// and `form_error` when they render.
template<typename F, typename D>
void submit_form(const FormEntity<F>& form, ui::App& app)
{
    form.update(app, [](FormOf<F>& f, ui::Context<FormOf<F>>& cx) { (void)f.submit(cx); });
}

} // namespace

// Members are initialised in the order the class declares them, so the handle and both inputs must
// stay declared ahead of the form that is built from them. The close callback captures `m_dialog`
// because the `dialog` parameter has already been moved from. The account id is read once, here,
// so a later switch of account does not change what the form was given.
PinUnlockDialog::PinUnlockDialog(primitives::DialogHandle<PinUnlockDialog> dialog, ui::App& app)
    : m_dialog(std::move(dialog)),
      m_pin(new_single_line_input<input::pin>(app)),
      m_confirm(new_single_line_input<input::pin_confirm>(app)),
      m_form(build_form<PinUnlockField>(
          { active_account_id(app), [d = m_dialog](ui::App& a) { d.close(a); }, m_pin, m_confirm }, app)),
      m_focus(dialog_focus_handle(app))
{
}

ui::AnyElement PinUnlockDialog::render(ui::Window& window, ui::Context<PinUnlockDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    const auto& form = m_form.read(app);
    ui::Div body = ui::div().flex().flex_col().gap(ui::rems(0.75f));
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));
    std::move(body).child(form.render_field(PinUnlockField::Pin, "PIN", app));
    std::move(body).child(form.render_field(PinUnlockField::ConfirmPin, "Confirm PIN", app));
    // The click handler outlives this call, so it keeps its own copy of the form entity and not
    // the `form` reference, which is meant for this render alone.
    auto form_entity = m_form;
    return ui::div()
        .id("pin-unlock-dialog")
        .track_focus(m_focus)
        .flex()
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("lock", c.surface, c.muted_foreground, "Set a PIN",
                             "Use this PIN to unlock this account on this device. Your password still works.", app))
        .child(scroll_body(std::move(body), m_scroll, window, app))
        .child(dialog_footer_with_buttons(
            { .cancel_id = "dialog-cancel",
              .on_cancel = [d = m_dialog](ui::Window&, ui::App& a) { d.close(a); },
              .primary_id = "dialog-primary",
              .primary_label = "Save PIN",
              .primary_disabled = form.submitting,
              .primary_spinner = form.submitting,
              .on_primary = [form_entity](ui::Window&, ui::App& a) { submit_form<PinUnlockField, void>(form_entity, a); } },
            window, app));
}

// Takes its own entity context, unlike the PIN dialog, because the success callback has to reach
// back into this dialog. That callback goes to a form the dialog itself owns, so it holds a weak
// reference: a strong one would let the two keep each other alive. The update's result is ignored,
// since the dialog may have been closed by the time the callback runs.
PasswordResetDialog::PasswordResetDialog(primitives::DialogHandle<PasswordResetDialog> dialog,
                                         ui::Context<PasswordResetDialog>& cx)
    : m_dialog(std::move(dialog)),
      m_token(new_single_line_input<input::reset_token>(cx.app())),
      m_password(new_single_line_input<input::password>(cx.app())),
      m_confirm(new_single_line_input<input::password>(cx.app())),
      m_form(build_form<PasswordResetField>(
          { active_account_id(cx.app()), cx.app().http_client<HttpClient>(),
            [weak = cx.weak_entity()](ui::App& a) {
                (void)weak.update(a, [](PasswordResetDialog& d, ui::Context<PasswordResetDialog>& dcx) {
                    d.m_done = true;
                    // `m_done` is plain state that `render` reads, so the change has to be
                    // announced for the success text and the "Close" label to appear.
                    dcx.notify();
                });
            },
            m_token, m_password, m_confirm },
          cx.app())),
      m_focus(dialog_focus_handle(cx.app()))
{
}

// The layout depends on both `m_done` and the form. Before success the buttons read "Cancel" and
// "Reset password"; while submitting, the second is disabled and shows a spinner; once done it
// stays disabled, so the same token is not submitted again from this dialog, and the first button
// reads "Close".
ui::AnyElement PasswordResetDialog::render(ui::Window& window, ui::Context<PasswordResetDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    const auto& form = m_form.read(app);
    ui::Div body = ui::div().flex().flex_col().gap(ui::rems(0.75f));
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));
    if (m_done)
        std::move(body).child(form_success_text("Password reset. Your vault remains accessible.", app));
    std::move(body).child(form.render_field(PasswordResetField::Token, "Reset token", app));
    std::move(body).child(form.render_field(PasswordResetField::Password, "New password", app));
    std::move(body).child(form.render_field(PasswordResetField::ConfirmPassword, "Confirm password", app));
    auto form_entity = m_form;
    return ui::div()
        .id("password-reset-dialog")
        .track_focus(m_focus)
        .flex()
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("lock", c.surface, c.muted_foreground, "Reset password",
                             "Use a reset token while this trusted device is unlocked to keep vault access.", app))
        .child(scroll_body(std::move(body), m_scroll, window, app))
        .child(dialog_footer_with_buttons(
            { .cancel_id = "dialog-cancel",
              .cancel_label = m_done ? "Close" : "Cancel",
              .on_cancel = [d = m_dialog](ui::Window&, ui::App& a) { d.close(a); },
              .primary_id = "dialog-primary",
              .primary_label = "Reset password",
              .primary_disabled = m_done || form.submitting,
              .primary_spinner = form.submitting,
              .on_primary = [form_entity](ui::Window&, ui::App& a) { submit_form<PasswordResetField, void>(form_entity, a); } },
            window, app));
}

namespace {

// Returns a closure the view can call on each draw; it builds a fresh anchor around the same
// handle, so opening state is carried by the handle and not by the anchor. `make` creates the
// dialog entity from that handle.
template<typename D, typename Make>
std::function<ui::AnyElement(ui::Window&, ui::App&)> anchor_for(const char* id, primitives::DialogHandle<D> handle,
                                                                 Make make)
{
    auto link = std::make_shared<const primitives::DialogHandle<D>>(handle);
    return [id, handle, link, make](ui::Window&, ui::App&) -> ui::AnyElement {
        // The outer closure owns `link` and the content callback holds it weakly. Once the view
        // drops the closure, the lock below fails and no dialog is created.
        std::weak_ptr<const primitives::DialogHandle<D>> weak = link;
        return primitives::DialogAnchor<D>(id)
            .handle(handle)
            .dismiss_on_escape(true)
            .dismiss_on_outside_click(false)
            .panel_style([previous = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
                // The themed style runs first and the width is set after it, so 420 px wins over
                // any width the theme chose while the rest of the theme's style is kept.
                if (previous && *previous)
                    r = (*previous)(std::move(r), a);
                r.width = ui::px(420);
                return r;
            })
            .content([weak, make](ui::Window&, ui::App& a) -> std::optional<ui::Entity<D>> {
                auto h = weak.lock();
                if (!h)
                    return std::nullopt;
                return make(*h, a);
            })
            .child([](bool, primitives::DialogHandle<D>) -> ui::AnyElement { return ui::div(); });
    };
}

} // namespace

// Call this once per view: each call appends three more anchors and replaces the openers. The
// openers and anchors take copies of the two local handles, which is how `set_open` from a row
// reaches the anchor that draws the dialog.
void install_settings_dialogs(SettingsView& view)
{
    primitives::DialogHandle<PinUnlockDialog> pin;
    primitives::DialogHandle<PasswordResetDialog> reset;
    view.open_pin_dialog = [pin](ui::Window& w, ui::App& a) { pin.set_open(true, w, a); };
    view.open_password_reset_dialog = [reset](ui::Window& w, ui::App& a) { reset.set_open(true, w, a); };
    view.dialog_anchors.push_back(anchor_for<PinUnlockDialog>("pin-unlock-dialog-anchor", pin,
        [](const primitives::DialogHandle<PinUnlockDialog>& h, ui::App& a) {
            return a.new_entity<PinUnlockDialog>([&] { return PinUnlockDialog(h, a); });
        }));
    view.dialog_anchors.push_back(anchor_for<PasswordResetDialog>("password-reset-dialog-anchor", reset,
        [](const primitives::DialogHandle<PasswordResetDialog>& h, ui::App& a) {
            // The factory passes the new entity's context on, because the constructor takes a weak
            // reference to the entity being created.
            return a.new_entity<PasswordResetDialog>([&](ui::Context<PasswordResetDialog>& cx) { return PasswordResetDialog(h, cx); });
        }));
    // The state must be stored before the next line, whose closure captures it by value; the view
    // and the drawn confirmation then work on the same state.
    view.confirm = confirm_state_new();
    view.dialog_anchors.push_back([state = view.confirm](ui::Window& w, ui::App& a) { return Confirm { state }.render(w, a); });
}

} // namespace vh::app
