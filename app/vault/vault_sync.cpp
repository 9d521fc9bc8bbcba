#include "app/vault/vault_sync.h"

#include "app/storage/kv.h"
#include "app/vault/vault_store.h"
#include "base/hex.h"
#include "base/log.h"
#include "vornhale_core/crypto/digest.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

namespace vh::app {
namespace {

constexpr std::string_view vault_target = "vornhale::services::vault";

// The copy of the preferences this device's unpushed change was made on lives in the database as well, sealed with
// the vault's key: a change made before a restart still merges against it, and another device's settings are not
// taken for this device's own.
std::string preferences_base_key(const Uuid& vault_id) { return "vault.preferences_base." + vault_id.to_string(); }

void store_preferences_base(VaultContext& context, const Vault& vault, json::Value base)
{
    auto sealed = seal_vault_item(vault.key, vault.id, USER_PREFERENCES_ITEM_ID, VaultItemKind::UserPreferences, base);
    context.preferences_base = std::make_pair(vault.id, std::move(base));
    Result<void> saved = sealed ? Result<void>(ok()) : Result<void>(std::move(sealed).error());
    if (saved) {
        auto db = context.lock_database();
        saved = kv_set_text(*db, preferences_base_key(vault.id), to_hex(*sealed));
    }
    if (!saved)
        log::warn(vault_target, "the preferences' merge base is kept in memory only: {}", saved.error().to_string());
}

std::optional<json::Value> load_preferences_base(VaultContext& context, const Vault& vault)
{
    if (context.preferences_base && context.preferences_base->first == vault.id)
        return context.preferences_base->second;
    auto text = [&] {
        auto db = context.lock_database();
        return kv_get_text(*db, preferences_base_key(vault.id));
    }();
    if (!text || !*text)
        return std::nullopt;
    auto blob = from_hex(**text);
    if (!blob)
        return std::nullopt;
    auto opened = decrypt_vault_item(vault.key, vault.id, USER_PREFERENCES_ITEM_ID, *blob);
    if (!opened)
        return std::nullopt;
    context.preferences_base = std::make_pair(vault.id, opened->content);
    return std::move(opened->content);
}

// The queued change of one item: its kind ("upsert" or "delete") and payload.
constexpr std::string_view pending_op_sql =
    "SELECT kind, payload FROM sync_outbox WHERE item_id = ?1 AND vault_id = ?2 LIMIT 1";
constexpr std::string_view upsert_outbox_sql =
    "INSERT INTO sync_outbox (op_id, vault_id, item_id, base_version, kind, payload, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(vault_id, item_id) DO UPDATE SET op_id = excluded.op_id, "
    "base_version = excluded.base_version, kind = excluded.kind, payload = excluded.payload, "
    "created_at = excluded.created_at";
constexpr std::string_view upsert_conflict_sql =
    "INSERT INTO sync_conflicts (item_id, vault_id, local_payload, remote_blob, remote_is_deleted, remote_version, "
    "detected_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(vault_id, item_id) DO UPDATE SET "
    "local_payload = excluded.local_payload, remote_blob = excluded.remote_blob, "
    "remote_is_deleted = excluded.remote_is_deleted, remote_version = excluded.remote_version, "
    "detected_at = excluded.detected_at";
constexpr std::string_view delete_outbox_sql = "DELETE FROM sync_outbox WHERE item_id = ?1 AND vault_id = ?2";
constexpr std::string_view conflicted_ids_sql = "SELECT item_id FROM sync_conflicts WHERE vault_id = ?1";
constexpr std::string_view live_ids_sql = "SELECT id FROM vault_items WHERE vault_id = ?1 AND is_deleted = FALSE";
constexpr std::string_view changed_ids_sql = "SELECT item_id FROM sync_outbox WHERE vault_id = ?1 UNION "
                                             "SELECT item_id FROM sync_conflicts WHERE vault_id = ?1";
constexpr std::string_view refresh_conflict_sql =
    "UPDATE sync_conflicts SET remote_blob = ?1, remote_is_deleted = ?2, remote_version = ?3, detected_at = ?4 "
    "WHERE item_id = ?5 AND vault_id = ?6";
constexpr std::string_view store_pulled_sql =
    "INSERT INTO vault_items (id, vault_id, blob, is_deleted, server_version, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(vault_id, id) DO UPDATE SET blob = excluded.blob, "
    "is_deleted = excluded.is_deleted, server_version = excluded.server_version, updated_at = excluded.updated_at";
constexpr std::string_view conflicts_query_sql =
    "SELECT sc.item_id, sc.local_payload, sc.remote_blob, sc.remote_is_deleted, sc.remote_version, "
    "(SELECT vi.blob FROM vault_items vi WHERE vi.id = sc.item_id AND vi.vault_id = sc.vault_id LIMIT 1) "
    "FROM sync_conflicts sc WHERE sc.vault_id = ?1 ORDER BY sc.detected_at DESC";
constexpr std::string_view read_conflict_sql =
    "SELECT local_payload, remote_blob, remote_is_deleted, remote_version FROM sync_conflicts "
    "WHERE item_id = ?1 AND vault_id = ?2";
constexpr std::string_view mark_deleted_at_version_sql =
    "UPDATE vault_items SET is_deleted = TRUE, server_version = ?1, updated_at = ?2 WHERE id = ?3 AND vault_id = ?4";
constexpr std::string_view write_at_version_sql =
    "INSERT INTO vault_items (id, vault_id, blob, is_deleted, server_version, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, FALSE, ?4, ?5, ?5) ON CONFLICT(vault_id, id) DO UPDATE SET blob = excluded.blob, "
    "is_deleted = FALSE, server_version = excluded.server_version, updated_at = excluded.updated_at";
constexpr std::string_view insert_copy_sql =
    "INSERT INTO vault_items (id, vault_id, blob, is_deleted, server_version, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, FALSE, -1, ?4, ?4)";
constexpr std::string_view delete_conflict_sql = "DELETE FROM sync_conflicts WHERE item_id = ?1 AND vault_id = ?2";

constexpr std::string_view fold_conflict_sql =
    "UPDATE sync_conflicts SET local_payload = ?1 WHERE item_id = ?2 AND vault_id = ?3";

constexpr std::string_view local_copy_suffix = " (Local Copy)";

Result<Vault> current_vault(const VaultContext& context)
{
    if (!context.vault)
        return fail("no vault is open", ErrorKind::InvalidInput);
    return *context.vault;
}

// Binds each argument in order from ?1; monostate binds NULL.
using SqlArg = std::variant<std::monostate, int64_t, std::string_view, std::span<const uint8_t>, Uuid>;

Result<void> bind_all(Statement& statement, std::initializer_list<SqlArg> args)
{
    int index = 1;
    for (const auto& arg : args) {
        Result<void> bound = std::visit(
            [&](const auto& v) -> Result<void> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) return statement.bind_null(index);
                else if constexpr (std::is_same_v<T, int64_t>) return statement.bind_int(index, v);
                else if constexpr (std::is_same_v<T, std::string_view>) return statement.bind_text(index, v);
                else if constexpr (std::is_same_v<T, std::span<const uint8_t>>) return statement.bind_blob(index, v);
                else return bind_uuid(statement, index, v);
            },
            arg);
        if (!bound)
            return bound;
        ++index;
    }
    return ok();
}

