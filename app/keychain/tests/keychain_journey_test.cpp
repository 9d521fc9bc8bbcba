// The keychain in the real program against the reference server and the sshd fixture, with OpenSSH's ssh-keygen
// and ssh as the judges: keys generated and imported in the key dialog read back with ssh-keygen, an exported key
// lands in ~/.ssh as OpenSSH expects, a key installed on two fixture hosts logs in with our engine and with ssh,
// the local keys import takes only the new keys, and a second device receives and loses keys with the first. An
// install on hosts that ends while another account is in front belongs to the account that started it.
#include "app/accounts/session_manager.h"
#include "app/keychain/install_hosts_dialog.h"
#include "app/keychain/key_dialog.h"
#include "app/keychain/keychain_view.h"
#include "app/keychain/local_keys_dialog.h"
#include "app/keychain/identity_dialog.h"
#include "app/keychain/key_operations.h"
#include "terminal_ui/view/terminal_view.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/storage/privacy_state.h"
#include "ui/test/fake_platform.h"
#include "app/ssh/key_install.h"
#include "app/testing/journey.h"
#include "app/testing/ssh_tab.h"
#include "app/vault/vault_items.h"
#include "app/vault/vault_store.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/vault_view.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace vh::app {
// From the terminal tab openers, whose header cannot share a file with the key dialog's: both declare a shell kind.
std::optional<ui::Entity<term_ui::TerminalView>> active_terminal_view(ui::App& app);
}

namespace {

// Runs a shell command; its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = popen((command + " 2>" + (std::filesystem::temp_directory_path() / "keychain-journey-stderr").string()).c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (pclose(pipe) == 0)
        return out;
    std::ifstream err(std::filesystem::temp_directory_path() / "keychain-journey-stderr");
    std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), std::string(std::istreambuf_iterator<char>(err), {}).c_str());
    return std::nullopt;
}

std::string first_two_fields(std::string_view line)
{
    size_t a = line.find(' ');
    size_t b = a == std::string_view::npos ? a : line.find_first_of(" \n", a + 1);
    return std::string(line.substr(0, b));
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

mode_t mode_of(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

VaultContext& vault(AppHarness& h) { return app_vault_context(h.app()); }

const VaultEntry<SshKey>* key_named(AppHarness& h, std::string_view name)
{
    for (const auto& e : vault(h).items().keys())
        if (e.record.name == name)
            return &e;
    return nullptr;
}

const SshHost* host_with(AppHarness& h, const Uuid& id)
{
    for (const auto& e : vault(h).items().hosts())
        if (e.id == id)
            return &e.record;
    return nullptr;
}

std::optional<ui::Entity<KeychainView>> keychain(AppHarness& h)
{
    auto section = vault_section(h);
    return section ? section->downcast<KeychainView>() : std::nullopt;
}

std::optional<ui::Entity<KeyDialog>> key_dialog(AppHarness& h)
{
    auto view = keychain(h);
    if (!view)
        return std::nullopt;
    auto dialog = view->read(h.app()).key_dialog().view();
    if (!dialog)
        return std::nullopt;
    return dialog->read(h.app()).content;
}

// Text fields take the text as typed into their inputs; the private key area reports it as a paste does.
void set_field(AppHarness& h, KeyFormField field, const std::string& text)
{
    auto dialog = key_dialog(h);
    ASSERT_TRUE(dialog.has_value());
    dialog->read(h.app()).form().update(h.app(), [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
        if (field == KeyFormField::PrivateKey)
            f.handle_field_change(field, text, fcx);
        else
            (void)f.set_value(field, text, fcx);
    });
}

void choose_type(AppHarness& h, SshKeyType type)
{
    auto dialog = key_dialog(h);
    ASSERT_TRUE(dialog.has_value());
    dialog->read(h.app()).key_type_select().update(h.app(), [&](auto& s, auto&) {
        s.selected = type;
        s.on_change(type, h.window(), h.app());
    });
}

class KeychainJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("keychain-journey-" + Uuid::new_v4().to_string());
        home = root / "home";
        fs::create_directories(home);
        if (const char* previous = std::getenv("HOME"))
            saved_home = previous;
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_home)
            setenv("HOME", saved_home->c_str(), 1);
        std::error_code ec;
        fs::permissions(home / ".ssh", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }

    fs::path root, home;
    std::optional<std::string> saved_home;
};

