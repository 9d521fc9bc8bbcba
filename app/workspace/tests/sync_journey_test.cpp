// The vault sync in the real program against the reference server: a sign-up passes the syncing screen into the
// workspace on its own, a change pushed from elsewhere arrives through the events stream, a second device signing
// in on a fresh data folder receives the items, locking closes the session gate until the unlock, and conflicts
// made by two devices changing one host are resolved from the hosts list each way, leaving both devices equal; a
// group and a snippet package made and edited in the collection dialog reach the other device as name and colour; a
// locked remembered account is unlocked from the account menu by its password or its PIN; items this device cannot
// read are never shown as synced.
#include "app/accounts/session_manager.h"
#include "app/http/api.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/sync/sync_bodies.h"
#include "app/sync/sync_start.h"
#include "app/sync/sync_tables.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/tests/harness_steps.h"
#include "app/vault/vault_access.h"
#include "app/vault/records.h"
#include "app/vault/vault_store.h"
#include "app/workspace/account_menu.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace vh::app::harness_steps;
using namespace std::chrono_literals;

namespace {

const SyncStatus& status(AppHarness& h) { return h.app().global<SyncStatus>(); }

// The username of the account the workspace shows.
std::string current_account(AppHarness& h)
{
    auto accounts = workspace_account_ops(h.app()).accounts(h.app());
    for (const auto& account : accounts.value_or(std::vector<WorkspaceAccount> {}))
        if (account.current)
            return account.profile.username;
    return {};
}

// "Add account" in the account menu, then a sign-up of `name`, which the workspace then shows.
void add_account(AppHarness& h, std::string_view name, std::string_view password)
{
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("account-menu-trigger").has_value(); }, 20s, "the account menu"));
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Add account"); }, 10s, "the menu"));
    h.click_text("Add account");
    ASSERT_NO_FATAL_FAILURE(sign_up(h, name, password));
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && drawn(h, "Personal"); }, 60s,
                             "the added account's workspace"));
}

std::vector<std::string> host_names(AppHarness& h)
{
    std::vector<std::string> names;
    for (const auto& host : app_vault_context(h.app()).items().hosts())
        names.push_back(host.record.name);
    std::sort(names.begin(), names.end());
    return names;
}

json::Value host_content(std::string_view name, std::string_view hostname = "example.org")
{
    return *json::parse(std::string(R"({"name":")") + std::string(name) + R"(","hostname":")" + std::string(hostname) +
                        R"(","port":22,"auth":{"type":"Password","username":"u","password":"secret-pw"}})");
}

void write_host(AppHarness& h, std::string_view name, std::optional<Uuid> id = std::nullopt,
                std::string_view hostname = "example.org")
{
    put_item(h, VaultItemKind::SshHost, host_content(name, hostname), id);
}

std::optional<Uuid> host_id(AppHarness& h, std::string_view name)
{
    for (const auto& host : app_vault_context(h.app()).items().hosts())
        if (host.record.name == name)
            return host.id;
    return std::nullopt;
}

int64_t server_version(AppHarness& h, const Uuid& item_id)
{
    VaultContext& context = app_vault_context(h.app());
    auto db = context.lock_database();
    auto st = db->prepare("SELECT server_version FROM vault_items WHERE vault_id = ?1 AND id = ?2");
    EXPECT_TRUE(st.has_value());
    if (!st)
        return -2;
    (void)bind_uuid(*st, 1, context.vault->id);
    (void)bind_uuid(*st, 2, item_id);
    auto row = st->step();
    EXPECT_TRUE(row && *row);
    return row && *row ? st->column_int(0) : -2;
}

