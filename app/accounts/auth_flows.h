// The account flows that talk to the service: sign-in (with the optional TOTP step), sign-up and password reset,
// which run in the background and store nothing; complete_login and apply_password_reset, which store their result
// on the device; and the local unlock checks.
#pragma once

#include "app/accounts/accounts_app.h"
#include "app/accounts/api_records.h"
#include "app/accounts/key_material.h"
#include "ui/app.h"

#include <variant>

namespace vh::app {

inline constexpr std::string_view invalid_credentials_text = "Invalid credentials";
inline constexpr std::string_view unreachable_server_text =
    "We couldn't sign you in because we couldn't reach the server. Check that you're online and try again. If this "
    "keeps happening, contact support.";

struct SignInCompleted {
    LoginSuccessResponse reply;
    LoginKeyMaterial material;
};
struct SecondFactorRequired {
    std::string mfa_state_id;
    LoginKeyMaterial material;
};
using SignInOutcome = std::variant<SignInCompleted, SecondFactorRequired>;

// The identifier as sent: trimmed and lower-cased.
std::string normalize_identifier(std::string_view identifier);

Result<SignInOutcome> run_sign_in(HttpClient& client, platform::SecretStore& secrets, std::string_view identifier,
                                  std::string_view password);
Result<LoginSuccessResponse> submit_totp_code(HttpClient& client, std::string_view mfa_state_id,
                                              std::string_view code);
Result<void> complete_login(AccountsApp& app, const LoginSuccessResponse& reply, const LoginKeyMaterial& material);

struct SignupFormValues {
    std::string username;
    std::string email;
    std::string password;
    std::string confirm_password;
};
Result<SignInCompleted> run_sign_up(HttpClient& client, platform::SecretStore& secrets, const SignupFormValues& form);
// The same with the new vault's key in the caller's buffer (run_sign_up draws it at random), which is wiped on every
// way out, failures included.
Result<SignInCompleted> run_sign_up_with_vault_key(HttpClient& client, platform::SecretStore& secrets,
                                                   const SignupFormValues& form, core::Key32& vault_key);

struct TrustedPasswordResetFormValues {
    std::string token;
    std::string password;
    std::string confirm_password;
};
struct PasswordResetMaterial {
    Uuid vault_id; // the vault the reset started with: its account takes the new key material
    std::array<uint8_t, 32> kdf_salt {};
    uint32_t kdf_memory = 0;
    uint32_t kdf_iterations = 0;
    uint32_t kdf_parallelism = 0;
    std::vector<uint8_t> verification_blob;
    std::vector<uint8_t> vault_key_envelope;
    core::Key32 account_key {}; // wiped when the material is dropped

    PasswordResetMaterial() = default;
    PasswordResetMaterial(PasswordResetMaterial&&) noexcept = default;
    PasswordResetMaterial& operator=(PasswordResetMaterial&&) noexcept = default;
    ~PasswordResetMaterial();
};
inline constexpr std::string_view reset_token_of_another_account_text =
    "This reset token is for another account. Nothing was changed.";
// The reset of the account `identifier` names (its user name), whose vault this is: a token of any other account is
// refused before the server takes the new password.
Result<PasswordResetMaterial> run_password_reset(HttpClient& client, platform::SecretStore& secrets,
                                                 std::string_view identifier,
                                                 const TrustedPasswordResetFormValues& form, const Uuid& vault_id,
                                                 const core::Key32& vault_key);
Result<void> apply_password_reset(AccountsApp& app, const PasswordResetMaterial& material);

// Unlock.
struct UnlockParams {
    std::vector<uint8_t> kdf_salt;
    uint32_t kdf_memory = 0;
    uint32_t kdf_iterations = 0;
    uint32_t kdf_parallelism = 0;
    std::vector<uint8_t> verification_blob;
};
Result<UnlockParams> load_unlock_params(AccountsApp& app, const Uuid& account_id);
Result<void> verify_unlock(std::string_view password, const UnlockParams& params);
enum class UnlockOutcome : uint8_t { Unlocked, WrongPassword };
// The password unlock of the unlock screen and the unlock-account dialog: the parameters are read on the UI thread,
// the key derivation runs on the background executor (the password is wiped there), and a right password opens the
// account's session on the UI thread. An application that is gone meanwhile ends it as an error.
ui::Task<Result<UnlockOutcome>> unlock_with_password(ui::AsyncApp cx, Uuid account_id, std::string password);

// The error the sign-in screen shows: transport failures become the fixed "couldn't reach" text; any other error
// keeps its own words.
Error signin_error_text(const Error& error);

} // namespace vh::app
