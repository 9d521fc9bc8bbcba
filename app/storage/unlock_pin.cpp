/*
 * Stores, checks and removes an account's unlock PIN, and turns Windows Hello answers into
 * results. A PIN becomes a salted hash in one JSON record per account, which also carries the
 * failure count and the time before which no further try is checked. Checking reads the record,
 * hashes without the database lock, then reads it again under the lock before writing a new count.
 * Storing or deleting the record comes first and the account's pin_unlock flag follows, through
 * DevicePrivacyState. The JSON codec sits between the two halves of the namespace and refuses
 * malformed records, which the loader then treats as no PIN.
 */
#include "app/storage/unlock_pin.h"

#include "app/storage/kv.h"
#include "base/log.h"
#include "sqlite/digest.h"

#include <argon2.h>
#include <openssl/crypto.h>

namespace vh::app {
namespace {

// These three values are not kept in the record, only the version is. Changing one would make
// every stored Argon2id PIN fail to verify, so new values need a new PinHashVersion.
constexpr uint32_t argon2_passes = 3;
constexpr uint32_t argon2_memory_kib = 64 * 1024;
constexpr uint32_t argon2_lanes = 1;

// Used both to create and to check a record, so the two cannot drift apart. Empty only when Argon2
// fails, for example for lack of memory; the SHA-256 branch always gives a hash.
std::optional<std::array<uint8_t, 32>> hash_pin(PinHashVersion version, const std::array<uint8_t, 32>& salt,
                                                std::string_view pin)
{
    std::array<uint8_t, 32> out {};
    if (version == PinHashVersion::Sha256) {
        std::vector<uint8_t> input(salt.begin(), salt.end());
        input.insert(input.end(), pin.begin(), pin.end());
        out = sha256(input);
        // The buffer holds a copy of the PIN. OPENSSL_cleanse is used because a plain fill just
        // before the memory is freed may be optimised away.
        OPENSSL_cleanse(input.data(), input.size());
        return out;
    }
    int rc = argon2id_hash_raw(argon2_passes, argon2_memory_kib, argon2_lanes, pin.data(), pin.size(), salt.data(),
                               salt.size(), out.data(), out.size());
    if (rc != ARGON2_OK) {
        log::error("vornhale::privacy", "PIN hash failed: {}", argon2_error_message(rc));
        return std::nullopt;
    }
    return out;
}

// Wall-clock time, since the value is stored in the database and must still mean something after a
// restart.
uint64_t unix_ms_now()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

Result<void> write_pin(const AppDatabase& database, const Uuid& account_id, const StoredUnlockPin& pin)
{
    auto db = database.lock();
    return scoped_kv_set_json(*db, account_id, kv_key::unlock_pin, pin);
}

// pinUnlock follows the row: on when a PIN is stored, off when it is removed.
Result<void> set_pin_flag(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id, bool on)
{
    // Starts from the account's current settings so that only pin_unlock changes. For the account
    // loaded in `privacy` the live copy is used, for another one the saved copy.
    AccountPrivacySettings settings = privacy.account_id() == account_id
                                          ? privacy.account_settings()
                                          : load_account_privacy_settings(database, account_id);
    settings.pin_unlock = on;
    return privacy.save_account_privacy_settings(account_id, settings);
}

// The record as stored: hex texts for the two 32-byte values.
struct StoredUnlockPinText {
    std::string salt;
    std::string hash;
    // A record without a version is the oldest form, so the default must stay Sha256 even though
    // new records use Argon2id.
    uint32_t version { static_cast<uint32_t>(PinHashVersion::Sha256) };
    uint32_t failed_attempts { 0 };
    uint64_t retry_after { 0 };
};

// Checks the decoded size, as from_hex accepts shorter texts: "abcd" decodes to 2 bytes and is
// refused. `what` names the field in the error.
Result<std::array<uint8_t, 32>> hex32(const std::string& text, std::string_view what)
{
    auto bytes = from_hex(text);
    if (!bytes || bytes->size() != 32)
        return json::custom_error(std::string(what) + ": expected 64 hexadecimal characters");
    std::array<uint8_t, 32> out {};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

} // namespace
} // namespace vh::app

template<>
struct vh::json::JsonRecord<vh::app::StoredUnlockPinText> {
    using R = vh::app::StoredUnlockPinText;
    static constexpr std::string_view name = "StoredUnlockPin";
    // Only salt and hash are required. The other three may be missing, which keeps records
    // readable that were written without them.
    static constexpr auto fields = std::make_tuple(field("salt", &R::salt), field("hash", &R::hash),
                                                   field("version", &R::version, Missing::Default),
                                                   field("failedAttempts", &R::failed_attempts, Missing::Default),
                                                   field("retryAfter", &R::retry_after, Missing::Default));
};

namespace vh::json {

Result<app::StoredUnlockPin> Codec<app::StoredUnlockPin>::read(const Value& value)
{
    auto text = Codec<app::StoredUnlockPinText>::read(value);
    if (!text)
        return std::move(text).error();
    app::StoredUnlockPin pin;
    auto salt = app::hex32(text->salt, "salt");
    if (!salt)
        return std::move(salt).error();
    auto hash = app::hex32(text->hash, "hash");
    if (!hash)
        return std::move(hash).error();
    // Checked before the cast below, because hash_pin treats every version other than Sha256 as
    // Argon2id.
    if (text->version != 1 && text->version != 2)
        return invalid_value(Value(text->version), "PIN hash version 1 or 2");
    pin.salt = *salt;
    pin.hash = *hash;
    pin.version = static_cast<app::PinHashVersion>(text->version);
    pin.failed_attempts = text->failed_attempts;
    pin.retry_after_unix_ms = text->retry_after;
    return pin;
}

// The keys must match the names in the field list above, or a written record could not be read
// back.
Value Codec<app::StoredUnlockPin>::write(const app::StoredUnlockPin& pin)
{
    Value out = Value::object();
    out["salt"] = app::to_hex(pin.salt);
    out["hash"] = app::to_hex(pin.hash);
    out["version"] = static_cast<uint32_t>(pin.version);
    out["failedAttempts"] = pin.failed_attempts;
    out["retryAfter"] = pin.retry_after_unix_ms;
    return out;
}

} // namespace vh::json

namespace vh::app {

// The first waits are 30 s for the 4th failure, 60 s for the 5th and 120 s for the 6th. The 10th
// gives 1920 s; the 11th would give 3840 s and is cut to 3600 s.
std::chrono::milliseconds pin_retry_delay(uint32_t failed_attempts)
{
    if (failed_attempts <= free_pin_attempts)
        return std::chrono::milliseconds::zero();
    constexpr auto first = std::chrono::milliseconds(30'000);
    constexpr auto cap = std::chrono::milliseconds(3'600'000);
    // The early return above keeps this subtraction from wrapping below zero. The limit of 16
    // keeps the shift valid for any count; the cap has long been reached by then.
    uint32_t doublings = std::min<uint32_t>(failed_attempts - free_pin_attempts - 1, 16);
    return std::min(first * (int64_t(1) << doublings), cap);
}

// Takes the lock only for the read, so the caller gets a snapshot that may be out of date by the
// time it is used.
std::optional<StoredUnlockPin> load_unlock_pin(const AppDatabase& database, const Uuid& account_id)
{
    auto db = database.lock();
    auto stored = scoped_kv_get_json<StoredUnlockPin>(*db, account_id, kv_key::unlock_pin);
    if (!stored)
        return std::nullopt; // an unreadable PIN counts as no PIN
    return *stored;
}

PinCheck check_unlock_pin(const AppDatabase& database, const Uuid& account_id, std::string_view pin,
                          std::optional<uint64_t> now_unix_ms)
{
    // Taken once, so all rounds and the stored retry time share the moment the check began.
    uint64_t now = now_unix_ms.value_or(unix_ms_now());
    // Leaves out the count and the retry time: overlapping checks change those while the PIN stays
    // the same. Setting the same digits again still counts as a new PIN, because the salt is
    // random.
    auto same_pin = [](const StoredUnlockPin& a, const StoredUnlockPin& b) {
        return a.version == b.version && a.salt == b.salt && a.hash == b.hash;
    };
    // The slow hash runs without the database lock. Its outcome is applied to the record as stored by then, under
    // the lock: overlapping checks each count, and a PIN set meanwhile is checked in turn, never written over.
    for (int round = 0; round < 3; ++round) {
        auto stored = load_unlock_pin(database, account_id);
        if (!stored)
            return PinCheck::Wrong;
        // Tested before hashing, so a try during the wait costs no Argon2 run and gives no hint
        // whether the PIN was right.
        if (now < stored->retry_after_unix_ms)
            return PinCheck::TooSoon;
        auto hash = hash_pin(stored->version, stored->salt, pin);
        if (!hash)
            return PinCheck::Wrong;
        // Compares all 32 bytes in a time that does not depend on where they differ.
        bool equal = CRYPTO_memcmp(hash->data(), stored->hash.data(), hash->size()) == 0;

        // Held until this round returns or continues, so reading the record and writing the new
        // count form one step that no other check can split.
        auto db = database.lock();
        auto read = scoped_kv_get_json<StoredUnlockPin>(*db, account_id, kv_key::unlock_pin);
        if (!read || !*read)
            return PinCheck::Wrong; // removed meanwhile, or no longer readable
        auto& current = *read;
        // The hash was made with the old salt and says nothing about the new PIN. The next round
        // loads the new record and hashes again.
        if (!same_pin(*current, *stored))
            continue;
        if (now < current->retry_after_unix_ms)
            return PinCheck::TooSoon; // a check that overlapped this one started a wait
        if (equal) {
            // In the usual case there is nothing to reset, and the check ends without a write.
            if (current->failed_attempts != 0 || current->retry_after_unix_ms != 0) {
                current->failed_attempts = 0;
                current->retry_after_unix_ms = 0;
                if (auto r = scoped_kv_set_json(*db, account_id, kv_key::unlock_pin, *current); !r)
                    log::warn("vornhale::privacy", "failed to reset the PIN attempt count: {}", r.error().to_string());
            }
            return PinCheck::Verified;
        }
        // Counts on the fresh copy, not on the one read before hashing. If two checks both started
        // at 2, the first writes 3 and the second 4, which starts the 30-second wait.
        current->failed_attempts += 1;
        auto delay = pin_retry_delay(current->failed_attempts);
        // Zero while failures are still free, so the next try is checked at once.
        current->retry_after_unix_ms = delay.count() ? now + static_cast<uint64_t>(delay.count()) : 0;
        if (auto r = scoped_kv_set_json(*db, account_id, kv_key::unlock_pin, *current); !r)
            log::warn("vornhale::privacy", "failed to record a wrong PIN: {}", r.error().to_string());
        return PinCheck::Wrong;
    }
    return PinCheck::Wrong; // the PIN kept changing under the check
}

// TooSoon also comes back as false here; callers that want to tell the user about the wait need
// check_unlock_pin.
bool verify_unlock_pin(const AppDatabase& database, const Uuid& account_id, std::string_view pin)
{
    return check_unlock_pin(database, account_id, pin) == PinCheck::Verified;
}

Result<StoredUnlockPin> new_unlock_pin_record(std::string_view pin)
{
    StoredUnlockPin record;
    record.version = PinHashVersion::Argon2id;
    // The salt has to be filled in before hashing, as it goes into the hash. Count and retry time
    // keep their zero defaults, so storing a new PIN also ends a running wait.
    random_bytes(record.salt);
    auto hash = hash_pin(record.version, record.salt, pin);
    if (!hash)
        return fail("could not hash the PIN", ErrorKind::Crypto);
    record.hash = *hash;
    return record;
}

Result<void> store_unlock_pin(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id,
                              const StoredUnlockPin& record)
{
    // The record goes first: if it cannot be written, the flag is left as it was and does not
    // announce a PIN that was not stored.
    auto written = write_pin(database, account_id, record);
    if (!written)
        return written;
    return set_pin_flag(privacy, database, account_id, true);
}

Result<void> set_unlock_pin(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id,
                            std::string_view pin)
{
    // Hashes on the calling thread. Where that must not block, call the two halves separately.
    auto record = new_unlock_pin_record(pin);
    if (!record)
        return std::move(record).error();
    return store_unlock_pin(privacy, database, account_id, *record);
}

Result<void> disable_pin_unlock(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id)
{
    {
        // The block ends the lock before set_pin_flag, which works on the database itself and not
        // on this connection.
        auto db = database.lock();
        auto deleted = scoped_kv_delete(*db, account_id, kv_key::unlock_pin);
        if (!deleted)
            return deleted;
    }
    return set_pin_flag(privacy, database, account_id, false);
}

// False is kept for a cancelled prompt, so a caller can stay silent then and show the message for
// any error.
Result<bool> request_windows_hello_verification(platform::BiometricVerifier& verifier, std::string_view prompt,
                                                std::optional<platform::OwnerWindow> owner)
{
    using platform::BiometricResult;
    auto answer = verifier.request_verification(prompt, owner);
    // There is no default label, so a compiler can warn about an enumerator not handled here.
    // Other, and any value outside the list, reaches the general message at the end.
    switch (answer.result) {
    case BiometricResult::Verified: return true;
    case BiometricResult::Canceled: return false;
    case BiometricResult::DeviceNotPresent: return fail("No Windows Hello device was found", ErrorKind::Unsupported);
    case BiometricResult::NotConfiguredForUser: return fail("Windows Hello is not set up for this user");
    case BiometricResult::DisabledByPolicy: return fail("Windows Hello is disabled by policy");
    case BiometricResult::DeviceBusy: return fail("Windows Hello is busy. Try again.");
    case BiometricResult::RetriesExhausted: return fail("Too many failed Windows Hello attempts. Try again later.");
    case BiometricResult::StartFailed: return fail("Unable to start Windows Hello: " + answer.detail);
    case BiometricResult::Interrupted: return fail("Windows Hello was interrupted: " + answer.detail);
    case BiometricResult::Other: break;
    }
    return fail("Windows Hello verification failed");
}

Receiver<Result<bool>> verify_with_windows_hello(std::shared_ptr<platform::BiometricVerifier> verifier,
                                                 std::string prompt, std::optional<platform::OwnerWindow> owner,
                                                 const SpawnBlocking& spawn_blocking)
{
    auto [tx, rx] = oneshot<Result<bool>>();
    // The job owns all it needs: the shared verifier stays alive even if the caller drops its own
    // pointer, and the prompt is a string of its own because the check takes only a view.
    spawn_blocking([verifier = std::move(verifier), prompt = std::move(prompt), owner, tx = std::move(tx)]() mutable {
        tx.send(request_windows_hello_verification(*verifier, prompt, owner));
    });
    // A structured binding is not moved implicitly on return, so the move is written out.
    return std::move(rx);
}

} // namespace vh::app