// A push that does not come from this program's sync: another client with the device's credentials seals a host
// under the vault key and sends it straight to the server (a new item, or a change of one at its server version).
// With `unreadable`, the host is sealed under another key, as a device on a key of its own would write it.
void push_from_elsewhere(AppHarness& h, std::string_view name, std::optional<Uuid> id = std::nullopt,
                         int64_t base_version = -1, std::string_view hostname = "example.org", bool unreadable = false)
{
    const Vault& vault = h.app().global<Vault>();
    Uuid item_id = id.value_or(Uuid::new_v4());
    core::Key32 key = vault.key;
    if (unreadable)
        for (auto& byte : key)
            byte = uint8_t(~byte);
    auto blob = seal_vault_item(key, vault.id, item_id, VaultItemKind::SshHost, host_content(name, hostname));
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    PushOp op;
    op.id = Uuid::new_v4();
    op.item_id = item_id;
    op.base_version = base_version;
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

// Each host as "name@hostname", sorted: what two devices must agree on.
std::vector<std::string> host_summary(AppHarness& h)
{
    std::vector<std::string> hosts;
    for (const auto& host : app_vault_context(h.app()).items().hosts())
        hosts.push_back(host.record.name + "@" + host.record.hostname);
    std::sort(hosts.begin(), hosts.end());
    return hosts;
}

// Both devices change one host: while this device is locked (its sync gate closed) another client pushes its
// change at the host's server version, and this device's own change waits in the outbox; the unlock's sync pushes
// it against the old version, which the server refuses.
void make_conflict(AppHarness& h, std::string_view name, std::string_view remote_hostname,
                   std::string_view local_hostname)
{
    auto id = host_id(h, name);
    ASSERT_TRUE(id);
    int64_t version = server_version(h, *id);
    ASSERT_GE(version, 0);
    h.app().update([](ui::App& app) { lock_all_accounts(app); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(h.wait_until([&] { return !SYNC_RUNNING.load(); }, 30s, "the last run ended"));
    push_from_elsewhere(h, name, *id, version, remote_hostname);
    write_host(h, name, *id, local_hostname);
    h.pump_for(200ms);
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace again"));
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Conflicts; }, 30s, "the conflict"));
    EXPECT_EQ(status(h).conflict_count, 1u);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Resolve"); }, 20s, "the conflicted card's Resolve"));
}

// Opens the conflict dialog from the card's "Resolve", checks that no password shows, and picks `choice`.
void resolve_from_the_card(AppHarness& h, std::string_view choice, const std::string& shot = {})
{
    h.click_text("Resolve");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Resolve vault conflict"); }, 20s, "the conflict dialog"));
    h.pump_for(400ms);
    bool redacted = false;
    for (const auto& text : h.drawn_texts()) {
        EXPECT_EQ(text.find("secret-pw"), std::string::npos) << text;
        redacted = redacted || text.find("[redacted]") != std::string::npos;
    }
    EXPECT_TRUE(redacted);
    if (!shot.empty())
        screenshots(h, shot);
    h.click_text(choice);
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Resolve vault conflict") && outbox_empty(h); }, 30s, "resolved"));
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Synced; }, 30s, "synced again"));
    EXPECT_EQ(status(h).conflict_count, 0u);
    EXPECT_FALSE(drawn(h, "Resolve"));
}

// The stored content of one item as this device decrypts it from its own database.
std::string stored_content(AppHarness& h, const Uuid& item_id)
{
    VaultContext& context = app_vault_context(h.app());
    const Vault& vault = h.app().global<Vault>();
    auto db = context.lock_database();
    auto st = db->prepare("SELECT blob FROM vault_items WHERE vault_id = ?1 AND id = ?2");
    EXPECT_TRUE(st.has_value());
    if (!st)
        return {};
    (void)bind_uuid(*st, 1, vault.id);
    (void)bind_uuid(*st, 2, item_id);
    auto row = st->step();
    EXPECT_TRUE(row && *row);
    if (!row || !*row)
        return {};
    std::vector<uint8_t> blob = st->column_blob(0);
    auto item = decrypt_vault_item(vault.key, vault.id, item_id, blob);
    EXPECT_TRUE(item.has_value());
    return item ? json::write(item->content) : std::string();
}

} // namespace

TEST(SyncJourney, SignUpSyncsIntoTheWorkspaceAndChangesFromElsewhereArriveByTheEventsStream)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "dora", journey_password, SignUpWait::sent));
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
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "erin"));
    write_host(one, "alpha");
    write_host(one, "beta");
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "the writes pushed"));
    // Quitting ends the events stream and joins the sync threads (a hang here fails the test by its time-out).
    auto device = second_device(one, "erin");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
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

    ASSERT_TRUE(two.wait_until([&] { return field_focused(two); }, 20s, "the password field focused"));
    two.type("correct horse");
    two.keys("enter");
    ASSERT_TRUE(two.wait_until([&] { return app_phase(two.app()) == phase_ready; }, 60s, "workspace again"));
    EXPECT_TRUE(vault_sync_gate_open(two.app()));
    write_host(two, "gamma");
    ASSERT_TRUE(two.wait_until([&] { return outbox_empty(two); }, 30s, "the write after the unlock pushed"));
}

