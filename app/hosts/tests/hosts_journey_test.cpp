// The hosts section end to end: the real set-up in the harness against the reference server and the sshd fixture.
// A group made in the group dialog, a host on the fixture made inside it in the host dialog with a key from the
// vault, renamed, found by name, hostname, group and port, the list sorted three ways, a loose host dragged onto
// the group with the pointer, the group opened and left; a second device lists the same groups and hosts. A drop
// of a host that sync removed during the drag writes nothing, and the install-SSH-key dialog keeps its error when
// the server is gone. An install that ends while another account is in front is told to, and switches the host of,
// the account that started it.
#include "app/accounts/session_manager.h"
#include "app/context/app_hosts.h"
#include "app/hosts/hosts_view.h"
#include "app/components/toast_card.h"
#include "app/hosts/install_key_dialog.h"
#include "app/testing/journey.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_items.h"
#include "app/vault/vault_store.h"
#include "app/vault/vault_sync.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

std::optional<ui::Entity<HostsView>> hosts_view(AppHarness& h)
{
    auto section = vault_section(h);
    return section ? section->downcast<HostsView>() : std::nullopt;
}

// The host cards' names in the order the list shows them.
std::vector<std::string> shown_hosts(AppHarness& h)
{
    std::vector<std::string> out;
    auto view = hosts_view(h);
    const HostsPage* page = view ? view->read(h.app()).page() : nullptr;
    if (page)
        for (size_t i = 0; i < page->hosts.size(); ++i)
            out.push_back(host_card_at(*page, i).host.record.name);
    return out;
}

const VaultItems& items(AppHarness& h) { return app_vault_context(h.app()).items(); }

const VaultEntry<SshHost>* host_named(AppHarness& h, std::string_view name)
{
    for (const auto& e : items(h).hosts())
        if (e.record.name == name)
            return &e;
    return nullptr;
}

// Items by id, to compare two devices' lists whatever their order.
template<typename R> std::map<std::string, R> library(const std::vector<VaultEntry<R>>& entries)
{
    std::map<std::string, R> out;
    for (const auto& e : entries)
        out.emplace(e.id.to_string(), e.record);
    return out;
}

uint64_t vault_writes(AppHarness& h) { return app_vault_context(h.app()).items_changes(); }

// Keeps this device's sync from running while it lives (after letting a run in progress end), so the vault's
// change count shows the local writes only; then lets the outbox go.
class SyncHeld {
public:
    explicit SyncHeld(AppHarness& h) : m_h(h)
    {
        EXPECT_TRUE(h.wait_until([&] { return outbox_empty(h) && !SYNC_RUNNING; }, 30s, "sync at rest"));
        VaultContext& vault = app_vault_context(h.app());
        m_gate = vault.hooks.load_sync_gate;
        vault.hooks.load_sync_gate = [] { return false; };
    }
    ~SyncHeld()
    {
        m_h.app().update([&](ui::App& app) {
            VaultContext& vault = app_vault_context(app);
            vault.hooks.load_sync_gate = m_gate;
            request_vault_sync(vault);
        });
    }
    SyncHeld(const SyncHeld&) = delete;
    SyncHeld& operator=(const SyncHeld&) = delete;

private:
    AppHarness& m_h;
    std::function<bool()> m_gate;
};

ui::Point centre_of(AppHarness& h, const std::string& id)
{
    auto b = h.find_id(id);
    EXPECT_TRUE(b) << "no element " << id;
    return b ? b->center() : ui::Point {};
}

// Types into the header's search field, replacing what it held, and waits for the list to follow.
void search(AppHarness& h, std::string_view text)
{
    auto view = hosts_view(h);
    ASSERT_TRUE(view);
    // The field spans the top of the section, right of its magnifier.
    auto section = h.find_id("hosts-view");
    ASSERT_TRUE(section);
    h.click_at({ section->origin.x + 200, section->origin.y + 32 });
    h.keys("ctrl-a");
    h.keys("backspace");
    h.type(text);
    ASSERT_TRUE(h.wait_until([&] {
        // A frame drawn since the text changed has worked the list out for it.
        return h.find_id("hosts-view") && view->read(h.app()).search_input().read(h.app()).text.str() == text;
    }, 10s, "the search"));
    h.pump_for(100ms);
}

