// The two key-value tables of the application database: kv_store for this device, scoped_kv_store for one
// remembered account on this device. Values are compact JSON texts of records declared with the JSON layer.
// Functions taking a Connection expect the caller to hold AppDatabase's lock; those taking an AppDatabase lock
// it themselves and must not be called with the lock held.
#pragma once

#include "app/storage/database.h"
#include "base/json.h"
#include "base/uuid.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

// The keys the program uses.
namespace kv_key {
inline constexpr std::string_view active_account = "active_account";                     // device: Uuid
inline constexpr std::string_view device_ui_settings = "device_ui_settings";             // device: DeviceUiSettings
inline constexpr std::string_view device_privacy_settings = "device_privacy_settings";   // device
inline constexpr std::string_view account_privacy_settings = "account_privacy_settings"; // account
inline constexpr std::string_view unlock_pin = "unlock_pin";                             // account: StoredUnlockPin
inline constexpr std::string_view active_vault_id = "active_vault_id";                   // account: Uuid
inline constexpr std::string_view device_token_issued_at = "device_token_issued_at";     // account
} // namespace kv_key

// Raw text access; no row and a NULL value both read as nothing.
Result<std::optional<std::string>> kv_get_text(Connection& db, std::string_view key);
Result<void> kv_set_text(Connection& db, std::string_view key, std::string_view value);
Result<std::optional<std::string>> scoped_kv_get_text(Connection& db, const Uuid& account_id, std::string_view key);
Result<void> scoped_kv_set_text(Connection& db, const Uuid& account_id, std::string_view key, std::string_view value);

// Deleting a key without a row succeeds.
Result<void> kv_delete(Connection& db, std::string_view key);
Result<void> scoped_kv_delete(Connection& db, const Uuid& account_id, std::string_view key);

template<typename T>
Result<std::optional<T>> kv_get_json(Connection& db, std::string_view key)
{
    auto text = kv_get_text(db, key);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return std::optional<T> {};
    auto value = json::from_text<T>(**text);
    if (!value)
        return std::move(value).error();
    return std::optional<T>(std::move(*value));
}

template<typename T>
Result<void> kv_set_json(Connection& db, std::string_view key, const T& record)
{
    return kv_set_text(db, key, json::to_text(record));
}

// Locks the database for the one write.
template<typename T>
Result<void> kv_set_json(const AppDatabase& database, std::string_view key, const T& record)
{
    std::string text = json::to_text(record);
    auto db = database.lock();
    return kv_set_text(*db, key, text);
}

template<typename T>
Result<std::optional<T>> scoped_kv_get_json(Connection& db, const Uuid& account_id, std::string_view key)
{
    auto text = scoped_kv_get_text(db, account_id, key);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return std::optional<T> {};
    auto value = json::from_text<T>(**text);
    if (!value)
        return std::move(value).error();
    return std::optional<T>(std::move(*value));
}

template<typename T>
Result<void> scoped_kv_set_json(Connection& db, const Uuid& account_id, std::string_view key, const T& record)
{
    return scoped_kv_set_text(db, account_id, key, json::to_text(record));
}

// The fixed-key members.
Result<std::optional<Uuid>> kv_get_active_account(Connection& db);
Result<void> kv_set_active_account(Connection& db, const Uuid& account_id);
Result<std::optional<Uuid>> scoped_kv_get_active_vault_id(Connection& db, const Uuid& account_id);
Result<void> scoped_kv_set_active_vault_id(Connection& db, const Uuid& account_id, const Uuid& vault_id);

} // namespace vh::app
