// What every vault operation shares: the current vault (id and key), the associated data that binds an item blob
// to its vault and id, opening one item, the user-preferences id, the process-wide sync request flags, and the
// SQL helpers for UUID columns and the vault tables' deferred transactions.
#pragma once

#include "app/storage/database.h"
#include "app/vault/payload.h"
#include "base/uuid.h"
#include "vornhale_core/crypto/envelope.h"

#include <atomic>
#include <span>
#include <string>

namespace vh::app {

// The id of the one user-preferences item of every vault.
inline constexpr Uuid USER_PREFERENCES_ITEM_ID(std::array<uint8_t, 16> { 0x41, 0xf8, 0xe5, 0x4f, 0x03, 0x85, 0x4e, 0x14,
                                                                          0xb9, 0xa5, 0x88, 0xb6, 0x4c, 0x3b, 0xe5, 0xd9 });

// The vault of the active account, installed by account activation.
struct Vault {
    std::string name;
    Uuid id;
    core::Key32 key {}; // every copy wipes its key when dropped

    ~Vault() { core::wipe(key); }
};

// Item label ‖ vault id ‖ ":" ‖ item id, ids in lower-case hyphenated form: 96 bytes.
std::string item_associated_data(const Uuid& vault_id, const Uuid& item_id);

struct DecryptedVaultItem {
    Uuid id;
    VaultItemKind kind = VaultItemKind::SshHost;
    json::Value content;
};

// Opens the blob under the item's associated data and reads its payload; any thread.
Result<DecryptedVaultItem> decrypt_vault_item(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                              std::span<const uint8_t> blob);
// Seals the payload text {kind, content} for that vault and item.
Result<core::Bytes> seal_vault_item(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                    VaultItemKind kind, const json::Value& content);

// Shared with the sync run: set while a run is going, a request seen during a run, and the session epoch that
// activation, sign-out and locking bump so that a stale run stops.
inline std::atomic<bool> SYNC_RUNNING { false };
inline std::atomic<bool> SYNC_RERUN_REQUESTED { false };
inline std::atomic<uint64_t> SYNC_EPOCH { 0 };

// UUID columns and parameters are 16-byte BLOBs; anything else read back is a conversion error.
Result<void> bind_uuid(Statement& statement, int index, const Uuid& id);
Result<Uuid> column_uuid(const Statement& statement, int index);
std::optional<std::vector<uint8_t>> column_optional_blob(const Statement& statement, int index);

// "BEGIN DEFERRED" … "COMMIT"; rolled back ("ROLLBACK", its own error dropped) unless committed.
class [[nodiscard]] DeferredTransaction {
public:
    static Result<DeferredTransaction> begin(Connection& connection);
    DeferredTransaction(DeferredTransaction&& other) noexcept;
    DeferredTransaction& operator=(DeferredTransaction&&) = delete;
    ~DeferredTransaction();

    Result<void> commit();

private:
    explicit DeferredTransaction(Connection& connection) : m_connection(&connection) {}
    Connection* m_connection;
};

} // namespace vh::app
