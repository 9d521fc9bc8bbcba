// The known hosts section end to end: the real set-up in the harness against the reference server and an OpenSSH
// sshd with an RSA host key. "Import Local" reads a real known_hosts in a temporary HOME (ssh-keyscan output, a
// hashed copy, comments, a broken line), the imported key then lets the host connect without a question, the
// notices for a second import, a file of hashed lines only and no file, and a second device lists the same entry.
// The host-key question (Accept Once, Accept & Save, a changed key replaced in place), and the install-SSH-key
// dialog putting a second key into the fixture's authorized_keys, after which the host logs in with it. An import
// read across a switch of accounts is dropped, not checked against or told to the account then in front.
#include "app/accounts/session_manager.h"
#include "app/context/app_hosts.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/ssh/host_auth.h"
#include "app/storage/known_hosts.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/terminal/tab_openers.h"
#include "app/testing/journey.h"
#include "app/testing/ssh_tab.h"
#include "app/vault/vault_store.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

// HOME points at a folder of the test's own for as long as it lives; the old value comes back after.
class TempHome {
public:
    TempHome()
    {
        if (const char* old = std::getenv("HOME"))
            m_old = old;
        std::filesystem::create_directories(ssh_dir());
        ::setenv("HOME", m_dir.path().c_str(), 1);
    }
    ~TempHome()
    {
        if (m_old)
            ::setenv("HOME", m_old->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::filesystem::path ssh_dir() const { return m_dir.path() / ".ssh"; }
    std::filesystem::path known_hosts() const { return ssh_dir() / "known_hosts"; }

private:
    core::testing::TempDir m_dir;
    std::optional<std::string> m_old;
};

// Clicks "Import Local" and waits for the toast or dialog title.
void import_local(AppHarness& h, std::string_view expected)
{
    h.click_text("Import Local");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, expected); }, 10s, expected));
}