void open_keychain(AppHarness& h)
{
    h.click_text("Keychain");
    ASSERT_TRUE(h.wait_until([&] { return keychain(h).has_value(); }, 10s, "keychain view"));
}

// Generates a key of `type` in the key dialog and saves it under `name`.
void generate_and_save(AppHarness& h, const std::string& name, SshKeyType type, const std::string& passphrase)
{
    h.click_id("keychain-create-key");
    ASSERT_TRUE(h.wait_until([&] { return key_dialog(h).has_value() && drawn(h, "Generate key pair"); }, 10s, "key dialog"));
    h.pump_for(200ms);
    set_field(h, KeyFormField::Name, name);
    set_field(h, KeyFormField::Passphrase, passphrase);
    choose_type(h, type);
    h.click_text("Generate key pair");
    // RSA 4096 searches for primes for a random while, which a busy machine with a sanitized build stretches past a
    // minute.
    ASSERT_TRUE(h.wait_until([&] { return key_dialog(h) && key_dialog(h)->read(h.app()).preview().has_value(); }, 240s,
                             "generated key"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Generated public key"); }, 10s, "preview"));
    h.click_id("key-save");
    ASSERT_TRUE(h.wait_until([&] { return key_named(h, name) != nullptr; }, 30s, "saved key"));
    ASSERT_TRUE(h.wait_until([&] { return !key_dialog(h).has_value(); }, 10s, "dialog closed"));
}

// The saved key agrees with ssh-keygen: the public key it derives and the fingerprint of the public line.
void expect_agrees_with_ssh_keygen(AppHarness& h, const fs::path& dir, const std::string& name, const std::string& passphrase)
{
    SCOPED_TRACE(name);
    const auto* entry = key_named(h, name);
    ASSERT_NE(entry, nullptr);
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), ' ', '_');
    fs::path file = dir / (stem + ".key");
    write_file(file, std::string(entry->record.private_key.view()) + "\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    auto derived = run("ssh-keygen -y -P '" + passphrase + "' -f " + file.string());
    ASSERT_TRUE(derived.has_value()) << "ssh-keygen cannot read the saved private key";
    EXPECT_EQ(first_two_fields(*derived), first_two_fields(entry->record.public_key));
    write_file(dir / (stem + ".pub"), entry->record.public_key + "\n");
    auto listed = run("ssh-keygen -lf " + (dir / (stem + ".pub")).string());
    ASSERT_TRUE(listed.has_value());
    EXPECT_NE(listed->find(entry->record.fingerprint + " "), std::string::npos) << *listed;
    EXPECT_EQ(entry->record.is_encrypted, !passphrase.empty());
}

TEST_F(KeychainJourney, KeysAgreeWithOpenSshAndAnInstalledKeyLogsIn)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(std::move(options));
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "keyuser"));
    ASSERT_NO_FATAL_FAILURE(open_keychain(h));
    EXPECT_TRUE(drawn(h, "No profiles or keys yet"));
    fs::path work = root / "work";
    fs::create_directories(work);

    // Generated keys.
    ASSERT_NO_FATAL_FAILURE(generate_and_save(h, "gen ed", SshKeyType::Ed25519, "secret"));
    ASSERT_NO_FATAL_FAILURE(expect_agrees_with_ssh_keygen(h, work, "gen ed", "secret"));
    ASSERT_NO_FATAL_FAILURE(generate_and_save(h, "gen rsa2048", SshKeyType::Rsa2048, ""));
    ASSERT_NO_FATAL_FAILURE(expect_agrees_with_ssh_keygen(h, work, "gen rsa2048", ""));
    ASSERT_NO_FATAL_FAILURE(generate_and_save(h, "gen rsa4096", SshKeyType::Rsa4096, ""));
    ASSERT_NO_FATAL_FAILURE(expect_agrees_with_ssh_keygen(h, work, "gen rsa4096", ""));

    // The list and an edited key, concealed as the privacy setting asks by default.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "gen rsa4096"); }, 10s, "key cards"));
    // The pointer over one card: its actions show, "Delete" before "Edit".
    auto hovered = h.find_text("gen ed");
    ASSERT_TRUE(hovered);
    h.hover_at(hovered->center());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Edit") && drawn(h, "Delete"); }, 10s, "the card's actions"));
    EXPECT_LT(h.find_text("Delete")->origin.x, h.find_text("Edit")->origin.x);
    h.screenshot("keychain-view-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("keychain-view-light");
    h.set_appearance(ui::Appearance::Dark);
    {
        auto view = keychain(h);
        ASSERT_TRUE(view.has_value());
        const auto* entry = key_named(h, "gen ed");
        view->update(h.app(), [&](KeychainView& v, auto&) { v.edit_key(EditingKey { entry->record, entry->id }, h.window(), h.app()); });
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Edit key") && drawn(h, "Reveal"); }, 10s, "hidden key"));
        EXPECT_TRUE(h.find_id("key-hidden-box").has_value());
        EXPECT_FALSE(drawn(h, "Key Type"));
        h.screenshot("key-dialog-hidden-dark");
        h.set_appearance(ui::Appearance::Light);
        h.pump_for(300ms);
        h.screenshot("key-dialog-hidden-light");
        h.set_appearance(ui::Appearance::Dark);
        // The hidden key copies in full, and the copy leaves the clipboard after the privacy delay.
        DevicePrivacySettings privacy = h.app().global<DevicePrivacyState>().device_settings();
        privacy.clipboard_clear_seconds = 10;
        ASSERT_TRUE(save_device_privacy_settings(h.app(), privacy).has_value());
        h.click_id("copy-private-key");
        auto clipboard = [&] { return h.test_app().platform().read_clipboard(); };
        ASSERT_TRUE(clipboard().has_value());
        EXPECT_EQ(trimmed(*clipboard()), trimmed(std::string(entry->record.private_key.view())));
        EXPECT_TRUE(h.find_id("key-hidden-box").has_value());
        ASSERT_TRUE(h.wait_until([&] { return !clipboard().has_value(); }, 30s, "clipboard cleared"));
        h.click_text("Reveal");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Hide") && !h.find_id("key-hidden-box").has_value(); }, 10s, "revealed"));
        h.click_text("Hide");
        ASSERT_TRUE(h.wait_until([&] { return h.find_id("key-hidden-box").has_value(); }, 10s, "hidden again"));
        h.click_id("key-cancel");
        ASSERT_TRUE(h.wait_until([&] { return !key_dialog(h).has_value(); }, 10s, "dialog closed"));
    }

    // Imported keys, pasted, with their passphrase.
    // "-t rsa" alone is ssh-keygen's default 3072-bit key: stored as rsa4096, the name of every RSA key above 2048 bits.
    struct Imported {
        const char* file;
        const char* args;
        SshKeyType type;
    };
    for (auto [file, args, type] : { Imported { "imp_ed", "-t ed25519", SshKeyType::Ed25519 },
                                     Imported { "imp_rsa", "-t rsa -b 4096", SshKeyType::Rsa4096 },
                                     Imported { "imp_rsa3072", "-t rsa", SshKeyType::Rsa4096 } }) {
        SCOPED_TRACE(file);
        fs::path path = work / file;
        ASSERT_TRUE(run("ssh-keygen -q " + std::string(args) + " -N secret -C '' -f " + path.string()).has_value());
        std::string text = read_file(path);
        h.click_id("keychain-create-key");
        ASSERT_TRUE(h.wait_until([&] { return key_dialog(h).has_value(); }, 10s, "key dialog"));
        h.pump_for(200ms);
        h.click_text("Import");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Private Key"); }, 10s, "import mode"));
        set_field(h, KeyFormField::Name, file);
        set_field(h, KeyFormField::Passphrase, "secret");
        set_field(h, KeyFormField::PrivateKey, "\n" + text + "\n\n");
        ASSERT_TRUE(h.wait_until([&] { return key_dialog(h) && key_dialog(h)->read(h.app()).preview().has_value(); }, 30s,
                                 "preview"));
        EXPECT_TRUE(key_dialog(h)->read(h.app()).preview()->is_encrypted);
        auto derived = run("ssh-keygen -y -P secret -f " + path.string());
        ASSERT_TRUE(derived.has_value());
        EXPECT_EQ(first_two_fields(key_dialog(h)->read(h.app()).preview()->public_key), first_two_fields(*derived));
        h.click_id("key-save");
        ASSERT_TRUE(h.wait_until([&] { return key_named(h, file) != nullptr; }, 30s, "imported key"));
        const SshKey& saved = key_named(h, file)->record;
        EXPECT_EQ(std::string(saved.private_key.view()), trimmed(text));
        ASSERT_TRUE(saved.passphrase.has_value());
        EXPECT_EQ(saved.passphrase->view(), "secret");
        EXPECT_TRUE(saved.is_encrypted);
        EXPECT_EQ(saved.key_type, type);
        ASSERT_TRUE(h.wait_until([&] { return !key_dialog(h).has_value(); }, 10s, "dialog closed"));
    }

    // Refused keys keep the dialog open with their text; nothing is written.
    struct Refused {
        const char* file;
        const char* args;
        const char* text;
    } refused[] = {
        { "pem", "-t rsa -b 2048 -m PEM", "Enter a valid OpenSSH private key" },
        { "ecdsa", "-t ecdsa", "Unsupported SSH key algorithm: ecdsa" },
    };
    size_t keys_before = vault(h).items().keys().size();
    h.click_id("keychain-create-key");
    ASSERT_TRUE(h.wait_until([&] { return key_dialog(h).has_value(); }, 10s, "key dialog"));
    h.pump_for(200ms);
    h.click_text("Import");
    set_field(h, KeyFormField::Name, "refused");
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        fs::path path = work / r.file;
        ASSERT_TRUE(run("ssh-keygen -q " + std::string(r.args) + " -N '' -f " + path.string()).has_value());
        set_field(h, KeyFormField::PrivateKey, read_file(path));
        h.click_id("key-save");
        // The form's message over the fields (the field's own error may be scrolled below the ten-row key area).
        ASSERT_TRUE(h.wait_until([&] {
            auto d = key_dialog(h);
            if (!d)
                return false;
            const auto& message = d->read(h.app()).form().read(h.app()).form_error;
            return message && message->starts_with(r.text);
        }, 30s, r.text));
        EXPECT_FALSE(key_dialog(h)->read(h.app()).preview().has_value());
    }
    EXPECT_EQ(vault(h).items().keys().size(), keys_before);
    h.click_id("key-cancel");
    ASSERT_TRUE(h.wait_until([&] { return !key_dialog(h).has_value(); }, 10s, "dialog closed"));

    // Export to this computer, through the key card's context menu.
    auto export_through_menu = [&](const std::string& name) {
        const auto* entry = key_named(h, name);
        ASSERT_NE(entry, nullptr);
        auto card = h.find_id(entry->id.to_string());
        ASSERT_TRUE(card.has_value());
        ui::Point at { card->origin.x + card->size.width / 2, card->origin.y + card->size.height / 2 };
        h.test_app().simulate_mouse_down(h.window(), at, ui::MouseButton::Right);
        h.test_app().simulate_mouse_up(h.window(), at, ui::MouseButton::Right);
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Export to this computer"); }, 10s, "key menu"));
        h.click_text("Export to this computer");
    };
    fs::path ssh_dir = home / ".ssh";
    ASSERT_NO_FATAL_FAILURE(export_through_menu("gen rsa2048"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "SSH key exported"); }, 10s, "export toast"));
    fs::path exported = ssh_dir / "gen_rsa2048";
    EXPECT_EQ(mode_of(ssh_dir), 0700u);
    EXPECT_EQ(mode_of(exported), 0600u);
    ASSERT_TRUE(fs::exists(exported.string() + ".pub"));
    auto read_back = run("ssh-keygen -y -f " + exported.string());
    ASSERT_TRUE(read_back.has_value());
    EXPECT_EQ(first_two_fields(*read_back), first_two_fields(key_named(h, "gen rsa2048")->record.public_key));
    fs::remove(exported.string() + ".pub");
    ASSERT_NO_FATAL_FAILURE(export_through_menu("gen rsa2048"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "SSH key already exported"); }, 10s, "already exported"));
    EXPECT_TRUE(fs::exists(exported.string() + ".pub"));
    // Another key whose name gives the same file name asks first.
    SshKey other = key_named(h, "gen rsa4096")->record;
    other.name = "gen_rsa2048";
    put_item(h, VaultItemKind::SshKey, json::to_value(other));
    h.pump_for(300ms);
    ASSERT_NO_FATAL_FAILURE(export_through_menu("gen_rsa2048"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Replace local SSH key?"); }, 10s, "replace question"));
    h.click_text("Replace");
    ASSERT_TRUE(h.wait_until([&] { return trimmed(read_file(exported)) == trimmed(std::string(other.private_key.view())); },
                             10s, "replaced file"));

    // Install on hosts: two trusted fixture hosts on key A, an untrusted one and a trusted one whose server is down.
    auto* sshd = h.sshd();
    ASSERT_NE(sshd, nullptr);
    SshKey key_a;
    key_a.name = "fixture key";
    key_a.private_key = h.sshd_private_key();
    Uuid key_a_id = put_item(h, VaultItemKind::SshKey, json::to_value(key_a));
    auto host_on = [&](std::string name, std::string hostname, uint16_t port) {
        SshHost host;
        host.name = std::move(name);
        host.hostname = std::move(hostname);
        host.port = port;
        host.auth.value = SshHostAuth::Key { key_a_id, sshd->user() };
        return put_item(h, VaultItemKind::SshHost, json::to_value(host));
    };
    auto down_port = core::testing::free_port();
    ASSERT_TRUE(down_port.has_value());
    Uuid one = host_on("fixture one", "127.0.0.1", sshd->port());
    Uuid two = host_on("fixture two", "127.0.0.1", sshd->port());
    host_on("untrusted", "127.0.0.2", sshd->port());
    host_on("stopped", "127.0.0.1", *down_port);
    for (const auto& entry : sshd->known_hosts())
        for (uint16_t port : { sshd->port(), *down_port })
            put_item(h, VaultItemKind::SshKnownHost, json::to_value(SshKnownHost { "127.0.0.1", port, entry.key_type, entry.fingerprint }));
    const auto* key_b = key_named(h, "gen ed");
    ASSERT_NE(key_b, nullptr);
    Uuid key_b_id = key_b->id;
    auto view = keychain(h);
    ASSERT_TRUE(view.has_value());
    view->update(h.app(), [&](KeychainView& v, auto&) { v.install_on_hosts(EditingKey { key_b->record, key_b_id }, h.window(), h.app()); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install on Hosts"); }, 10s, "install dialog"));
    h.click_text("Select all");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install on 3 Hosts"); }, 10s, "three ticked"));
    // The exports' toasts lie over the dialog's buttons: they go first.
    ASSERT_TRUE(h.wait_clear_of_toasts(h.find_text("Install on 3 Hosts")->center()));
    h.click_text("Install on 3 Hosts");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "SSH key install finished with errors"); }, 60s, "install run"));
    // Both fixture hosts are one server: the second finds the key the first put there.
    {
        auto install = view->read(h.app()).install_dialog().view();
        ASSERT_TRUE(install.has_value());
        const auto& message = install->read(h.app()).content.read(h.app()).state().message;
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, "Installed on 1 host. Already present on 1 host. Failed on 1 host. 2 hosts will use this key next time.");
    }
    for (const Uuid& id : { one, two }) {
        const SshHost* host = host_with(h, id);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(std::holds_alternative<SshHostAuth::Key>(host->auth.value));
        EXPECT_EQ(std::get<SshHostAuth::Key>(host->auth.value).key_id, key_b_id);
    }
    h.screenshot("keychain-install-on-hosts-dark");
    h.keys("escape");

    // Key B logs in: through our engine (the install finds it there already) and through OpenSSH's ssh.
    {
        const VaultItems& items = vault(h).items();
        auto result = install_public_key_blocking(one, key_b_id, core::SecretBytes::from_text("secret"),
                                                  KeyInstallLists { items.hosts(), items.identities(), items.keys(),
                                                                    items.known_hosts() });
        ASSERT_TRUE(result.has_value()) << result.error().to_string();
        EXPECT_EQ(*result, KeyInstallStatus::AlreadyPresent);
    }
    fs::path b_file = work / "key_b";
    write_file(b_file, std::string(key_named(h, "gen ed")->record.private_key.view()) + "\n");
    fs::permissions(b_file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(run("ssh-keygen -p -P secret -N '' -f " + b_file.string()).has_value());
    auto ssh = run("ssh -i " + b_file.string() + " -p " + std::to_string(sshd->port())
                   + " -o BatchMode=yes -o IdentitiesOnly=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                   + sshd->user() + "@127.0.0.1 echo logged-in");
    ASSERT_TRUE(ssh.has_value());
    EXPECT_EQ(*ssh, "logged-in\n");

    // Import Local: only the three new keys, by file name (one of them ssh-keygen's default RSA key); the PEM key
    // and the ECDSA key are named in a warning with their reasons.
    fs::path scan = ssh_dir;
    for (const auto& e : fs::directory_iterator(scan))
        fs::remove(e.path());
    ASSERT_TRUE(run("ssh-keygen -q -t ed25519 -N '' -C '' -f " + (scan / "id_new_plain").string()).has_value());
    ASSERT_TRUE(run("ssh-keygen -q -t ed25519 -N pw -C '' -f " + (scan / "id_new_locked").string()).has_value());
    ASSERT_TRUE(run("ssh-keygen -q -t rsa -N '' -C '' -f " + (scan / "id_new_rsa").string()).has_value());
    ASSERT_TRUE(run("ssh-keygen -q -t ecdsa -N '' -C '' -f " + (scan / "id_new_ecdsa").string()).has_value());
    fs::copy_file(scan / "id_new_plain", scan / "id_new_plain_copy");
    write_file(scan / "known", std::string(key_named(h, "gen rsa2048")->record.private_key.view()) + "\n");
    write_file(scan / "config", "Host *\n  User me\n");
    fs::copy_file(work / "pem", scan / "legacy_pem");
    write_file(scan / "huge", std::string(65537, 'x'));
    view->update(h.app(), [&](KeychainView& v, auto&) { v.import_local(h.window(), h.app()); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Import 3 SSH keys"); }, 10s, "import dialog"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Some SSH keys were skipped"); }, 10s, "skipped keys toast"));
    auto import = view->read(h.app()).import_dialog().view();
    ASSERT_TRUE(import.has_value());
    std::vector<std::string> listed;
    for (const auto& c : import->read(h.app()).content.read(h.app()).candidates())
        listed.push_back(c.file_name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed == (std::vector<std::string> { "id_new_locked", "id_new_plain", "id_new_rsa" })
                || listed == (std::vector<std::string> { "id_new_locked", "id_new_plain_copy", "id_new_rsa" }));
    h.screenshot("keychain-import-local-dark");
    ASSERT_TRUE(h.wait_clear_of_toasts(h.find_id("local-keys-import")->center()));
    h.click_id("local-keys-import");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Imported 3 SSH keys."); }, 10s, "import toast"));
    view->update(h.app(), [&](KeychainView& v, auto&) { v.import_local(h.window(), h.app()); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Nothing new to import"); }, 10s, "nothing new"));

    // An unreadable folder says so.
    fs::permissions(scan, fs::perms::none);
    // Root reads any folder: the check only means something for other users.
    if (::access(scan.c_str(), R_OK) != 0) {
        view->update(h.app(), [&](KeychainView& v, auto&) { v.import_local(h.window(), h.app()); });
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "SSH key import failed"); }, 10s, "import failure toast"));
    }
    fs::permissions(scan, fs::perms::owner_all);
}

