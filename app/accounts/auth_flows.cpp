/*
 * Runs the sign-in, sign-up, password-reset and unlock exchanges between the password, the server
 * and the local store. The network flows clear the device session first, ask for key derivation
 * costs, derive the account key from the password and then carry out a two-step OPAQUE exchange,
 * so the password itself is never put in a request. They return key material without saving it:
 * complete_login and apply_password_reset do that as a separate step. Unlocking needs no server to
 * judge the password, because it tests it against a blob kept in the account's row. The last part
 * turns sign-in errors into what the screen shows.
 */
#include "app/accounts/auth_flows.h"

#include "app/accounts/account_store.h"
#include "app/accounts/device_session.h"
#include "app/accounts/saved_accounts.h"
#include "app/accounts/session_manager.h"
#include "app/http/api.h"
#include "app/storage/credential_store.h"
#include "app/vault/vault_access.h"
#include "base/ascii.h"
#include "base/log.h"
#include "base/secret_string.h"
#include "base/utf8.h"
#include "terminal_ui/text/text_utils.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"
#include "vornhale_core/opaque/opaque.h"
#include "vornhale_core/opaque/oprf.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace vh::app {

namespace {

// Source of fresh salts and vault keys; the full 32 bytes are random.
std::array<uint8_t, 32> random32()
{
    std::array<uint8_t, 32> out {};
    random_bytes(out);
    return out;
}

std::vector<uint8_t> body_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

std::string normalize_identifier(std::string_view identifier)
{
    return lower_unicode(term_ui::trim(identifier));
}

Result<SignInOutcome> run_sign_in(HttpClient& client, platform::SecretStore& secrets, std::string_view identifier,
                                  std::string_view password)
{
    // A sign-in is no account's yet: it carries no device token, least of all a stale one or another account's.
    DeviceSessionScope no_account(std::nullopt);
    std::string id = normalize_identifier(identifier);
    // The identifier is user input inside a URL path, so it is percent-encoded: a "/" in it must
    // not start a new segment.
    auto params = api_get_json<LoginKdfParams>(client, "auth/params/" + percent_encode_segment(id));
    if (!params)
        return std::move(params).error();
    // Derived with the salt and costs the server holds for this identifier, since other values
    // would give a different account key.
    auto material = derive_login_key_material(password, params->salt.value, params->memory, params->iterations,
                                              params->parallelism);
    if (!material)
        return std::move(material).error();
    // Besides filling the request, this makes sure a signing key exists and is cached, which
    // complete_login relies on.
    auto device = build_device_info(secrets);
    if (!device)
        return std::move(device).error();
    auto start = core::opaque::generate_ke1(core::as_bytes(password));
    // Failures of the OPAQUE steps give one fixed text, without telling which step failed.
    if (!start)
        return fail(std::string(invalid_credentials_text), ErrorKind::InvalidInput);
    auto init = api_post_json<LoginInitResponse>(client, "auth/login/start",
                                                 LoginStartRequest { id, std::move(*device), start->ke1 });
    if (!init)
        return std::move(init).error();
    // A wrong password shows up here, on the client: the server's response cannot be opened with
    // it, and no finish request is sent.
    auto finish = core::opaque::generate_ke3(start->state, core::as_bytes(password), init->opaque_credential_response);
    if (!finish)
        return fail(std::string(invalid_credentials_text), ErrorKind::InvalidInput);
    auto reply = api_post_json<LoginResponse>(client, "auth/login/finish",
                                              LoginFinishRequest { init->login_state_id, finish->ke3 });
    if (!reply)
        return std::move(reply).error();
    // The key material goes along with the second-factor id because the password is not available
    // to submit_totp_code, which returns only the server's reply.
    if (auto* totp = std::get_if<TotpRequired>(&reply->value))
        return SignInOutcome(SecondFactorRequired { totp->mfa_state_id, std::move(*material) });
    return SignInOutcome(
        SignInCompleted { std::move(std::get<LoginSuccessResponse>(reply->value)), std::move(*material) });
}

// Second half of a sign-in that ended in SecondFactorRequired. The caller pairs the reply with the
// key material kept from the first half and passes both to complete_login.
Result<LoginSuccessResponse> submit_totp_code(HttpClient& client, std::string_view mfa_state_id, std::string_view code)
{
    // Still no account's request: the device token only arrives with the reply.
    DeviceSessionScope no_account(std::nullopt);
    return api_post_json<LoginSuccessResponse>(client, "auth/login/totp",
                                               LoginTotpRequest { std::string(mfa_state_id), std::string(term_ui::trim(code)) });
}

// Takes the signing key from the cached lookup and does not create one. The server was given the
// public half during the sign-in, so a key made now would not match it.
Result<void> complete_login(AccountsApp& app, const LoginSuccessResponse& reply, const LoginKeyMaterial& material)
{
    auto key = platform::cached_device_signing_key(app.secrets());
    if (!key)
        return std::move(key).error();
    // The lookup worked but found no key, which is different from a failed lookup above.
    if (!*key)
        return fail("No device signing key found", ErrorKind::NotFound);
    return save_signed_in_account(app, reply, material, *key);
}

Result<SignInCompleted> run_sign_up(HttpClient& client, platform::SecretStore& secrets, const SignupFormValues& form)
{
    // Passed by reference, so the callee's wipe clears this variable and no copy stays behind in
    // this frame.
    core::Key32 vault_key = random32();
    return run_sign_up_with_vault_key(client, secrets, form, vault_key);
}

// Seals the given vault key and the vault's name, then registers the account in two requests. The
// caller's key is zeroed on return whatever the result, so anyone who still needs it has to keep a
// copy.
Result<SignInCompleted> run_sign_up_with_vault_key(HttpClient& client, platform::SecretStore& secrets,
                                                   const SignupFormValues& form, core::Key32& vault_key)
{
    // The key leaves only sealed; every way out of here, failures included, wipes it.
    struct WipeOnExit {
        // A reference, not a copy: the destructor has to clear the caller's storage.
        core::Key32& key;
        ~WipeOnExit() { core::wipe(key); }
    } wipe_vault_key { vault_key };
    DeviceSessionScope no_account(std::nullopt);
    auto params = api_get_json<RegistrationKdfParams>(client, "auth/params");
    if (!params)
        return std::move(params).error();
    // A new account has no salt yet, so the client picks one and sends it with the start request,
    // next to the key that depends on it.
    auto salt = random32();
    auto material = derive_login_key_material(form.password, salt, params->memory, params->iterations,
                                              params->parallelism);
    if (!material)
        return std::move(material).error();
    // The account key protects the vault key, so a later password change only has to seal this one
    // key again and not the vault's contents.
    auto wrapped = core::seal_protected_string(material->account_key, account_labels::account_vault_key, vault_key);
    if (!wrapped)
        return std::move(wrapped).error();
    auto device = build_device_info(secrets);
    if (!device)
        return std::move(device).error();
    auto start = core::opaque::create_registration_request(core::as_bytes(form.password));
    if (!start)
        return fail("opaque registration start failed: " + start.error().message(), ErrorKind::Crypto);
    // Last use of the vault key, so it has to come before the wipe below.
    auto name = core::seal_protected_string(vault_key, account_labels::vault_name, core::as_bytes("Personal"));
    // Cleared here and not only at scope exit, so the key is out of memory before the two network
    // round trips. Wiping it again on exit does no harm.
    core::wipe(vault_key);
    if (!name)
        return std::move(name).error();
    // The user name is only trimmed, while the email is also lowered, in the same way as a sign-in
    // identifier.
    RegisterStartRequest request { std::string(term_ui::trim(form.username)), lower_unicode(term_ui::trim(form.email)),
                                   std::vector<uint8_t>(salt.begin(), salt.end()), std::move(*wrapped),
                                   std::move(*name), start->request, std::move(*device) };
    auto started = api_post_json<RegisterStartResponse>(client, "auth/register/start", request);
    if (!started)
        return std::move(started).error();
    // Checked before the OPAQUE code gets the bytes, so a reply of the wrong length is reported
    // with its actual length.
    if (started->opaque_registration_response.size() != core::opaque::registration_response_size)
        return fail("opaque registration response invalid: invalid length "
                        + std::to_string(started->opaque_registration_response.size()),
                    ErrorKind::Crypto);
    // Needs the state and the password of the matching create_registration_request: the state
    // holds the blind that has to be taken off the server's answer.
    auto finished = core::opaque::finalize_registration_request(start->state, core::as_bytes(form.password),
                                                                started->opaque_registration_response);
    if (!finished)
        return fail("opaque registration finish failed: " + finished.error().message(), ErrorKind::Crypto);
    // The reply has the form of a completed login, so a sign-up ends signed in and needs no
    // separate sign-in.
    auto reply = api_post_json<LoginSuccessResponse>(
        client, "auth/register/finish", RegisterFinishRequest { started->registration_state_id, finished->record });
    if (!reply)
        return std::move(reply).error();
    return SignInCompleted { std::move(*reply), std::move(*material) };
}

namespace {

// The token names its account to the server alone, and neither reset answer says which it is. The start answer is
// the OPRF of the new password under the token's account's key; a login start for the account being reset, with
// the same password, gives that account's. The outputs match only when the two are one account.
Result<void> check_reset_account(HttpClient& client, platform::SecretStore& secrets, std::string_view identifier,
                                 std::string_view password, const core::opaque::ClientRegistrationState& registration,
                                 std::span<const uint8_t> registration_response)
{
    // Registration and credential responses both begin with the evaluated group element, so the
    // first `element` bytes are all this check needs.
    constexpr size_t element = core::opaque::oprf::element_size;
    auto device = build_device_info(secrets);
    if (!device)
        return std::move(device).error();
    // A second, independent blinding of the same password. The login it starts is never finished;
    // only its first answer is used.
    auto start = core::opaque::generate_ke1(core::as_bytes(password));
    if (!start)
        return fail("opaque password reset check failed: " + start.error().message(), ErrorKind::Crypto);
    LoginStartRequest request { normalize_identifier(identifier), std::move(*device), start->ke1 };
    auto init = api_post_json<LoginInitResponse>(client, "auth/login/start", request);
    if (!init)
        return std::move(init).error();
    // Must precede the calls to first(), which require at least that many bytes.
    if (init->opaque_credential_response.size() < element || registration_response.size() < element)
        return fail("opaque password reset check failed: short response", ErrorKind::Crypto);
    // Finalizing takes off the blind that each request was made with. The two blinds differ, but
    // the results depend only on the password and the server's key for the account, which makes
    // them comparable.
    auto of_token = core::opaque::oprf::finalize(core::as_bytes(password), registration.blind.bytes(),
                                                 registration_response.first(element));
    auto of_account = core::opaque::oprf::finalize(core::as_bytes(password), start->state.blind.bytes(),
                                                   std::span(init->opaque_credential_response).first(element));
    // The inner choice picks the result that failed: if of_token is good, the error has to be in
    // of_account.
    if (!of_token || !of_account)
        return fail("opaque password reset check failed: " + (of_token ? of_account : of_token).error().message(),
                    ErrorKind::Crypto);
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both. It
    // takes the same time wherever the first difference lies, unlike memcmp.
    if (of_token->size() != of_account->size()
        || CRYPTO_memcmp(of_token->data(), of_account->data(), of_token->size()) != 0)
        return fail(std::string(reset_token_of_another_account_text), ErrorKind::InvalidInput);
    return ok();
}

} // namespace

// OPENSSL_cleanse is used because a plain memset just before destruction could be optimised away.
PasswordResetMaterial::~PasswordResetMaterial()
{
    OPENSSL_cleanse(account_key.data(), account_key.size());
}

// Gives the account a new password at the server and returns what the device has to store for it.
// Nothing local is rewritten here; apply_password_reset does that once the server has accepted.
// The vault key stays the same and is only sealed again, so the vault's contents remain readable.
Result<PasswordResetMaterial> run_password_reset(HttpClient& client, platform::SecretStore& secrets,
                                                 std::string_view identifier,
                                                 const TrustedPasswordResetFormValues& form, const Uuid& vault_id,
                                                 const core::Key32& vault_key)
{
    // The reset token is what the server checks; a device token in use (perhaps another account's by now) is not
    // sent with it.
    DeviceSessionScope no_account(std::nullopt);
    std::string token(term_ui::trim(form.token));
    auto params = api_get_json<ResetKdfParams>(client, "auth/params");
    if (!params)
        return std::move(params).error();
    // A new salt for the new password; it goes both to the server and into the returned material.
    auto salt = random32();
    auto material = derive_login_key_material(form.password, salt, params->memory, params->iterations,
                                              params->parallelism);
    if (!material)
        return std::move(material).error();
    // This envelope is for the server.
    auto wrapped = core::seal_protected_string(material->account_key, account_labels::account_vault_key, vault_key);
    if (!wrapped)
        return std::move(wrapped).error();
    // The same vault key sealed a second time, for the local vault row, under a label that depends
    // on the vault id. The two envelopes are not interchangeable, because each opens only under
    // its own label.
    auto local = core::seal_protected_string(material->account_key, local_vault_key_label(vault_id), vault_key);
    if (!local)
        return std::move(local).error();
    auto start = core::opaque::create_registration_request(core::as_bytes(form.password));
    if (!start)
        return fail("opaque password reset start failed: " + start.error().message(), ErrorKind::Crypto);
    auto started = api_post_json<ResetStartResponse>(client, "auth/password-reset/start",
                                                     ResetStartRequest { token, start->request });
    if (!started)
        return std::move(started).error();
    if (started->opaque_registration_response.size() != core::opaque::registration_response_size)
        return fail("opaque password reset response invalid: invalid length "
                        + std::to_string(started->opaque_registration_response.size()),
                    ErrorKind::Crypto);
    // Before the server takes anything: a token of another account would give that account this password and this
    // vault's key.
    if (auto same = check_reset_account(client, secrets, identifier, form.password, start->state,
                                        started->opaque_registration_response);
        !same)
        return std::move(same).error();
    // Reached only when the token and the identifier proved to be one account.
    auto finished = core::opaque::finalize_registration_request(start->state, core::as_bytes(form.password),
                                                                started->opaque_registration_response);
    if (!finished)
        return fail("opaque password reset finish failed: " + finished.error().message(), ErrorKind::Crypto);
    ResetFinishRequest finish { started->reset_state_id, std::vector<uint8_t>(salt.begin(), salt.end()),
                                std::move(*wrapped), finished->record };
    std::string text = json::to_text(finish);
    // Uses the plain call because only success or failure matters; no reply body is decoded.
    auto done = api_call(client, ApiMethod::Post, "auth/password-reset/finish", body_of(text));
    if (!done)
        return std::move(done).error();
    // Filled only after the server has accepted the reset, so a failed one never yields material
    // to store.
    PasswordResetMaterial out;
    out.vault_id = vault_id;
    out.kdf_salt = salt;
    out.kdf_memory = material->kdf_memory;
    out.kdf_iterations = material->kdf_iterations;
    out.kdf_parallelism = material->kdf_parallelism;
    out.verification_blob = std::move(material->verification_blob);
    out.vault_key_envelope = std::move(*local);
    // Copied as it is needed to replace the stored key; the destructor of the result wipes it.
    out.account_key = material->account_key;
    return out;
}

// Brings the device in line with a reset the server has already accepted: the account's unlock
// parameters, the vault key's envelope and the account key in the secret store. The three have to
// change together, because the new envelope opens only with the new account key.
Result<void> apply_password_reset(AccountsApp& app, const PasswordResetMaterial& material)
{
    // The reset belongs to the account whose vault it started with, whichever account is active by now; an account
    // that has left the device meanwhile gets nothing.
    Uuid vault_id = material.vault_id;
    // Stays empty when the vault has no row, which is reported separately from a database error.
    std::optional<Uuid> owner;
    {
        // This lock ends with the block, so it is not held while the secret store is read; it is
        // taken again for the update.
        auto db = app.database().lock();
        auto st = db->prepare("SELECT account_id FROM vaults WHERE id = ?1");
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, vault_id);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (*row) {
            auto id = Uuid::from_bytes(st->column_blob(0));
            if (!id)
                return std::move(id).error();
            owner = *id;
        }
    }
    if (!owner)
        return fail("The account of this password reset is no longer on this device", ErrorKind::NotFound);
    Uuid account_id = *owner;
    std::string user = account_enc_key_user(account_id);
    // Remembered so the old key can be put back if the commit fails. An account without an entry
    // is no error and gives an empty optional.
    auto previous = secure_storage_get_string(app.secrets(), user);
    if (!previous)
        return std::move(previous).error();
    auto db = app.database().lock();
    auto tx = db->transaction();
    if (!tx)
        return std::move(tx).error();
    // Salt, costs and blob are replaced in one statement because verify_unlock derives a key from
    // the first four and opens the fifth with it; a mix of old and new values would refuse the
    // right password.
    auto st = db->prepare("UPDATE accounts SET kdf_salt = ?1, kdf_memory = ?2, kdf_iterations = ?3, "
                          "kdf_parallelism = ?4, verification_blob = ?5 WHERE id = ?6");
    if (!st)
        return std::move(st).error();
    (void)st->bind_blob(1, material.kdf_salt);
    (void)st->bind_int(2, material.kdf_memory);
    (void)st->bind_int(3, material.kdf_iterations);
    (void)st->bind_int(4, material.kdf_parallelism);
    (void)st->bind_blob(5, material.verification_blob);
    (void)bind_uuid(*st, 6, account_id);
    if (auto r = st->run(); !r)
        return r;
    // Matches the account as well as the vault, since the owner was looked up under an earlier
    // lock.
    auto vault = db->prepare("UPDATE vaults SET key = ?1 WHERE id = ?2 AND account_id = ?3");
    if (!vault)
        return std::move(vault).error();
    (void)vault->bind_blob(1, material.vault_key_envelope);
    (void)bind_uuid(*vault, 2, vault_id);
    (void)bind_uuid(*vault, 3, account_id);
    if (auto r = vault->run(); !r)
        return r;
    std::string hex = core::to_hex(material.account_key);
    // The secret store is no part of the database transaction, so it is written last before the
    // commit. If the write fails the rows are left uncommitted; if the commit fails the old key is
    // restored below.
    auto written = secure_storage_set_string(app.secrets(), user, hex);
    // Runs before the result is looked at, so the hex text of the key is cleared on failure too.
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!written)
        return written;
    auto committed = tx->commit();
    if (committed)
        return ok();
    // Returns to the exact state before: the old text if there was one, otherwise no entry at all.
    auto restored = *previous ? secure_storage_set_string(app.secrets(), user, **previous)
                              : keyring_delete_entry(app.secrets(), user);
    // With the old key back in place, the commit error is the only one to report. Otherwise the
    // message names both, as the rows and the stored key may no longer match.
    if (restored)
        return committed;
    return fail("failed to commit password reset after updating secure key: " + committed.error().message()
                    + "; additionally failed to restore previous secure key: " + restored.error().message(),
                ErrorKind::Database);
}