Result<void> execute(Connection& connection, std::string_view sql, std::initializer_list<SqlArg> args)
{
    auto statement = connection.prepare(sql);
    if (!statement)
        return std::move(statement).error();
    auto bound = bind_all(*statement, args);
    if (!bound)
        return bound;
    return statement->run();
}

SqlArg optional_blob(const std::optional<std::vector<uint8_t>>& blob)
{
    if (!blob)
        return std::monostate {};
    return std::span<const uint8_t>(*blob);
}

Result<std::unordered_set<Uuid>> query_ids(Connection& connection, std::string_view sql, const Uuid& vault_id)
{
    auto statement = connection.prepare(sql);
    if (!statement)
        return std::move(statement).error();
    auto bound = bind_uuid(*statement, 1, vault_id);
    if (!bound)
        return std::move(bound).error();
    std::unordered_set<Uuid> ids;
    while (true) {
        auto row = statement->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            break;
        auto id = column_uuid(*statement, 0);
        if (!id)
            return std::move(id).error();
        ids.insert(*id);
    }
    return ids;
}

// The live items stored here that no list shows and no conflict holds: what this device could not read (another
// key, damage, a newer format). The preferences are never listed, and are left out.
Result<size_t> count_unread_items(VaultContext& context, const Uuid& vault_id,
                                  const std::vector<ConflictQueryRow>& conflicts)
{
    Result<std::unordered_set<Uuid>> ids = std::unordered_set<Uuid> {};
    {
        auto db = context.lock_database();
        ids = query_ids(*db, live_ids_sql, vault_id);
    }
    if (!ids)
        return std::move(ids).error();
    auto forget = [&](const auto& list) {
        for (const auto& entry : list)
            ids->erase(entry.id);
    };
    const VaultItems& lists = context.items();
    forget(lists.hosts());
    forget(lists.host_groups());
    forget(lists.identities());
    forget(lists.keys());
    forget(lists.known_hosts());
    forget(lists.snippets());
    forget(lists.snippet_packages());
    for (const auto& row : conflicts)
        ids->erase(row.item_id);
    ids->erase(USER_PREFERENCES_ITEM_ID);
    return ids->size();
}

bool has_name(VaultItemKind kind)
{
    return kind != VaultItemKind::SshKnownHost && kind != VaultItemKind::UserPreferences;
}

// What taking the remote side changes, worked out before anything is written so that a failure changes nothing.
struct RemoteSide {
    std::optional<VaultItemKind> kind;
    std::optional<VaultRecord> record; // the live remote record, for the lists
};

// `unread_kind`: the kind of an entry the user was shown as unreadable, whose server copy may then be kept unread.
Result<RemoteSide> prepare_remote(const Uuid& item_id, const SyncConflictRow& conflict, const Vault& vault,
                                  std::optional<VaultItemKind> unread_kind = std::nullopt)
{
    RemoteSide side;
    if (conflict.remote_blob && !conflict.remote_is_deleted) {
        auto remote = decrypt_vault_item(vault.key, vault.id, item_id, *conflict.remote_blob);
        if (!remote && unread_kind) {
            // Stored unread, as a pulled item this device cannot open: the item leaves the lists and comes back
            // once a device that reads it changes it.
            side.kind = unread_kind;
            return side;
        }
        if (!remote)
            return std::move(remote).error();
        auto record = read_vault_record(remote->kind, item_id, remote->content);
        if (!record)
            return std::move(record).error();
        side.kind = remote->kind;
        side.record = std::move(*record);
        return side;
    }
    // Only the kind is wanted now, to take the item out of its list; failures just leave it unknown.
    if (conflict.local_payload) {
        if (auto local = decode_outbox_upsert(vault.key, vault.id, item_id, *conflict.local_payload))
            side.kind = local->item.kind;
    }
    if (conflict.remote_blob) {
        if (auto remote = decrypt_vault_item(vault.key, vault.id, item_id, *conflict.remote_blob))
            side.kind = remote->kind;
    }
    return side;
}

Result<void> write_remote(Connection& connection, const Uuid& item_id, const SyncConflictRow& conflict,
                          const Uuid& vault_id, const std::string& now)
{
    if (!conflict.remote_blob || conflict.remote_is_deleted)
        return execute(connection, mark_deleted_at_version_sql, { conflict.remote_version, now, item_id, vault_id });
    return execute(connection, write_at_version_sql, { item_id, vault_id, std::span<const uint8_t>(*conflict.remote_blob),
                                                       conflict.remote_version, now });
}

// Puts the remote record in the lists, or removes the item when the remote side deleted it (its kind known).
void apply_remote_in_memory(VaultItems& items, const Uuid& item_id, RemoteSide& side)
{
    if (side.record)
        items.put_record(item_id, std::move(*side.record));
    else if (side.kind)
        items.remove_item(*side.kind, item_id);
}

