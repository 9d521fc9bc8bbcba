/*
 * Reads and updates the rows of remembered accounts, keeps one process-wide copy of their list and
 * assembles the device record. A listing is answered from that copy when there is one; otherwise
 * it takes the database lock, may look up the device signing key once, reads the rows and stores
 * the result. Functions that change an account's stored state drop the copy, so the next listing
 * goes back to the table. The device record draws on the secret store, where a fingerprint is
 * created on first use and reused afterwards, and on the signing key shared through the platform's
 * cache.
 */
#include "app/accounts/account_store.h"

#include "app/errors/app_errors.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/vault/vault_access.h"
#include "base/log.h"
#include "sqlite/digest.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::services::auth";
// Rows selected with these columns go to account_from_row, so a change of the list or its order
// has to be matched there.
constexpr std::string_view account_columns = "id, username, avatar_color, avatar_url, created_at, "
                                             "remembered_access_state";

// Guards g_list alone. It is never held while the database lock is requested; the listing takes
// the database lock first and this one second.
std::mutex g_list_mutex;
// Disengaged means nothing is cached; an engaged empty vector is a valid answer and is served as
// such.
std::optional<std::vector<RememberedAccount>> g_list;
std::atomic<bool> g_device_key_checked { false };

// An unreadable table counts as holding accounts: the listing below reports the failure.
bool has_remembered_accounts(Connection& db)
{
    // EXISTS gives one row holding 0 or 1 and stops at the first account found.
    auto st = db.prepare("SELECT EXISTS (SELECT 1 FROM accounts)");
    if (!st)
        return true;
    auto row = st->step();
    return !row || !*row || st->column_int(0) != 0;
}

} // namespace

std::string account_time_text(UtcTime time)
{
    return format_time_text(time);
}

Result<RememberedAccount> load_remembered_account(AccountsApp& app, const Uuid& account_id)
{
    auto db = app.database().lock();
    return load_account_row(*db, account_id);
}

std::vector<RememberedAccount> list_remembered_accounts(AccountsApp& app)
{
    {
        std::lock_guard lock(g_list_mutex);
        if (g_list)
            return *g_list;
    }
    auto db = app.database().lock();
    // The device key's check only matters to remembered accounts. Without any it waits for a listing that has some,
    // so a first start draws its sign-in screen without waking the desktop's keyring.
    if (has_remembered_accounts(*db) && !g_device_key_checked.exchange(true)) {
        // Two outcomes have to be told apart: a failed lookup leaves the rows as they are, while a
        // successful one with a null signer means there is no key.
        auto key = platform::cached_device_signing_key(app.secrets());
        if (key && !*key) {
            // Without the device key no stored device token can be used: every account needs a full sign-in.
            auto st = db->prepare("UPDATE accounts SET remembered_access_state = ?1");
            Result<void> r = st ? st->bind_text(1, "full_login_required") : Result<void>(st.error());
            if (r)
                r = st->run();
            if (!r)
                log::warn(log_target, "failed to mark remembered accounts full-login required: {}",
                          r.error().to_string());
        }
    }
    std::vector<RememberedAccount> list;
    // Every failure of the query leaves through this one result, so the caller below handles
    // prepare, step and conversion errors in one place.
    auto load = [&]() -> Result<void> {
        // The most recently used account comes first; creation time decides between equal values.
        auto st = db->prepare(std::string("SELECT ") + std::string(account_columns)
                              + " FROM accounts ORDER BY last_used_at DESC, created_at DESC");
        if (!st)
            return std::move(st).error();
        while (true) {
            auto row = st->step();
            if (!row)
                return std::move(row).error();
            if (!*row)
                return ok();
            auto account = account_from_row(*st);
            if (!account)
                return std::move(account).error();
            list.push_back(std::move(*account));
        }
    };
    if (auto r = load(); !r) {
        log::warn(log_target, "failed to load remembered accounts: {}", r.error().to_string());
        // Rows read before the failure are dropped too, so a caller gets the whole list or none of
        // it.
        list.clear();
    }
    std::lock_guard lock(g_list_mutex);
    g_list = list;
    return list;
}

void invalidate_account_caches()
{
    std::lock_guard lock(g_list_mutex);
    g_list.reset();
}

void reset_account_store_process_state()
{
    invalidate_account_caches();
    // Lets the next listing that finds accounts look up the device key again.
    g_device_key_checked = false;
}

Result<void> mark_account_full_login_required(Connection& db, const Uuid& account_id)
{
    auto st = db.prepare("UPDATE accounts SET remembered_access_state = ?1 WHERE id = ?2");
    if (!st)
        return std::move(st).error();
    (void)st->bind_text(1, "full_login_required");
    (void)bind_uuid(*st, 2, account_id);
    if (auto r = st->run(); !r)
        return r;
    invalidate_account_caches();
    return ok();
}

// The deletions run in order and the first failure ends the call, so the keyring is touched only
// once both database entries are gone.
Result<void> forget_account_secrets(Connection& db, platform::SecretStore& secrets, const Uuid& account_id)
{
    if (auto r = scoped_kv_delete(db, account_id, kv_key::device_token_issued_at); !r)
        return r;
    if (auto r = scoped_kv_delete(db, account_id, kv_key::unlock_pin); !r)
        return r;
    if (auto r = keyring_delete_entry(secrets, account_enc_key_user(account_id)); !r)
        return r;
    if (auto r = keyring_delete_entry(secrets, device_token_user(account_id)); !r)
        return r;
    invalidate_account_caches();
    return ok();
}

Result<DeviceInfo> build_device_info(platform::SecretStore& secrets)
{
    DeviceInfo info;
    auto stored = secrets.get(credential_service, "device_fingerprint");
    if (!stored)
        return secure_storage_error(std::move(stored).error());
    // Only a missing entry leads to a new fingerprint. One that is present but malformed, say with
    // 15 elements, is an error and is not overwritten.
    if (*stored) {
        auto parsed = json::from_text<std::vector<uint8_t>>(**stored);
        if (!parsed)
            return std::move(parsed).error().with_context("read device fingerprint");
        if (parsed->size() != 16)
            return json::invalid_length(parsed->size(), "an array of 16 bytes");
        info.fingerprint = std::move(*parsed);
    } else {
        info.fingerprint.resize(16);
        random_bytes(info.fingerprint);
        // Stored before it is used: if this fails no record is returned, so no request carries a
        // fingerprint the next call could not repeat.
        if (auto r = secrets.set(credential_service, "device_fingerprint", json::to_text(info.fingerprint)); !r)
            return secure_storage_error(std::move(r).error());
    }
    auto key = platform::cached_device_signing_key(secrets);
    if (!key)
        return std::move(key).error();
    std::shared_ptr<platform::DeviceSigner> signer = *key;
    if (!signer) {
        auto made = platform::load_or_create_device_signing_key(secrets);
        if (!made)
            return std::move(made).error();
        signer = *made;
        // Publishing the new signer is what lets complete_login find it through the cached lookup.
        platform::set_cached_device_signing_key(signer);
    }
    // The zeroed buffer and the length one short of its size keep the name terminated even when it
    // is truncated.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        info.name = host;
    } else {
        log::warn(log_target, "failed to resolve hostname: {}; using fallback device name", std::strerror(errno));
        info.name = "Vornhale device";
    }
    info.os = "Linux";
    info.version = std::string(app_version);
    auto point = signer->public_key();
    if (!point)
        return std::move(point).error();
    info.signing_public_key = base64_encode(*point);
    return info;
}

} // namespace vh::app
