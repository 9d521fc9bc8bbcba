// The unlock PIN of a remembered account on this device, and the biometric check that can stand in for it.
// A PIN is kept only as a salted Argon2id hash (scoped kv "unlock_pin"); wrong guesses are counted in the same
// record and, past a few, each further try must wait for a delay that doubles with every failure.
#pragma once

#include "app/storage/privacy_state.h"
#include "base/channel.h"
#include "platform/biometric/biometric.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vh::app {

// How `hash` was made from the salt and the PIN.
enum class PinHashVersion : uint32_t {
    Sha256 = 1,   // SHA-256 of salt + PIN: only read, never written (too cheap to search offline)
    Argon2id = 2, // Argon2id, 64 MiB, 3 passes, 1 lane, 32-byte output
};

struct StoredUnlockPin {
    std::array<uint8_t, 32> salt {};
    std::array<uint8_t, 32> hash {};
    PinHashVersion version { PinHashVersion::Sha256 }; // a record without the marker is the original form
    uint32_t failed_attempts { 0 };
    uint64_t retry_after_unix_ms { 0 }; // no try is checked before this time
    friend bool operator==(const StoredUnlockPin&, const StoredUnlockPin&) = default;
};

// Failures that cost nothing; after these each wrong PIN doubles the wait, from 30 seconds up to an hour.
inline constexpr uint32_t free_pin_attempts = 3;
std::chrono::milliseconds pin_retry_delay(uint32_t failed_attempts);

// Nothing when there is no row or it cannot be read.
std::optional<StoredUnlockPin> load_unlock_pin(const AppDatabase& database, const Uuid& account_id);

enum class PinCheck : uint8_t { Verified, Wrong, TooSoon };
// Checks the PIN against the stored record and updates the failure count. A try during the wait is not checked.
// `now_unix_ms` defaults to the system clock.
PinCheck check_unlock_pin(const AppDatabase& database, const Uuid& account_id, std::string_view pin,
                          std::optional<uint64_t> now_unix_ms = std::nullopt);
bool verify_unlock_pin(const AppDatabase& database, const Uuid& account_id, std::string_view pin);

// The two halves of set_unlock_pin: the hash (64 MiB of Argon2id, for the background executor; a fresh random salt)
// and storing it with pinUnlock turned on (on the thread that owns the privacy state).
Result<StoredUnlockPin> new_unlock_pin_record(std::string_view pin);
Result<void> store_unlock_pin(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id,
                              const StoredUnlockPin& record);
// Stores a new PIN (fresh random salt) and turns the account's pinUnlock on.
Result<void> set_unlock_pin(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id,
                            std::string_view pin);
// Removes the PIN and turns pinUnlock off.
Result<void> disable_pin_unlock(DevicePrivacyState& privacy, const AppDatabase& database, const Uuid& account_id);

// Runs the biometric check (blocking) and maps its answer: verified true, cancelled false, otherwise an error with
// the user-facing text.
Result<bool> request_windows_hello_verification(platform::BiometricVerifier& verifier, std::string_view prompt,
                                                std::optional<platform::OwnerWindow> owner);

// The same on a background thread that `spawn_blocking` provides; the answer arrives on the returned receiver.
using SpawnBlocking = std::function<void(std::function<void()>)>;
Receiver<Result<bool>> verify_with_windows_hello(std::shared_ptr<platform::BiometricVerifier> verifier,
                                                 std::string prompt, std::optional<platform::OwnerWindow> owner,
                                                 const SpawnBlocking& spawn_blocking);

} // namespace vh::app

namespace vh::json {
template<>
struct Codec<app::StoredUnlockPin> {
    static Result<app::StoredUnlockPin> read(const Value& value);
    static Value write(const app::StoredUnlockPin& pin);
};
} // namespace vh::json
