// The vault sync in the real program against the reference server: a sign-up passes the syncing screen into the
// workspace on its own, a change pushed from elsewhere arrives through the events stream, a second device signing
// in on a fresh data folder receives the items, and locking closes the session gate until the unlock.
#include "app/accounts/session_manager.h"
#include "app/http/api.h"
#include "app/shell/app_hosts.h"
#include "app/shell/app_phase.h"
#include "app/sync/sync_bodies.h"
#include "app/sync/sync_start.h"
#include "app/sync/sync_tables.h"
#include "app/testing/app_harness.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_store.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

bool drawn(AppHarness& h, std::string_view text) { return h.find_text(text).has_value(); }

void sign_up(AppHarness& h, std::string_view name, std::string_view password)
{
    h.click_text("Create one");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create your account"); }, 10s, "sign-up screen"));
    h.pump_for(300ms);
    h.type(name);
    h.keys("tab");
    h.type(std::string(name) + "@example.test");
    h.keys("tab");
    h.type(password);
    h.keys("tab");
    h.type(password);
    h.keys("enter");
}

void sign_in(AppHarness& h, std::string_view identifier, std::string_view password)
{
    h.pump_for(200ms);
    h.type(identifier);
    h.keys("tab");
    h.type(password);
    h.keys("enter");
}

const SyncStatus& status(AppHarness& h) { return h.app().global<SyncStatus>(); }

std::vector<std::string> host_names(AppHarness& h)
{
    std::vector<std::string> names;
    for (const auto& host : app_vault_context(h.app()).items().hosts())
        names.push_back(host.record.name);
    std::sort(names.begin(), names.end());
    return names;
}

bool outbox_empty(AppHarness& h)
{
    VaultContext& context = app_vault_context(h.app());
    if (!context.vault)
        return false;
    auto db = context.lock_database();
    return !outbox_count(*db, context.vault->id);
}

json::Value host_content(std::string_view name)
{
    return *json::parse(std::string(R"({"name":")") + std::string(name) +
                        R"(","hostname":"example.org","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
}

void write_host(AppHarness& h, std::string_view name)
{
    std::vector<VaultItemWrite> batch;
    batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt, host_content(name) } });
    Result<void> written = ok();
    h.app().update([&](ui::App& app) { written = write_vault_item(app_vault_context(app), batch); });
    ASSERT_TRUE(written.has_value()) << written.error().to_string();
}

// A push that does not come from this program's sync: another client with the device's credentials seals a host
// under the vault key and sends it straight to the server.
void push_from_elsewhere(AppHarness& h, std::string_view name)
{
    const Vault& vault = h.app().global<Vault>();
    Uuid item_id = Uuid::new_v4();
    auto blob = seal_vault_item(vault.key, vault.id, item_id, VaultItemKind::SshHost, host_content(name));
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    PushOp op;
    op.id = Uuid::new_v4();
    op.item_id = item_id;
    op.payload.blob.assign(blob->begin(), blob->end());
    std::string body = json::write(json::to_value(PushRequest { vault.id, { op } }));
    auto reply = send_api_request(*accounts_app(h.app()).http(), ApiMethod::Post, "vaults/push",
                                  std::vector<uint8_t>(body.begin(), body.end()));
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    ASSERT_EQ(reply->status, 200);
}

void screenshots(AppHarness& h, const std::string& name)
{
    h.screenshot(name + "-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot(name + "-light");
    h.set_appearance(ui::Appearance::Dark);
    h.pump_for(100ms);
}

} // namespace

TEST(SyncJourney, SignUpSyncsIntoTheWorkspaceAndChangesFromElsewhereArriveByTheEventsStream)
{
    AppHarness h;
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "dora", "correct horse");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Setting up your vault\u2026"); }, 60s, "syncing screen"));
    // The first sync ends the syncing screen: no restart.
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace after the first sync"));
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Synced; }, 20s, "synced"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Known hosts"); }, 20s, "vault sidebar"));

    write_host(h, "web");
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the write pushed"));
    EXPECT_EQ(status(h).state, SyncStatus::State::Synced);
    screenshots(h, "sync-workspace-synced");

    // Nothing on this side asks for a sync: the server's vault_changed event does.
    push_from_elsewhere(h, "pushed-elsewhere");
    ASSERT_TRUE(h.wait_until([&] { return host_names(h).size() == 2; }, 30s, "the pushed host"));
    EXPECT_EQ(host_names(h), (std::vector<std::string> { "pushed-elsewhere", "web" }));

    // Unreachable server: the indicator says so and the window stays responsive.
    h.server()->stop();
    write_host(h, "offline");
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Unreachable; }, 60s, "unreachable"));
    EXPECT_FALSE(outbox_empty(h));
    screenshots(h, "sync-workspace-unreachable");
}

TEST(SyncJourney, ASecondDeviceSignsInOnAFreshDataFolderAndLockingClosesTheGate)
{
    AppHarness one;
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(one, "erin", "correct horse");
    ASSERT_TRUE(one.wait_until([&] { return app_phase(one.app()) == phase_ready; }, 60s, "workspace"));
    write_host(one, "alpha");
    write_host(one, "beta");
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "the writes pushed"));
    // Quitting ends the events stream and joins the sync threads (a hang here fails the test by its time-out).
    one.quit();

    HarnessOptions options;
    options.server = one.server();
    AppHarness two(std::move(options));
    ASSERT_TRUE(two.wait_until([&] { return drawn(two, "Sign in to your account"); }, 20s, "second device's sign-in"));
    sign_in(two, "erin", "correct horse");
    ASSERT_TRUE(two.wait_until([&] { return app_phase(two.app()) != phase_signed_out; }, 60s, "signed in"));
    ASSERT_TRUE(two.wait_until([&] { return app_phase(two.app()) == phase_ready; }, 60s, "workspace after the pull"));
    EXPECT_EQ(host_names(two), (std::vector<std::string> { "alpha", "beta" }));
    EXPECT_TRUE(vault_sync_gate_open(two.app()));

    // Locking shows the unlock screen with the session kept, and closes the gate: a request starts nothing.
    two.app().update([](ui::App& app) { lock_all_accounts(app); });
    ASSERT_TRUE(two.wait_until([&] { return drawn(two, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(two.wait_until([&] { return !SYNC_RUNNING.load(); }, 30s, "the last run ended"));
    EXPECT_FALSE(vault_sync_gate_open(two.app()));
    two.app().update([](ui::App& app) {
        request_vault_sync(app_vault_context(app));
        shell_request_vault_sync(app);
    });
    EXPECT_FALSE(SYNC_RUNNING.load());
    EXPECT_FALSE(SYNC_RERUN_REQUESTED.load());

    two.pump_for(200ms);
    two.type("correct horse");
    two.keys("enter");
    ASSERT_TRUE(two.wait_until([&] { return app_phase(two.app()) == phase_ready; }, 60s, "workspace again"));
    EXPECT_TRUE(vault_sync_gate_open(two.app()));
    write_host(two, "gamma");
    ASSERT_TRUE(two.wait_until([&] { return outbox_empty(two); }, 30s, "the write after the unlock pushed"));
}