// Reads everything verify_unlock needs in one go, so the slow derivation can later run without the
// database lock.
Result<UnlockParams> load_unlock_params(AccountsApp& app, const Uuid& account_id)
{
    auto db = app.database().lock();
    auto st = db->prepare("SELECT kdf_salt, kdf_memory, kdf_iterations, kdf_parallelism, verification_blob "
                          "FROM accounts WHERE id = ?1");
    if (!st)
        return std::move(st).error();
    (void)bind_uuid(*st, 1, account_id);
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return fail("Query returned no rows", ErrorKind::NotFound);
    // The column indexes follow the order of the SELECT above: 0 is the salt, 1 to 3 are the costs
    // and 4 is the blob.
    UnlockParams params { st->column_blob(0), static_cast<uint32_t>(st->column_int(1)),
                          static_cast<uint32_t>(st->column_int(2)), static_cast<uint32_t>(st->column_int(3)),
                          st->column_blob(4) };
    // A damaged salt is reported here and not later as a wrong password.
    if (params.kdf_salt.size() != 32)
        return fail("Invalid KDF salt", ErrorKind::InvalidInput);
    return params;
}

// Judges the password by whether the key derived from it opens the stored blob; the content is not
// used. It touches neither the application nor the database, so it can run on a background thread.
Result<void> verify_unlock(std::string_view password, const UnlockParams& params)
{
    auto key = core::derive_keys(core::as_bytes(password),
                                 { params.kdf_salt, params.kdf_memory, params.kdf_iterations, params.kdf_parallelism });
    if (!key)
        return std::move(key).error();
    auto opened = core::open_protected_string(*key, account_labels::unlock_verification, params.verification_blob);
    // The key is wiped before the outcome is examined, so both paths below leave none behind.
    OPENSSL_cleanse(key->data(), key->size());
    if (!opened)
        return std::move(opened).error();
    return ok();
}