// Chooses a sort mode from the header's sort menu.
void sort_by(AppHarness& h, std::string_view shown, std::string_view choice)
{
    h.click_text(shown);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, choice) && drawn(h, "Z-A"); }, 10s, "the sort menu"));
    h.click_text(choice);
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Oldest to newest"); }, 10s, "the sort menu to close"));
    h.pump_for(100ms);
}

// Hovers a card and clicks one of its actions.
void card_action(AppHarness& h, const Uuid& card, const std::string& action)
{
    h.hover_at(centre_of(h, card.to_string()));
    ASSERT_TRUE(h.wait_until([&] { return h.find_id(action).has_value(); }, 10s, "the card's actions"));
    h.click_id(action);
}

// Clicks the field drawn under a form label.
void click_field_under(AppHarness& h, std::string_view label)
{
    auto b = h.find_text(label);
    ASSERT_TRUE(b) << "no label " << label;
    h.click_at({ b->origin.x + 60, b->origin.y + b->size.height + 22 });
}

void double_click(AppHarness& h, ui::Point at)
{
    h.test_app().simulate_click(h.window(), at, {}, 1);
    h.test_app().simulate_click(h.window(), at, {}, 2);
}

SshHost loose_host(std::string name, std::string hostname, uint16_t port)
{
    SshHost host;
    host.name = std::move(name);
    host.hostname = std::move(hostname);
    host.port = port;
    host.auth.value = SshHostAuth::Password { "root", SecretString("") };
    return host;
}

} // namespace