Result<void> reload_settings(VaultContext& context)
{
    if (!context.hooks.reload_settings_from_vault)
        return ok();
    return context.hooks.reload_settings_from_vault();
}

// The row changes of one resolution; the caller holds the lock and the transaction.
Result<void> write_resolution(Connection& db, const Uuid& item_id, const Vault& vault, const SyncConflictRow& conflict,
                              const std::string& now, UtcTime now_time, bool requeue_delete,
                              const std::vector<uint8_t>* local_blob, bool take_remote, const Uuid& copy_id,
                              const core::Bytes* copy_blob)
{
    if (requeue_delete) {
        auto marked = execute(db, mark_deleted_at_version_sql, { conflict.remote_version, now, item_id, vault.id });
        if (!marked)
            return marked;
        return enqueue_outbox_op(db, vault.id, item_id, conflict.remote_version, "delete", std::nullopt, now_time);
    }
    if (local_blob) {
        auto stored = execute(db, write_at_version_sql, { item_id, vault.id, std::span<const uint8_t>(*local_blob),
                                                          conflict.remote_version, now });
        if (!stored)
            return stored;
        auto payload = upsert_payload_json(*local_blob);
        return enqueue_outbox_op(db, vault.id, item_id, conflict.remote_version, "upsert", core::as_bytes(payload),
                                 now_time);
    }
    if (take_remote) {
        auto applied = write_remote(db, item_id, conflict, vault.id, now);
        if (!applied)
            return applied;
        // A local change queued after the conflict (by an older version) goes with the local side.
        auto dropped = execute(db, delete_outbox_sql, { item_id, vault.id });
        if (!dropped)
            return dropped;
    }
    if (copy_blob) {
        auto inserted = execute(db, insert_copy_sql, { copy_id, vault.id, std::span<const uint8_t>(*copy_blob), now });
        if (!inserted)
            return inserted;
        auto payload = upsert_payload_json(*copy_blob);
        return enqueue_outbox_op(db, vault.id, copy_id, -1, "upsert", core::as_bytes(payload), now_time);
    }
    return ok();
}

// The local copy of an item when this version can open and read it; none when there is none or it cannot.
Result<std::optional<DecryptedVaultItem>> read_local_item(VaultContext& context, const Vault& vault, const Uuid& item_id)
{
    auto stored = read_live_blob(context, vault.id, item_id);
    if (!stored)
        return std::move(stored).error();
    if (!*stored)
        return std::optional<DecryptedVaultItem> {};
    const std::vector<uint8_t>& blob = **stored;
    auto item = decrypt_vault_item(vault.key, vault.id, item_id, blob);
    if (!item || !read_vault_record(item->kind, item_id, item->content))
        return std::optional<DecryptedVaultItem> {};
    return std::optional<DecryptedVaultItem>(std::move(*item));
}

// Whether the two sides of a refused push are the same record: the push was applied before and its answer lost.
bool same_record(const SyncConflictRow& conflict, const Vault& vault, const Uuid& item_id)
{
    if (!conflict.remote_blob)
        return false;
    if (!conflict.local_payload)
        return conflict.remote_is_deleted;
    if (conflict.remote_is_deleted)
        return false;
    auto local = decode_outbox_upsert(vault.key, vault.id, item_id, *conflict.local_payload);
    auto remote = decrypt_vault_item(vault.key, vault.id, item_id, *conflict.remote_blob);
    return local && remote && local->item.kind == remote->kind && local->item.content == remote->content;
}

// Takes the server's copy, equal to the local change, and drops the outbox row: nothing is left to review.
// `drop_record`: the item's conflict record goes in the same transaction.
Result<void> settle_as_remote(VaultContext& context, const Vault& vault, const Uuid& item_id,
                              const SyncConflictRow& conflict, bool drop_record = false)
{
    auto now = format_time_text(now_utc());
    auto db = context.lock_database();
    auto tx = DeferredTransaction::begin(*db);
    if (!tx)
        return std::move(tx).error();
    auto written = write_remote(*db, item_id, conflict, vault.id, now);
    if (!written)
        return written;
    auto removed = execute(*db, delete_outbox_sql, { item_id, vault.id });
    if (!removed)
        return removed;
    if (drop_record) {
        auto dropped = execute(*db, delete_conflict_sql, { item_id, vault.id });
        if (!dropped)
            return dropped;
    }
    auto committed = tx->commit();
    if (!committed)
        return committed;
    log::info(vault_target, "Vault item {} was already on the server; nothing to review", item_id.to_string());
    return ok();
}

// The preferences never wait for the user: the server's copy with this device's own changes on top, member by
// member at every depth (a member this device changed since the copy it started from keeps this device's value;
// without that copy every member of its own counts as changed). `replaced` counts the members whose value this
// device had that the other device's replaced.
json::Value merge_members(const json::Value& local, const json::Value& remote, bool base_known,
                          const json::Value* base, size_t& replaced)
{
    if (!local.is_object() || !remote.is_object()) {
        bool changed_here = !base_known || !base || *base != local;
        if (changed_here || local == remote)
            return local;
        ++replaced;
        return remote;
    }
    const json::Value* base_object = base && base->is_object() ? base : nullptr;
    // The server's members in its order, then this device's own, then the base's.
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const json::Value* side : { &remote, &local, base_object })
        if (side)
            for (auto it = side->begin(); it != side->end(); ++it)
                if (seen.insert(it.key()).second)
                    keys.push_back(it.key());
    json::Value merged = json::Value::object();
    for (const auto& key : keys) {
        auto l = local.find(key);
        auto r = remote.find(key);
        const json::Value* b = nullptr;
        if (base_object) {
            auto found = base_object->find(key);
            if (found != base_object->end())
                b = &*found;
        }
        bool in_local = l != local.end(), in_remote = r != remote.end();
        if (in_local && in_remote) {
            merged[key] = merge_members(*l, *r, base_known, b, replaced);
        } else if (in_local) {
            // Removed by the other device (in the base and unchanged here), or added or changed here.
            if (base_known && b && *b == *l)
                ++replaced;
            else
                merged[key] = *l;
        } else if (in_remote && !(base_known && b)) {
            // Added by the other device; one in the base that this device removed stays removed.
            merged[key] = *r;
            ++replaced;
        }
    }
    return merged;
}