TEST_F(KeychainJourney, AProfileInKeyModeWithItsPassphraseLogsAHostIn)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(std::move(options));
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "profileuser"));
    auto* sshd = h.sshd();
    ASSERT_NE(sshd, nullptr);

    // A protected key the fixture accepts, saved with its passphrase as the key dialog saves an imported key.
    fs::path work = root / "work";
    fs::create_directories(work);
    auto client = core::testing::make_client_key(work, "ed25519", "open sesame");
    ASSERT_TRUE(client.has_value()) << client.error().to_string();
    ASSERT_TRUE(sshd->authorize(*client).has_value());
    auto inspected = inspect_private_key(trimmed(client->private_key));
    ASSERT_TRUE(inspected.has_value()) << inspected.error().to_string();
    SshKey key;
    key.name = "protected key";
    key.private_key = trimmed(client->private_key);
    key.public_key = inspected->public_key;
    key.fingerprint = inspected->fingerprint;
    key.is_encrypted = inspected->is_encrypted;
    key.passphrase = SecretString("open sesame");
    Uuid key_id = put_item(h, VaultItemKind::SshKey, json::to_value(key));

    // The profile, made in its dialog: Key mode with the passphrase under "Password / Passphrase".
    ASSERT_NO_FATAL_FAILURE(open_keychain(h));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "protected key"); }, 10s, "key card"));
    h.click_id("keychain-create-profile");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create profile"); }, 10s, "identity dialog"));
    auto view = keychain(h);
    ASSERT_TRUE(view.has_value());
    auto dialog = view->read(h.app()).identity_dialog().view();
    ASSERT_TRUE(dialog.has_value());
    auto content = dialog->read(h.app()).content;
    // Text fields take the text into their inputs; the selects are chosen as a click on an option chooses.
    content.read(h.app()).form().update(h.app(), [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
        (void)f.set_value(IdentityFormField::Name, "fixture profile", fcx);
        (void)f.set_value(IdentityFormField::Username, sshd->user(), fcx);
    });
    content.read(h.app()).auth_mode_select().update(h.app(), [&](auto& s, auto&) {
        s.selected = ProfileAuthMode::Key;
        s.on_change(ProfileAuthMode::Key, h.window(), h.app());
    });
    h.pump_for(200ms);
    content.read(h.app()).key_select().update(h.app(), [&](auto& s, auto&) {
        s.selected = KeyOption { "protected key", key_id };
        s.on_change(*s.selected, h.window(), h.app());
    });
    content.read(h.app()).form().update(h.app(), [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
        (void)f.set_value(IdentityFormField::Password, "open sesame", fcx);
    });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Password / Passphrase"); }, 10s, "key mode fields"));
    h.screenshot("identity-dialog-key-mode-dark");
    h.click_id("identity-save");
    const VaultEntry<SshIdentity>* profile = nullptr;
    ASSERT_TRUE(h.wait_until([&] {
        for (const auto& e : vault(h).items().identities())
            if (e.record.name == "fixture profile")
                profile = &e;
        return profile != nullptr;
    }, 10s, "saved profile"));
    EXPECT_EQ(profile->record.key_id, key_id);
    ASSERT_TRUE(profile->record.password.has_value());
    EXPECT_EQ(profile->record.password->view(), "open sesame");
    Uuid profile_id = profile->id;

    // A host on the profile, its server already trusted: its SSH tab logs in.
    SshHost host;
    host.name = "profile-host";
    host.hostname = sshd->host();
    host.port = sshd->port();
    host.auth.value = SshHostAuth::Identity { profile_id };
    put_item(h, VaultItemKind::SshHost, json::to_value(host));
    ASSERT_NO_FATAL_FAILURE(trust_fixture(h));
    ASSERT_TRUE(h.wait_until([&] { return !view->read(h.app()).identity_dialog().view().has_value(); }, 10s, "dialog closed"));
    h.pump_for(500ms);
    h.click_text("Hosts");
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "profile-host"));
    // The remote shell's prompt is its first output; the connection's failure card says otherwise.
    ASSERT_TRUE(h.wait_until([&] { return screen_contains(h, "") || drawn(h, "Connection Failed"); }, 30s, "the login"));
    if (drawn(h, "Connection Failed")) {
        h.pump_for(500ms);
        std::string texts;
        for (const auto& t : h.drawn_texts())
            texts += "\n  " + t;
        FAIL() << "the profile did not log in:" << texts;
    }
    h.type("echo pro''file-login\n");
    ASSERT_TRUE(h.wait_until([&] { return screen_contains(h, "profile-login"); }, 20s, "the echo"));
}