TEST(HostsJourney, GroupAndHostMadeInTheirDialogsSearchedSortedDraggedAndOnTheSecondDevice)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "hana"));
    h.test_app().simulate_resize(h.window(), { 1280, 900 });
    core::testing::SshdServer* sshd = h.sshd();
    ASSERT_NE(sshd, nullptr);

    // The key the host will log in with (its public line is authorized on the fixture), and three loose hosts.
    SshKey key;
    key.name = "fixture key";
    key.private_key = h.sshd_private_key();
    const Uuid key_id = put_item(h, VaultItemKind::SshKey, json::to_value(key));
    const Uuid box_id = put_item(h, VaultItemKind::SshHost, json::to_value(loose_host("loose-box", "10.9.8.7", 2222)));
    put_item(h, VaultItemKind::SshHost, json::to_value(loose_host("22", "example.org", 2200)));
    put_item(h, VaultItemKind::SshHost, json::to_value(loose_host("gateway", "gw.example", 22)));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "loose-box") && drawn(h, "gateway"); }, 20s, "the loose hosts"));

    // "Create group" from the menu beside "Create host": the name and the cyan swatch.
    auto create = h.find_id("hosts-create-host");
    ASSERT_TRUE(create);
    h.click_at({ create->origin.x + create->size.width + 13, create->center().y });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create group"); }, 10s, "the header menu"));
    h.click_text("Create group");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("collection-dialog-content").has_value(); }, 10s, "the group dialog"));
    EXPECT_TRUE(drawn(h, "Save a new host group to your vault."));
    h.pump_for(300ms);
    h.type("  Production servers ");
    h.click_id("cyan");
    h.pump_for(200ms);
    h.screenshot("hosts-journey-group-dialog");
    h.click_id("collection-save");
    ASSERT_TRUE(h.wait_until([&] { return items(h).host_groups().size() == 1; }, 10s, "the saved group"));
    const VaultEntry<SshHostGroup> group = items(h).host_groups()[0];
    EXPECT_EQ(group.record, (SshHostGroup { "Production servers", HostGroupColor::Cyan }));
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("collection-dialog-content") && drawn(h, "0 hosts"); }, 10s,
                             "the group's card"));

    // Inside the group, "Create host" preselects it; the host logs in to the fixture with the vault's key.
    double_click(h, centre_of(h, group.id.to_string()));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "No hosts in this group yet") && drawn(h, "All Hosts"); }, 10s,
                             "the open group"));
    h.click_id("hosts-create-host");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("host-dialog-content").has_value(); }, 10s, "the host dialog"));
    EXPECT_TRUE(drawn(h, "Save a new SSH host to your vault."));
    EXPECT_TRUE(drawn(h, "Production servers")) << "the group preselected";
    h.pump_for(300ms);
    h.type("web");
    h.keys("tab");
    h.type(sshd->host());
    h.keys("tab");
    h.type(std::to_string(sshd->port()));
    h.click_text("Manual password"); // no profiles in the vault: the password mode comes first
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Direct key"); }, 10s, "the authentication modes"));
    h.click_text("Direct key");
    // The option list may still be up for a moment: a click then would only close it.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Saved key") && !drawn(h, "Manual password"); }, 10s,
                             "the key fields, the list closed"));
    EXPECT_TRUE(drawn(h, "Production Ed25519")) << "the key select's placeholder while no key is chosen";
    ASSERT_NO_FATAL_FAILURE(click_field_under(h, "Username"));
    h.type(sshd->user());
    ASSERT_NO_FATAL_FAILURE(click_field_under(h, "Saved key"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "fixture key"); }, 10s, "the vault's keys"));
    h.click_text("fixture key");
    h.pump_for(200ms);
    h.screenshot("hosts-journey-host-dialog");
    h.click_id("host-dialog-save");
    ASSERT_TRUE(h.wait_until([&] { return host_named(h, "web") != nullptr; }, 10s, "the saved host"));
    const Uuid web_id = host_named(h, "web")->id;
    {
        const SshHost& web = host_named(h, "web")->record;
        EXPECT_EQ(web.hostname, sshd->host());
        EXPECT_EQ(web.port, sshd->port());
        EXPECT_EQ(web.group_id, group.id);
        EXPECT_EQ(web.auth, (SshHostAuth { SshHostAuth::Key { key_id, sshd->user() } }));
    }
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("host-dialog-content") && drawn(h, "web"); }, 10s, "its card"));

    // Renamed through the card's "Edit": the same item, still in the group.
    card_action(h, web_id, "edit");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Edit host") && drawn(h, "Save changes"); }, 10s, "the edit dialog"));
    h.pump_for(300ms);
    h.keys("ctrl-a");
    h.type("web-prod");
    h.click_id("host-dialog-save");
    ASSERT_TRUE(h.wait_until([&] { return host_named(h, "web-prod") != nullptr; }, 10s, "the renamed host"));
    EXPECT_EQ(host_named(h, "web-prod")->id, web_id);
    EXPECT_EQ(host_named(h, "web-prod")->record.group_id, group.id);
    EXPECT_EQ(items(h).hosts().size(), 4u);
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("host-dialog-content") && drawn(h, "web-prod"); }, 10s,
                             "the renamed card"));

    // Back at "All Hosts": the group's card counts its host, which is no longer a loose card.
    h.click_text("All Hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "1 host") && drawn(h, "loose-box"); }, 10s, "all hosts"));
    EXPECT_FALSE(drawn(h, "web-prod"));

    // Searching: by name, hostname, group and port; "22" ranks the host named 22 above those on port 22.
    const std::string port = std::to_string(sshd->port());
    for (const auto& [query, first] : std::vector<std::pair<std::string, std::string>> {
             { "web", "web-prod" }, { "127.0.0", "web-prod" }, { "production", "web-prod" }, { port, "web-prod" },
             { "22", "22" } }) {
        SCOPED_TRACE(query);
        ASSERT_NO_FATAL_FAILURE(search(h, query));
        auto shown = shown_hosts(h);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), first);
    }
    {
        auto shown = shown_hosts(h);
        auto at = [&](std::string_view name) { return std::find(shown.begin(), shown.end(), name) - shown.begin(); };
        EXPECT_LT(at("gateway"), at("loose-box")) << "port 22 matches whole, 2222 only at its start";
    }
    ASSERT_NO_FATAL_FAILURE(search(h, "production"));
    EXPECT_TRUE(drawn(h, "Production servers \u00b7 " + sshd->user())) << "a grouped host names its group";
    ASSERT_NO_FATAL_FAILURE(search(h, "no such host"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "No hosts match"); }, 10s, "the no-match state"));
    ASSERT_NO_FATAL_FAILURE(search(h, ""));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Production servers"); }, 10s, "the group card again"));

    // Sorting the loose hosts: A-Z, Z-A, and back to newest first.
    ASSERT_NO_FATAL_FAILURE(sort_by(h, "Newest to oldest", "A-Z"));
    EXPECT_EQ(shown_hosts(h), (std::vector<std::string> { "22", "gateway", "loose-box" }));
    ASSERT_NO_FATAL_FAILURE(sort_by(h, "A-Z", "Z-A"));
    EXPECT_EQ(shown_hosts(h), (std::vector<std::string> { "loose-box", "gateway", "22" }));
    ASSERT_NO_FATAL_FAILURE(sort_by(h, "Z-A", "Newest to oldest"));
    EXPECT_EQ(shown_hosts(h), (std::vector<std::string> { "gateway", "22", "loose-box" }));

    // A loose host dragged onto the group with the pointer: one write.
    {
        SyncHeld held(h);
        h.hover_at(centre_of(h, box_id.to_string()));
        h.pump_for(200ms);
        const uint64_t before = vault_writes(h);
        h.test_app().simulate_drag(h.window(), centre_of(h, box_id.to_string()), centre_of(h, group.id.to_string()));
        ASSERT_TRUE(h.wait_until([&] { return host_named(h, "loose-box")->record.group_id == group.id; }, 10s,
                                 "the host moved into the group"));
        h.pump_for(300ms);
        EXPECT_EQ(vault_writes(h), before + 1);
    }
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "2 hosts") && !drawn(h, "loose-box"); }, 10s, "the group's count"));

    // The group opened shows its two hosts; "All Hosts" leaves it.
    double_click(h, centre_of(h, group.id.to_string()));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "web-prod") && drawn(h, "loose-box"); }, 10s, "the group's hosts"));
    EXPECT_EQ(shown_hosts(h), (std::vector<std::string> { "web-prod", "loose-box" }));
    EXPECT_FALSE(drawn(h, "gateway"));
    h.click_text("All Hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "gateway") && drawn(h, "2 hosts"); }, 10s, "all hosts again"));
    auto view = hosts_view(h);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->read(h.app()).open_group().has_value());

    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));
    const auto groups = library(items(h).host_groups());
    const auto hosts = library(items(h).hosts());

    // The second device lists the same groups and hosts.
    auto two = second_device(h, "hana");
    ASSERT_TRUE(two);
    ASSERT_TRUE(two->wait_until([&] { return library(items(*two).hosts()) == hosts && library(items(*two).host_groups()) == groups; },
                                30s, "the same groups and hosts"));
    ASSERT_TRUE(two->wait_until([&] { return drawn(*two, "Production servers") && drawn(*two, "2 hosts") && drawn(*two, "gateway"); },
                                20s, "the second device's hosts list"));
}