TEST(SyncJourney, ConflictsAreResolvedFromTheHostsListAndBothDevicesEndEqual)
{
    AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "gwen"));
    write_host(one, "web");
    write_host(one, "db");
    write_host(one, "mail");
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "the hosts pushed"));

    // Duplicate Local: the server's version keeps the item, the local one lives on as a copy.
    make_conflict(one, "web", "remote.example.org", "local.example.org");
    ASSERT_TRUE(one.find_id("sidebar-badge#0").has_value()); // "Hosts" carries the count
    EXPECT_TRUE(drawn(one, "1"));
    screenshots(one, "sync-workspace-conflict");
    resolve_from_the_card(one, "Duplicate Local", "sync-conflict-dialog");
    EXPECT_FALSE(one.find_id("sidebar-badge#0").has_value());

    // Keep Local overwrites the server's copy; Keep Remote drops the local change.
    make_conflict(one, "db", "remote.example.org", "local.example.org");
    resolve_from_the_card(one, "Keep Local");
    make_conflict(one, "mail", "remote.example.org", "local.example.org");
    resolve_from_the_card(one, "Keep Remote");

    std::vector<std::string> expected { "db@local.example.org", "mail@remote.example.org", "web (Local Copy)@local.example.org",
                                        "web@remote.example.org" };
    EXPECT_EQ(host_summary(one), expected);
    auto device = second_device(one, "gwen");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    EXPECT_EQ(host_summary(two), expected);
}

// A change of a host that the account's devices cannot read (sealed under another key) reaches both devices: each
// keeps its readable copy in the list, marked as a conflict whose server copy cannot be read here, and the
// indicator says so; neither says synced.
TEST(SyncJourney, AChangeNoDeviceCanReadIsMarkedOnBothAndNeverShownAsSynced)
{
    AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "iris"));
    write_host(one, "web", std::nullopt, "old.example.org");
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "the host pushed"));
    auto device = second_device(one, "iris");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    ASSERT_TRUE(two.wait_until([&] { return host_summary(two) == std::vector<std::string> { "web@old.example.org" }; },
                               30s, "the host on the second device"));
    ASSERT_TRUE(two.wait_until([&] { return status(two).state == SyncStatus::State::Synced; }, 30s, "synced"));

    auto id = host_id(two, "web");
    ASSERT_TRUE(id);
    push_from_elsewhere(two, "web", *id, server_version(two, *id), "new.example.org", true);
    const std::string unreadable_text = "1 vault conflict cannot be read on this device";
    auto marked = [&](AppHarness& h) {
        const auto& conflicts = app_vault_context(h.app()).conflicts;
        return conflicts && conflicts->entries.size() == 1 && conflicts->entries[0].item_id == *id
            && conflicts->entries[0].remote_unreadable && status(h).text() == unreadable_text;
    };
    auto check_device = [&](AppHarness& h, const std::string& shot) {
        ASSERT_TRUE(h.wait_until([&] { return marked(h); }, 60s, "the unreadable change marked"));
        EXPECT_EQ(host_summary(h), std::vector<std::string> { "web@old.example.org" });
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Resolve"); }, 20s, "the card's Resolve"));
        h.click_text("Resolve");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Cannot be read on this device"); }, 10s, "the dialog"));
        h.screenshot(shot);
        h.keys("escape");
        h.pump_for(300ms);
        EXPECT_TRUE(marked(h));
    };
    // The device that was signed in when the change came (through the events stream), then the other one at its
    // next session.
    ASSERT_NO_FATAL_FAILURE(check_device(two, "sync-unreadable-change-two"));
    two.quit();
    one.restart();
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(one.wait_until([&] { return field_focused(one); }, 20s, "the password field focused"));
    one.type("correct horse");
    one.keys("enter");
    ASSERT_TRUE(one.wait_until([&] { return app_phase(one.app()) == phase_ready; }, 60s, "workspace again"));
    ASSERT_NO_FATAL_FAILURE(check_device(one, "sync-unreadable-change-one"));
}

