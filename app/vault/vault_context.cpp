#include "app/vault/vault_context.h"

#include <fmt/format.h>

namespace vh::app {

std::string SyncStatus::text() const
{
    switch (state) {
    case State::Syncing: return "Syncing vault...";
    case State::Synced: return "Vault is currently synced";
    case State::Conflicts:
        return conflict_count == 1 ? "1 vault conflict needs review"
                                   : fmt::format("{} vault conflicts need review", conflict_count);
    case State::Unreachable: return "Can't reach sync server";
    case State::Error: return error_text;
    }
    return {};
}

std::optional<Uuid> open_vault_id(ui::App& app)
{
    const Vault* vault = app.try_global<Vault>();
    return vault ? std::optional<Uuid>(vault->id) : std::nullopt;
}

void install_vault_globals(ui::App& app)
{
    app.update([](ui::App& app) {
        if (!app.has_global<VaultItems>())
            app.set_global(VaultItems());
        if (!app.has_global<VaultConflicts>())
            app.set_global(VaultConflicts());
        if (!app.has_global<SyncStatus>())
            app.set_global(SyncStatus::synced());
    });
}

void request_vault_sync(VaultContext& context)
{
    if (!context.hooks.load_sync_gate || !context.hooks.load_sync_gate())
        return;
    bool expected = false;
    if (!SYNC_RUNNING.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        SYNC_RERUN_REQUESTED.store(true, std::memory_order_release);
        return;
    }
    if (!context.vault || !context.hooks.run_vault_sync) {
        SYNC_RUNNING.store(false, std::memory_order_release);
        return;
    }
    uint64_t epoch = SYNC_EPOCH.load(std::memory_order_acquire);
    context.hooks.run_vault_sync(context.vault->id, epoch);
}

} // namespace vh::app