TEST(HostsJourney, ADropOfAHostThatSyncRemovedDuringTheDragWritesNothing)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "hugo"));
    const Uuid group = put_item(h, VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Lab", HostGroupColor::Green }));
    const SshHost doomed_host = loose_host("doomed", "10.0.0.9", 22);
    const Uuid doomed = put_item(h, VaultItemKind::SshHost, json::to_value(doomed_host));
    put_item(h, VaultItemKind::SshHost, json::to_value(loose_host("stays", "10.0.0.8", 22)));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "doomed") && drawn(h, "Lab"); }, 20s, "the cards"));
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));

    // The pointer picks the card up and carries it over the group.
    const ui::Point from = centre_of(h, doomed.to_string());
    const ui::Point to = centre_of(h, group.to_string());
    h.hover_at(from);
    h.pump_for(200ms);
    h.test_app().simulate_mouse_down(h.window(), from);
    h.test_app().simulate_mouse_move(h.window(), { from.x + 12, from.y }, ui::MouseButton::Left);
    h.test_app().simulate_mouse_move(h.window(), to, ui::MouseButton::Left);
    ASSERT_TRUE(h.wait_until([&] { return h.window().has_active_drag(); }, 10s, "the drag"));

    // Meanwhile a pull brings the host's deletion by another device: its sealed last content, marked deleted.
    h.app().update([&](ui::App& app) {
        VaultContext& vault = app_vault_context(app);
        auto sealed = seal_vault_item(vault.vault->key, vault.vault->id, doomed, VaultItemKind::SshHost,
                                      json::to_value(doomed_host));
        ASSERT_TRUE(sealed.has_value()) << sealed.error().to_string();
        ServerVaultItem gone;
        gone.id = doomed;
        gone.blob.assign(sealed->begin(), sealed->end());
        gone.is_deleted = true;
        gone.version = 1000;
        auto applied = apply_pull_items(app_vault_context(app), std::span<const ServerVaultItem>(&gone, 1));
        ASSERT_TRUE(applied.has_value()) << applied.error().to_string();
    });
    ASSERT_TRUE(h.wait_until([&] { return host_named(h, "doomed") == nullptr; }, 10s, "the host removed"));
    {
        SyncHeld held(h);
        const uint64_t before = vault_writes(h);
        h.test_app().simulate_mouse_up(h.window(), to);
        h.pump_for(500ms);
        EXPECT_EQ(vault_writes(h), before);
        EXPECT_TRUE(outbox_empty(h));
    }
    EXPECT_EQ(items(h).hosts().size(), 1u);
    for (const auto& e : items(h).hosts())
        EXPECT_FALSE(e.record.group_id.has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "0 hosts") && !drawn(h, "doomed"); }, 10s, "the list without it"));
}