TEST(KnownHostsJourney, ImportLocalThenConnectWithoutAQuestionAndTheSecondDeviceListsIt)
{
    core::testing::SshdOptions sshd_options;
    sshd_options.host_key_types = { "rsa" };
    auto sshd = core::testing::SshdServer::start(sshd_options);
    ASSERT_TRUE(sshd.has_value()) << sshd.error().to_string();
    core::testing::TempDir keys;
    auto client_key = core::testing::make_client_key(keys.path(), "ed25519");
    ASSERT_TRUE(client_key.has_value()) << client_key.error().to_string();
    ASSERT_TRUE((*sshd)->authorize(*client_key).has_value());
    const uint16_t port = (*sshd)->port();

    // The user's own known_hosts: what ssh-keyscan reports, a hashed copy of it, comments and a broken line.
    auto scanned = core::testing::run_program({ "ssh-keyscan", "-p", std::to_string(port), "-t", "rsa", "127.0.0.1" });
    ASSERT_TRUE(scanned.has_value()) << scanned.error().to_string();
    ASSERT_NE(scanned->find("ssh-rsa "), std::string::npos) << *scanned;
    TempHome home;
    write_file(home.ssh_dir() / "hashed", *scanned);
    ASSERT_TRUE(core::testing::run_program({ "ssh-keygen", "-H", "-f", (home.ssh_dir() / "hashed").string() }).has_value());
    std::ifstream hashed_in(home.ssh_dir() / "hashed");
    std::string hashed((std::istreambuf_iterator<char>(hashed_in)), std::istreambuf_iterator<char>());
    ASSERT_NE(hashed.find("|1|"), std::string::npos);
    write_file(home.known_hosts(), "# my servers\n" + *scanned + hashed + "broken-line ssh-ed25519\n\n");

    AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "kira"));
    one.click_text("Known hosts");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "No known hosts..."); }, 10s, "the empty known hosts list"));

    // Only the plain entry is offered, "[127.0.0.1]:port" read as host and port.
    ASSERT_NO_FATAL_FAILURE(import_local(one, "Import 1 known host"));
    EXPECT_TRUE(drawn(one, "Skipped 1 hashed or wildcard host and 1 unreadable line.")) << "what the file held besides";
    EXPECT_TRUE(drawn(one, "127.0.0.1"));
    EXPECT_TRUE(drawn(one, ":" + std::to_string(port)));
    one.pump_for(300ms);
    one.screenshot("known-hosts-import-dialog");
    one.click_id("known-hosts-import-confirm");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Imported 1 known host."); }, 10s, "the success toast"));
    ASSERT_TRUE(one.wait_until([&] { return !one.find_id("known-hosts-import-dialog"); }, 10s, "the dialog to close"));
    one.pump_for(500ms);
    const auto& known = one.app().global<VaultItems>().known_hosts();
    ASSERT_EQ(known.size(), 1u);
    const SshKnownHost imported = known[0].record;
    EXPECT_EQ(imported.hostname, "127.0.0.1");
    EXPECT_EQ(imported.port, port);
    EXPECT_EQ(imported.key_type, "rsa-sha2-512");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "127.0.0.1:" + std::to_string(port)); }, 10s, "the card"));

    // A second import finds nothing new; only hashed lines, nothing parsable; no file, the read error.
    ASSERT_NO_FATAL_FAILURE(import_local(one, "Nothing new to import"));
    write_file(home.known_hosts(), "# hashed only\n" + hashed);
    ASSERT_NO_FATAL_FAILURE(import_local(one, "Nothing to import"));
    std::filesystem::remove(home.known_hosts());
    ASSERT_NO_FATAL_FAILURE(import_local(one, "Known hosts import failed"));
    auto squeezed = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    auto drawn_joined = [&](const std::string& text) {
        std::string joined;
        for (const auto& line : one.drawn_texts())
            joined += squeezed(line);
        return joined.find(squeezed(text)) != std::string::npos;
    };
    EXPECT_TRUE(one.wait_until([&] { return drawn_joined("Failed to read " + home.known_hosts().string() + ": open:"); },
                               10s, "the file the import could not read"));
    // A named pipe that nobody writes to: the window goes on and the toast says why. The toast's lines are joined
    // without their spaces, as the long path wraps anywhere.
    ASSERT_TRUE(one.wait_until([&] { return !drawn(one, "Known hosts import failed"); }, 20s, "the last toast to go"));
    ASSERT_EQ(::mkfifo(home.known_hosts().c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(import_local(one, "Known hosts import failed"));
    EXPECT_TRUE(one.wait_until([&] { return drawn_joined(home.known_hosts().string() + " is not a regular file"); }, 10s,
                               "the reason"));
    EXPECT_TRUE(drawn(one, "Import Local")) << "the window still draws";
    std::filesystem::remove(home.known_hosts());
    EXPECT_EQ(one.app().global<VaultItems>().known_hosts().size(), 1u);

    // The imported RSA key is the one the server presents under the engine's name: the host connects with no question.
    SshKey key;
    key.name = "journey key";
    key.private_key = client_key->private_key;
    Uuid key_id = put_item(one, VaultItemKind::SshKey, json::to_value(key));
    SshHost host;
    host.name = "rsa-host";
    host.hostname = (*sshd)->host();
    host.port = port;
    host.auth.value = SshHostAuth::Key { key_id, (*sshd)->user() };
    put_item(one, VaultItemKind::SshHost, json::to_value(host));
    one.click_text("Hosts");
    ASSERT_NO_FATAL_FAILURE(open_host_card(one, "rsa-host"));
    ASSERT_TRUE(one.wait_until([&] { return in_state<ssh_state::Connected>(one) || drawn(one, "Host Key Changed")
                                            || drawn(one, "Verify Host Fingerprint"); },
                               30s, "the connection"));
    EXPECT_TRUE(in_state<ssh_state::Connected>(one));
    EXPECT_FALSE(drawn(one, "Host Key Changed"));
    EXPECT_FALSE(drawn(one, "Verify Host Fingerprint"));
    EXPECT_EQ(one.app().global<VaultItems>().known_hosts().size(), 1u);
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "the writes pushed"));

    // The second device lists the same known host.
    auto device = second_device(one, "kira");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    ASSERT_TRUE(two.wait_until([&] { return two.app().global<VaultItems>().known_hosts().size() == 1; }, 30s,
                               "the known host synced"));
    EXPECT_EQ(two.app().global<VaultItems>().known_hosts()[0].record, imported);
    two.click_text("Known hosts");
    ASSERT_TRUE(two.wait_until([&] { return drawn(two, "127.0.0.1:" + std::to_string(port)); }, 10s, "the card there"));
}

} // namespace

