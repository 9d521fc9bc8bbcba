// The privacy options: DevicePrivacySettings for this device (kv "device_privacy_settings") and
// AccountPrivacySettings per remembered account (scoped kv "account_privacy_settings"). Their JSON leaves out every
// field at its default, so the default record is "{}" and is not stored at all; a missing row reads as defaults.
#pragma once

#include "app/storage/database.h"
#include "base/json.h"
#include "base/uuid.h"

#include <cstdint>
#include <optional>

namespace vh::app {

struct DevicePrivacyFields {
    bool lock_on_system_lock { true };
    bool lock_when_minimized { false };
    std::optional<uint32_t> clipboard_clear_seconds { 30 }; // nothing: never clear
    bool block_screen_capture { false };
    friend bool operator==(const DevicePrivacyFields&, const DevicePrivacyFields&) = default;
};
// Its own type (over the declared fields) because its JSON writes only the fields that differ from the defaults.
struct DevicePrivacySettings : DevicePrivacyFields {};

struct AccountPrivacyFields {
    bool auto_lock_idle { false };
    uint32_t auto_lock_idle_minutes { 15 };
    bool biometric_unlock { false };
    bool pin_unlock { false };
    bool conceal_secrets { true };
    friend bool operator==(const AccountPrivacyFields&, const AccountPrivacyFields&) = default;
};
struct AccountPrivacySettings : AccountPrivacyFields {};

// 10, 30, 60 or 120 seconds (or never); anything else becomes 30.
void normalize(DevicePrivacySettings& settings);
// 1, 5, 15, 30 or 60 minutes; anything else becomes 15.
void normalize(AccountPrivacySettings& settings);

// Reads the device record under the lock; a missing or unreadable row gives the (normalised) defaults.
DevicePrivacySettings load_device_privacy_settings(const AppDatabase& database);
// Reads the account's record under the lock; a missing or unreadable row gives the defaults. Normalised.
AccountPrivacySettings load_account_privacy_settings(const AppDatabase& database, const Uuid& account_id);

// Normalises and stores (deleting the row when the record equals the defaults). Touches no state.
Result<void> store_device_privacy_settings(const AppDatabase& database, DevicePrivacySettings settings);
Result<void> store_account_privacy_settings(const AppDatabase& database, const Uuid& account_id,
                                            AccountPrivacySettings settings);

} // namespace vh::app

namespace vh::json {

template<>
struct JsonRecord<app::DevicePrivacyFields> {
    using R = app::DevicePrivacyFields;
    static constexpr std::string_view name = "DevicePrivacySettings";
    static constexpr auto fields =
        std::make_tuple(field("lockOnSystemLock", &R::lock_on_system_lock, Missing::Default),
                        field("lockWhenMinimized", &R::lock_when_minimized, Missing::Default),
                        field("clipboardClearSeconds", &R::clipboard_clear_seconds, Missing::Default),
                        field("blockScreenCapture", &R::block_screen_capture, Missing::Default));
};

template<>
struct JsonRecord<app::AccountPrivacyFields> {
    using R = app::AccountPrivacyFields;
    static constexpr std::string_view name = "AccountPrivacySettings";
    static constexpr auto fields =
        std::make_tuple(field("autoLockIdle", &R::auto_lock_idle, Missing::Default),
                        field("autoLockIdleMinutes", &R::auto_lock_idle_minutes, Missing::Default),
                        field("biometricUnlock", &R::biometric_unlock, Missing::Default),
                        field("pinUnlock", &R::pin_unlock, Missing::Default),
                        field("concealSecrets", &R::conceal_secrets, Missing::Default));
};

template<>
struct Codec<app::DevicePrivacySettings> {
    static Result<app::DevicePrivacySettings> read(const Value& value);
    static Value write(const app::DevicePrivacySettings& settings);
};

template<>
struct Codec<app::AccountPrivacySettings> {
    static Result<app::AccountPrivacySettings> read(const Value& value);
    static Value write(const app::AccountPrivacySettings& settings);
};

} // namespace vh::json

// The codecs of these records are compiled once, in privacy.cpp.
extern template struct vh::json::Codec<vh::app::DevicePrivacyFields>;
extern template struct vh::json::Codec<vh::app::AccountPrivacyFields>;