TEST(HostsJourney, InstallSshKeyWithTheServerStoppedKeepsTheDialogOpenWithTheError)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "ines"));
    const FixtureHost fixture = save_fixture_host(h, "stopped-host");
    ASSERT_NO_FATAL_FAILURE(trust_fixture(h));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "stopped-host"); }, 20s, "the host's card"));

    h.stop_sshd();
    ASSERT_NO_FATAL_FAILURE(card_action(h, fixture.host_id, "install-key"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install Public Key"); }, 10s, "the install dialog"));
    h.pump_for(300ms);
    h.click_id("install-key-submit");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "SSH key install failed"); }, 60s, "the failure toast"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install Key"); }, 10s, "the buttons back"));

    // Still open, idle, with the error in its message line and the same text in the toast.
    auto view = hosts_view(h);
    ASSERT_TRUE(view);
    auto open = view->read(h.app()).install_dialog().view();
    ASSERT_TRUE(open) << "the dialog closed";
    const InstallSshKeyState& state = open->read(h.app()).content.read(h.app()).state();
    EXPECT_FALSE(state.installing);
    ASSERT_TRUE(state.message.has_value());
    EXPECT_NE(state.message->find("refused"), std::string::npos) << "not the connection's error: " << *state.message;
    std::string all;
    for (const auto& t : h.drawn_texts())
        all += t + "\n";
    const std::string start = state.message->substr(0, 24);
    size_t first = all.find(start);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_NE(all.find(start, first + 1), std::string::npos) << "shown once only:\n" << all;
    h.screenshot("hosts-journey-install-failed");

    // Nothing was switched, and Cancel closes it.
    EXPECT_EQ(host_named(h, "stopped-host")->record.auth, fixture.host.auth);
    h.click_id("install-key-cancel");
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("install-key-dialog-content"); }, 10s, "the dialog to close"));
}

