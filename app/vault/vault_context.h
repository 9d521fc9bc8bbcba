// The application state the vault operations work on: the database handle, the current vault, the item lists,
// the conflict list and the sync status, plus the few calls out to the sync cycle and the settings state. The UI
// framework's globals wrap this once they exist; until then it is a plain object owned by the caller.
#pragma once

#include "app/storage/database.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_items.h"

#include <functional>
#include <optional>
#include <vector>

namespace vh::app {

// The sync indicator's state.
struct SyncStatus {
    enum class State : uint8_t { Syncing, Synced, Conflicts, Unreachable, Error };
    State state = State::Syncing;
    size_t conflict_count = 0;
    std::string error_text;

    static SyncStatus conflicts(size_t count) { return { State::Conflicts, count, {} }; }
    static SyncStatus synced() { return { State::Synced, 0, {} }; }
    std::string text() const;
};

// One conflict of the current vault, decoded for the conflict dialog and the list views.
struct VaultConflictEntry {
    Uuid item_id;
    VaultItemKind kind = VaultItemKind::SshHost;
    std::optional<json::Value> local;  // the blocked local change; none when it deletes the item
    std::optional<json::Value> remote; // the server's copy; none when the server deleted it or has none
    bool remote_is_deleted = false;
    int64_t remote_version = -1;
};

// Calls out of the vault store; each may be left empty.
struct VaultHooks {
    std::function<bool()> load_sync_gate;                                  // sync may run now (empty: no)
    std::function<void(const Uuid& vault_id, uint64_t epoch)> run_vault_sync; // start one detached run
    std::function<Result<void>()> reload_settings_from_vault;             // AppSettingsState::reload_from_vault
    std::function<void()> refresh_windows;
};

class VaultContext {
public:
    explicit VaultContext(AppDatabase database) : m_database(std::move(database)) {}

    // AppDatabase::lock: the locked connection, held for one group of statements.
    DatabaseLock lock_database() const { return m_database.lock(); }
    const AppDatabase& database() const { return m_database; }

    std::optional<Vault> vault;
    std::optional<std::vector<VaultConflictEntry>> conflicts;
    std::optional<SyncStatus> sync_status;
    VaultHooks hooks;

    // Reading the items does not notify; taking them for writing marks them changed.
    const VaultItems& items() const { return m_items; }
    VaultItems& items_for_write()
    {
        ++m_items_changes;
        return m_items;
    }
    uint64_t items_changes() const { return m_items_changes; }

    // What account activation does before loading: seven empty lists.
    void reset_items() { items_for_write() = VaultItems(); }

private:
    AppDatabase m_database;
    VaultItems m_items;
    uint64_t m_items_changes = 0;
};

// Starts a sync run, or marks that another is wanted when one is going; nothing while the gate is closed.
void request_vault_sync(VaultContext& context);

} // namespace vh::app
