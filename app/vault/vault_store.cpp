/*
 * Keeps the sealed rows, the queue of changes to send and the decrypted lists in step. A write
 * adds the rewrites its deletions imply, reads every record, stores rows and queue entries in one
 * transaction, and touches the lists only after the commit. Loading runs the other way: rows are
 * copied out under the database lock, opened after it is released, and put into the lists in one
 * update. Both work on their own copy of the current vault, so the id and key stay the same from
 * start to end.
 */
#include "app/vault/vault_store.h"

#include "app/vault/vault_sync.h"
#include "base/log.h"
#include "vornhale_core/crypto/digest.h"

namespace vh::app {
namespace {

constexpr std::string_view store_log_target = "vornhale::services::vault";

// Deleted rows are not filtered out, so writing to a soft-deleted item still finds the server
// version it was last known at.
constexpr std::string_view base_version_sql = "SELECT server_version FROM vault_items WHERE vault_id = ?1 AND id = ?2";
// Only the flag and the time change; the blob and server_version stay in the row.
constexpr std::string_view soft_delete_sql =
    "UPDATE vault_items SET is_deleted = TRUE, updated_at = ?1 WHERE vault_id = ?2 AND id = ?3";
// On an existing row created_at and server_version are left alone, so ?4 and ?5 count only for a
// new one. A local edit must not move server_version, because the next write reads it back as the
// version its change is based on.
constexpr std::string_view upsert_item_sql =
    "INSERT INTO vault_items (id, vault_id, blob, is_deleted, server_version, created_at, updated_at)\n"
    "                             VALUES (?1, ?2, ?3, FALSE, ?4, ?5, ?6)\n"
    "                             ON CONFLICT(vault_id, id) DO UPDATE SET\n"
    "                                 blob = excluded.blob,\n"
    "                                 is_deleted = FALSE,\n"
    "                                 updated_at = excluded.updated_at";
constexpr std::string_view live_items_sql = "SELECT id, blob FROM vault_items WHERE vault_id = ?1 AND is_deleted = FALSE";
constexpr std::string_view read_item_sql =
    "SELECT blob FROM vault_items WHERE vault_id = ?1 AND id = ?2 AND is_deleted = FALSE";

// Used to tell whether a username is blank: a string of whitespace alone gives an empty result.
// The caller keeps the untrimmed name.
std::string trimmed(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// The hosts and identities that must stop referring to an item that the batch deletes.
std::vector<VaultItemWrite> derived_writes(const VaultItems& items, const std::vector<VaultItemWrite>& batch)
{
    // Everything here is worked out from the lists as they stand before the batch, so the rewrites
    // do not see each other or the batch's own upserts.
    std::vector<VaultItemWrite> derived;
    auto upsert = [&](VaultItemKind kind, const Uuid& id, json::Value content) {
        derived.push_back({ VaultItemWrite::Upsert { kind, id, std::move(content) } });
    };
    for (const auto& write : batch) {
        const auto* del = std::get_if<VaultItemWrite::Delete>(&write.change);
        if (!del)
            continue;
        if (del->kind == VaultItemKind::SshKey) {
            for (const auto& host : items.hosts()) {
                // Null for hosts that log in with a password or through an identity, which a
                // deleted key does not touch directly.
                const auto* key = std::get_if<SshHostAuth::Key>(&host.record.auth.value);
                if (!key || key->key_id != del->id)
                    continue;
                SshHost copy = host.record;
                // The username survives and the password starts out empty: a host using the key as
                // "admin" becomes a password login for "admin".
                copy.auth = SshHostAuth { SshHostAuth::Password { key->username, "" } };
                upsert(VaultItemKind::SshHost, host.id, to_json(copy));
            }
            for (const auto& identity : items.identities()) {
                // An identity without a key holds an empty optional, which differs from every id,
                // so it is skipped here as well.
                if (identity.record.key_id != del->id)
                    continue;
                SshIdentity copy = identity.record;
                copy.key_id.reset();
                upsert(VaultItemKind::SshIdentity, identity.id, to_json(copy));
            }
        } else if (del->kind == VaultItemKind::SshIdentity) {
            // The identity can still be found because the lists lose it only after the commit. The
            // pointer stays valid since nothing changes the lists during this function.
            const SshIdentity* identity = nullptr;
            for (const auto& entry : items.identities()) {
                if (entry.id == del->id) {
                    identity = &entry.record;
                    break;
                }
            }
            for (const auto& host : items.hosts()) {
                const auto* uses = std::get_if<SshHostAuth::Identity>(&host.record.auth.value);
                if (!uses || uses->identity_id != del->id)
                    continue;
                SshHost copy = host.record;
                // The host's authentication is still the identity reference at this point, so it
                // has no username of its own and the identity's is taken. If the identity is not
                // in the lists, for example because its row could not be read, the host gets an
                // empty login.
                copy.auth = identity ? host_auth_from_identity(host.record, *identity)
                                     : SshHostAuth { SshHostAuth::Password { "", "" } };
                upsert(VaultItemKind::SshHost, host.id, to_json(copy));
            }
        }
    }
    return derived;
}

// One change with its id settled. write points into the derived list or the caller's batch, so
// neither may grow or go away while this is in use. An absent record means a delete; an upsert of
// the preferences has one, holding the empty alternative.
struct PreparedWrite {
    const VaultItemWrite* write;
    Uuid id;
    std::optional<VaultRecord> record; // upserts: read before anything is written
};

// Runs inside the caller's lock and transaction. An error returns at once with earlier writes
// already made, so the caller must not commit after one. The three statements are prepared once
// and reset for each write.
Result<void> write_rows(Connection& db, const Vault& vault, std::span<const PreparedWrite> writes, UtcTime now,
                        size_t* conflicts_changed)
{
    auto time = format_time_text(now);
    auto base = db.prepare(base_version_sql);
    if (!base)
        return std::move(base).error();
    auto soft_delete = db.prepare(soft_delete_sql);
    if (!soft_delete)
        return std::move(soft_delete).error();
    auto upsert = db.prepare(upsert_item_sql);
    if (!upsert)
        return std::move(upsert).error();

    for (const auto& w : writes) {
        base->reset();
        Result<void> bound = bind_uuid(*base, 1, vault.id);
        if (bound)
            bound = bind_uuid(*base, 2, w.id);
        if (!bound)
            return bound;
        auto row = base->step();
        if (!row)
            return std::move(row).error();
        // The version is read before the reset ends the row. No row means a new item, marked by
        // -1; the insert stores that same -1, so a second write to the item before any sync is
        // also based on -1.
        int64_t base_version = *row ? base->column_int(0) : -1;
        base->reset();

        if (const auto* del = std::get_if<VaultItemWrite::Delete>(&w.write->change)) {
            (void)del;
            soft_delete->reset();
            bound = soft_delete->bind_text(1, time);
            if (bound)
                bound = bind_uuid(*soft_delete, 2, vault.id);
            if (bound)
                bound = bind_uuid(*soft_delete, 3, w.id);
            if (!bound)
                return bound;
            auto ran = soft_delete->run();
            if (!ran)
                return ran;
            // An item with an open conflict takes the change as its local side, with no payload
            // standing for a delete. Nothing is queued then, as the change waits for the conflict
            // to be resolved.
            auto folded = fold_into_conflict(db, vault.id, w.id, std::nullopt);
            if (!folded)
                return std::move(folded).error();
            if (*folded) {
                ++*conflicts_changed;
                continue;
            }
            // The queue holds one row per item, so this replaces an earlier unsent change instead
            // of adding to it.
            auto queued = enqueue_outbox_op(db, vault.id, w.id, base_version, "delete", std::nullopt, now);
            if (!queued)
                return queued;
            continue;
        }

        const auto& up = std::get<VaultItemWrite::Upsert>(w.write->change);
        // The insert writes no kind column, so the kind is sealed in with the content and loading
        // gets it back by opening the blob. The id goes into the sealing too, so it has to be
        // final by now.
        auto sealed = seal_vault_item(vault.key, vault.id, w.id, up.kind, up.content);
        if (!sealed)
            return std::move(sealed).error();
        upsert->reset();
        bound = bind_uuid(*upsert, 1, w.id);
        if (bound)
            bound = bind_uuid(*upsert, 2, vault.id);
        if (bound)
            bound = upsert->bind_blob(3, *sealed);
        if (bound)
            bound = upsert->bind_int(4, base_version);
        if (bound)
            bound = upsert->bind_text(5, time);
        if (bound)
            bound = upsert->bind_text(6, time);
        if (!bound)
            return bound;
        auto ran = upsert->run();
        if (!ran)
            return ran;
        // The queue carries the very blob the row stores, wrapped as JSON, so the content is
        // sealed once.
        auto payload = upsert_payload_json(*sealed);
        auto folded = fold_into_conflict(db, vault.id, w.id, core::as_bytes(payload));
        if (!folded)
            return std::move(folded).error();
        if (*folded) {
            ++*conflicts_changed;
            continue;
        }
        auto queued = enqueue_outbox_op(db, vault.id, w.id, base_version, "upsert", core::as_bytes(payload), now);
        if (!queued)
            return queued;
    }
    return ok();
}

} // namespace

SshHostAuth host_auth_from_identity(const SshHost& host, const SshIdentity& identity)
{
    // A username set on the host wins over the identity's unless it is blank. With the host on
    // "deploy" and the identity on "admin", the result logs in as "deploy"; with the host on a
    // single space it logs in as "admin".
    std::string username = identity.username;
    if (const auto* p = std::get_if<SshHostAuth::Password>(&host.auth.value); p && !trimmed(p->username).empty())
        username = p->username;
    else if (const auto* k = std::get_if<SshHostAuth::Key>(&host.auth.value); k && !trimmed(k->username).empty())
        username = k->username;
    // A key is preferred when the identity has both a key and a password. With neither, the result
    // is an empty login and the username chosen above is not used.
    if (identity.key_id)
        return SshHostAuth { SshHostAuth::Key { *identity.key_id, username } };
    if (identity.password)
        return SshHostAuth { SshHostAuth::Password { username, *identity.password } };
    return SshHostAuth { SshHostAuth::Password { "", "" } };
}

Result<void> write_vault_item(VaultContext& context, std::vector<VaultItemWrite>& batch)
{
    if (!context.vault)
        return fail("no vault is open", ErrorKind::InvalidInput);
    const Vault vault = *context.vault;

    // Must come before the lists change, since it looks up the deleted identities and their users
    // there.
    auto derived = derived_writes(context.items(), batch);

    // New ids first, and every record read, so that a content that does not read fails the write before anything
    // changes; the lists take the batch only once the rows and the outbox have committed.
    std::vector<PreparedWrite> prepared;
    prepared.reserve(derived.size() + batch.size());
    // Derived rewrites go first so that the batch has the last word. If it deletes a key and also
    // the identity using that key, the identity is first rewritten without the key and then
    // deleted.
    for (auto* list : { &derived, &batch }) {
        for (auto& write : *list) {
            if (auto* up = std::get_if<VaultItemWrite::Upsert>(&write.change)) {
                // The id is needed for reading, sealing and the lists alike. It stays in the
                // caller's batch even if a later step fails.
                if (!up->id)
                    up->id = Uuid::new_v7();
                auto record = read_vault_record(up->kind, *up->id, up->content);
                if (!record)
                    return std::move(record).error();
                prepared.push_back({ &write, *up->id, std::move(*record) });
            } else {
                prepared.push_back({ &write, std::get<VaultItemWrite::Delete>(write.change).id, std::nullopt });
            }
        }
    }

    // The preferences' stored copy must be remembered as the merge base before write_rows replaces
    // it. The call takes the database lock itself, so it stays outside the locked block below, and
    // once is enough for the whole batch.
    for (const auto& w : prepared) {
        if (w.id == USER_PREFERENCES_ITEM_ID) {
            remember_preferences_base(context);
            break;
        }
    }
    UtcTime now = now_utc();
    size_t conflicts_changed = 0;
    {
        // The block ends the lock before the lists and conflicts are updated, as loading the
        // conflicts locks the database again. tx is declared after db and so is destroyed first,
        // while the lock is still held.
        auto db = context.lock_database();
        auto tx = DeferredTransaction::begin(*db);
        if (!tx)
            return std::move(tx).error();
        auto written = write_rows(*db, vault, prepared, now, &conflicts_changed);
        if (!written)
            return written;
        auto committed = tx->commit();
        if (!committed)
            return committed;
    }

    // Applied in the same order as the rows, so the last write to an item wins in both places. An
    // upsert of the preferences passes through put_record and changes no list.
    context.update_items([&](VaultItems& items) {
        for (auto& w : prepared) {
            if (w.record)
                items.put_record(w.id, std::move(*w.record));
            else
                items.remove_item(std::get<VaultItemWrite::Delete>(w.write->change).kind, w.id);
        }
    });
    // The open conflicts in memory still show the old local side after a fold. A failed reload is
    // only logged, because the write itself has been committed and must be reported as done.
    if (conflicts_changed > 0) {
        if (auto loaded = load_vault_conflicts(context); !loaded)
            log::error(store_log_target, "failed to load vault conflicts: {}", loaded.error().to_string());
    }
    // Asked for last, when the queued changes are committed and a sync can find them.
    request_vault_sync(context);
    return ok();
}

// The lists are not emptied first: a record whose id is already listed is replaced in place, and
// other entries stay.
void load_vault_items(VaultContext& context)
{
    if (!context.vault) {
        log::error(store_log_target, "failed to load local vault items: no vault is open");
        return;
    }
    const Vault vault = *context.vault;

    struct Row {
        // Kept as a result so that one malformed id is reported for its own row and does not stop
        // the read.
        Result<Uuid> id;
        std::vector<uint8_t> blob;
    };
    std::vector<Row> rows;
    // The outcome is held instead of returned, so that conflicts and settings are still loaded
    // when the rows cannot be read.
    Result<void> read = ok();
    {
        auto db = context.lock_database();
        auto statement = db->prepare(live_items_sql);
        if (!statement) {
            read = std::move(statement).error();
        } else if (auto bound = bind_uuid(*statement, 1, vault.id); !bound) {
            read = std::move(bound);
        } else {
            while (true) {
                auto step = statement->step();
                if (!step) {
                    // A failed step discards the rows already collected, as the lists are filled
                    // only after a complete read.
                    read = std::move(step).error();
                    break;
                }
                if (!*step)
                    break;
                rows.push_back({ column_uuid(*statement, 0), statement->column_blob(1) });
            }
        }
    }

    if (!read) {
        log::error(store_log_target, "failed to load local vault items: {}", read.error().to_string());
    } else {
        // One item that cannot be read (a newer format, another key, damage) must not hide the rest: it is
        // logged, by id only, and stays stored for a later version to read. The lists change once for the load.
        context.update_items([&](VaultItems& items) {
            for (auto& row : rows) {
                if (!row.id) {
                    log::error(store_log_target, "failed to load local vault items: {}", row.id.error().to_string());
                    continue;
                }
                auto item = decrypt_vault_item(vault.key, vault.id, *row.id, row.blob);
                // Swapping with an empty temporary gives the memory back at once, which clear()
                // would not. It comes before the check so that a blob that failed to open is freed
                // too.
                std::vector<uint8_t>().swap(row.blob); // keeps the working set small on large vaults
                if (!item) {
                    log::error(store_log_target, "failed to load local vault items: item {}: {}", row.id->to_string(),
                               item.error().to_string());
                    continue;
                }
                // The stored preferences pass through here as well; they read as the empty record,
                // which no list takes.
                auto record = read_vault_record(item->kind, *row.id, item->content);
                if (!record) {
                    log::error(store_log_target, "failed to load local vault items: item {}: {}", row.id->to_string(),
                               record.error().to_string());
                    continue;
                }
                items.put_record(*row.id, std::move(*record));
            }
        });
    }

    // Has to follow the filling of the lists: it counts live rows that no list shows as
    // unreadable, so run earlier it would count nearly the whole vault.
    if (auto conflicts = load_vault_conflicts(context); !conflicts)
        log::error(store_log_target, "failed to load vault conflicts: {}", conflicts.error().to_string());

    if (context.hooks.reload_settings_from_vault) {
        if (auto settings = context.hooks.reload_settings_from_vault(); !settings)
            log::error(store_log_target, "failed to load app settings: {}", settings.error().to_string());
    }
}

Result<std::optional<std::vector<uint8_t>>> read_live_blob(VaultContext& context, const Uuid& vault_id,
                                                           const Uuid& item_id)
{
    auto db = context.lock_database();
    auto statement = db->prepare(read_item_sql);
    if (!statement)
        return std::move(statement).error();
    Result<void> bound = bind_uuid(*statement, 1, vault_id);
    if (bound)
        bound = bind_uuid(*statement, 2, item_id);
    if (!bound)
        return std::move(bound).error();
    auto row = statement->step();
    if (!row)
        return std::move(row).error();
    // No live row is a success with an empty optional, kept apart from a database error. A
    // soft-deleted item gives the same answer as one that never existed.
    if (!*row)
        return std::optional<std::vector<uint8_t>> {};
    return std::optional<std::vector<uint8_t>>(statement->column_blob(0));
}

Result<std::optional<DecryptedVaultItem>> read_vault_item(VaultContext& context)
{
    if (!context.vault)
        return fail("no vault is open", ErrorKind::InvalidInput);
    const Vault vault = *context.vault;
    // The id is fixed, so this reads the preferences and no other item. read_live_blob locks only
    // for its own duration, and the blob is opened after that.
    auto blob = read_live_blob(context, vault.id, USER_PREFERENCES_ITEM_ID);
    if (!blob)
        return std::move(blob).error();
    if (!*blob)
        return std::optional<DecryptedVaultItem> {};
    // Unlike loading, which logs and skips, a blob that does not open is returned as an error, so
    // the caller can tell unreadable preferences from absent ones.
    auto item = decrypt_vault_item(vault.key, vault.id, USER_PREFERENCES_ITEM_ID, **blob);
    if (!item)
        return std::move(item).error();
    return std::optional<DecryptedVaultItem>(std::move(*item));
}

} // namespace vh::app
