// The local half of vault sync: the outbox (one pending operation per item), pulled items, conflict records and
// their resolution. The network side calls in here; the item store queues its changes through enqueue_outbox_op.
#pragma once

#include "app/vault/records.h"
#include "app/vault/vault_context.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vh::app {

enum class ConflictResolution : uint8_t {
    KeepLocal = 0,      // the local version wins and is pushed on top of the remote one
    KeepRemote = 1,     // the remote version replaces the local one
    DuplicateLocal = 2, // the remote version replaces the local one, the local one lives on as a new item
};

// The part of a conflict record that resolution works from.
struct SyncConflictRow {
    std::optional<std::vector<uint8_t>> local_payload;
    std::optional<std::vector<uint8_t>> remote_blob;
    bool remote_is_deleted = false;
    int64_t remote_version = -1;
};

// Writes or replaces the item's outbox row with a new op id. The caller holds the lock (and its transaction).
Result<void> enqueue_outbox_op(Connection& connection, const Uuid& vault_id, const Uuid& item_id,
                               int64_t base_version, std::string_view kind,
                               std::optional<std::span<const uint8_t>> payload, UtcTime created_at);

// The server rejected the pushed operation of this item: record the conflict with the server's copy (if any) and
// drop the outbox row, in one transaction. The user-preferences item is settled at once, the remote winning.
Result<void> move_outbox_op_to_conflict(VaultContext& context, const Uuid& item_id,
                                        const std::optional<ServerVaultItem>& remote);

// Applies one pulled page: refreshes conflicts, stores items without local changes, then updates the lists.
Result<void> apply_pull_items(VaultContext& context, std::span<const ServerVaultItem> items);

// Rebuilds the conflict list (newest first) and the sync status; returns the number of conflicts.
Result<size_t> load_vault_conflicts(VaultContext& context);

Result<void> resolve_sync_conflict(VaultContext& context, const Uuid& item_id, ConflictResolution resolution,
                                   bool request_sync);

// Reads an upsert payload ({"blob":[...]}) and opens its blob.
struct DecodedUpsert {
    DecryptedVaultItem item;
    std::vector<uint8_t> blob;
};
Result<DecodedUpsert> decode_outbox_upsert(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                           std::span<const uint8_t> payload);

// One row of the conflict query: the pending local payload, the server's side and the current local blob.
struct ConflictQueryRow {
    Uuid item_id;
    SyncConflictRow conflict;
    std::optional<std::vector<uint8_t>> current_blob;
};
Result<VaultConflictEntry> decode_conflict_row(const ConflictQueryRow& row, const core::Key32& key,
                                               const Uuid& vault_id);

// The compact JSON of an upsert payload.
std::string upsert_payload_json(std::span<const uint8_t> blob);

} // namespace vh::app
