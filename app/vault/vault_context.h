// The application state the vault operations work on: the database handle, the current vault, the item lists,
// the conflict list and the sync status, plus the few calls out to the sync cycle and the settings state. A context
// bound to the UI application keeps the four pieces of state in the application's typed globals (`Vault`,
// `VaultItems`, `VaultConflicts`, `SyncStatus`), where views read and observe them; an unbound one keeps them
// itself, for the code and tests that run without a UI.
#pragma once

#include "app/storage/database.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_items.h"
#include "base/check.h"
#include "ui/app.h"

#include <functional>
#include <optional>
#include <utility>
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
    friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

// One conflict of the current vault, decoded for the conflict dialog and the list views.
struct VaultConflictEntry {
    Uuid item_id;
    VaultItemKind kind = VaultItemKind::SshHost;
    std::optional<json::Value> local;  // the blocked local change; none when it deletes the item
    std::optional<json::Value> remote; // the server's copy; none when the server deleted it or has none
    bool remote_is_deleted = false;
    int64_t remote_version = -1;
    // The server's live copy does not open on this device (another key, a newer format): `remote` is none although
    // it is not deleted. Keeping local pushes over it; keeping remote drops the local change and stores it unread.
    bool remote_unreadable = false;
};

// The conflicts of the current vault, newest first.
struct VaultConflicts {
    std::vector<VaultConflictEntry> entries;
    size_t unreadable = 0; // conflicts stored that this device cannot decode (not in the entries)
    // Items stored as the server sent them that this device cannot read, no list shows and no conflict holds:
    // kept for a readable version to replace.
    size_t unread_items = 0;
};

// Calls out of the vault store; each may be left empty.
struct VaultHooks {
    std::function<bool()> load_sync_gate;                                  // sync may run now (empty: no)
    std::function<void(const Uuid& vault_id, uint64_t epoch)> run_vault_sync; // start one detached run
    std::function<Result<void>()> reload_settings_from_vault;             // AppSettingsState::reload_from_vault
    std::function<void()> refresh_windows;
    // Tells the user something the sync did on its own (a toast in the active window).
    std::function<void(std::string_view title, std::string_view text)> notify;
};

// One optional piece of the state: held here, or in the bound application's global of that type (absent: none).
// Replacing it, and removing one that exists, notifies the global's observers once.
template<typename G>
class VaultSlot {
public:
    explicit VaultSlot(ui::App* app, std::optional<G> local = std::nullopt) : m_app(app), m_local(std::move(local)) {}
    VaultSlot(const VaultSlot&) = delete;
    VaultSlot& operator=(const VaultSlot&) = delete;

    const G* get() const
    {
        if (ui::App* app = bound_app())
            return app->try_global<G>();
        return m_local ? &*m_local : nullptr;
    }
    bool has_value() const { return get() != nullptr; }
    bool is_bound() const { return m_app != nullptr; }
    explicit operator bool() const { return has_value(); }
    const G& operator*() const
    {
        const G* value = get();
        check(value != nullptr, "the vault state was read before it was installed");
        return *value;
    }
    const G* operator->() const { return &**this; }
    // In place, as the application's own `global<G>()` allows: such a change tells no one. Replace the value, or
    // use update, to notify the observers.
    G* get() { return const_cast<G*>(std::as_const(*this).get()); }
    G& operator*() { return const_cast<G&>(*std::as_const(*this)); }
    G* operator->() { return &**this; }

    VaultSlot& operator=(G value)
    {
        if (ui::App* app = bound_app())
            app->set_global(std::move(value));
        else
            m_local = std::move(value);
        return *this;
    }
    void emplace(G value = G()) { *this = std::move(value); }
    // Changes the installed value in place and notifies the observers once.
    template<typename F>
    void update(F&& change)
    {
        if (ui::App* app = bound_app())
            app->update_global<G>([&](G& value, ui::App&) { change(value); });
        else
            change(**this);
    }
    void reset()
    {
        ui::App* bound = bound_app();
        if (!bound) {
            m_local.reset();
            return;
        }
        if (!bound->has_global<G>())
            return;
        // The observers run after the removal, so that they find the global gone.
        bound->update([](ui::App& app) {
            app.notify_global<G>();
            (void)app.remove_global<G>();
        });
    }

private:
    ui::App* bound_app() const
    {
        if (m_app)
            check(m_app->dispatcher().is_ui_thread(), "the vault state of the UI application is used off its thread");
        return m_app;
    }

    ui::App* m_app;
    std::optional<G> m_local; // unbound only
};

class VaultContext {
public:
    // Keeps the state itself.
    explicit VaultContext(AppDatabase database)
        : vault(nullptr), conflicts(nullptr), sync_status(nullptr), m_database(std::move(database)),
          m_items(nullptr, VaultItems())
    {
    }
    // Keeps the state in the application's globals and takes the database from its `AppDatabase` global; used on
    // the UI thread only. The item lists must be installed before they are read (install_vault_globals).
    explicit VaultContext(ui::App& app)
        : vault(&app), conflicts(&app), sync_status(&app), m_database(app.global<AppDatabase>()), m_items(&app)
    {
    }
    VaultContext(const VaultContext&) = delete;
    VaultContext& operator=(const VaultContext&) = delete;

    // AppDatabase::lock: the locked connection, held for one group of statements.
    DatabaseLock lock_database() const { return m_database.lock(); }
    const AppDatabase& database() const { return m_database; }
    bool is_bound() const { return m_items.is_bound(); }

    VaultSlot<Vault> vault;
    VaultSlot<VaultConflicts> conflicts;
    VaultSlot<SyncStatus> sync_status;
    VaultHooks hooks;
    // The synced preferences as they were before this device's unpushed change of them (by vault): what the
    // change is measured against when another device's change meets it.
    std::optional<std::pair<Uuid, json::Value>> preferences_base;

    // Reading the items does not notify; every change goes through update_items, one notification per call.
    const VaultItems& items() const { return *m_items; }
    template<typename F>
    void update_items(F&& change)
    {
        ++m_items_changes;
        m_items.update(std::forward<F>(change));
    }
    uint64_t items_changes() const { return m_items_changes; }

    // What account activation does before loading: seven empty lists.
    void reset_items()
    {
        ++m_items_changes;
        m_items = VaultItems();
    }

private:
    AppDatabase m_database;
    VaultSlot<VaultItems> m_items;
    uint64_t m_items_changes = 0;
};

// Installs, unless each exists, the globals that the views read from start-up on: empty item lists, no conflicts
// and the synced status. The `Vault` global comes only with an active account.
void install_vault_globals(ui::App& app);
// The id of the vault open now (the account in front's); none while no account is active.
std::optional<Uuid> open_vault_id(ui::App& app);

// Starts a sync run, or marks that another is wanted when one is going; nothing while the gate is closed.
void request_vault_sync(VaultContext& context);

} // namespace vh::app