TEST_F(KeychainJourney, ASecondDevicePullsKeysAndProfilesAndADeletedKeyUpdatesBoth)
{
    AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "keysync"));
    auto pair = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(pair.has_value());
    SshKey key;
    key.name = "shared key";
    key.private_key = pair->private_key;
    key.public_key = pair->public_key;
    key.fingerprint = pair->fingerprint;
    Uuid key_id = put_item(one, VaultItemKind::SshKey, json::to_value(key));
    Uuid identity_id = put_item(one, VaultItemKind::SshIdentity, json::to_value(SshIdentity { "deploy", "ubuntu", std::nullopt, key_id }));
    SshHost host;
    host.name = "web";
    host.hostname = "10.0.0.5";
    host.port = 22;
    host.auth.value = SshHostAuth::Key { key_id, "root" };
    Uuid host_id = put_item(one, VaultItemKind::SshHost, json::to_value(host));
    ASSERT_TRUE(one.wait_until([&] { return outbox_empty(one); }, 30s, "pushed"));

    auto two = second_device(one, "keysync");
    ASSERT_TRUE(two);
    ASSERT_TRUE(two->wait_until([&] { return key_named(*two, "shared key") != nullptr; }, 30s, "key pulled"));
    ASSERT_NO_FATAL_FAILURE(open_keychain(*two));
    ASSERT_TRUE(two->wait_until([&] { return drawn(*two, "shared key") && drawn(*two, "deploy"); }, 10s, "cards"));
    two->screenshot("keychain-view-second-device-dark");

    // Deleting the key through its card moves the host to a password and the profile off the key.
    auto view = keychain(*two);
    ASSERT_TRUE(view.has_value());
    view->update(two->app(), [&](KeychainView& v, auto&) {
        v.confirm_delete_key(key_named(*two, "shared key")->record, key_id, false, two->window(), two->app());
    });
    ASSERT_TRUE(two->wait_until([&] { return drawn(*two, "Delete key?"); }, 10s, "delete question"));
    two->click_text("Delete");
    ASSERT_TRUE(two->wait_until([&] { return key_named(*two, "shared key") == nullptr; }, 10s, "deleted"));
    auto check = [&](AppHarness& h) {
        const SshHost* h1 = host_with(h, host_id);
        ASSERT_NE(h1, nullptr);
        EXPECT_TRUE(std::holds_alternative<SshHostAuth::Password>(h1->auth.value));
        for (const auto& e : vault(h).items().identities()) {
            if (e.id == identity_id) {
                EXPECT_FALSE(e.record.key_id.has_value());
            }
        }
    };
    check(*two);
    ASSERT_TRUE(two->wait_until([&] { return outbox_empty(*two); }, 30s, "delete pushed"));
    two->quit();
    two.reset();

    one.restart();
    ASSERT_TRUE(one.wait_until([&] { return app_phase(one.app()) == phase_ready || drawn(one, "Unlock your account"); }, 60s,
                               "first device again"));
    if (app_phase(one.app()) != phase_ready) {
        one.pump_for(200ms);
        one.type("correct horse");
        one.keys("enter");
        ASSERT_TRUE(one.wait_until([&] { return app_phase(one.app()) == phase_ready; }, 60s, "first device unlocked"));
    }
    ASSERT_TRUE(one.wait_until([&] { return key_named(one, "shared key") == nullptr; }, 30s, "delete pulled"));
    check(one);
}

} // namespace