namespace {

// Closes the active SSH tab with the keyboard, as a user does once its terminal has the keys: a terminal keeps
// ctrl-w for its shell, so the tab closes on ctrl-shift-w.
void close_active_tab(AppHarness& h)
{
    auto manager = tab_manager(h.app());
    ASSERT_TRUE(manager);
    size_t before = manager->read(h.app()).tabs().size();
    auto in_terminal = [&] {
        auto contexts = h.window().context_stack();
        return std::any_of(contexts.begin(), contexts.end(), [](const ui::KeyContext& c) { return c.contains("Terminal"); });
    };
    ASSERT_TRUE(h.wait_until(in_terminal, 10s, "the connected tab's terminal to take the keys"));
    h.keys("ctrl-shift-w");
    ASSERT_TRUE(h.wait_until([&] { return manager->read(h.app()).tabs().size() < before; }, 10s, "the tab to close"));
}

} // namespace

TEST(KnownHostsJourney, PromptAcceptOnceThenSaveThenAChangedKeyReplacedInPlace)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "kira"));
    ASSERT_NE(h.sshd(), nullptr);
    auto listed = core::testing::run_program({ "ssh-keygen", "-l", "-E", "sha256", "-f",
                                               (h.sshd()->dir() / "host_ed25519.pub").string() });
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    // "256 SHA256:... comment (ED25519)": the second field.
    std::string fingerprint = listed->substr(listed->find(' ') + 1);
    fingerprint = fingerprint.substr(0, fingerprint.find(' '));
    ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << *listed;

    const SshHost host = save_fixture_host(h, "prompt-host").host;
    const auto& items = [&]() -> const VaultItems& { return h.app().global<VaultItems>(); };

    // The first visit asks with the server's own fingerprint; "Accept Once" connects and stores nothing.
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "prompt-host"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Verify Host Fingerprint"); }, 30s, "the question"));
    EXPECT_TRUE(drawn_anywhere(h, fingerprint));
    h.click_text("Accept Once");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected"));
    EXPECT_TRUE(items().known_hosts().empty());
    ASSERT_NO_FATAL_FAILURE(close_active_tab(h));

    // The next visit asks again; "Accept & Save" stores one known host, listed in the known hosts section.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "prompt-host"); }, 10s, "the hosts list"));
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "prompt-host"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Accept & Save"); }, 30s, "the question again"));
    h.click_text("Accept & Save");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected again"));
    ASSERT_EQ(items().known_hosts().size(), 1u);
    EXPECT_EQ(items().known_hosts()[0].record.fingerprint, fingerprint);
    const Uuid stored_id = items().known_hosts()[0].id;
    ASSERT_NO_FATAL_FAILURE(close_active_tab(h));
    h.click_text("Known hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, host.hostname + ":" + std::to_string(host.port)); }, 10s,
                             "the stored known host"));

    // A stored key with another fingerprint (and an older one of the same type): "Host Key Changed" shows both;
    // "Replace Known Host" keeps the first item's id and drops the other.
    SshKnownHost stale { host.hostname, host.port, "ssh-ed25519", "SHA256:stalestalestalestalestalestalestalestale" };
    h.app().update([&](ui::App& app) {
        std::vector<VaultItemWrite> batch {
            { VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, stored_id, json::to_value(stale) } },
            { VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt, json::to_value(stale) } },
        };
        ASSERT_TRUE(write_vault_item(app_vault_context(app), batch).has_value());
    });
    ASSERT_EQ(items().known_hosts().size(), 2u);
    h.click_text("Hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "prompt-host"); }, 10s, "the hosts list"));
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "prompt-host"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Host Key Changed"); }, 30s, "the changed key"));
    EXPECT_TRUE(drawn(h, "Expected"));
    EXPECT_TRUE(drawn(h, "Presented"));
    EXPECT_TRUE(drawn_anywhere(h, stale.fingerprint));
    EXPECT_TRUE(drawn_anywhere(h, fingerprint));
    h.pump_for(300ms);
    h.screenshot("known-hosts-host-key-changed");
    h.click_text("Replace Known Host");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected after the replace"));
    ASSERT_EQ(items().known_hosts().size(), 1u);
    EXPECT_EQ(items().known_hosts()[0].id, stored_id);
    EXPECT_EQ(items().known_hosts()[0].record.fingerprint, fingerprint);
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));
    const SshKnownHost trusted = items().known_hosts()[0].record;

    // The second device lists the same known host under the same id.
    auto device = second_device(h, "kira");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    ASSERT_TRUE(two.wait_until([&] { return two.app().global<VaultItems>().known_hosts().size() == 1; }, 30s,
                               "the known host synced"));
    EXPECT_EQ(two.app().global<VaultItems>().known_hosts()[0].id, stored_id);
    EXPECT_EQ(two.app().global<VaultItems>().known_hosts()[0].record, trusted);
}

