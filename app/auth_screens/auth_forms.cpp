#include "app/auth_screens/auth_forms.h"

#include "app/vault_lists/save_tasks.h"

#include "app/accounts/device_session.h"
#include "app/accounts/session_manager.h"
#include "app/auth_screens/form_tasks.h"
#include "app/components/field_rules.h"
#include "app/storage/unlock_pin.h"
#include "app/vault_lists/save_tasks.h"
#include "base/log.h"
#include "base/secret_string.h"

#include <chrono>

namespace vh::app {

using primitives::FormFieldSpec;

namespace {

template<typename V>
FormFieldSpec<V> text_field(std::string V::* member)
{
    return FormFieldSpec<V>([member](const V& v) { return v.*member; },
                            [member](V& v, std::string text) { v.*member = std::move(text); });
}

template<typename V>
std::function<const std::string&(const V&)> member_of(std::string V::* member)
{
    return [member](const V& v) -> const std::string& { return v.*member; };
}

uint64_t now_unix_ms()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// --- submit tasks ------------------------------------------------------------------------------------------------

ui::Task<void> signup_submit_task(SignupFormValues values, ui::WeakEntity<FormOf<SignupField>> form, ui::AsyncApp cx,
                                  std::shared_ptr<HttpClient> http)
{
    auto secrets = cx.update([](ui::App& app) { return app.global<AccountsGlobal>().secrets; });
    if (!secrets)
        co_return;
    // GCC 12 destroys some co_await temporaries twice: every job and its task are named locals.
    auto done_job = [http, secrets = *secrets, values = std::move(values)]() mutable {
        auto r = run_sign_up(*http, *secrets, values);
        wipe_string(values.password);
        wipe_string(values.confirm_password);
        return r;
    };
    auto done_task = cx.background_spawn(std::move(done_job));
    auto done = co_await std::move(done_task);
    std::optional<Error> message;
    if (!done) {
        message = std::move(done).error();
    } else {
        auto stored = cx.update([&](ui::App& app) { return complete_login(accounts_app(app), done->reply, done->material); });
        if (stored && !*stored)
            message = std::move(*stored).error();
    }
    form_tasks::finish<SignupField>(cx, form, std::move(message));
}

ui::Task<void> unlock_submit_task(UnlockFormValues values, ui::WeakEntity<FormOf<UnlockField>> form, ui::AsyncApp cx,
                                  Uuid account_id, std::function<void(ui::App&)> close_dialog)
{
    ui::Task<Result<UnlockOutcome>> unlocking = unlock_with_password(cx, account_id, std::move(values.password));
    Result<UnlockOutcome> outcome = co_await std::move(unlocking);
    if (!outcome) {
        form_tasks::finish<UnlockField>(cx, form, std::move(outcome).error());
        co_return;
    }
    if (*outcome == UnlockOutcome::WrongPassword) {
        form_tasks::finish_with_field_error<UnlockField>(cx, form, UnlockField::Password,
                                                          std::string(incorrect_password_text));
        co_return;
    }
    form_tasks::finish<UnlockField>(cx, form, std::nullopt);
    if (close_dialog)
        (void)cx.update([&](ui::App& app) { close_dialog(app); });
}

ui::Task<void> unlock_pin_submit_task(UnlockPinValues values, ui::WeakEntity<FormOf<UnlockPinField>> form,
                                      ui::AsyncApp cx, Uuid account_id, std::function<void(ui::App&)> close_dialog)
{
    auto database = cx.update([](ui::App& app) { return accounts_app(app).database(); });
    if (!database)
        co_return;
    struct Checked {
        PinCheck check;
        uint64_t wait_ms;
    };
    // Argon2id on the background executor; the stored record counts the failures and sets the wait.
    auto checked_job =
        [database = std::move(*database), account_id, pin = std::move(values.pin)]() mutable {
            uint64_t now = now_unix_ms();
            PinCheck check = check_unlock_pin(database, account_id, pin, now);
            wipe_string(pin);
            uint64_t wait = 0;
            if (check == PinCheck::TooSoon) {
                if (auto stored = load_unlock_pin(database, account_id); stored && stored->retry_after_unix_ms > now)
                    wait = stored->retry_after_unix_ms - now;
            }
            return Checked { check, wait };
        };
    auto checked_task = cx.background_spawn(std::move(checked_job));
    Checked checked = co_await std::move(checked_task);
    if (checked.check == PinCheck::Wrong) {
        form_tasks::finish_with_field_error<UnlockPinField>(cx, form, UnlockPinField::Pin,
                                                            std::string(incorrect_pin_text));
        co_return;
    }
    if (checked.check == PinCheck::TooSoon) {
        form_tasks::finish<UnlockPinField>(
            cx, form, Error(pin_wait_text(std::chrono::milliseconds(checked.wait_ms)), ErrorKind::InvalidInput));
        co_return;
    }
    auto restored = cx.update([&](ui::App& app) { return restore_device_session(accounts_app(app), account_id); });
    if (!restored)
        co_return;
    if (!*restored) {
        form_tasks::finish<UnlockPinField>(cx, form, std::move(*restored).error());
        co_return;
    }
    form_tasks::finish<UnlockPinField>(cx, form, std::nullopt);
    if (close_dialog)
        (void)cx.update([&](ui::App& app) { close_dialog(app); });
}

// A settings dialog answers for the account it was opened for, and only while that account is in front: set aside
// with it, a dialog answered late (a Save pressed as the account left) does nothing.
bool account_in_front(ui::App& app, const std::optional<Uuid>& account_id)
{
    return account_id && active_account_id(app) == account_id && has_live_session(app);
}

ui::Task<void> pin_setup_submit_task(PinUnlockFormValues values, ui::WeakEntity<FormOf<PinUnlockField>> form,
                                     ui::AsyncApp cx, std::optional<Uuid> account_id,
                                     std::function<void(ui::App&)> close_dialog)
{
    // The confirmation is not needed: its validator required it to equal the PIN.
    wipe_string(values.confirm_pin);
    struct Target {
        bool set_aside = false; // its account has left the front: nothing is saved
        std::optional<AppDatabase> database;
    };
    auto target = cx.update([&](ui::App& app) -> Target {
        if (account_id && !account_in_front(app, account_id))
            return { true, std::nullopt };
        if (!account_id || !app.has_global<DevicePrivacyState>())
            return {};
        return { false, accounts_app(app).database() };
    });
    if (!target || target->set_aside) {
        wipe_string(values.pin);
        if (target)
            form_tasks::finish<PinUnlockField>(cx, form, std::nullopt);
        co_return;
    }
    // The Argon2id hash (64 MiB) runs on the background executor, so the dialog keeps drawing; the PIN is the
    // account's the dialog was opened for, whoever is in front when the hash is done.
    ui::Task<Result<void>> saving =
        save_unlock_pin_record(cx, account_id, std::move(values.pin), std::move(target->database));
    Result<void> saved = co_await std::move(saving);
    if (!saved) {
        form_tasks::finish<PinUnlockField>(cx, form, std::move(saved).error());
        co_return;
    }
    form_tasks::finish<PinUnlockField>(cx, form, std::nullopt);
    if (close_dialog)
        (void)cx.update([&](ui::App& app) { close_dialog(app); });
}

ui::Task<void> password_reset_submit_task(TrustedPasswordResetFormValues values,
                                          ui::WeakEntity<FormOf<PasswordResetField>> form, ui::AsyncApp cx,
                                          std::optional<Uuid> account_id, std::shared_ptr<HttpClient> http,
                                          std::function<void(ui::App&)> mark_done)
{
    struct Target {
        Vault vault;
        std::string identifier;
        std::shared_ptr<platform::SecretStore> secrets;
    };
    // The vault in front is the dialog's account's only while that account is in front.
    auto target = cx.update([&](ui::App& app) -> std::optional<Target> {
        if (!account_in_front(app, account_id) || !app.has_global<AccountsGlobal>())
            return std::nullopt;
        AccountsApp& accounts = accounts_app(app);
        const auto& vault = accounts.vault().vault;
        auto session = accounts.unlocked.find(*account_id);
        if (!vault || !accounts.auth_state || session == accounts.unlocked.end())
            return std::nullopt;
        if (session->second.vault_id != vault->id)
            return std::nullopt;
        return Target { *vault, accounts.auth_state->username, app.global<AccountsGlobal>().secrets };
    });
    if (!target)
        co_return;
    if (!*target) {
        form_tasks::finish<PasswordResetField>(cx, form, std::nullopt);
        co_return;
    }
    auto material_job = [http, values = std::move(values), target = std::move(**target)]() mutable {
        auto r = run_password_reset(*http, *target.secrets, target.identifier, values, target.vault.id,
                                    target.vault.key);
        wipe_string(values.password);
        wipe_string(values.confirm_password);
        return r;
    };
    auto material_task = cx.background_spawn(std::move(material_job));
    auto material = co_await std::move(material_task);
    std::optional<Error> message;
    if (!material) {
        log::error("vornhale::screens::settings::password_reset", "Password reset failed: {}",
                   material.error().to_string());
        message = std::move(material).error();
    } else {
        // The material names its vault: it goes to that vault's account, whoever is in front by now.
        auto applied = cx.update([&](ui::App& app) -> Result<void> {
            auto r = apply_password_reset(accounts_app(app), *material);
            if (r && mark_done)
                mark_done(app);
            return r;
        });
        if (applied && !*applied)
            message = std::move(*applied).error();
    }
    form_tasks::finish<PasswordResetField>(cx, form, std::move(message));
}

} // namespace

std::string pin_wait_text(std::chrono::milliseconds remaining)
{
    auto seconds = std::max<int64_t>(1, (remaining.count() + 999) / 1000);
    std::string wait;
    if (seconds < 120)
        wait = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    else
        wait = std::to_string((seconds + 59) / 60) + " minutes";
    return "Too many incorrect PINs. Try again in " + wait + ".";
}

std::string_view field_name(SigninField f) { return f == SigninField::Identifier ? "Identifier" : "Password"; }
std::string_view field_name(TotpField) { return "Code"; }
std::string_view field_name(SignupField f)
{
    switch (f) {
    case SignupField::Username: return "Username";
    case SignupField::Email: return "Email";
    case SignupField::Password: return "Password";
    case SignupField::ConfirmPassword: return "ConfirmPassword";
    }
    return "";
}
std::string_view field_name(UnlockField) { return "Password"; }
std::string_view field_name(UnlockPinField) { return "Pin"; }
std::string_view field_name(PinUnlockField f) { return f == PinUnlockField::Pin ? "Pin" : "ConfirmPin"; }
std::string_view field_name(PasswordResetField f)
{
    switch (f) {
    case PasswordResetField::Token: return "Token";
    case PasswordResetField::Password: return "Password";
    case PasswordResetField::ConfirmPassword: return "ConfirmPassword";
    }
    return "";
}

std::string_view field_label(SigninField f) { return f == SigninField::Identifier ? "Email or username" : "Password"; }
std::string_view field_label(TotpField) { return "Authentication code"; }
std::string_view field_label(SignupField f)
{
    switch (f) {
    case SignupField::Username: return "Username";
    case SignupField::Email: return "Email";
    case SignupField::Password: return "Password";
    case SignupField::ConfirmPassword: return "Confirm password";
    }
    return "";
}
std::string_view field_label(UnlockField) { return "Password"; }
std::string_view field_label(UnlockPinField) { return "PIN"; }
std::string_view field_label(PinUnlockField f) { return f == PinUnlockField::Pin ? "PIN" : "Confirm PIN"; }
std::string_view field_label(PasswordResetField f)
{
    switch (f) {
    case PasswordResetField::Token: return "Reset token";
    case PasswordResetField::Password: return "New password";
    case PasswordResetField::ConfirmPassword: return "Confirm password";
    }
    return "";
}

template<>
FormEntity<SignupField> build_form<SignupField>(FormDecl<SignupField>::Record record, ui::App& app)
{
    using V = SignupFormValues;
    auto listener = [http = record.http](V values, ui::WeakEntity<FormOf<SignupField>> form, ui::AsyncApp cx) {
        return signup_submit_task(std::move(values), std::move(form), std::move(cx), http);
    };
    return form_tasks::make_form<SignupField>(app, listener, [&](FormOf<SignupField>& form) {
        (void)std::move(form)
            .add_field(SignupField::Username, text_field(&V::username)
                                                  .required("Username is required")
                                                  .validate(username_validator<V>())
                                                  .input(record.username))
            .add_field(SignupField::Email,
                       text_field(&V::email).required("Email is required").validate(email_validator<V>()).input(record.email))
            .add_field(SignupField::Password, text_field(&V::password)
                                                  .required("Password is required")
                                                  .validate(password_length_validator<V>())
                                                  .input(record.password))
            .add_field(SignupField::ConfirmPassword,
                       text_field(&V::confirm_password)
                           .required("Confirm your password")
                           .validate(equals_field_validator<V>(member_of(&V::password), passwords_mismatch_text))
                           .input(record.confirm_password));
    });
}

template<>
FormEntity<UnlockField> build_form<UnlockField>(FormDecl<UnlockField>::Record record, ui::App& app)
{
    using V = UnlockFormValues;
    auto listener = [id = record.account_id, close = record.close_dialog](V values, ui::WeakEntity<FormOf<UnlockField>> form,
                                                                        ui::AsyncApp cx) {
        return unlock_submit_task(std::move(values), std::move(form), std::move(cx), id, close);
    };
    return form_tasks::make_form<UnlockField>(app, listener, [&](FormOf<UnlockField>& form) {
        (void)std::move(form).add_field(UnlockField::Password, text_field(&V::password)
                                                                   .required("Password is required")
                                                                   .validate(password_length_validator<V>())
                                                                   .input(record.password));
    });
}

template<>
FormEntity<UnlockPinField> build_form<UnlockPinField>(FormDecl<UnlockPinField>::Record record, ui::App& app)
{
    using V = UnlockPinValues;
    auto listener = [id = record.account_id, close = record.close_dialog](
                        V values, ui::WeakEntity<FormOf<UnlockPinField>> form, ui::AsyncApp cx) {
        return unlock_pin_submit_task(std::move(values), std::move(form), std::move(cx), id, close);
    };
    return form_tasks::make_form<UnlockPinField>(app, listener, [&](FormOf<UnlockPinField>& form) {
        (void)std::move(form).add_field(
            UnlockPinField::Pin,
            text_field(&V::pin).required("PIN is required").validate(pin_validator<V>()).input(record.pin));
    });
}

template<>
FormEntity<PinUnlockField> build_form<PinUnlockField>(FormDecl<PinUnlockField>::Record record, ui::App& app)
{
    using V = PinUnlockFormValues;
    auto listener = [account = record.account_id, close = record.close_dialog](
                        V values, ui::WeakEntity<FormOf<PinUnlockField>> form, ui::AsyncApp cx) {
        return pin_setup_submit_task(std::move(values), std::move(form), std::move(cx), account, close);
    };
    return form_tasks::make_form<PinUnlockField>(app, listener, [&](FormOf<PinUnlockField>& form) {
        (void)std::move(form)
            .add_field(PinUnlockField::Pin,
                       text_field(&V::pin).required("PIN is required").validate(pin_validator<V>()).input(record.pin))
            .add_field(PinUnlockField::ConfirmPin, text_field(&V::confirm_pin)
                                                       .required("Confirm your PIN")
                                                       .validate(confirm_pin_validator<V>(member_of(&V::pin)))
                                                       .input(record.confirm_pin));
    });
}

template<>
FormEntity<PasswordResetField> build_form<PasswordResetField>(FormDecl<PasswordResetField>::Record record,
                                                              ui::App& app)
{
    using V = TrustedPasswordResetFormValues;
    // Once a reset has gone through, its token is spent: no way of submitting (Enter in a field as much as the
    // disabled button) sends it again.
    auto reset_done = std::make_shared<bool>(false);
    auto mark_done = [reset_done, done = record.mark_done](ui::App& a) {
        *reset_done = true;
        if (done)
            done(a);
    };
    auto listener = [account = record.account_id, http = record.http, mark_done](
                        V values, ui::WeakEntity<FormOf<PasswordResetField>> form, ui::AsyncApp cx) {
        return password_reset_submit_task(std::move(values), std::move(form), std::move(cx), account, http, mark_done);
    };
    return form_tasks::make_form<PasswordResetField>(app, listener, [&](FormOf<PasswordResetField>& form) {
        (void)std::move(form)
            .before_submit([reset_done](auto&) { return !*reset_done; })
            .add_field(PasswordResetField::Token,
                       text_field(&V::token).required("Reset token is required").input(record.token))
            .add_field(PasswordResetField::Password, text_field(&V::password)
                                                         .required("New password is required")
                                                         .validate(password_length_validator<V>())
                                                         .input(record.password))
            .add_field(PasswordResetField::ConfirmPassword,
                       text_field(&V::confirm_password)
                           .required("Confirm your new password")
                           .validate(equals_field_validator<V>(member_of(&V::password), passwords_mismatch_text))
                           .input(record.confirm_password));
    });
}

} // namespace vh::app
