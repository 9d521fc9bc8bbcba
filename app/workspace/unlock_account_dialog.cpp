/*
 * Shows a dialog that unlocks one remembered account by password or, when one is set up, by PIN.
 * The anchor at the end turns a shared account id into a view through create, which loads the
 * account, decides whether a PIN can be used and builds one form per method. A single flag,
 * m_pin_mode, then picks which form render draws, submitting reads and submit sends, so the three
 * stay in step. Form changes notify the view, which redraws with the new busy state or error. The
 * target id has to be filled in before the dialog opens, or no view is made.
 */
#include "app/workspace/unlock_account_dialog.h"

#include "app/accounts/account_store.h"
#include "app/accounts/session_manager.h"
#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/avatar.h"
#include "app/components/confirm.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/storage/database.h"
#include "app/storage/privacy.h"
#include "app/storage/unlock_pin.h"
#include "app/vault_lists/dialog_chrome.h"
#include "base/log.h"
#include "primitives/dialog/dialog_anchor.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

constexpr std::string_view unlock_log_target = "vornhale::screens::app::unlock_account_dialog";

} // namespace

// Gives nullopt when there is no accounts app, silently, or when the remembered account fails to
// load, which is logged. Nothing is built before both checks pass, so a failure leaves no forms or
// inputs behind.
std::optional<ui::Entity<UnlockAccountDialog>> UnlockAccountDialog::create(
    const Uuid& account_id, primitives::DialogHandle<UnlockAccountDialog> dialog, ui::App& app)
{
    AccountsApp* accounts = try_accounts_app(app);
    if (!accounts)
        return std::nullopt;
    auto account = load_remembered_account(*accounts, account_id);
    if (!account) {
        log::error(unlock_log_target, "failed to load account for unlock: {}", account.error().to_string());
        return std::nullopt;
    }
    const AppDatabase& database = app.global<AppDatabase>();
    // Both conditions are needed: with the setting on but no PIN stored, this is false and the
    // dialog opens in password mode with no switch. The stored PIN is looked up only if the
    // setting is on.
    bool pin_available = load_account_privacy_settings(database, account_id).pin_unlock
                         && load_unlock_pin(database, account_id).has_value();
    // Holds its own copy of the handle, so both forms can be given the same way to close the
    // dialog before the view exists.
    auto close = [dialog](ui::App& a) { dialog.close(a); };
    InputEntity password = make_input(app, input::unlock_password {}, !pin_available);
    InputEntity pin = make_input(app, input::pin {});
    // Each input goes to its form and again to the view below; the form works with what is typed,
    // while the view needs the input's focus handle when the mode changes.
    auto password_form = build_form<UnlockField>({ account_id, close, password }, app);
    auto pin_form = build_form<UnlockPinField>({ account_id, close, pin }, app);
    // Captures locals by reference and moves the account out, so this has to run before create
    // returns, and only once.
    return app.new_entity<UnlockAccountDialog>([&](ui::Context<UnlockAccountDialog>& cx) {
        UnlockAccountDialog view(std::move(*account), dialog, password_form, pin_form, password, pin, pin_available,
                                 dialog_focus_handle(app));
        // The buttons' busy look follows the forms' submissions.
        view.m_password_observer = cx.observe(password_form, [](UnlockAccountDialog&, auto, auto& c) { c.notify(); });
        // Both forms are observed, since a switch can bring either one on screen. The results are
        // kept in members so that the observations last as long as the view.
        view.m_pin_observer = cx.observe(pin_form, [](UnlockAccountDialog&, auto, auto& c) { c.notify(); });
        return view;
    });
}

// The PIN is the starting mode whenever it is available. Without one, m_pin_mode starts false and
// toggle_unlock_mode never changes it, so PIN mode always implies an available PIN.
UnlockAccountDialog::UnlockAccountDialog(RememberedAccount account, primitives::DialogHandle<UnlockAccountDialog> dialog,
                                         FormEntity<UnlockField> password_form, FormEntity<UnlockPinField> pin_form,
                                         InputEntity password_input, InputEntity pin_input, bool pin_available,
                                         ui::FocusHandle focus)
    : m_account(std::move(account)), m_dialog(std::move(dialog)), m_password_form(std::move(password_form)),
      m_pin_form(std::move(pin_form)), m_password_input(std::move(password_input)), m_pin_input(std::move(pin_input)),
      m_focus(std::move(focus)), m_pin_available(pin_available), m_pin_mode(pin_available)
{
}

