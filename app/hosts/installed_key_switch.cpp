/*
 * Switches hosts to an installed key in one particular vault, which may not be the open one. If it
 * is open, the switch and its callback run before the call returns; otherwise the step is queued
 * in an app global. An observer on the Vault global later picks out the queued steps whose vault
 * has opened and runs them, leaving the rest queued.
 */
#include "app/hosts/installed_key_switch.h"

#include "app/context/app_hosts.h"
#include "app/ssh/key_install.h"
#include "app/vault/vault_context.h"

#include <utility>

namespace vh::app {

namespace {

struct WaitingSwitch {
    Uuid vault_id;
    std::vector<Uuid> host_ids;
    Uuid key_id;
    InstalledKeySwitched done;
};

struct WaitingKeySwitches {
    std::vector<WaitingSwitch> waiting;
    ui::Subscription vault_changes;
};

uint64_t switch_in_open_vault(ui::App& app, const WaitingSwitch& step)
{
    VaultContext& vault = app_vault_context(app);
    // The vault's current hosts, not the copies the install started with: edits made meanwhile stay.
    std::vector<VaultEntry<SshHost>> hosts = vault.items().hosts();
    return switch_hosts_to_installed_key(hosts, step.host_ids, step.key_id, vault);
}

void run_waiting_for_open_vault(ui::App& app)
{
    auto* global = app.try_global<WaitingKeySwitches>();
    std::optional<Uuid> open = open_vault_id(app);
    // Either one missing leaves the queue as it is, so its steps wait for a later vault change.
    if (!global || !open)
        return;
    std::vector<WaitingSwitch> ready;
    std::vector<WaitingSwitch> still;
    for (WaitingSwitch& step : global->waiting)
        (step.vault_id == *open ? ready : still).push_back(std::move(step));
    // The remaining steps are stored back before a callback runs, so a callback that queues a new
    // step adds to the stored list and not to one being walked.
    global->waiting = std::move(still);
    for (const WaitingSwitch& step : ready)
        step.done(switch_in_open_vault(app, step), app);
}

void watch_vault_changes(ui::App& app)
{
    // One observer serves the whole queue, however many steps are added.
    if (app.has_global<WaitingKeySwitches>())
        return;
    WaitingKeySwitches global;
    global.vault_changes = app.observe_global<Vault>([](ui::App& a) {
        // An activation installs the vault before it loads that vault's items: the switch runs once it is done.
        a.spawn([](ui::AsyncApp cx) -> ui::Task<void> {
             (void)cx.update([](ui::App& later) { run_waiting_for_open_vault(later); });
             co_return;
         }).detach();
    });
    app.set_global(std::move(global));
}

} // namespace

void switch_to_installed_key_in(ui::App& app, const Uuid& vault_id, std::vector<Uuid> host_ids, const Uuid& key_id,
                                InstalledKeySwitched done)
{
    WaitingSwitch step { vault_id, std::move(host_ids), key_id, std::move(done) };
    if (open_vault_id(app) == vault_id) {
        step.done(switch_in_open_vault(app, step), app);
        return;
    }
    // This creates the global that the next line reads, so it has to come first.
    watch_vault_changes(app);
    app.global<WaitingKeySwitches>().waiting.push_back(std::move(step));
}

} // namespace vh::app