struct MergedPreferences {
    json::Value content;
    size_t replaced = 0;
};

MergedPreferences merge_preference_fields(const json::Value& local, const std::optional<json::Value>& remote,
                                          const std::optional<json::Value>& base)
{
    MergedPreferences merged { local, 0 };
    if (!remote || !remote->is_object() || !local.is_object())
        return merged;
    merged.content = merge_members(local, *remote, base.has_value(), base ? &*base : nullptr, merged.replaced);
    return merged;
}

// `drop_record`: the preferences' conflict record goes with the merge's writes.
Result<void> merge_preferences(VaultContext& context, const Vault& vault, const SyncConflictRow& conflict,
                               bool drop_record = false)
{
    const Uuid& id = USER_PREFERENCES_ITEM_ID;
    std::optional<DecodedUpsert> local;
    if (conflict.local_payload) {
        auto decoded = decode_outbox_upsert(vault.key, vault.id, id, *conflict.local_payload);
        if (decoded)
            local = std::move(*decoded);
    }
    std::optional<json::Value> remote;
    if (conflict.remote_blob && !conflict.remote_is_deleted) {
        auto decrypted = decrypt_vault_item(vault.key, vault.id, id, *conflict.remote_blob);
        if (!decrypted) {
            // This device cannot read the server's copy: its own stays and is pushed over it, as before a merge.
            log::warn(vault_target, "the synced preferences do not open here: {}", decrypted.error().to_string());
        } else {
            remote = std::move(decrypted->content);
        }
    }
    if (!local) {
        // A deletion (or an unreadable change) of the preferences: the server's copy stands.
        if (conflict.local_payload)
            log::warn(vault_target, "this device's change of the preferences does not open; the synced copy stands");
        auto settled = settle_as_remote(context, vault, id, conflict, drop_record);
        if (!settled)
            return settled;
        return reload_settings(context);
    }

    std::optional<json::Value> base = load_preferences_base(context, vault);
    auto merged = merge_preference_fields(local->item.content, remote, base);

    UtcTime now_time = now_utc();
    auto now = format_time_text(now_time);
    if (remote && merged.content == *remote) {
        auto settled = settle_as_remote(context, vault, id, conflict, drop_record);
        if (!settled)
            return settled;
    } else {
        auto sealed = seal_vault_item(vault.key, vault.id, id, VaultItemKind::UserPreferences, merged.content);
        if (!sealed)
            return std::move(sealed).error();
        auto db = context.lock_database();
        auto tx = DeferredTransaction::begin(*db);
        if (!tx)
            return std::move(tx).error();
        auto stored = execute(*db, write_at_version_sql, { id, vault.id, std::span<const uint8_t>(*sealed),
                                                           conflict.remote_version, now });
        if (!stored)
            return stored;
        auto payload = upsert_payload_json(*sealed);
        auto queued = enqueue_outbox_op(*db, vault.id, id, conflict.remote_version, "upsert", core::as_bytes(payload),
                                        now_time);
        if (!queued)
            return queued;
        if (drop_record) {
            auto dropped = execute(*db, delete_conflict_sql, { id, vault.id });
            if (!dropped)
                return dropped;
        }
        auto committed = tx->commit();
        if (!committed)
            return committed;
    }
    // The server's copy is the base of the change now queued.
    store_preferences_base(context, vault, remote ? *remote : json::Value::object());
    if (merged.replaced > 0) {
        log::info(vault_target, "merged the synced preferences; {} of this device's settings replaced", merged.replaced);
        if (context.hooks.notify)
            context.hooks.notify("Settings changed on another device",
                                 "Some of your settings were replaced by the ones changed on another device.");
    }
    return reload_settings(context);
}

Result<std::optional<SyncConflictRow>> read_conflict(VaultContext& context, const Uuid& vault_id, const Uuid& item_id)
{
    auto db = context.lock_database();
    auto statement = db->prepare(read_conflict_sql);
    if (!statement)
        return std::move(statement).error();
    auto bound = bind_all(*statement, { item_id, vault_id });
    if (!bound)
        return std::move(bound).error();
    auto row = statement->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return std::optional<SyncConflictRow> {};
    return std::optional<SyncConflictRow>(SyncConflictRow { column_optional_blob(*statement, 0),
                                                            column_optional_blob(*statement, 1),
                                                            statement->column_int(2) != 0, statement->column_int(3) });
}

// A failed read counts as a record: the merge base it would keep is then not replaced.
bool preferences_record_exists(VaultContext& context, const Uuid& vault_id)
{
    auto conflict = read_conflict(context, vault_id, USER_PREFERENCES_ITEM_ID);
    return !conflict || *conflict;
}

// The preferences have a record only while the server's copy does not open here; this device's readable copy, and
// any change made to it since, wait in it unpushed. A pulled copy that opens settles it as a refused push of the
// preferences is settled: merged, the record dropped with the merge's writes.
Result<void> settle_unread_preferences(VaultContext& context, const Vault& vault)
{
    auto conflict = read_conflict(context, vault.id, USER_PREFERENCES_ITEM_ID);
    if (!conflict)
        return std::move(conflict).error();
    if (!*conflict)
        return ok();
    const SyncConflictRow& row = **conflict;
    if (row.remote_blob && !row.remote_is_deleted &&
        !decrypt_vault_item(vault.key, vault.id, USER_PREFERENCES_ITEM_ID, *row.remote_blob))
        return ok();
    return merge_preferences(context, vault, row, true);
}

} // namespace

std::string upsert_payload_json(std::span<const uint8_t> blob)
{
    return json::to_text(UpsertPayload { std::vector<uint8_t>(blob.begin(), blob.end()) });
}