// Account A installs a key on its host from the keychain; the server answers only once B is in front. B sees nothing
// of it and its vault takes nothing; when A is back, A is told and A's host uses the key.
TEST_F(KeychainJourney, AnInstallOnHostsThatEndsWhileAnotherAccountIsInFrontBelongsToTheAccountThatStartedIt)
{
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
    ASSERT_NO_FATAL_FAILURE(open_keychain(h));
    auto view = keychain(h);
    ASSERT_TRUE(view.has_value());
    view->update(h.app(), [&](KeychainView& v, auto&) {
        v.install_on_hosts(EditingKey { second->key, second->id }, h.window(), h.app());
    });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Install on Hosts"); }, 10s, "install dialog"));
    h.click_text("Select all");
    auto open = view->read(h.app()).install_dialog().view();
    ASSERT_TRUE(open.has_value());
    // Held here, so that the dialog's state stays readable whatever the switch does to the dialog.
    ui::Entity<InstallOnHostsDialog> dialog = open->read(h.app()).content;
    ASSERT_TRUE(h.wait_until([&] { return dialog.read(h.app()).state().selected.size() == 1; }, 10s, "the host ticked"));
    ASSERT_TRUE(dialog.read(h.app()).state().switch_to_key);

    ASSERT_NO_FATAL_FAILURE(signal_fixture_listener(h, SIGSTOP));
    h.click_id("install-hosts-submit");
    bool started = h.wait_until([&] { return dialog.read(h.app()).current_host().has_value(); }, 10s, "the run under way");
    auto switched = switch_account(h.app(), account_b);
    bool in_b = switched && h.wait_until([&] { return active_account_id(h.app()) == account_b && !drawn(h, "second key"); },
                                         20s, "B's workspace");
    ASSERT_NO_FATAL_FAILURE(signal_fixture_listener(h, SIGCONT));
    ASSERT_TRUE(started && in_b);
    ASSERT_TRUE(h.wait_until([&] { return !dialog.read(h.app()).state().installing; }, 30s, "the run's end"));
    h.pump_for(500ms);
    for (const char* text : { "Public key installed", "SSH key install finished with errors" })
        EXPECT_FALSE(drawn(h, text)) << text << " in B's workspace";
    EXPECT_TRUE(vault(h).items().hosts().empty()) << "B's vault took a host";

    ASSERT_TRUE(switch_account(h.app(), account_a).has_value());
    ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "Public key installed"); },
                             20s, "A told of its install"));
    const SshHost* host = host_with(h, fixture.host_id);
    ASSERT_NE(host, nullptr);
    const auto* key = std::get_if<SshHostAuth::Key>(&host->auth.value);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key_id, second->id) << "A's host was not switched to the installed key";
}
