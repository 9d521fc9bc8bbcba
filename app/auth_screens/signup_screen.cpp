#include "app/accounts/session_manager.h"
#include "app/auth_screens/auth_screens.h"
#include "app/auth_screens/auth_widgets.h"
#include "app/components/form_elements.h"

namespace vh::app {

ui::Entity<SignupScreen> SignupScreen::create(ui::App& app)
{
    auto username = new_single_line_input<input::signup_username>(app);
    auto email = new_single_line_input<input::signup_email>(app);
    auto password = new_single_line_input<input::password>(app);
    auto confirm = new_single_line_input<input::password>(app);
    auto http = app.http_client<HttpClient>();
    if (AccountsApp* accounts = try_accounts_app(app))
        http = accounts->http();
    SignupScreen s;
    s.signup_form = build_form<SignupField>({ http, username, email, password, confirm }, app);
    return app.new_entity<SignupScreen>([&] { return std::move(s); });
}

ui::AnyElement SignupScreen::render(ui::Window& window, ui::Context<SignupScreen>& cx)
{
    ui::App& app = cx.app();
    const auto& form = signup_form.read(app);
    auto form_entity = signup_form;
    auth_ui::Items column;
    column                      .child(auth_ui::icon_tile("user-plus", window, app))
                      .child(auth_ui::heading("Create your account"))
                      .child(auth_ui::link_line("Already have an account?\u00a0", "signup-sign-in", "Sign in",
                                                AuthRoute::sign_in(), form.submitting, app));
    if (form.form_error)
        column.child(form_message_text(*form.form_error, app));
    for (SignupField f : { SignupField::Username, SignupField::Email, SignupField::Password, SignupField::ConfirmPassword })
        column.child(form.render_field(f, std::string(field_label(f)), app));
    column
                 .child(auth_ui::button("signup-submit", "Create account", ButtonVariant::Primary, form.submitting,
                                        false,
                                        [form_entity](ui::Window&, ui::App& a) {
                                            form_entity.update(a, [](auto& f, auto& fcx) { (void)f.submit(fcx); });
                                        },
                                        window, app))
                 .child(ui::div().mt(ui::rems(0.5f)).child(auth_terms_footer(app)));
    if (can_return_to_vault(app))
        column.child(auth_back_to_vault_link(window, app));
    return auth_ui::screen_frame(auth_ui::screen_column(app).id("signup-column").children(std::move(column.v)))
        .id("signup-screen");
}

} // namespace vh::app