// Flips between the two forms without clearing either. The focus move is only requested here; the
// next render carries it out, which is why the notify has to follow.
void UnlockAccountDialog::toggle_unlock_mode(ui::Context<UnlockAccountDialog>& cx)
{
    if (!m_pin_available)
        return;
    m_pin_mode = !m_pin_mode;
    // What is typed next goes to the field now shown, never to the switch or what had the focus before.
    m_focus_field_pending = true;
    cx.notify();
}

// Looks at the form on screen, not at both. Render uses it for the spinner and the disabled
// button, and the Unlock click asks it again.
bool UnlockAccountDialog::submitting(ui::App& app) const
{
    return m_pin_mode ? m_pin_form.read(app).submitting : m_password_form.read(app).submitting;
}

// Does not check for a submission already running; the caller does that first. The result is
// dropped because progress and errors are read back from the form's state in render.
void UnlockAccountDialog::submit(ui::Context<UnlockAccountDialog>& cx)
{
    if (m_pin_mode)
        m_pin_form.update(cx.app(), [](FormOf<UnlockPinField>& f, auto& fcx) { (void)f.submit(fcx); });
    else
        m_password_form.update(cx.app(), [](FormOf<UnlockField>& f, auto& fcx) { (void)f.submit(fcx); });
}

ui::AnyElement UnlockAccountDialog::render(ui::Window& window, ui::Context<UnlockAccountDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    bool busy = submitting(app);
    // The click handlers hold the view weakly, so they don't keep it alive; once it is gone the
    // update does nothing and its result is ignored.
    ui::WeakEntity<UnlockAccountDialog> self = cx.weak_entity();

    Avatar avatar;
    avatar.profile = AvatarProfile { m_account.username, m_account.avatar_color, m_account.avatar_url };
    avatar.style.width = ui::rems(2.25f);
    avatar.style.height = ui::rems(2.25f);
    ui::Div account = ui::div()
                          .flex()
                          .items_center()
                          .gap(ui::rems(0.75f))
                          .px(ui::rems(1))
                          .pt(ui::rems(1))
                          .child(ui::component(std::move(avatar)))
                          .child(ui::div()
                                     .flex_col()
                                     .child(ui::div().font_weight(500).child(ui::text(m_account.username)))
                                     .child(ui::div()
                                                .text_size(ui::rems(0.875f))
                                                .text_color(to_hsla(colours.muted_foreground))
                                                .child(ui::text(m_pin_mode ? "Enter your PIN to unlock"
                                                                           : "Enter your password to unlock"))));

    // The calls on std::move(body) below add children in place and drop the returned reference, so
    // body stays usable until it is really moved into the scroll body.
    ui::Div body = ui::div().flex_col().gap(ui::rems(0.75f)).px(ui::rems(1));
    // The error comes from the form on screen, so a failed PIN message disappears when the user
    // switches to the password.
    std::optional<std::string> form_error = m_pin_mode ? m_pin_form.read(app).form_error : m_password_form.read(app).form_error;
    if (form_error)
        std::move(body).child(form_message_text(*form_error, app));
    if (m_pin_mode)
        std::move(body).child(m_pin_form.read(app).render_field(UnlockPinField::Pin, "PIN", app));
    else
        std::move(body).child(m_password_form.read(app).render_field(UnlockField::Password, "Password", app));
    if (m_focus_field_pending) {
        // Cleared before the focus is scheduled, so one switch moves focus once and later redraws
        // don't pull it back to the field.
        m_focus_field_pending = false;
        ui::FocusHandle field = (m_pin_mode ? m_pin_input : m_password_input).read(app).focus_handle;
        // Deferred because the field now shown is still being built in this render. The handle is
        // captured by value, as the callback outlives this scope.
        window.defer([field](ui::Window& w, ui::App&) { field.focus(w); });
    }
    if (m_pin_available) {
        // A text to click, and a tab stop that Enter or Space switches with.
        ui::Hsla accent = to_hsla(colours.accent);
        ui::StyleRefinement focused;
        // Keeps the accent's hue, saturation and lightness but sets alpha to 0.4, giving a softer
        // ring than the text it surrounds.
        focused.outline_color = ui::Hsla { accent.h, accent.s, accent.l, 0.4f };
        focused.outline_width = 2;
        primitives::Button toggle { with_pointer_cursor(ui::div()
                                                            .self_start() // the ring around the text alone
                                                            .rounded(4)
                                                            .text_size(ui::rems(0.875f))
                                                            .text_color(accent)
                                                            .child(ui::text(m_pin_mode ? "Use password" : "Use PIN")),
                                                        app),
                                    ui::ElementId("unlock-mode-toggle"), std::make_shared<bool>(false), {}, {}, {}, {} };
        toggle.content.interactivity().focus_visible_style = focused;
        toggle.on_click = [self](ui::Window&, ui::App& a) {
            (void)self.update(a, [](UnlockAccountDialog& d, auto& c) { d.toggle_unlock_mode(c); });
        };
        std::move(body).child(std::move(toggle).render(window, app));
    }

    auto dialog = m_dialog;
    ui::Div cancel_look = small_button_look().child(ui::text("Cancel"));
    // The spinner is added before the label, so it sits to the left of "Unlock" while a submission
    // runs.
    ui::Div unlock_look = small_button_look().flex().items_center().gap(ui::rems(0.375f));
    if (busy)
        std::move(unlock_look).child(loading_spinner(app, SpinnerLook { ui::rems(0.875f), std::nullopt, std::nullopt }));
    std::move(unlock_look).child(ui::text("Unlock"));
    primitives::Button cancel = app_button(with_pointer_cursor(std::move(cancel_look), app), "unlock-cancel",
                                           ButtonVariant::Outline, app);
    primitives::Button unlock = app_button(with_pointer_cursor(std::move(unlock_look), app), "unlock-submit",
                                           ButtonVariant::Primary, app);
    // Cancel closes through a copied handle and needs neither the view nor an idle form, so it
    // still works during a submission.
    cancel.on_click = [dialog](ui::Window&, ui::App& a) { dialog.close(a); };
    *unlock.disabled = busy;
    // The disabled flag reflects the last render, so the click checks the live state again; a
    // second click before the redraw then does not submit twice.
    unlock.on_click = [self](ui::Window&, ui::App& a) {
        (void)self.update(a, [](UnlockAccountDialog& d, auto& c) {
            if (!d.submitting(c.app()))
                d.submit(c);
        });
    };

    ui::Div footer = dialog_footer(app);
    std::move(footer).child(std::move(cancel).render(window, app)).child(std::move(unlock).render(window, app));
    // Only the body goes into the scroll container; the account row and footer are its siblings,
    // so they stay in view when the content is tall.
    return ui::div()
        .id("unlock-account-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(std::move(account))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

// The link is dereferenced straight away and must not be null. A null target is tolerated: the
// content callback then finds nothing to lock and makes no view.
ui::AnyElement unlock_dialog_anchor(const std::shared_ptr<const primitives::DialogHandle<UnlockAccountDialog>>& link,
                                    std::shared_ptr<std::optional<Uuid>> target)
{
    // Weak copies keep the anchor's stored callback from extending the life of the target or the
    // handle.
    std::weak_ptr<std::optional<Uuid>> weak_target = target;
    std::weak_ptr<const primitives::DialogHandle<UnlockAccountDialog>> weak_link = link;
    return primitives::DialogAnchor<UnlockAccountDialog>("unlock-account-dialog")
        .handle(*link)
        // A password typed here is never kept for later: when the account in front leaves (this unlock's own
        // switch among the ways), the dialog ends as its Cancel would.
        .ownership(primitives::DialogOwnership::Cancel)
        .panel_style([previous = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
            // The themed style runs first and the width is set after it, so 400px wins over any
            // width the theme chose while its other settings remain.
            if (previous && *previous)
                r = (*previous)(std::move(r), a);
            r.width = ui::px(400);
            return r;
        })
        .content([weak_target, weak_link](ui::Window&, ui::App& a) -> std::optional<ui::Entity<UnlockAccountDialog>> {
            auto cell = weak_target.lock();
            auto handle = weak_link.lock();
            // Covers a released target, a target holding no account id and a released handle. The
            // id is read when content is requested, so one anchor can serve different accounts in
            // turn.
            if (!cell || !*cell || !handle)
                return std::nullopt;
            return UnlockAccountDialog::create(**cell, *handle, a);
        })
        .child([](bool, primitives::DialogHandle<UnlockAccountDialog>) -> ui::AnyElement { return ui::div(); });
}

} // namespace vh::app