Result<void> enqueue_outbox_op(Connection& connection, const Uuid& vault_id, const Uuid& item_id,
                               int64_t base_version, std::string_view kind,
                               std::optional<std::span<const uint8_t>> payload, UtcTime created_at)
{
    auto op_id = Uuid::new_v7();
    auto time = format_time_text(created_at);
    SqlArg payload_arg = payload ? SqlArg(*payload) : SqlArg(std::monostate {});
    return execute(connection, upsert_outbox_sql, { op_id, vault_id, item_id, base_version, kind, payload_arg, time });
}

Result<bool> fold_into_conflict(Connection& connection, const Uuid& vault_id, const Uuid& item_id,
                                std::optional<std::span<const uint8_t>> payload)
{
    SqlArg payload_arg = payload ? SqlArg(*payload) : SqlArg(std::monostate {});
    auto updated = execute(connection, fold_conflict_sql, { payload_arg, item_id, vault_id });
    if (!updated)
        return std::move(updated).error();
    return connection.changes() > 0;
}

Result<DecodedUpsert> decode_outbox_upsert(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                           std::span<const uint8_t> payload)
{
    auto upsert = json::from_text<UpsertPayload>(
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!upsert)
        return std::move(upsert).error();
    auto item = decrypt_vault_item(key, vault_id, item_id, upsert->blob);
    if (!item)
        return std::move(item).error();
    return DecodedUpsert { std::move(*item), std::move(upsert->blob) };
}

Result<VaultConflictEntry> decode_conflict_row(const ConflictQueryRow& row, const core::Key32& key,
                                               const Uuid& vault_id)
{
    VaultConflictEntry entry;
    entry.item_id = row.item_id;
    entry.remote_is_deleted = row.conflict.remote_is_deleted;
    entry.remote_version = row.conflict.remote_version;

    std::optional<VaultItemKind> local_kind, remote_kind, current_kind;
    if (row.conflict.local_payload) {
        auto local = decode_outbox_upsert(key, vault_id, row.item_id, *row.conflict.local_payload);
        if (!local)
            return std::move(local).error();
        local_kind = local->item.kind;
        entry.local = std::move(local->item.content);
    }
    if (row.current_blob) {
        if (auto current = decrypt_vault_item(key, vault_id, row.item_id, *row.current_blob))
            current_kind = current->kind;
    }
    if (row.conflict.remote_blob) {
        auto remote = decrypt_vault_item(key, vault_id, row.item_id, *row.conflict.remote_blob);
        // A live server copy that cannot be read is marked so, never shown as a deletion: keeping the local side
        // then overwrites a copy the user is told this device cannot read. When nothing readable tells what the
        // item is, the row fails. A deleted one's record only gives the kind.
        if (!remote && !row.conflict.remote_is_deleted) {
            if (!local_kind && !current_kind)
                return std::move(remote).error();
            log::warn(vault_target, "the server copy of conflicted item {} cannot be read here: {}",
                      row.item_id.to_string(), remote.error().to_string());
            entry.remote_unreadable = true;
        }
        if (remote) {
            remote_kind = remote->kind;
            if (!row.conflict.remote_is_deleted)
                entry.remote = std::move(remote->content);
        }
    }
    auto kind = local_kind ? local_kind : remote_kind ? remote_kind : current_kind;
    if (!kind)
        return fail("conflict has no decryptable item kind", ErrorKind::Crypto);
    entry.kind = *kind;
    return entry;
}

Result<void> move_outbox_op_to_conflict(VaultContext& context, const Uuid& item_id,
                                        const std::optional<ServerVaultItem>& remote)
{
    auto vault = current_vault(context);
    if (!vault)
        return std::move(vault).error();

    std::optional<std::vector<uint8_t>> local_payload;
    {
        auto db = context.lock_database();
        auto statement = db->prepare(pending_op_sql);
        if (!statement)
            return std::move(statement).error();
        auto bound = bind_all(*statement, { item_id, vault->id });
        if (!bound)
            return bound;
        auto row = statement->step();
        if (!row)
            return std::move(row).error();
        if (*row)
            local_payload = column_optional_blob(*statement, 1);
    }

    std::optional<std::vector<uint8_t>> remote_blob;
    bool remote_is_deleted = false;
    int64_t remote_version = -1;
    if (remote) {
        remote_blob = remote->blob;
        remote_is_deleted = remote->is_deleted;
        remote_version = remote->version;
    }
    SyncConflictRow conflict { local_payload, remote_blob, remote_is_deleted, remote_version };

    if (same_record(conflict, *vault, item_id))
        return settle_as_remote(context, *vault, item_id, conflict);
    if (item_id == USER_PREFERENCES_ITEM_ID)
        return merge_preferences(context, *vault, conflict);

    auto now = format_time_text(now_utc());
    {
        auto db = context.lock_database();
        auto tx = DeferredTransaction::begin(*db);
        if (!tx)
            return std::move(tx).error();
        auto recorded = execute(*db, upsert_conflict_sql,
                                { item_id, vault->id, optional_blob(local_payload), optional_blob(remote_blob),
                                  int64_t(remote_is_deleted), remote_version, now });
        if (!recorded)
            return recorded;
        auto removed = execute(*db, delete_outbox_sql, { item_id, vault->id });
        if (!removed)
            return removed;
        auto committed = tx->commit();
        if (!committed)
            return committed;
    }
    auto loaded = load_vault_conflicts(context);
    if (!loaded)
        return std::move(loaded).error();
    return ok();
}

void remember_preferences_base(VaultContext& context)
{
    if (!context.vault)
        return;
    const Vault vault = *context.vault;
    {
        auto db = context.lock_database();
        auto statement = db->prepare(pending_op_sql);
        if (!statement)
            return;
        if (!bind_all(*statement, { USER_PREFERENCES_ITEM_ID, vault.id }))
            return;
        auto row = statement->step();
        if (!row || *row)
            return; // an unpushed change already holds the base it was made on
    }
    // A change folded into the preferences' record was made on the copy kept when the record was made.
    if (preferences_record_exists(context, vault.id))
        return;
    auto current = read_local_item(context, vault, USER_PREFERENCES_ITEM_ID);
    if (!current)
        return;
    store_preferences_base(context, vault, *current ? std::move((*current)->content) : json::Value::object());
}