// A new host this device cannot read, with no copy of it here: it is stored as the server sent it but listed
// nowhere, and from the moment it is stored the indicator says an item cannot be read, through later runs and the
// next session, until a readable version of it arrives and takes its place.
TEST(SyncJourney, ANewItemThisDeviceCannotReadIsNotListedAndNeverShownAsSynced)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "nora"));
    write_host(h, "web");
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h) && status(h).state == SyncStatus::State::Synced; }, 30s,
                             "the host pushed"));

    Uuid id = Uuid::new_v4();
    auto stored = [&] {
        VaultContext& context = app_vault_context(h.app());
        auto db = context.lock_database();
        auto st = db->prepare("SELECT server_version FROM vault_items WHERE vault_id = ?1 AND id = ?2");
        return st && bind_uuid(*st, 1, context.vault->id) && bind_uuid(*st, 2, id) && st->step().value_or(false);
    };
    const std::string unreadable_text = "1 vault item cannot be read on this device";
    auto marked = [&] {
        return status(h).state == SyncStatus::State::Error && status(h).text() == unreadable_text &&
               host_summary(h) == std::vector<std::string> { "web@example.org" };
    };
    push_from_elsewhere(h, "stranger", id, -1, "sealed.example.org", true);
    // Checked as soon as the pulled row is there: no moment after it reads as synced.
    ASSERT_TRUE(h.wait_until(stored, 30s, "the unreadable host stored"));
    EXPECT_TRUE(marked()) << status(h).text();
    ASSERT_TRUE(h.wait_until([&] { return !SYNC_RUNNING.load(); }, 30s, "the run ended"));
    EXPECT_TRUE(marked()) << status(h).text();
    h.screenshot("sync-unreadable-new-item");

    // A later run of this device's own change leaves it said.
    write_host(h, "db");
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h) && !SYNC_RUNNING.load(); }, 30s, "the next run"));
    EXPECT_EQ(status(h).text(), unreadable_text);
    EXPECT_EQ(host_summary(h), (std::vector<std::string> { "db@example.org", "web@example.org" }));

    // The next session reads the stored row again and says the same.
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the password field focused"));
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && !SYNC_RUNNING.load() &&
                                          status(h).state != SyncStatus::State::Syncing; },
                             60s, "workspace again"));
    EXPECT_EQ(status(h).text(), unreadable_text);
    EXPECT_EQ(host_summary(h), (std::vector<std::string> { "db@example.org", "web@example.org" }));
    EXPECT_TRUE(stored());

    // A readable version from elsewhere replaces the stored one: listed, and synced again.
    push_from_elsewhere(h, "stranger", id, server_version(h, id), "readable.example.org");
    auto replaced = [&] { return host_summary(h).size() == 3 && status(h).state == SyncStatus::State::Synced; };
    ASSERT_TRUE(h.wait_until(replaced, 30s, "the readable version"));
    EXPECT_EQ(host_summary(h),
              (std::vector<std::string> { "db@example.org", "stranger@readable.example.org", "web@example.org" }));
}

TEST(SyncJourney, TheSyncingScreenEndsWithTheFirstSyncAndTheIndicatorFollowsFailures)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "hana", journey_password, SignUpWait::sent));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Setting up your vault\u2026"); }, 60s, "syncing screen"));
    // The screen's minimum time after a fast first sync is checked on the virtual clock in the unit tests.
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace after the first sync"));
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Synced; }, 20s, "synced"));
    EXPECT_EQ(status(h).text(), "Vault is currently synced");

    // The server answers one request with 500: the run fails with the server's error, and the next run recovers.
    ASSERT_TRUE(h.server()->fail_next(500).has_value());
    write_host(h, "web");
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Error; }, 30s, "the failed run"));
    std::string failure = status(h).text();
    EXPECT_NE(failure.find("500"), std::string::npos) << failure;
    write_host(h, "db");
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Synced && outbox_empty(h); }, 30s,
                             "the next run"));

    // A new session with the server gone.
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    h.server()->stop();
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the password field focused"));
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace without the server"));
    // The session's first run with the server gone ends in an error (the syncing screen waits for a final state);
    // later runs say the server is unreachable.
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Error; }, 60s, "the first run's error"));
    EXPECT_EQ(status(h).text().rfind("Can't reach sync server: ", 0), 0u) << status(h).text();
    write_host(h, "offline");
    ASSERT_TRUE(h.wait_until([&] { return status(h).state == SyncStatus::State::Unreachable; }, 60s, "unreachable"));
    EXPECT_EQ(status(h).text(), "Can't reach sync server");
}