// Loads the parameters, checks the password in the background and only then restores the account's
// device session. The arguments are taken by value because the coroutine outlives the call that
// started it.
ui::Task<Result<UnlockOutcome>> unlock_with_password(ui::AsyncApp cx, Uuid account_id, std::string password)
{
    // Stands for an update that could not run, as opposed to one that ran and returned an error.
    auto gone = [] { return Error("the application has quit", ErrorKind::Closed); };
    auto params = cx.update([&](ui::App& app) { return load_unlock_params(accounts_app(app), account_id); });
    // The outer test covers an application that is gone, the inner one a failed load. The password
    // is wiped here because the job that would otherwise do it is never made.
    if (!params || !*params) {
        wipe_string(password);
        co_return params ? std::move(*params).error() : gone();
    }
    // The key derivation takes a while: off the UI thread, so the window keeps drawing. GCC 12 destroys some
    // co_await temporaries twice: the job and its task are named locals.
    auto verified_job = [params = std::move(**params), password = std::move(password)]() mutable {
        auto r = verify_unlock(password, params);
        wipe_string(password);
        return r;
    };
    auto verified_task = cx.background_spawn(std::move(verified_job));
    auto verified = co_await std::move(verified_task);
    if (!verified) {
        // A wrong password is recognised by this exact text, so rewording the message where it is
        // made would turn a mistyped password into a general error. Other failures, such as one of
        // the key derivation itself, are passed on as errors.
        if (verified.error().message() == "failed to decrypt blob")
            co_return UnlockOutcome::WrongPassword;
        co_return std::move(verified).error();
    }
    // Reached only with a verified password. The application state is looked up again, since a
    // reference from before the wait may no longer be valid.
    auto restored = cx.update([&](ui::App& app) { return restore_device_session(accounts_app(app), account_id); });
    if (!restored)
        co_return gone();
    if (!*restored)
        co_return std::move(*restored).error();
    co_return UnlockOutcome::Unlocked;
}