Result<void> apply_pull_items(VaultContext& context, std::span<const ServerVaultItem> items, UnreadableBudget* budget)
{
    if (items.empty())
        return ok();
    auto vault = current_vault(context);
    if (!vault)
        return std::move(vault).error();

    std::unordered_set<Uuid> conflicted, changed;
    {
        auto db = context.lock_database();
        auto ids = query_ids(*db, conflicted_ids_sql, vault->id);
        if (!ids)
            return std::move(ids).error();
        conflicted = std::move(*ids);
    }
    {
        auto db = context.lock_database();
        auto ids = query_ids(*db, changed_ids_sql, vault->id);
        if (!ids)
            return std::move(ids).error();
        changed = std::move(*ids);
    }

    // Every item is opened and read before anything is stored: one this version cannot read (a newer kind or
    // variant, a damaged or swapped blob) must not replace a local copy it can read, or the lists would keep a
    // record older than the stored version and the next write would push it over the newer one.
    enum class Fate : uint8_t { Store, Keep, DeleteKeepBlob, Conflict };
    struct Pulled {
        const ServerVaultItem* item = nullptr;
        Fate fate = Fate::Store;
        std::optional<VaultItemKind> kind;
        std::optional<VaultRecord> record; // none: removed from the lists
        bool readable = false;
        std::vector<uint8_t> local_payload; // Conflict: the readable local copy, as a pending change holds it
    };
    std::vector<Pulled> pulled;
    pulled.reserve(items.size());
    std::optional<json::Value> preferences_base; // the readable copy a new record of the preferences keeps
    // One line for the page however many items fail: a page of junk must not write a line per item.
    size_t unopened = 0;
    std::optional<std::string> first_unopened;
    for (const auto& item : items) {
        if (changed.contains(item.id))
            continue;
        Pulled p;
        p.item = &item;
        auto decrypted = decrypt_vault_item(vault->key, vault->id, item.id, item.blob);
        if (decrypted) {
            p.kind = decrypted->kind;
            if (item.is_deleted) {
                p.readable = true;
            } else if (auto record = read_vault_record(decrypted->kind, item.id, decrypted->content)) {
                p.record = std::move(*record);
                p.readable = true;
            }
        }
        if (!p.readable && unopened++ == 0)
            first_unopened = item.id.to_string() + ": " +
                             (decrypted ? std::string("a record this version cannot read") : decrypted.error().to_string());
        pulled.push_back(std::move(p));
    }
    for (auto& p : pulled) {
        if (p.readable)
            continue;
        auto local = read_local_item(context, *vault, p.item->id);
        if (!local)
            return std::move(local).error();
        if (!*local) {
            // Nothing readable here to lose: stored as sent, within the sync's allowance, for a readable version to
            // replace. No list shows it; the conflicts' reload counts it, so the indicator says it cannot be read.
            if (budget && budget->left == 0) {
                p.fate = Fate::Keep;
                ++budget->refused;
            } else if (budget) {
                --budget->left;
            }
            continue;
        }
        if (p.item->is_deleted) {
            p.fate = Fate::DeleteKeepBlob;
            p.kind = (*local)->kind;
        } else {
            // The list keeps the readable copy, but it is no longer the server's: the item becomes a conflict whose
            // server copy cannot be read here, as a refused push of it would, so it is shown and resolved as one.
            // The preferences' record is never listed; it is counted as an item that cannot be read, and settled
            // by the first pulled copy that opens.
            auto blob = read_live_blob(context, vault->id, p.item->id);
            if (!blob)
                return std::move(blob).error();
            p.fate = Fate::Keep;
            if (*blob) {
                std::string payload = upsert_payload_json(**blob);
                p.local_payload.assign(payload.begin(), payload.end());
                p.fate = Fate::Conflict;
                if (p.item->id == USER_PREFERENCES_ITEM_ID)
                    preferences_base = std::move((*local)->content);
            }
        }
    }

    auto now = format_time_text(now_utc());
    {
        auto db = context.lock_database();
        auto tx = DeferredTransaction::begin(*db);
        if (!tx)
            return std::move(tx).error();
        auto refresh = db->prepare(refresh_conflict_sql);
        if (!refresh)
            return std::move(refresh).error();
        for (const auto& item : items) {
            if (!conflicted.contains(item.id))
                continue;
            refresh->reset();
            auto bound = bind_all(*refresh, { std::span<const uint8_t>(item.blob), int64_t(item.is_deleted),
                                              item.version, now, item.id, vault->id });
            if (!bound)
                return bound;
            auto ran = refresh->run();
            if (!ran)
                return ran;
        }
        auto store = db->prepare(store_pulled_sql);
        if (!store)
            return std::move(store).error();
        for (const auto& p : pulled) {
            const auto& item = *p.item;
            if (p.fate == Fate::Keep)
                continue;
            if (p.fate == Fate::Conflict) {
                auto recorded = execute(*db, upsert_conflict_sql,
                                        { item.id, vault->id, std::span<const uint8_t>(p.local_payload),
                                          std::span<const uint8_t>(item.blob), int64_t(0), item.version, now });
                if (!recorded)
                    return recorded;
                continue;
            }
            if (p.fate == Fate::DeleteKeepBlob) {
                auto marked = execute(*db, mark_deleted_at_version_sql, { item.version, now, item.id, vault->id });
                if (!marked)
                    return marked;
                continue;
            }
            store->reset();
            auto created = format_time_text(item.created_at);
            auto updated = format_time_text(item.updated_at);
            auto bound = bind_all(*store, { item.id, vault->id, std::span<const uint8_t>(item.blob),
                                            int64_t(item.is_deleted), item.version, created, updated });
            if (!bound)
                return bound;
            auto ran = store->run();
            if (!ran)
                return ran;
        }
        auto committed = tx->commit();
        if (!committed)
            return committed;
    }

    // Changes made here while the record waits are merged against the copy it keeps.
    if (preferences_base)
        store_preferences_base(context, *vault, std::move(*preferences_base));
    bool preferences_refreshed = conflicted.contains(USER_PREFERENCES_ITEM_ID) &&
                                 std::any_of(items.begin(), items.end(),
                                             [](const ServerVaultItem& item) { return item.id == USER_PREFERENCES_ITEM_ID; });
    if (preferences_refreshed) {
        auto settled = settle_unread_preferences(context, *vault);
        if (!settled)
            return settled;
    }

    if (unopened == 1)
        log::error(vault_target, "failed to apply pulled vault item {}", *first_unopened);
    else if (unopened > 1)
        log::error(vault_target, "failed to apply {} pulled vault items (first {})", unopened, *first_unopened);

    bool preferences_changed = false;
    bool lists_change = false;
    for (const auto& p : pulled) {
        if (p.fate == Fate::Keep || p.fate == Fate::Conflict || !p.kind)
            continue;
        lists_change = true;
        if (p.item->id == USER_PREFERENCES_ITEM_ID)
            preferences_changed = true;
    }
    if (lists_change) {
        context.update_items([&](VaultItems& lists) {
            for (auto& p : pulled) {
                if (p.fate == Fate::Keep || p.fate == Fate::Conflict || !p.kind)
                    continue;
                if (p.record)
                    lists.put_record(p.item->id, std::move(*p.record));
                else if (p.item->is_deleted)
                    lists.remove_item(*p.kind, p.item->id);
            }
        });
    }
    if (preferences_changed)
        return reload_settings(context);
    return ok();
}

