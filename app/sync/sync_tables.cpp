/*
 * Keeps the rows that tell a sync run where to resume pulling and which local changes still wait
 * to be pushed. The functions run on the caller's connection and hand a SQLite failure back as an
 * error, except outbox_count, which folds it into false. Ops submitted from the rows of
 * load_outbox are settled later by apply_push_response.
 */
#include "app/sync/sync_tables.h"

#include "app/vault/vault_access.h"

#include <map>
#include <set>

namespace vh::app {

Result<int64_t> load_sync_checkpoint(Connection& db, const Uuid& vault_id)
{
    auto st = db.prepare("SELECT last_pulled_version FROM sync_checkpoints WHERE vault_id = ?1");
    if (!st)
        return std::move(st).error();
    if (auto b = bind_uuid(*st, 1, vault_id); !b)
        return std::move(b).error();
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    // A step without a row is no error, so a missing checkpoint stays distinct from a failed
    // query.
    return *row ? st->column_int(0) : int64_t { -1 };
}

Result<void> save_sync_checkpoint(Connection& db, const Uuid& vault_id, int64_t version)
{
    // The stored version is replaced without a comparison, so a lower one moves the checkpoint
    // back.
    auto st = db.prepare("INSERT INTO sync_checkpoints (vault_id, last_pulled_version)\n"
                         "VALUES (?1, ?2)\n"
                         "ON CONFLICT(vault_id) DO UPDATE SET last_pulled_version = excluded.last_pulled_version");
    if (!st)
        return std::move(st).error();
    if (auto b = bind_uuid(*st, 1, vault_id); !b)
        return b;
    if (auto b = st->bind_int(2, version); !b)
        return b;
    return st->run();
}

// Deletes the row rather than writing 0, so the next load_sync_checkpoint gives -1.
Result<void> reset_sync_checkpoint(Connection& db, const Uuid& vault_id)
{
    auto st = db.prepare("DELETE FROM sync_checkpoints WHERE vault_id = ?1");
    if (!st)
        return std::move(st).error();
    if (auto b = bind_uuid(*st, 1, vault_id); !b)
        return b;
    return st->run();
}

// Tells whether at least one row waits, not how many: 1 row and 3 rows both give true.
bool outbox_count(Connection& db, const Uuid& vault_id)
{
    auto st = db.prepare("SELECT COUNT(*) FROM sync_outbox WHERE vault_id = ?1");
    if (!st || !bind_uuid(*st, 1, vault_id))
        return false;
    auto row = st->step();
    return row && *row && st->column_int(0) > 0;
}

Result<std::vector<OutboxRow>> load_outbox(Connection& db, const Uuid& vault_id)
{
    auto st = db.prepare("SELECT op_id, item_id, kind, base_version, payload FROM sync_outbox WHERE vault_id = ?1");
    if (!st)
        return std::move(st).error();
    if (auto b = bind_uuid(*st, 1, vault_id); !b)
        return std::move(b).error();
    std::vector<OutboxRow> rows;
    while (true) {
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            break;
        // An id that does not decode fails the whole load; kind and payload are passed on
        // unchecked.
        auto op_id = column_uuid(*st, 0);
        if (!op_id)
            return std::move(op_id).error();
        auto item_id = column_uuid(*st, 1);
        if (!item_id)
            return std::move(item_id).error();
        rows.push_back(OutboxRow { *op_id, *item_id, st->column_text(2), st->column_int(3),
                                   column_optional_blob(*st, 4) });
    }
    return rows;
}

Result<void> apply_push_response(Connection& db, const Uuid& vault_id, const std::vector<PushOp>& submitted,
                                 const PushResponse& response)
{
    auto tx = db.transaction();
    if (!tx)
        return std::move(tx).error();
    std::map<Uuid, Uuid> submitted_items;
    for (const auto& op : submitted)
        submitted_items.emplace(op.id, op.item_id);
    std::set<Uuid> applied_ids;
    for (const auto& applied : response.applied)
        applied_ids.insert(applied.op_id);
    // The set drops repeats. With A and B submitted and A, A applied, the count and lookups below
    // would both pass although B was never answered; here 1 < 2 stops it.
    if (applied_ids.size() < response.applied.size())
        return fail("server push response contained duplicate applied operations", ErrorKind::Other);
    // Equal counts, distinct ids and a known op with the right item for each id together mean that
    // every submitted op was answered once.
    bool matches = response.applied.size() == submitted.size();
    for (const auto& applied : response.applied) {
        auto it = submitted_items.find(applied.op_id);
        if (it == submitted_items.end() || it->second != applied.item_id)
            matches = false;
    }
    if (!matches)
        return fail("server push response did not match submitted outbox rows", ErrorKind::Other);

    auto set_version = db.prepare("UPDATE vault_items SET server_version = ?1 WHERE vault_id = ?2 AND id = ?3");
    if (!set_version)
        return std::move(set_version).error();
    // Matches by item, while the delete below matches by op id. If an op is applied as version 5,
    // a newer row for the same item under another op id stays queued, now based on 5.
    auto rebase = db.prepare("UPDATE sync_outbox SET base_version = ?1 WHERE vault_id = ?2 AND item_id = ?3");
    if (!rebase)
        return std::move(rebase).error();
    auto remove = db.prepare("DELETE FROM sync_outbox WHERE op_id = ?1");
    if (!remove)
        return std::move(remove).error();
    for (const auto& applied : response.applied) {
        // Both statements number their parameters alike (version, vault, item), so one loop binds
        // either. A used statement must be reset before it is bound again.
        for (auto* st : { &*set_version, &*rebase }) {
            st->reset();
            if (auto b = st->bind_int(1, applied.version); !b)
                return b;
            if (auto b = bind_uuid(*st, 2, vault_id); !b)
                return b;
            if (auto b = bind_uuid(*st, 3, applied.item_id); !b)
                return b;
            if (auto r = st->run(); !r)
                return r;
        }
        remove->reset();
        if (auto b = bind_uuid(*remove, 1, applied.op_id); !b)
            return b;
        if (auto r = remove->run(); !r)
            return r;
    }
    return tx->commit();
}

} // namespace vh::app