TEST(SyncJourney, AGroupAndAPackageFromTheCollectionDialogReachTheOtherDeviceAsNameAndColourOnly)
{
    AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "jade"));
    ASSERT_TRUE(one.wait_until([&] { return one.find_id("hosts-create-host").has_value(); }, 20s, "the hosts list"));

    // "Create group" from the header's dropdown, beside "Create host".
    auto create = *one.find_id("hosts-create-host");
    one.click_at({ create.right() + 13, create.center().y });
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Create group"); }, 10s, "the header menu"));
    one.click_text("Create group");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Save a new host group to your vault."); }, 10s, "the dialog"));
    one.pump_for(300ms);
    one.type("Production");
    one.click_id("red");
    one.pump_for(200ms);
    screenshots(one, "collection-dialog-create");
    one.click_text("Save group");
    auto groups = [&] { return app_vault_context(one.app()).items().host_groups(); };
    ASSERT_TRUE(one.wait_until([&] { return groups().size() == 1 && !drawn(one, "Save group"); }, 20s, "the saved group"));
    EXPECT_EQ(groups()[0].record, (SshHostGroup { "Production", HostGroupColor::Red }));
    Uuid group_id = groups()[0].id;

    // Its card's Edit, shown while the pointer is over the card.
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Production"); }, 10s, "the group card"));
    one.hover_at(one.find_text("Production")->center());
    ASSERT_TRUE(one.wait_until([&] { return one.find_id("edit").has_value(); }, 10s, "the card's actions"));
    one.click_id("edit");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Update the group name and color."); }, 10s, "the edit dialog"));
    one.pump_for(300ms);
    one.keys("end");
    one.type(" EU");
    one.click_id("green");
    one.click_text("Save changes");
    ASSERT_TRUE(one.wait_until([&] { return !drawn(one, "Save changes") && outbox_empty(one); }, 20s, "the edit pushed"));
    ASSERT_EQ(groups().size(), 1u);
    EXPECT_EQ(groups()[0].record, (SshHostGroup { "Production EU", HostGroupColor::Green }));

    // The card's Delete asks first, in the middle of the window; Cancel keeps the group.
    one.hover_at(one.find_text("Production EU")->center());
    ASSERT_TRUE(one.wait_until([&] { return one.find_id("delete").has_value(); }, 10s, "the card's actions"));
    one.click_id("delete");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Delete group?"); }, 10s, "the question"));
    one.pump_for(400ms);
    auto panel = one.find_id("confirm-panel");
    ASSERT_TRUE(panel.has_value());
    ui::Size viewport = one.window().viewport_size();
    EXPECT_NEAR(panel->center().x, viewport.width / 2, 2);
    EXPECT_NEAR(panel->center().y, viewport.height / 2, 2);
    screenshots(one, "delete-group-question");
    one.click_text("Cancel");
    ASSERT_TRUE(one.wait_until([&] { return !drawn(one, "Delete group?"); }, 10s, "the question closed"));
    EXPECT_EQ(groups().size(), 1u);

    // A snippet package from the snippets view's header menu, beside "New snippet"; then its card's Edit.
    one.click_text("Snippets");
    ASSERT_TRUE(one.wait_until([&] { return one.find_id("snippets-new-snippet").has_value(); }, 20s, "the snippets list"));
    auto new_snippet = *one.find_id("snippets-new-snippet");
    one.click_at({ new_snippet.right() + 13, new_snippet.center().y });
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Create package"); }, 10s, "the snippets header menu"));
    one.click_text("Create package");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Save a new snippet package to your vault."); }, 10s,
                               "the package dialog"));
    one.pump_for(300ms);
    one.type("Deploy");
    one.click_id("blue");
    one.pump_for(200ms);
    screenshots(one, "collection-dialog-create-package");
    one.click_text("Save package");
    auto packages = [&] { return app_vault_context(one.app()).items().snippet_packages(); };
    ASSERT_TRUE(one.wait_until([&] { return packages().size() == 1 && !drawn(one, "Save package"); }, 20s,
                               "the saved package"));
    EXPECT_EQ(packages()[0].record, (SnippetPackage { "Deploy", HostGroupColor::Blue }));
    Uuid package_id = packages()[0].id;

    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Deploy"); }, 10s, "the package card"));
    one.hover_at(one.find_text("Deploy")->center());
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Edit"); }, 10s, "the package card's actions"));
    one.click_text("Edit");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Update the package name and color."); }, 10s,
                               "the package edit dialog"));
    one.pump_for(300ms);
    one.keys("end");
    one.type(" v2");
    one.click_id("magenta");
    one.click_text("Save changes");
    ASSERT_TRUE(one.wait_until([&] { return !drawn(one, "Save changes") && outbox_empty(one); }, 20s,
                               "the package edit pushed"));
    ASSERT_EQ(packages().size(), 1u);
    EXPECT_EQ(packages()[0].record, (SnippetPackage { "Deploy v2", HostGroupColor::Magenta }));
    auto device = second_device(one, "jade");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    EXPECT_EQ(stored_content(two, group_id), R"({"name":"Production EU","color":"green"})");
    EXPECT_EQ(stored_content(two, package_id), R"({"name":"Deploy v2","color":"magenta"})");
}