Result<size_t> load_vault_conflicts(VaultContext& context)
{
    auto vault = current_vault(context);
    if (!vault)
        return std::move(vault).error();

    std::vector<ConflictQueryRow> rows;
    {
        auto db = context.lock_database();
        auto statement = db->prepare(conflicts_query_sql);
        if (!statement)
            return std::move(statement).error();
        auto bound = bind_uuid(*statement, 1, vault->id);
        if (!bound)
            return std::move(bound).error();
        while (true) {
            auto step = statement->step();
            if (!step)
                return std::move(step).error();
            if (!*step)
                break;
            auto id = column_uuid(*statement, 0);
            if (!id)
                return std::move(id).error();
            rows.push_back(ConflictQueryRow {
                *id,
                SyncConflictRow { column_optional_blob(*statement, 1), column_optional_blob(*statement, 2),
                                  statement->column_int(3) != 0, statement->column_int(4) },
                column_optional_blob(*statement, 5) });
        }
    }

    // A conflict that cannot be decoded is logged and left out of the list, so the others can still be reviewed,
    // but it is counted: the indicator says so rather than "synced".
    std::vector<VaultConflictEntry> entries;
    entries.reserve(rows.size());
    size_t unreadable = 0;
    size_t unread_preferences = 0;
    for (const auto& row : rows) {
        // The preferences are never a conflict to review: their record says the server's copy cannot be read.
        if (row.item_id == USER_PREFERENCES_ITEM_ID) {
            ++unread_preferences;
            continue;
        }
        auto entry = decode_conflict_row(row, vault->key, vault->id);
        if (!entry) {
            log::error(vault_target, "failed to load vault conflicts: item {}: {}", row.item_id.to_string(),
                       entry.error().to_string());
            ++unreadable;
            continue;
        }
        entries.push_back(std::move(*entry));
    }

    // An item stored unread with no copy here has no card to mark: the indicator names it, so the vault never
    // reads as synced while this device holds something it cannot show.
    auto unread_items = count_unread_items(context, vault->id, rows);
    if (!unread_items)
        return std::move(unread_items).error();
    // Nor are the preferences listed, so that count leaves them out: a stored copy of them that does not open
    // (one the sync kept as sent, with nothing readable here) is counted here.
    if (unread_preferences == 0) {
        auto stored = read_live_blob(context, vault->id, USER_PREFERENCES_ITEM_ID);
        if (!stored)
            return std::move(stored).error();
        if (*stored && !decrypt_vault_item(vault->key, vault->id, USER_PREFERENCES_ITEM_ID, **stored))
            ++unread_preferences;
    }
    *unread_items += unread_preferences;

    // Listed conflicts whose server copy this device cannot read: the indicator names them with the undecodable
    // ones, so a copy that does not open here never reads as one to review like any other, nor as synced.
    auto unread_remote = [](const std::vector<VaultConflictEntry>& list) {
        return size_t(std::count_if(list.begin(), list.end(), [](const auto& e) { return e.remote_unreadable; }));
    };
    bool existed = context.conflicts.has_value();
    size_t previous_count = existed ? context.conflicts->entries.size() : 0;
    size_t previous_unreadable = existed ? context.conflicts->unreadable + unread_remote(context.conflicts->entries) +
                                               context.conflicts->unread_items
                                         : 0;
    bool was_conflicts = context.sync_status &&
                         (context.sync_status->state == SyncStatus::State::Conflicts ||
                          (context.sync_status->state == SyncStatus::State::Error && previous_unreadable > 0));
    size_t count = entries.size();
    size_t not_readable = unreadable + unread_remote(entries);
    context.conflicts = VaultConflicts { std::move(entries), unreadable, *unread_items };

    bool now_conflicts = was_conflicts;
    if (not_readable > 0 || *unread_items > 0) {
        std::string text;
        auto add = [&](std::string part) { text += (text.empty() ? "" : "; ") + part; };
        if (size_t readable = count + unreadable - not_readable; readable > 0)
            add(SyncStatus::conflicts(readable).text());
        if (not_readable > 0)
            add(std::to_string(not_readable) + (not_readable == 1 ? " vault conflict cannot be read on this device"
                                                                  : " vault conflicts cannot be read on this device"));
        if (*unread_items > 0)
            add(std::to_string(*unread_items) + (*unread_items == 1 ? " vault item cannot be read on this device"
                                                                    : " vault items cannot be read on this device"));
        context.sync_status = SyncStatus { SyncStatus::State::Error, 0, std::move(text) };
        now_conflicts = true;
    } else if (count > 0) {
        context.sync_status = SyncStatus::conflicts(count);
        now_conflicts = true;
    } else if (was_conflicts) {
        context.sync_status = SyncStatus::synced();
        now_conflicts = false;
    }
    if ((!existed || previous_count != count || previous_unreadable != not_readable + *unread_items ||
         was_conflicts != now_conflicts) &&
        context.hooks.refresh_windows)
        context.hooks.refresh_windows();
    return count + unreadable + *unread_items;
}

