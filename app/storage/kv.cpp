/*
 * Reads, writes and deletes text values by key in kv_store and scoped_kv_store, the latter also by
 * account id. A getter binds its query and lets read_value fetch the one possible row; a setter
 * tries an UPDATE and falls back to an INSERT. The active account and active vault functions go
 * through the JSON templates, which end in these text functions.
 */
#include "app/storage/kv.h"

namespace vh::app {
namespace {

// Expects a bound statement with the value in column 0. The Result carries a failed step; the
// optional inside it is empty when there is no row.
Result<std::optional<std::string>> read_value(Statement& stmt)
{
    auto row = stmt.step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return std::optional<std::string> {};
    return stmt.column_optional_text(0);
}

} // namespace

Result<std::optional<std::string>> kv_get_text(Connection& db, std::string_view key)
{
    auto stmt = db.prepare("SELECT value FROM kv_store WHERE key = ?");
    if (!stmt)
        return std::move(stmt).error();
    auto bound = stmt->bind_text(1, key);
    if (!bound)
        return std::move(bound).error();
    return read_value(*stmt);
}

Result<void> kv_set_text(Connection& db, std::string_view key, std::string_view value)
{
    auto update = db.prepare("UPDATE kv_store SET value = ?1 WHERE key = ?2");
    if (!update)
        return std::move(update).error();
    // Later steps run only while r is good, so the first error is kept and a half-bound statement
    // is not run.
    Result<void> r = update->bind_text(1, value);
    if (r)
        r = update->bind_text(2, key);
    if (r)
        r = update->run();
    if (!r)
        return r;
    // SQLite counts a matched row as changed even when the new value equals the old, so 0 means
    // there is no row yet. The lock held by the caller keeps another thread from changing that
    // before the INSERT.
    if (db.changes() > 0)
        return ok();
    auto insert = db.prepare("INSERT INTO kv_store (key, value) VALUES (?1, ?2)");
    if (!insert)
        return std::move(insert).error();
    r = insert->bind_text(1, key);
    if (r)
        r = insert->bind_text(2, value);
    if (r)
        r = insert->run();
    return r;
}

Result<std::optional<std::string>> scoped_kv_get_text(Connection& db, const Uuid& account_id, std::string_view key)
{
    auto stmt = db.prepare("SELECT value FROM scoped_kv_store WHERE key = ? AND account_id = ?");
    if (!stmt)
        return std::move(stmt).error();
    Result<void> r = stmt->bind_text(1, key);
    if (r)
        r = stmt->bind_blob(2, account_id.bytes());
    if (!r)
        return std::move(r).error();
    return read_value(*stmt);
}

Result<void> scoped_kv_set_text(Connection& db, const Uuid& account_id, std::string_view key, std::string_view value)
{
    auto update = db.prepare("UPDATE scoped_kv_store SET value = ?1 WHERE key = ?2 AND account_id = ?3");
    if (!update)
        return std::move(update).error();
    Result<void> r = update->bind_text(1, value);
    if (r)
        r = update->bind_text(2, key);
    if (r)
        r = update->bind_blob(3, account_id.bytes());
    if (r)
        r = update->run();
    if (!r)
        return r;
    if (db.changes() > 0)
        return ok();
    // The parameter numbers differ from the UPDATE: here the key is 1, the account 2 and the value
    // 3. The account needs its row in accounts first, or the foreign key refuses the insert.
    auto insert = db.prepare("INSERT INTO scoped_kv_store (key, account_id, value) VALUES (?1, ?2, ?3)");
    if (!insert)
        return std::move(insert).error();
    r = insert->bind_text(1, key);
    if (r)
        r = insert->bind_blob(2, account_id.bytes());
    if (r)
        r = insert->bind_text(3, value);
    if (r)
        r = insert->run();
    return r;
}

Result<void> kv_delete(Connection& db, std::string_view key)
{
    auto stmt = db.prepare("DELETE FROM kv_store WHERE key = ?");
    if (!stmt)
        return std::move(stmt).error();
    Result<void> r = stmt->bind_text(1, key);
    if (r)
        r = stmt->run();
    return r;
}

Result<void> scoped_kv_delete(Connection& db, const Uuid& account_id, std::string_view key)
{
    auto stmt = db.prepare("DELETE FROM scoped_kv_store WHERE key = ? AND account_id = ?");
    if (!stmt)
        return std::move(stmt).error();
    Result<void> r = stmt->bind_text(1, key);
    if (r)
        r = stmt->bind_blob(2, account_id.bytes());
    if (r)
        r = stmt->run();
    return r;
}

// An absent key gives nothing, but text that does not parse as a Uuid gives an error.
Result<std::optional<Uuid>> kv_get_active_account(Connection& db)
{
    return kv_get_json<Uuid>(db, kv_key::active_account);
}

Result<void> kv_set_active_account(Connection& db, const Uuid& account_id)
{
    return kv_set_json(db, kv_key::active_account, account_id);
}

Result<std::optional<Uuid>> scoped_kv_get_active_vault_id(Connection& db, const Uuid& account_id)
{
    return scoped_kv_get_json<Uuid>(db, account_id, kv_key::active_vault_id);
}

// The id is stored as JSON text with no foreign key to vaults, so it does not vanish when that
// vault's row is deleted.
Result<void> scoped_kv_set_active_vault_id(Connection& db, const Uuid& account_id, const Uuid& vault_id)
{
    return scoped_kv_set_json(db, account_id, kv_key::active_vault_id, vault_id);
}

} // namespace vh::app
