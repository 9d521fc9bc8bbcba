// The sync run's own statements on the bookkeeping tables: checkpoints, outbox reads, and the one transaction that
// applies a push answer. The caller holds the database lock.
#pragma once

#include "app/sync/sync_bodies.h"
#include "base/uuid.h"
#include "sqlite/sqlite.h"

#include <optional>
#include <vector>

namespace vh::app {

struct OutboxRow {
    Uuid op_id;
    Uuid item_id;
    std::string kind; // "upsert" or "delete"
    int64_t base_version = -1;
    std::optional<std::vector<uint8_t>> payload;
};

// -1 when the vault has no checkpoint.
Result<int64_t> load_sync_checkpoint(Connection& db, const Uuid& vault_id);
Result<void> save_sync_checkpoint(Connection& db, const Uuid& vault_id, int64_t version);
Result<void> reset_sync_checkpoint(Connection& db, const Uuid& vault_id);
// A failed query counts as an empty outbox.
bool outbox_count(Connection& db, const Uuid& vault_id);
Result<std::vector<OutboxRow>> load_outbox(Connection& db, const Uuid& vault_id);

// Checks the answer against the submitted ops, then rebases and removes each applied op, all in one transaction.
Result<void> apply_push_response(Connection& db, const Uuid& vault_id, const std::vector<PushOp>& submitted,
                                 const PushResponse& response);

} // namespace vh::app