Result<void> resolve_sync_conflict(VaultContext& context, const Uuid& item_id, ConflictResolution resolution,
                                   bool request_sync)
{
    auto vault = current_vault(context);
    if (!vault)
        return std::move(vault).error();

    auto recorded = read_conflict(context, vault->id, item_id);
    if (!recorded)
        return std::move(recorded).error();
    if (!*recorded)
        return fail("Query returned no rows", ErrorKind::NotFound);
    SyncConflictRow conflict = std::move(**recorded);
    {
        auto db = context.lock_database();
        // An outbox row beside the conflict (queued by an older version while the item was blocked) is the later
        // local change: it is the local side, so that choosing local never puts the older one back.
        auto pending = db->prepare(pending_op_sql);
        if (!pending)
            return std::move(pending).error();
        auto pending_bound = bind_all(*pending, { item_id, vault->id });
        if (!pending_bound)
            return pending_bound;
        auto pending_row = pending->step();
        if (!pending_row)
            return std::move(pending_row).error();
        if (*pending_row)
            conflict.local_payload = pending->column_text(0) == "delete" ? std::nullopt
                                                                          : column_optional_blob(*pending, 1);
    }
    UtcTime now_time = now_utc();
    auto now = format_time_text(now_time);

    // Everything that can fail without touching the database comes first; then every row change of the
    // resolution, the conflict's removal included, lands in one transaction, so a retry after a failure starts
    // from the same conflict and can never make a second copy.
    std::optional<VaultItemKind> removed_kind;   // KeepLocal of a delete
    std::optional<DecodedUpsert> local;           // KeepLocal of an upsert, DuplicateLocal's source
    std::optional<VaultRecord> local_record;
    std::optional<RemoteSide> remote;             // KeepRemote, DuplicateLocal
    Uuid copy_id;
    std::optional<core::Bytes> copy_blob;
    std::optional<VaultRecord> copy_record;

    switch (resolution) {
    case ConflictResolution::KeepLocal:
        if (!conflict.local_payload) {
            if (context.conflicts) {
                for (const auto& entry : context.conflicts->entries) {
                    if (entry.item_id == item_id) {
                        removed_kind = entry.kind;
                        break;
                    }
                }
            }
            if (!removed_kind)
                return fail("missing conflict kind", ErrorKind::NotFound);
        } else {
            auto decoded = decode_outbox_upsert(vault->key, vault->id, item_id, *conflict.local_payload);
            if (!decoded)
                return std::move(decoded).error();
            auto record = read_vault_record(decoded->item.kind, item_id, decoded->item.content);
            if (!record)
                return std::move(record).error();
            local = std::move(*decoded);
            local_record = std::move(*record);
        }
        break;
    case ConflictResolution::KeepRemote:
    case ConflictResolution::DuplicateLocal: {
        // Only the entry the user was shown as unreadable may keep a server copy that does not open.
        std::optional<VaultItemKind> unread_kind;
        if (context.conflicts && resolution == ConflictResolution::KeepRemote)
            for (const auto& entry : context.conflicts->entries)
                if (entry.item_id == item_id && entry.remote_unreadable)
                    unread_kind = entry.kind;
        auto side = prepare_remote(item_id, conflict, *vault, unread_kind);
        if (!side)
            return std::move(side).error();
        remote = std::move(*side);
        if (resolution == ConflictResolution::KeepRemote || !conflict.local_payload)
            break;
        auto decoded = decode_outbox_upsert(vault->key, vault->id, item_id, *conflict.local_payload);
        if (!decoded)
            return std::move(decoded).error();
        copy_id = Uuid::new_v7();
        json::Value content = decoded->item.content;
        if (has_name(decoded->item.kind) && content.is_object()) {
            auto name = content.find("name");
            if (name != content.end() && name->is_string())
                *name = name->get<std::string>() + std::string(local_copy_suffix);
        }
        auto sealed = seal_vault_item(vault->key, vault->id, copy_id, decoded->item.kind, content);
        if (!sealed)
            return std::move(sealed).error();
        auto record = read_vault_record(decoded->item.kind, copy_id, content);
        if (!record)
            return std::move(record).error();
        copy_blob = std::move(*sealed);
        copy_record = std::move(*record);
        break;
    }
    }

    {
        auto db = context.lock_database();
        auto tx = DeferredTransaction::begin(*db);
        if (!tx)
            return std::move(tx).error();
        auto written = write_resolution(*db, item_id, *vault, conflict, now, now_time, removed_kind.has_value(),
                                        local ? &local->blob : nullptr, remote.has_value(), copy_id,
                                        copy_blob ? &*copy_blob : nullptr);
        if (!written)
            return written;
        auto cleared = execute(*db, delete_conflict_sql, { item_id, vault->id });
        if (!cleared)
            return cleared;
        auto committed = tx->commit();
        if (!committed)
            return committed;
    }

    bool remote_touches = remote && (remote->record || remote->kind);
    bool preferences_touched = remote_touches && item_id == USER_PREFERENCES_ITEM_ID;
    if (removed_kind || local_record || remote_touches || copy_record) {
        context.update_items([&](VaultItems& items) {
            if (removed_kind)
                items.remove_item(*removed_kind, item_id);
            if (local_record)
                items.put_record(item_id, std::move(*local_record));
            if (remote_touches)
                apply_remote_in_memory(items, item_id, *remote);
            if (copy_record)
                items.put_record(copy_id, std::move(*copy_record));
        });
    }

    if (preferences_touched) {
        auto reloaded = reload_settings(context);
        if (!reloaded)
            return reloaded;
    }
    auto loaded = load_vault_conflicts(context);
    if (!loaded)
        return std::move(loaded).error();
    if (request_sync)
        request_vault_sync(context);
    return ok();
}

} // namespace vh::app