namespace {

// A request that got no response: the API client's sender wraps the transport failure as "<METHOD> <path> failed".
// Other I/O failures (the secure storage above all) keep their own words.
bool is_request_error(const Error& error)
{
    // The error kind alone is not enough, because local I/O such as the secret store can fail with
    // the same kinds; the context steps below decide.
    bool transport = error.kind() == ErrorKind::Io || error.kind() == ErrorKind::Timeout
        || error.kind() == ErrorKind::Closed;
    if (!transport)
        return false;
    // "POST auth/login/start failed" counts as a request error, while a step such as "read device
    // fingerprint" does not.
    return std::ranges::any_of(error.context(), [](const std::string& step) {
        return (step.starts_with("GET ") || step.starts_with("POST ")) && step.ends_with(" failed");
    });
}

} // namespace

// Writes the full error to the log and returns the one to show: a fixed text when the server was
// not reached, otherwise the error itself.
Error signin_error_text(const Error& error)
{
    constexpr std::string_view target = "vornhale::screens::auth::signin";
    if (is_request_error(error)) {
        // The request URL in the text is already redacted by the API client.
        log::error(target, "Sign in request failed: {}", error.to_string());
        return Error(std::string(unreachable_server_text), ErrorKind::Io);
    }
    log::error(target, "Sign in failed: {}", error.to_string());
    // Returned unchanged, so texts such as the one for invalid credentials reach the user as the
    // flow worded them.
    return error;
}

} // namespace vh::app
