#include "app/accounts/account_store.h"
#include "app/accounts/session_manager.h"
#include "app/auth_screens/auth_screens.h"
#include "app/auth_screens/auth_widgets.h"
#include "app/components/avatar.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/storage/kv.h"
#include "app/storage/privacy.h"
#include "app/storage/unlock_pin.h"

namespace vh::app {

bool pin_unlock_available(ui::App& app, const Uuid& account_id)
{
    AccountsApp* accounts = try_accounts_app(app);
    if (!accounts)
        return false;
    return load_account_privacy_settings(accounts->database(), account_id).pin_unlock
        && load_unlock_pin(accounts->database(), account_id).has_value();
}

ui::Entity<UnlockScreen> UnlockScreen::create(const Uuid& account_id, ui::App& app)
{
    UnlockScreen s;
    if (AccountsApp* accounts = try_accounts_app(app)) {
        if (auto account = load_remembered_account(*accounts, account_id))
            s.account = std::move(*account);
    }
    s.account.id = account_id;
    s.pin_available = pin_unlock_available(app, account_id);
    auto password = new_single_line_input<input::unlock_password>(app, !s.pin_available);
    s.password_form = build_form<UnlockField>({ account_id, {}, password }, app);
    auto pin = new_single_line_input<input::pin>(app);
    s.pin_form = build_form<UnlockPinField>({ account_id, {}, pin }, app);
    s.password_input = password;
    s.pin_input = pin;
    s.use_pin = s.pin_available;
    return app.new_entity<UnlockScreen>([&] { return std::move(s); });
}

void UnlockScreen::toggle_unlock_mode(ui::Context<UnlockScreen>& cx)
{
    use_pin = !use_pin;
    // What is typed next goes to the field now shown, never to what had the focus before.
    focus_field_pending = true;
    cx.notify();
}

ui::AnyElement UnlockScreen::render(ui::Window& window, ui::Context<UnlockScreen>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    auto self = cx.weak_entity();
    bool busy = use_pin ? pin_form.read(app).submitting : password_form.read(app).submitting;
    std::optional<std::string> form_error = use_pin ? pin_form.read(app).form_error : password_form.read(app).form_error;

    auth_ui::Items column;
    column
                      .child(Avatar { {}, AvatarProfile { account.username, account.avatar_color, account.avatar_url } }
                                 .render(window, app))
                      .child(auth_ui::heading("Unlock your account"))
                      .child(auth_ui::muted_text("Welcome back, " + account.username, app));
    auth_ui::Items body;
    if (form_error)
        body.child(form_message_text(*form_error, app));
    if (error_message)
        body.child(form_message_text(*error_message, app));
    if (use_pin)
        body.child(pin_form.read(app).render_field(UnlockPinField::Pin, "PIN", app));
    else
        body.child(password_form.read(app).render_field(UnlockField::Password, "Password", app));
    if (focus_field_pending) {
        focus_field_pending = false;
        ui::FocusHandle field = (use_pin ? pin_input : password_input).read(app).focus_handle;
        window.defer([field](ui::Window& w, ui::App&) { field.focus(w); });
    }
    auto pin_entity = pin_form;
    auto password_entity = password_form;
    bool pin_shown = use_pin;
    body.child(auth_ui::button(
        "unlock-submit", "Unlock", ButtonVariant::Primary, busy, busy,
        [pin_entity, password_entity, pin_shown](ui::Window&, ui::App& a) {
            if (pin_shown)
                pin_entity.update(a, [](auto& f, auto& fcx) { (void)f.submit(fcx); });
            else
                password_entity.update(a, [](auto& f, auto& fcx) { (void)f.submit(fcx); });
        },
        window, app));
    if (pin_available) {
        auto line = [&] { return ui::div().flex_1().h(ui::px(1)).bg(to_hsla(colours.border)); };
        body
                   .child(ui::div()
                              .id("unlock-divider")
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(ui::rems(0.5f))
                              .child(line())
                              .child(ui::div()
                                         .text_size(ui::rems(0.75f))
                                         .text_color(to_hsla(colours.muted_foreground))
                                         .child(ui::AnyElement("OR")))
                              .child(line()))
                   .child(auth_ui::button("unlock-toggle", use_pin ? "Use password" : "Use PIN", ButtonVariant::Outline,
                                          false, false,
                                          [self](ui::Window&, ui::App& a) {
                                              (void)self.update(a, [](UnlockScreen& s, ui::Context<UnlockScreen>& scx) {
                                                  s.toggle_unlock_mode(scx);
                                              });
                                          },
                                          window, app, "password"));
    }
    body.child(auth_ui::button(
        "unlock-different-account", "Use a different account", ButtonVariant::Ghost, false, false,
        [](ui::Window&, ui::App& a) {
            if (AccountsApp* accounts = try_accounts_app(a)) {
                auto db = accounts->database().lock();
                (void)kv_delete(*db, kv_key::active_account);
            }
            primitives::global_router<AuthRoute>(a).update(a, [](auto& r, auto& rcx) {
                (void)r.navigate(primitives::Navigation<AuthRoute>::replace(AuthRoute::sign_in()),
                                 primitives::TransitionChoice::default_(), rcx);
            });
        },
        window, app));
    body.child(ui::div().mt(ui::rems(0.5f)).child(auth_terms_footer(app)));
    if (app.has_global<AddingAccount>() && can_return_to_vault(app))
        body.child(auth_back_to_vault_link(window, app));
    column.child(ui::div().flex().flex_col().w_full().gap(ui::rems(0.5f)).children(std::move(body.v)));
    return auth_ui::screen_frame(auth_ui::screen_column(app).items_center().children(std::move(column.v)))
        .id("unlock-screen");
}

} // namespace vh::app