namespace {

// Hovers the host's card and clicks its "Install SSH key" action.
void install_key_action(AppHarness& h, const Uuid& host_id)
{
    auto card = h.find_id(host_id.to_string());
    ASSERT_TRUE(card) << "no card for the host";
    h.hover_at(card->center());
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("install-key").has_value(); }, 10s, "the card's actions"));
    h.click_id("install-key");
}

} // namespace

TEST(KnownHostsJourney, InstallSshKeyOnATrustedHostThenLogInWithIt)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "kira"));
    ASSERT_NE(h.sshd(), nullptr);
    const Uuid host_id = Uuid::new_v7();
    const Uuid first_key = Uuid::new_v7();
    SshHost host;
    host.name = "install-host";
    host.hostname = h.sshd()->host();
    host.port = h.sshd()->port();
    host.auth.value = SshHostAuth::Key { first_key, h.sshd()->user() };
    put_item(h, VaultItemKind::SshHost, json::to_value(host), host_id);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "install-host"); }, 20s, "the host's card"));

    // No keys in the vault; then a key but no trusted host key.
    ASSERT_NO_FATAL_FAILURE(install_key_action(h, host_id));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "No SSH keys available"); }, 10s, "the no-keys notice"));
    SshKey fixture_key;
    fixture_key.name = "fixture key";
    fixture_key.private_key = h.sshd_private_key();
    put_item(h, VaultItemKind::SshKey, json::to_value(fixture_key), first_key);
    ASSERT_NO_FATAL_FAILURE(install_key_action(h, host_id));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Trust this host first"); }, 10s, "the untrusted notice"));

    // Trusted, and a second key to install.
    ASSERT_NO_FATAL_FAILURE(trust_fixture(h));
    const auto second = save_new_key(h, "second key");
    ASSERT_TRUE(second);

    ASSERT_NO_FATAL_FAILURE(install_key_action(h, host_id));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install Public Key"); }, 10s, "the install dialog"));
    h.pump_for(300ms);
    h.click_text("fixture key"); // the select shows the host's own key first
    ASSERT_TRUE(h.wait_until([&] { return h.find_text("second key").has_value(); }, 10s, "the key options"));
    h.click_text("second key");
    h.pump_for(300ms);
    h.screenshot("install-key-dialog");
    h.click_id("install-key-submit");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Public key installed"); }, 30s, "the installed toast"));
    EXPECT_TRUE(drawn_anywhere(h, "Installed on 1 host. That host will use this key next time."));

    // The key is in the session home's authorized_keys once, with the modes OpenSSH wants.
    const auto ssh_dir = h.sshd()->home() / ".ssh";
    std::string authorized = read_file(ssh_dir / "authorized_keys");
    std::string blob = second->key.public_key.substr(0, second->key.public_key.rfind(' '));
    size_t first = authorized.find(blob);
    ASSERT_NE(first, std::string::npos) << authorized;
    EXPECT_EQ(authorized.find(blob, first + 1), std::string::npos) << "installed twice";
    using P = std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(ssh_dir).permissions() & P::all, P::owner_all);
    EXPECT_EQ(std::filesystem::status(ssh_dir / "authorized_keys").permissions() & P::all, P::owner_read | P::owner_write);

    // The host now names the second key, and logs in with it.
    auto stored = [&]() -> std::optional<SshHost> {
        for (const auto& e : h.app().global<VaultItems>().hosts())
            if (e.id == host_id)
                return e.record;
        return std::nullopt;
    };
    ASSERT_TRUE(h.wait_until([&] {
        auto s = stored();
        auto* key = s ? std::get_if<SshHostAuth::Key>(&s->auth.value) : nullptr;
        return key && key->key_id == second->id;
    }, 10s, "the host switched to the key"));
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("install-key-dialog-content"); }, 10s, "the dialog to close"));
    h.pump_for(500ms);
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "install-host"));
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h) || in_state<ssh_state::Failed>(h); }, 30s,
                             "the connection with the installed key"));
    EXPECT_TRUE(in_state<ssh_state::Connected>(h));
    ASSERT_NO_FATAL_FAILURE(close_active_tab(h));

    // Again: already there.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "install-host"); }, 10s, "the hosts list"));
    ASSERT_NO_FATAL_FAILURE(install_key_action(h, host_id));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install Public Key"); }, 10s, "the install dialog again"));
    h.pump_for(300ms);
    h.click_id("install-key-submit");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Public key already installed"); }, 30s, "the already-installed toast"));
}

