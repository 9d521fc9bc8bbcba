// The local half of vault sync: the outbox (one pending operation per item), pulled items, conflict records and
// their resolution. The network side calls in here; the item store queues its changes through enqueue_outbox_op.
#pragma once

#include "app/vault/records.h"
#include "app/vault/vault_context.h"

#include <cstdint>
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

// An item held by a conflict takes a new local change as the conflict's local side (none: a deletion) rather than
// as an outbox row, so that the change waits for the user's choice and no resolution is undone by it. True when the
// item has a conflict. The caller holds the lock (and its transaction).
Result<bool> fold_into_conflict(Connection& connection, const Uuid& vault_id, const Uuid& item_id,
                                std::optional<std::span<const uint8_t>> payload);

// The server rejected the pushed operation of this item: record the conflict with the server's copy (if any) and
// drop the outbox row, in one transaction. A server copy equal to the local change (a push applied whose answer was
// lost) settles at once; so does the user-preferences item, merged field by field with this device's changes on top.
Result<void> move_outbox_op_to_conflict(VaultContext& context, const Uuid& item_id,
                                        const std::optional<ServerVaultItem>& remote);

// Notes the preferences this device's next change of them is made on, unless an unpushed change holds them already.
void remember_preferences_base(VaultContext& context);

// How many pulled items this version cannot read (and has no readable copy of) one sync may still store for a
// later version; past it they are not stored, and `refused` counts them.
struct UnreadableBudget {
    size_t left = SIZE_MAX;
    size_t refused = 0;
};

// Applies one pulled page: refreshes conflicts, stores items without local changes, then updates the lists. A
// pulled item this version cannot read never replaces a local copy it can read.
Result<void> apply_pull_items(VaultContext& context, std::span<const ServerVaultItem> items,
                              UnreadableBudget* budget = nullptr);

// Rebuilds the conflict list (newest first) and the sync status; returns the number of conflicts and of stored
// items this device cannot read (none of either: the vault may read as synced).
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
