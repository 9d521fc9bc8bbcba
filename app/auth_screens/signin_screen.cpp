#include "app/accounts/account_store.h"
#include "app/accounts/device_session.h"
#include "app/accounts/session_manager.h"
#include "app/auth_screens/auth_screens.h"
#include "app/auth_screens/auth_widgets.h"
#include "app/auth_screens/form_tasks.h"
#include "app/components/avatar.h"
#include "app/components/controls.h"
#include "app/components/field_rules.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/context/workspace_views.h"
#include "app/errors/app_errors.h"
#include "base/log.h"
#include "base/secret_string.h"
#include "base/utf8.h"
#include "primitives/icon/icon.h"

namespace vh::app {

using primitives::FormFieldSpec;

namespace {

constexpr std::string_view signin_target = "vornhale::screens::auth::signin";

LoginKeyMaterial copy_material(const LoginKeyMaterial& m)
{
    LoginKeyMaterial copy;
    copy.kdf_salt = m.kdf_salt;
    copy.kdf_memory = m.kdf_memory;
    copy.kdf_iterations = m.kdf_iterations;
    copy.kdf_parallelism = m.kdf_parallelism;
    copy.verification_blob = m.verification_blob;
    copy.account_key = m.account_key;
    return copy;
}

// complete_login, then the screen's accounts list; the error the form shows, if any.
std::optional<Error> complete_and_reload(ui::AsyncApp& cx, const ui::WeakEntity<SigninScreen>& screen,
                                         const LoginSuccessResponse& reply, const LoginKeyMaterial& material)
{
    std::optional<Error> message;
    (void)cx.update([&](ui::App& app) {
        if (auto r = complete_login(accounts_app(app), reply, material); !r)
            message = signin_error_text(r.error());
        (void)screen.update(app, [&](SigninScreen& s, ui::Context<SigninScreen>& scx) {
            s.reload_accounts(scx.app());
            scx.notify();
        });
    });
    return message;
}

ui::Task<void> signin_submit_task(SigninFormValues values, ui::WeakEntity<FormOf<SigninField>> form, ui::AsyncApp cx,
                                  std::shared_ptr<HttpClient> http, ui::WeakEntity<SigninScreen> screen)
{
    auto secrets = cx.update([](ui::App& app) { return app.global<AccountsGlobal>().secrets; });
    if (!secrets)
        co_return;
    // GCC 12 destroys some co_await temporaries twice: the job and its task are named locals.
    auto outcome_job = [http, secrets = *secrets, values = std::move(values)]() mutable {
        auto r = run_sign_in(*http, *secrets, values.identifier, values.password);
        wipe_string(values.password);
        return r;
    };
    auto outcome_task = cx.background_spawn(std::move(outcome_job));
    auto outcome = co_await std::move(outcome_task);
    std::optional<Error> message;
    if (!outcome) {
        message = signin_error_text(outcome.error());
    } else if (auto* done = std::get_if<SignInCompleted>(&*outcome)) {
        message = complete_and_reload(cx, screen, done->reply, done->material);
    } else {
        auto& second = std::get<SecondFactorRequired>(*outcome);
        (void)cx.update([&](ui::App& app) {
            (void)screen.update(app, [&](SigninScreen& s, ui::Context<SigninScreen>& scx) {
                s.show_code_step(second.mfa_state_id, std::move(second.material), scx);
            });
        });
    }
    form_tasks::finish<SigninField>(cx, form, std::move(message));
}

ui::Task<void> totp_submit_task(TotpFormValues values, ui::WeakEntity<FormOf<TotpField>> form, ui::AsyncApp cx,
                                std::shared_ptr<HttpClient> http, ui::WeakEntity<SigninScreen> screen)
{
    std::optional<std::string> state_id;
    std::optional<LoginKeyMaterial> material;
    (void)cx.update([&](ui::App& app) {
        (void)screen.update(app, [&](SigninScreen& s, ui::Context<SigninScreen>&) {
            if (s.mfa_state_id && s.pending_key_material) {
                state_id = s.mfa_state_id;
                material = copy_material(*s.pending_key_material);
            }
        });
    });
    // Nothing pending (the step was left meanwhile): the submit only ends, nothing is sent.
    if (!state_id || !material) {
        form_tasks::finish<TotpField>(cx, form, std::nullopt);
        co_return;
    }
    auto reply_job = [http, id = *state_id, code = std::move(values.code)] { return submit_totp_code(*http, id, code); };
    auto reply_task = cx.background_spawn(std::move(reply_job));
    auto reply = co_await std::move(reply_task);
    std::optional<Error> message;
    if (!reply)
        message = signin_error_text(reply.error());
    else
        message = complete_and_reload(cx, screen, *reply, *material);
    form_tasks::finish<TotpField>(cx, form, std::move(message));
}

template<typename V>
FormFieldSpec<V> signin_text_field(std::string V::* member)
{
    return FormFieldSpec<V>([member](const V& v) { return v.*member; },
                            [member](V& v, std::string text) { v.*member = std::move(text); });
}

enum class RowState : uint8_t { Unlocked, SignInAgain, Locked };

RowState row_state(ui::App& app, const RememberedAccount& account)
{
    if (is_account_unlocked(app, account.id))
        return RowState::Unlocked;
    if (check_device_session(account))
        return RowState::SignInAgain;
    return RowState::Locked;
}

// Takes the account off the device and its row off the list; on failure the row stays.
void remove_account(const ui::WeakEntity<SigninScreen>& self, const Uuid& id, ui::App& app)
{
    if (auto r = remove_remembered_account(app, id); !r) {
        log::error(signin_target, "Failed to remove remembered account: {}", r.error().to_string());
        return;
    }
    (void)self.update(app, [&](SigninScreen& s, ui::Context<SigninScreen>& cx) {
        std::erase_if(s.remembered_accounts, [&](const RememberedAccount& r) { return r.id == id; });
        cx.notify();
    });
}

} // namespace

template<>
FormEntity<SigninField> build_form<SigninField>(FormDecl<SigninField>::Record record, ui::App& app)
{
    using V = SigninFormValues;
    auto listener = [http = record.http, screen = record.screen](V values, ui::WeakEntity<FormOf<SigninField>> form,
                                                                ui::AsyncApp cx) {
        return signin_submit_task(std::move(values), std::move(form), std::move(cx), http, screen);
    };
    return form_tasks::make_form<SigninField>(app, listener, [&](FormOf<SigninField>& form) {
        (void)std::move(form)
            .add_field(SigninField::Identifier,
                       signin_text_field(&V::identifier).required("Email or username is required").input(record.identifier))
            .add_field(SigninField::Password,
                       signin_text_field(&V::password).required("Password is required").input(record.password));
    });
}

template<>
FormEntity<TotpField> build_form<TotpField>(FormDecl<TotpField>::Record record, ui::App& app)
{
    using V = TotpFormValues;
    auto listener = [http = record.http, screen = record.screen](V values, ui::WeakEntity<FormOf<TotpField>> form,
                                                                ui::AsyncApp cx) {
        return totp_submit_task(std::move(values), std::move(form), std::move(cx), http, screen);
    };
    return form_tasks::make_form<TotpField>(app, listener, [&](FormOf<TotpField>& form) {
        (void)std::move(form).add_field(TotpField::Code, signin_text_field(&V::code)
                                                             .required("Code is required")
                                                             .exact_length(6, "Enter a 6-digit code")
                                                             .input(record.code));
    });
}

ui::Entity<SigninScreen> SigninScreen::create(ui::App& app)
{
    return app.new_entity<SigninScreen>([&](ui::Context<SigninScreen>& cx) {
        SigninScreen s;
        auto identifier = new_single_line_input<input::signin_identifier>(app);
        auto password = new_single_line_input<input::password>(app);
        auto code = new_single_line_input<input::totp_code>(app);
        auto http = app.http_client<HttpClient>();
        if (AccountsApp* accounts = try_accounts_app(app))
            http = accounts->http();
        s.signin_form = build_form<SigninField>({ http, cx.weak_entity(), identifier, password }, app);
        s.totp_form = build_form<TotpField>({ http, cx.weak_entity(), code }, app);
        s.reload_accounts(app);
        if (auto pending = app.remove_global<PendingSigninIdentifier>(); pending && pending->identifier) {
            s.signin_form.update(app, [&](FormOf<SigninField>& f, ui::Context<FormOf<SigninField>>& fcx) {
                (void)f.set_value(SigninField::Identifier, *pending->identifier, fcx);
            });
        }
        s.remove_confirm = confirm_state_new();
        s.identifier_input = identifier;
        s.password_input = password;
        s.code_input = code;
        return s;
    });
}

void SigninScreen::reload_accounts(ui::App& app)
{
    if (AccountsApp* accounts = try_accounts_app(app)) {
        invalidate_account_caches();
        remembered_accounts = list_remembered_accounts(*accounts);
    }
}

void SigninScreen::show_code_step(std::string state_id, LoginKeyMaterial material, ui::Context<SigninScreen>& cx)
{
    log::info(signin_target, "Second factor required");
    step = SigninStep::SecondFactor;
    mfa_state_id = std::move(state_id);
    pending_key_material = std::move(material);
    focus_pending = code_input;
    cx.notify();
}

void SigninScreen::use_different_account(ui::Context<SigninScreen>& cx)
{
    step = SigninStep::Credentials;
    mfa_state_id.reset();
    pending_key_material.reset();
    signin_form.update(cx.app(), [](FormOf<SigninField>& f, auto& fcx) { f.reset(fcx); });
    totp_form.update(cx.app(), [](FormOf<TotpField>& f, auto& fcx) { f.reset(fcx); });
    focus_pending = identifier_input;
    cx.notify();
}

void SigninScreen::choose_identifier(const std::string& identifier, ui::Context<SigninScreen>& cx)
{
    use_different_account(cx);
    signin_form.update(cx.app(), [&](FormOf<SigninField>& f, auto& fcx) {
        (void)f.set_value(SigninField::Identifier, identifier, fcx);
    });
    focus_pending = password_input; // the identifier is filled in: the password is what comes next
}

ui::AnyElement SigninScreen::render(ui::Window& window, ui::Context<SigninScreen>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    auto self = cx.weak_entity();
    auth_ui::Items column;
    column.child(auth_ui::icon_tile("shield-key", window, app));
    if (step == SigninStep::Credentials) {
        const auto& form = signin_form.read(app);
        column
                     .child(auth_ui::heading("Sign in to your account"))
                     .child(auth_ui::link_line("No account?\u00a0", "signin-create-one", "Create one", AuthRoute::second(),
                                               form.submitting, app));
        if (form.form_error)
            column.child(form_message_text(*form.form_error, app));
        auto form_entity = signin_form;
        column
                     .child(form.render_field(SigninField::Identifier, "Email or username", app))
                     .child(form.render_field(SigninField::Password, "Password", app))
                     .child(auth_ui::button("signin-submit", "Sign in", ButtonVariant::Primary, form.submitting, false,
                                            [form_entity](ui::Window&, ui::App& a) {
                                                form_entity.update(a, [](auto& f, auto& fcx) { (void)f.submit(fcx); });
                                            },
                                            window, app));
        if (!remembered_accounts.empty()) {
            column.child(ui::div()
                                                 .mt(ui::rems(0.75f))
                                                 .text_size(ui::rems(0.875f))
                                                 .font_weight(500)
                                                 .text_color(to_hsla(colours.muted_foreground))
                                                 .child(ui::AnyElement("Remembered accounts")));
            for (size_t i = 0; i < remembered_accounts.size(); ++i) {
                const RememberedAccount& account = remembered_accounts[i];
                RowState state = row_state(app, account);
                BadgeVariant variant = state == RowState::Unlocked ? BadgeVariant::Green
                    : state == RowState::SignInAgain                ? BadgeVariant::Red
                                                                    : BadgeVariant::Neutral;
                const char* badge_text = state == RowState::Unlocked ? "Unlocked"
                    : state == RowState::SignInAgain                 ? "Sign in again"
                                                                     : "Locked";
                Uuid id = account.id;
                std::string username = account.username;
                auto remove = auth_ui::button(
                    ("remove_account-" + std::to_string(i)).c_str(), "", ButtonVariant::Ghost, false, false,
                    [self, id, username](ui::Window& w, ui::App& a) {
                        (void)self.update(a, [&](SigninScreen& s, ui::Context<SigninScreen>&) {
                            ConfirmOptions options;
                            options.title = "Remove account?";
                            options.message = truncate_with_ellipsis(username, 48) +
                                              " will be removed from your remembered accounts." +
                                              unpushed_changes_warning(a, id);
                            options.confirm_label = "Remove";
                            options.destructive = true;
                            open_confirm(s.remove_confirm, options, w, a,
                                         [self, id, username, window_id = w.id()](bool confirmed, ui::App& a2) {
                                if (!confirmed)
                                    return;
                                size_t unsaved = 0;
                                if (const auto& count = workspace_view_constructors(a2).unsaved_sftp_windows_of_account)
                                    unsaved = count(id, a2);
                                if (unsaved == 0) {
                                    remove_account(self, id, a2);
                                    return;
                                }
                                // Its editor windows would go with it: asked here, where the user is, naming the
                                // account but none of its files (it is locked).
                                a2.defer([self, id, username, window_id, unsaved](ui::App& a3) {
                                    ui::Window* window = a3.window_by_id(window_id);
                                    if (!window)
                                        return;
                                    (void)self.update(a3, [&](SigninScreen& s3, ui::Context<SigninScreen>&) {
                                        ConfirmOptions discard;
                                        discard.title = "Discard unsaved changes?";
                                        discard.message = truncate_with_ellipsis(username, 48)
                                            + (unsaved == 1 ? std::string(" has unsaved changes in an editor window.")
                                                            : " has unsaved changes in " + std::to_string(unsaved)
                                                                  + " editor windows.");
                                        discard.confirm_label = "Discard";
                                        discard.destructive = true;
                                        open_confirm(s3.remove_confirm, std::move(discard), *window, a3,
                                                     [self, id](bool discarded, ui::App& a4) {
                                                         if (discarded)
                                                             remove_account(self, id, a4);
                                                     });
                                    });
                                });
                            });
                        });
                    },
                    window, app, "trash");
                auto row = ui::div()
                               .id(ui::ElementId("remembered-account-" + std::to_string(i)))
                               .flex()
                               .flex_row()
                               .items_center()
                               .gap(ui::rems(0.5f))
                               .p(ui::rems(0.5f))
                               .rounded(8)
                               .mb(i + 1 < remembered_accounts.size() ? ui::rems(0.5f) : ui::px(0))
                               .bg(to_hsla(colours.surface))
                               .hover([c = to_hsla(colours.surface_strong)](ui::Refinement r) { return std::move(r).bg(c); })
                               .on_click([self, id, state, username](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                   w.stop_propagation();
                                   if (state == RowState::Unlocked) {
                                       if (auto r = switch_account(a, id); !r)
                                           log::error(signin_target, "failed to return to unlocked account: {}",
                                                      r.error().to_string());
                                   } else if (state == RowState::Locked) {
                                       primitives::global_router<AuthRoute>(a).update(a, [&](auto& r, auto& rcx) {
                                           (void)r.navigate(primitives::Navigation<AuthRoute>::replace(AuthRoute::unlock(id)),
                                                            primitives::TransitionChoice::default_(), rcx);
                                       });
                                   } else {
                                       (void)self.update(a, [&](SigninScreen& s, ui::Context<SigninScreen>& scx) {
                                           s.choose_identifier(username, scx);
                                       });
                                   }
                               })
                               .child(Avatar { {}, AvatarProfile { account.username, account.avatar_color, account.avatar_url } }
                                          .render(window, app))
                               .child(ui::div().flex_1().text_size(ui::rems(0.875f)).child(ui::AnyElement(account.username)))
                               .child(Badge { {}, {}, variant }.child(ui::AnyElement(badge_text)).render(window, app))
                               .child(ui::div().w(ui::rems(1.75f)).child(std::move(remove)));
                column.child(with_pointer_cursor(std::move(row), app));
            }
        }
    } else {
        const auto& form = totp_form.read(app);
        auto form_entity = totp_form;
        column
                     .child(auth_ui::heading("Two-factor authentication"))
                     .child(ui::div().mb(ui::rems(0.5f)).child(
                         auth_ui::muted_text("Enter the 6-digit code from your authenticator app.", app)));
        if (form.form_error)
            column.child(form_message_text(*form.form_error, app));
        column
                     .child(form.render_field(TotpField::Code, "Authentication code", app))
                     .child(auth_ui::button("totp-submit", "Verify", ButtonVariant::Primary, form.submitting, false,
                                            [form_entity](ui::Window&, ui::App& a) {
                                                form_entity.update(a, [](auto& f, auto& fcx) { (void)f.submit(fcx); });
                                            },
                                            window, app))
                     .child(auth_ui::button("totp-different-account", "Use a different account", ButtonVariant::Outline,
                                            false, false,
                                            [self](ui::Window&, ui::App& a) {
                                                (void)self.update(a, [](SigninScreen& s, ui::Context<SigninScreen>& scx) {
                                                    s.use_different_account(scx);
                                                });
                                            },
                                            window, app));
    }
    if (focus_pending) {
        ui::FocusHandle field = focus_pending->read(app).focus_handle;
        focus_pending.reset();
        window.defer([field](ui::Window& w, ui::App&) { field.focus(w); });
    }
    column.child(ui::div().mt(ui::rems(0.5f)).child(auth_terms_footer(app)));
    if (app.has_global<AddingAccount>() && can_return_to_vault(app))
        column.child(auth_back_to_vault_link(window, app));
    return auth_ui::screen_frame(auth_ui::screen_column(app).children(std::move(column.v)))
        .id("signin-screen")
        .child(Confirm { remove_confirm }.render(window, app));
}

} // namespace vh::app
