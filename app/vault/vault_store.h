// The vault item store: items live sealed in `vault_items` and decrypted in the VaultItems lists. Writes go to
// both (and to the outbox) as one change; loading fills the lists when an account becomes active.
#pragma once

#include "app/vault/vault_context.h"

#include <optional>
#include <variant>
#include <vector>

namespace vh::app {

struct VaultItemWrite {
    struct Upsert {
        VaultItemKind kind = VaultItemKind::SshHost;
        std::optional<Uuid> id; // absent for a new item: the write stores the generated id here
        json::Value content;    // the record's JSON
    };
    struct Delete {
        VaultItemKind kind = VaultItemKind::SshHost;
        Uuid id;
    };
    std::variant<Upsert, Delete> change;
};

// Applies the batch, plus the host and identity rewrites that deleting a key or an identity implies, to the rows
// and the outbox in one transaction, then to the lists, then asks for a sync. On failure nothing changes.
Result<void> write_vault_item(VaultContext& context, std::vector<VaultItemWrite>& batch);

// Fills the lists from the current vault's live rows, then loads the conflicts and the settings kept in the vault.
// Failures are logged; an item that cannot be read is skipped and stays stored.
void load_vault_items(VaultContext& context);

// The stored blob of a live (not deleted) item, or none.
Result<std::optional<std::vector<uint8_t>>> read_live_blob(VaultContext& context, const Uuid& vault_id,
                                                           const Uuid& item_id);

// The live user-preferences item of the current vault, or none.
Result<std::optional<DecryptedVaultItem>> read_vault_item(VaultContext& context);

// The authentication a host gets when it stops using an identity.
SshHostAuth host_auth_from_identity(const SshHost& host, const SshIdentity& identity);

} // namespace vh::app