// Account A installs a key on its host, asking the host to use it or not; the server answers only once B is in
// front. B's workspace shows nothing of it and B's vault takes nothing; when A is back, A's dialog is closed, A is
// told (its toast kept its time while B was in front) and, when asked, A's host logs in with the key.
TEST(HostsJourney, AnInstallThatEndsWhileAnotherAccountIsInFrontBelongsToTheAccountThatStartedIt)
{
    for (bool link : { true, false }) {
        SCOPED_TRACE(link ? "the host asked to use the key" : "the host keeps its key");
        HarnessOptions options;
        options.sshd = true;
        AppHarness h(options);
        std::vector<Uuid> accounts;
        ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "bystander", "installer" }, accounts));
        const Uuid account_b = accounts[0], account_a = accounts[1];

        const FixtureHost fixture = save_fixture_host(h, "keyed-host");
        ASSERT_NO_FATAL_FAILURE(trust_fixture(h));
        const auto second = save_new_key(h, "second key");
        ASSERT_TRUE(second);
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "keyed-host"); }, 20s, "the host's card"));

        // The pointer may rest where the card now is since the sign-up: it comes from elsewhere, as a hover does.
        h.hover_at({ 5, 300 });
        ASSERT_NO_FATAL_FAILURE(card_action(h, fixture.host_id, "install-key"));
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install Public Key"); }, 10s, "the install dialog"));
        h.pump_for(300ms);
        h.click_text("fixture key"); // the select shows the host's own key first
        ASSERT_TRUE(h.wait_until([&] { return h.find_text("second key").has_value(); }, 10s, "the key options"));
        h.click_text("second key");
        h.pump_for(300ms);
        auto view = hosts_view(h);
        ASSERT_TRUE(view);
        auto open = view->read(h.app()).install_dialog().view();
        ASSERT_TRUE(open);
        // Held here, so that the dialog's state stays readable whatever the switch does to the dialog.
        ui::Entity<InstallSshKeyDialog> dialog = open->read(h.app()).content;
        if (!link) {
            h.click_id("link-after-install");
            h.pump_for(300ms);
        }
        ASSERT_EQ(dialog.read(h.app()).state().link_after_install, link);

        ASSERT_NO_FATAL_FAILURE(signal_fixture_listener(h, SIGSTOP));
        h.click_id("install-key-submit");
        bool started = h.wait_until([&] { return dialog.read(h.app()).state().installing; }, 10s, "the install under way");
        auto switched = switch_account(h.app(), account_b);
        bool in_b = switched && h.wait_until([&] { return active_account_id(h.app()) == account_b && !drawn(h, "keyed-host"); },
                                             20s, "B's workspace");
        ASSERT_NO_FATAL_FAILURE(signal_fixture_listener(h, SIGCONT));
        ASSERT_TRUE(started && in_b);
        const std::string blob = second->key.public_key.substr(0, second->key.public_key.rfind(' '));
        ASSERT_TRUE(h.wait_until([&] { return read_file(h.sshd()->home() / ".ssh" / "authorized_keys").find(blob)
                                              != std::string::npos; },
                                 30s, "the key on the server"));
        ASSERT_TRUE(h.wait_until([&] { return !dialog.read(h.app()).state().installing; }, 30s, "the install's end"));
        // Longer than a toast shows: A's toast must not have counted down unseen meanwhile.
        h.pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(default_toast_duration + 1s));
        for (const char* text : { "Public key installed", "SSH key install failed" })
            EXPECT_FALSE(drawn(h, text)) << text << " in B's workspace";
        EXPECT_TRUE(items(h).hosts().empty()) << "B's vault took a host";

        ASSERT_TRUE(switch_account(h.app(), account_a).has_value());
        ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "Public key installed"); },
                                 20s, "A told of its install"));
        EXPECT_TRUE(drawn_anywhere(h, link ? "Installed on 1 host. That host will use this key next time." : "Installed on 1 host."));
        // The install ended while A's dialog was set aside: it closed it there, and it does not come back.
        h.pump_for(500ms);
        EXPECT_FALSE(drawn(h, "Install Public Key")) << "A's install dialog came back after its install had ended";
        auto a_view = hosts_view(h);
        ASSERT_TRUE(a_view);
        EXPECT_FALSE(a_view->read(h.app()).install_dialog().view().has_value());
        const VaultEntry<SshHost>* host = host_named(h, "keyed-host");
        ASSERT_NE(host, nullptr);
        const auto* key = std::get_if<SshHostAuth::Key>(&host->record.auth.value);
        ASSERT_NE(key, nullptr);
        if (link) {
            EXPECT_EQ(key->key_id, second->id) << "A's host was not switched to the installed key";
        } else {
            EXPECT_EQ(key->key_id, fixture.key_id) << "A's host was switched though it was not asked to";
        }
        EXPECT_EQ(key->username, h.sshd()->user());
    }
}
