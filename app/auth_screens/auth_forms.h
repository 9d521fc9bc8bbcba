// The forms of the account screens and dialogs: sign-in and its code step, sign-up, password and PIN unlock, PIN
// set-up and password reset. Each is a `FormController` over a field enumeration and a values record, declared by
// one `build_form<Field>` that the owning screen or dialog calls once with its listener's captures and its inputs
// (created with the constructors of auth_inputs.h). Values are kept exactly as typed.
#pragma once

#include "app/accounts/auth_flows.h"
#include "app/components/auth_inputs.h"
#include "primitives/form/form_controller.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

class SigninScreen;

enum class SigninField : uint8_t { Identifier, Password };
enum class TotpField : uint8_t { Code };
enum class SignupField : uint8_t { Username, Email, Password, ConfirmPassword };
enum class UnlockField : uint8_t { Password };
enum class UnlockPinField : uint8_t { Pin };
enum class PinUnlockField : uint8_t { Pin, ConfirmPin };
enum class PasswordResetField : uint8_t { Token, Password, ConfirmPassword };

// The debug names: the variant's name alone.
std::string_view field_name(SigninField f);
std::string_view field_name(TotpField f);
std::string_view field_name(SignupField f);
std::string_view field_name(UnlockField f);
std::string_view field_name(UnlockPinField f);
std::string_view field_name(PinUnlockField f);
std::string_view field_name(PasswordResetField f);

struct SigninFormValues {
    std::string identifier;
    std::string password;
};
struct TotpFormValues {
    std::string code;
};
// SignupFormValues and TrustedPasswordResetFormValues are the flows' own records (auth_flows.h).
struct UnlockFormValues {
    std::string password;
};
struct UnlockPinValues {
    std::string pin;
};
struct PinUnlockFormValues {
    std::string pin;
    std::string confirm_pin;
};

// The texts the forms show on their own.
inline constexpr std::string_view incorrect_password_text = "Incorrect password. Try again.";
inline constexpr std::string_view incorrect_pin_text = "Incorrect PIN. Try again.";
inline constexpr std::string_view password_reset_done_text = "Password reset. Your vault remains accessible.";
// "Too many incorrect PINs. Try again in 30 seconds."
std::string pin_wait_text(std::chrono::milliseconds remaining);

// Per form: its values record and its construction record (the listener's captures, then the inputs in field
// order).
template<typename F>
struct FormDecl;

template<>
struct FormDecl<SigninField> {
    using Values = SigninFormValues;
    struct Record {
        std::shared_ptr<HttpClient> http;
        ui::WeakEntity<SigninScreen> screen;
        InputEntity identifier;
        InputEntity password;
    };
};
template<>
struct FormDecl<TotpField> {
    using Values = TotpFormValues;
    struct Record {
        std::shared_ptr<HttpClient> http;
        ui::WeakEntity<SigninScreen> screen;
        InputEntity code;
    };
};
template<>
struct FormDecl<SignupField> {
    using Values = SignupFormValues;
    struct Record {
        std::shared_ptr<HttpClient> http;
        InputEntity username;
        InputEntity email;
        InputEntity password;
        InputEntity confirm_password;
    };
};
// Password unlock: the screen variant leaves `close_dialog` empty; the unlock-account dialog's variant closes the
// dialog through it after a successful unlock.
template<>
struct FormDecl<UnlockField> {
    using Values = UnlockFormValues;
    struct Record {
        Uuid account_id;
        std::function<void(ui::App&)> close_dialog;
        InputEntity password;
    };
};
template<>
struct FormDecl<UnlockPinField> {
    using Values = UnlockPinValues;
    struct Record {
        Uuid account_id;
        std::function<void(ui::App&)> close_dialog;
        InputEntity pin;
    };
};
// PIN set-up (settings): closes its dialog after the PIN is saved. It acts for the account its dialog was opened
// for, and only while that account is in front.
template<>
struct FormDecl<PinUnlockField> {
    using Values = PinUnlockFormValues;
    struct Record {
        std::optional<Uuid> account_id;
        std::function<void(ui::App&)> close_dialog;
        InputEntity pin;
        InputEntity confirm_pin;
    };
};
// Password reset (settings): `mark_done` puts the dialog in its done state (the dialog's weak handle; skipped when
// the dialog is gone). Like the PIN set-up, it acts for its dialog's account while that account is in front.
template<>
struct FormDecl<PasswordResetField> {
    using Values = TrustedPasswordResetFormValues;
    struct Record {
        std::optional<Uuid> account_id;
        std::shared_ptr<HttpClient> http;
        std::function<void(ui::App&)> mark_done;
        InputEntity token;
        InputEntity password;
        InputEntity confirm_password;
    };
};

template<typename F>
using FormOf = primitives::FormController<F, typename FormDecl<F>::Values>;
template<typename F>
using FormEntity = ui::Entity<FormOf<F>>;

template<typename F>
FormEntity<F> build_form(typename FormDecl<F>::Record record, ui::App& app);

template<>
FormEntity<SigninField> build_form<SigninField>(FormDecl<SigninField>::Record record, ui::App& app);
template<>
FormEntity<TotpField> build_form<TotpField>(FormDecl<TotpField>::Record record, ui::App& app);
template<>
FormEntity<SignupField> build_form<SignupField>(FormDecl<SignupField>::Record record, ui::App& app);
template<>
FormEntity<UnlockField> build_form<UnlockField>(FormDecl<UnlockField>::Record record, ui::App& app);
template<>
FormEntity<UnlockPinField> build_form<UnlockPinField>(FormDecl<UnlockPinField>::Record record, ui::App& app);
template<>
FormEntity<PinUnlockField> build_form<PinUnlockField>(FormDecl<PinUnlockField>::Record record, ui::App& app);
template<>
FormEntity<PasswordResetField> build_form<PasswordResetField>(FormDecl<PasswordResetField>::Record record,
                                                              ui::App& app);

// The labels the owners draw above the fields.
std::string_view field_label(SigninField f);
std::string_view field_label(TotpField f);
std::string_view field_label(SignupField f);
std::string_view field_label(UnlockField f);
std::string_view field_label(UnlockPinField f);
std::string_view field_label(PinUnlockField f);
std::string_view field_label(PasswordResetField f);

} // namespace vh::app
