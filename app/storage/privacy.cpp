/*
 * Loads and stores the privacy records through the key-value store and converts them to and from
 * sparse JSON. A load goes from stored row to record codec to normalize, so callers get only
 * permitted durations; a store normalises first and then either deletes the row or writes it. Both
 * directions rest on the default values in the header: what the writer omits, the reader fills in
 * from them.
 */
#include "app/storage/privacy.h"

#include "app/storage/kv.h"

namespace vh::app {

// An empty optional passes through unchanged, since it means never clear; only a present value
// outside the list is replaced, so 45 becomes 30.
void normalize(DevicePrivacySettings& settings)
{
    if (auto s = settings.clipboard_clear_seconds; s && *s != 10 && *s != 30 && *s != 60 && *s != 120)
        settings.clipboard_clear_seconds = 30;
}

void normalize(AccountPrivacySettings& settings)
{
    uint32_t m = settings.auto_lock_idle_minutes;
    if (m != 1 && m != 5 && m != 15 && m != 30 && m != 60)
        settings.auto_lock_idle_minutes = 15;
}

DevicePrivacySettings load_device_privacy_settings(const AppDatabase& database)
{
    Result<std::optional<DevicePrivacySettings>> stored = std::optional<DevicePrivacySettings> {};
    {
        // The inner scope releases the database lock as soon as the row is read; the fallback and
        // normalising work on local copies.
        auto db = database.lock();
        stored = kv_get_json<DevicePrivacySettings>(*db, kv_key::device_privacy_settings);
    }
    // An unreadable row behaves like a missing one until the next save replaces it.
    DevicePrivacySettings settings = stored.has_value() && stored->has_value() ? **stored : DevicePrivacySettings {};
    normalize(settings);
    return settings;
}

AccountPrivacySettings load_account_privacy_settings(const AppDatabase& database, const Uuid& account_id)
{
    Result<std::optional<AccountPrivacySettings>> stored = std::optional<AccountPrivacySettings> {};
    {
        auto db = database.lock();
        stored = scoped_kv_get_json<AccountPrivacySettings>(*db, account_id, kv_key::account_privacy_settings);
    }
    AccountPrivacySettings settings = stored.has_value() && stored->has_value() ? **stored
                                                                                : AccountPrivacySettings {};
    normalize(settings);
    return settings;
}

Result<void> store_device_privacy_settings(const AppDatabase& database, DevicePrivacySettings settings)
{
    normalize(settings);
    // Comparing after normalising matters: a record whose only difference is a delay of 45 has
    // become the default by now, so its row is deleted rather than written.
    if (settings == DevicePrivacySettings {}) {
        auto db = database.lock();
        return kv_delete(*db, kv_key::device_privacy_settings);
    }
    return kv_set_json(database, kv_key::device_privacy_settings, settings);
}

Result<void> store_account_privacy_settings(const AppDatabase& database, const Uuid& account_id,
                                            AccountPrivacySettings settings)
{
    normalize(settings);
    // One lock covers whichever branch runs, because both scoped calls take the open connection.
    auto db = database.lock();
    if (settings == AccountPrivacySettings {})
        return scoped_kv_delete(*db, account_id, kv_key::account_privacy_settings);
    return scoped_kv_set_json(*db, account_id, kv_key::account_privacy_settings, settings);
}

} // namespace vh::app

namespace vh::json {

Result<app::DevicePrivacySettings> Codec<app::DevicePrivacySettings>::read(const Value& value)
{
    // Keys absent from the JSON take the member defaults. Durations are not checked here; the load
    // functions normalise them afterwards.
    auto fields = Codec<app::DevicePrivacyFields>::read(value);
    if (!fields)
        return std::move(fields).error();
    return app::DevicePrivacySettings { *fields };
}

Value Codec<app::DevicePrivacySettings>::write(const app::DevicePrivacySettings& s)
{
    Value out = Value::object();
    // The values tested in this function must equal the member initialisers in the header. If one
    // default changed there alone, an omitted key would read back as a different setting.
    if (!s.lock_on_system_lock)
        out["lockOnSystemLock"] = false;
    if (s.lock_when_minimized)
        out["lockWhenMinimized"] = true;
    // An empty optional differs from 30, so "never clear" is written out; leaving it out would
    // bring back 30 on the next load.
    if (s.clipboard_clear_seconds != std::optional<uint32_t>(30))
        out["clipboardClearSeconds"] = Codec<std::optional<uint32_t>>::write(s.clipboard_clear_seconds);
    if (s.block_screen_capture)
        out["blockScreenCapture"] = true;
    return out;
}

Result<app::AccountPrivacySettings> Codec<app::AccountPrivacySettings>::read(const Value& value)
{
    auto fields = Codec<app::AccountPrivacyFields>::read(value);
    if (!fields)
        return std::move(fields).error();
    return app::AccountPrivacySettings { *fields };
}

Value Codec<app::AccountPrivacySettings>::write(const app::AccountPrivacySettings& s)
{
    Value out = Value::object();
    if (s.auto_lock_idle)
        out["autoLockIdle"] = true;
    // The minutes are written even while auto-lock is off, so a chosen period of 5 survives
    // switching it off and on.
    if (s.auto_lock_idle_minutes != 15)
        out["autoLockIdleMinutes"] = s.auto_lock_idle_minutes;
    if (s.biometric_unlock)
        out["biometricUnlock"] = true;
    if (s.pin_unlock)
        out["pinUnlock"] = true;
    if (!s.conceal_secrets)
        out["concealSecrets"] = false;
    return out;
}

} // namespace vh::json

// The record codecs that privacy.h declares extern.
template struct vh::json::Codec<vh::app::DevicePrivacyFields>;
template struct vh::json::Codec<vh::app::AccountPrivacyFields>;