// Account A starts "Import Local" and the file comes back once B is in front. It is neither checked against B's known
// hosts nor told to B (whose vault holds the entry already), and no vault takes anything; back in A, the import
// offers the entry and writes it to A's vault alone.
TEST(KnownHostsJourney, AnImportReadAcrossASwitchOfAccountsLeavesBothVaultsAlone)
{
    core::testing::TempDir keys;
    auto host_key = core::testing::make_client_key(keys.path(), "ed25519");
    ASSERT_TRUE(host_key.has_value()) << host_key.error().to_string();
    TempHome home;
    write_file(home.known_hosts(), "imported.example.test " + host_key->public_key + "\n");
    LocalKnownHosts file = parse_known_hosts(read_file(home.known_hosts()));
    ASSERT_EQ(file.entries.size(), 1u);
    const LocalKnownHost& line = file.entries[0];
    const SshKnownHost entry { line.host, line.port, canonical_host_key_type(line.key_type), line.fingerprint };

    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "bystander"));
    auto account_b = active_account_id(h.app());
    ASSERT_TRUE(account_b);
    put_item(h, VaultItemKind::SshKnownHost, json::to_value(entry));
    begin_adding_account(h.app(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "importer"));
    auto account_a = active_account_id(h.app());
    ASSERT_TRUE(account_a && *account_a != *account_b);
    h.click_text("Known hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "No known hosts..."); }, 10s, "A's empty known hosts list"));
    auto section = vault_section(h);
    auto view = section ? section->downcast<KnownHostsView>() : std::nullopt;
    ASSERT_TRUE(view);

    // The file is read on another thread, but its result reaches the window only on a later turn of the loop: the
    // switch comes first.
    view->update(h.app(), [&](KnownHostsView& v, auto&) { v.import_local(h.window(), h.app()); });
    ASSERT_TRUE(switch_account(h.app(), *account_b).has_value());
    ASSERT_TRUE(h.wait_until([&] { return !view->read(h.app()).importing(); }, 10s, "the read's end"));
    h.pump_for(500ms);
    for (const char* text : { "Nothing new to import", "Import 1 known host", "Known hosts imported" })
        EXPECT_FALSE(drawn(h, text)) << text << " in B's workspace";
    ASSERT_EQ(h.app().global<VaultItems>().known_hosts().size(), 1u) << "B's vault";

    ASSERT_TRUE(switch_account(h.app(), *account_a).has_value());
    ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "No known hosts..."); }, 20s,
                             "A's known hosts again"));
    EXPECT_TRUE(h.app().global<VaultItems>().known_hosts().empty()) << "A's vault took the entry unasked";
    ASSERT_NO_FATAL_FAILURE(import_local(h, "Import 1 known host"));
    h.click_id("known-hosts-import-confirm");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Imported 1 known host."); }, 10s, "the success toast"));
    ASSERT_EQ(h.app().global<VaultItems>().known_hosts().size(), 1u);
    EXPECT_EQ(h.app().global<VaultItems>().known_hosts()[0].record, entry);

    ASSERT_TRUE(switch_account(h.app(), *account_b).has_value());
    ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_b; }, 20s, "B again"));
    EXPECT_EQ(h.app().global<VaultItems>().known_hosts().size(), 1u) << "B's vault took A's import";
}