TEST(SyncJourney, ALockedRememberedAccountIsUnlockedFromTheAccountMenu)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "kim"));
    ASSERT_NO_FATAL_FAILURE(add_account(h, "lee", "other horse"));
    EXPECT_EQ(current_account(h), "lee");
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Active") && drawn(h, "Unlocked") && drawn(h, "kim"); }, 10s,
                             "both accounts in the menu"));
    h.keys("escape");

    // A new run starts with every account locked: unlocking lee leaves kim locked.
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the password field focused"));
    h.type("other horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "lee's workspace again"));
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("account-menu-trigger").has_value(); }, 20s, "the account menu"));
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Active") && drawn(h, "Locked"); }, 10s, "kim locked"));
    screenshots(h, "account-menu-locked");
    h.click_text("kim");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your password to unlock"); }, 10s, "the unlock dialog"));
    h.pump_for(300ms);
    h.type("wrong horse");
    h.click_text("Unlock");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Incorrect password. Try again."); }, 30s, "the refusal"));
    screenshots(h, "unlock-account-dialog-refused");
    EXPECT_EQ(current_account(h), "lee");
    for (int i = 0; i < 11; ++i)
        h.keys("backspace");
    h.type("correct horse");
    h.click_text("Unlock");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Enter your password to unlock") && current_account(h) == "kim"; }, 30s,
                             "kim unlocked and active"));
}

// A locked remembered account with a PIN opens the unlock dialog in PIN mode: a wrong PIN is refused under the
// field, the password form does not carry that error, and the right PIN makes the account the active one.
TEST(SyncJourney, ALockedAccountWithAPinIsUnlockedByItsPinFromTheAccountMenu)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "mia"));

    // mia's PIN, set in the settings' privacy page.
    ASSERT_NO_FATAL_FAILURE(set_pin_in_settings(h, "482913"));
    h.keys("escape");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Privacy"); }, 10s, "settings closed"));

    ASSERT_NO_FATAL_FAILURE(add_account(h, "noa", "other horse"));

    // A new run: noa unlocked, mia locked.
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the password field focused"));
    h.type("other horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "noa's workspace again"));
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("account-menu-trigger").has_value(); }, 20s, "the account menu"));
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Locked") && drawn(h, "mia"); }, 10s, "mia locked"));
    h.click_text("mia");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your PIN to unlock"); }, 10s, "the dialog in PIN mode"));
    EXPECT_TRUE(drawn(h, "Use password"));
    EXPECT_FALSE(drawn(h, "Windows Hello")); // no biometric button on this system
    h.pump_for(300ms);
    h.type("000000");
    h.click_text("Unlock");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Incorrect PIN. Try again."); }, 30s, "the wrong PIN refused"));
    screenshots(h, "unlock-account-dialog-wrong-pin");
    EXPECT_EQ(current_account(h), "noa");

    // The password form keeps its own (empty) state; the way back shows the PIN's error again.
    h.click_text("Use password");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your password to unlock"); }, 10s, "the password form"));
    EXPECT_FALSE(drawn(h, "Incorrect PIN. Try again."));
    h.click_text("Use PIN");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your PIN to unlock"); }, 10s, "the PIN form again"));
    EXPECT_TRUE(drawn(h, "Incorrect PIN. Try again."));

    // Into the PIN field, under its label: the wrong PIN out, the right one in.
    auto label = h.find_text("PIN");
    ASSERT_TRUE(label.has_value());
    h.click_at({ label->origin.x + 40, label->bottom() + 18 });
    h.pump_for(100ms);
    h.keys("end");
    for (int i = 0; i < 6; ++i)
        h.keys("backspace");
    h.type("482913");
    h.click_text("Unlock");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Enter your PIN to unlock") && current_account(h) == "mia"; }, 30s,
                             "mia unlocked by her PIN and active"));
}
