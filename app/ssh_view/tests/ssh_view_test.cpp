// SSH tabs opened the way the hosts list opens them, against a real sshd, with the vault on a real database: the
// overlay and its steps, the host-key question's answers, failures with Close and Reconnect, and disconnects.
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/storage/settings_state.h"
#include "app/context/app_hosts.h"
#include "app/ssh/tests/ssh_fixture.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/tab_services.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <cstdlib>
#include <fstream>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

// Opens SSH tabs with the app's own tab opener and lets them connect to a live sshd, so time is
// real and results are awaited with `wait`, not stepped. `SetUp` starts the server, builds the
// vault, the tab manager and the window, and stores one key and one host; a test then adds trust
// or settings before it calls `open`. From there it acts through clicks and typed input, and
// checks the drawn texts, the active tab's progress, the terminal's grid, the vault's items and
// the server's home folder. Helpers such as `state` and `failure` read the active tab, so which
// tab is in front matters.
struct Placeholder {
    ui::AnyElement render(ui::Window&, ui::Context<Placeholder>&) { return ui::div().size_full(); }
};

std::filesystem::path output_dir()
{
    const char* out = std::getenv("VH_TEST_OUTPUT");
    const char* bin = std::getenv("VH_BINARY_DIR");
    // The same rule serves local runs and build runs: a folder named outright wins, then
    // test-output under the build folder, then test-output under the working directory.
    std::filesystem::path dir = out ? out : bin ? std::filesystem::path(bin) / "test-output" : "test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

// Each test gets its own server, vault and tab manager, so known hosts, preferences and installed
// files do not carry over from one test to the next.
class SshTabTest : public testing::VaultTest {
protected:
    // The order matters: the base class prepares the vault, the host needs the server's address
    // and port, and both items are written through the shared context.
    void SetUp() override
    {
        VaultTest::SetUp();
        sshd = test::start_sshd();
        // Later lines use the server without checking it. GoogleTest skips the test body after a
        // fatal failure here but still runs `TearDown`.
        ASSERT_TRUE(sshd);
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), WindowAppearance::Dark);
        context.reset();
        shared_context = std::shared_ptr<VaultContext>(make_context(&t.app()).release());
        t.app().set_global(AppVaultContext { shared_context });
        auto placeholder = t.app().new_entity<Placeholder>([] { return Placeholder {}; });
        // The manager starts with one fixed tab, so the tab count begins at 1 and the first SSH
        // tab has index 1; the counts in the tests build on this.
        manager = t.app().new_entity<TabManager>(
            [&] { return TabManager("Vault", TabIcon::named("vault"), ui::AnyView(placeholder)); });
        // The opener is given only the app, so it finds the manager through this global.
        t.app().set_global(TabManagerGlobal { *manager });
        window = t.open_scene([m = *manager](ui::Window&) { return ui::view_element(ui::AnyView(m)); }, { 900, 700 })
                     .window(t.app());
        // The key is stored first because the host refers to it by id.
        key_id = add_key(sshd->key.private_key);
        host_id = add_host("fixture", key_id);
    }
    void TearDown() override
    {
        // SSH tabs are closed while the app and the server still exist, and the pump after it
        // gives the closing work time to run. The manager is missing when `SetUp` stopped early.
        if (manager)
            manager->update(t.app(), [](TabManager& m, auto& cx) { m.keep_fixed_tabs(cx); });
        t.pump_for(200ms);
    }

    // Without an id this creates an item, with one it writes to that item. The id is read back
    // from the batch, where the write leaves it.
    Uuid write(VaultItemKind kind, json::Value content, std::optional<Uuid> id = std::nullopt)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, id, std::move(content) } } };
        auto written = write_vault_item(*shared_context, batch);
        EXPECT_TRUE(written.has_value()) << written.error().to_string();
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    // The passphrase and the encrypted flag are set apart from each other, so a test can store a
    // key that is marked as encrypted while its passphrase is absent.
    Uuid add_key(const std::string& private_key, std::optional<std::string> passphrase = std::nullopt, bool encrypted = false)
    {
        SshKey key;
        key.name = "test key";
        key.private_key = private_key;
        if (passphrase)
            key.passphrase = SecretString(*passphrase);
        key.is_encrypted = encrypted;
        return write(VaultItemKind::SshKey, json::to_value(key));
    }
    // Points at the running server with its own user and port. The key id is stored as given,
    // which lets a test name a key that does not exist.
    Uuid add_host(std::string name, const Uuid& key)
    {
        SshHost host;
        host.name = std::move(name);
        host.hostname = sshd->server->host();
        host.port = sshd->server->port();
        host.auth.value = SshHostAuth::Key { key, sshd->server->user() };
        return write(VaultItemKind::SshHost, json::to_value(host));
    }
    // With no argument it stores the server's true fingerprint, so tabs connect without the
    // host-key question. With one, it keeps the host, port and key type but stores the other
    // fingerprint, which makes the key count as changed.
    void trust_fixture(std::optional<std::string> fingerprint = std::nullopt)
    {
        const auto& entry = sshd->server->known_hosts().front();
        write(VaultItemKind::SshKnownHost,
              json::to_value(SshKnownHost { entry.host, entry.port, entry.key_type, fingerprint.value_or(entry.fingerprint) }));
    }
    const VaultItems& items() { return t.app().global<VaultItems>(); }
    // Returns a copy, so the result stays valid when the vault's list changes. An unknown id
    // records a test failure and gives an empty record.
    SshHost host_record(const Uuid& id)
    {
        for (const auto& e : items().hosts())
            if (e.id == id)
                return e.record;
        ADD_FAILURE() << "no such host";
        return {};
    }
    // Reads the record anew on each call, so a tab opened later sees preferences stored in
    // between. Tests pass false when they need another tab for a host that may already have one.
    void open(bool focus_existing = true) { open_ssh_terminal_tab(t.app(), host_id, host_record(host_id), focus_existing); }

    size_t tab_count() { return manager->read(t.app()).tabs().size(); }
    // Empty when no tab is active or when the active one is another kind of view, such as the
    // fixed Vault tab.
    std::optional<ui::Entity<SshTerminalView>> ssh_view()
    {
        const Tab* tab = manager->read(t.app()).active_tab();
        return tab ? tab->view.downcast<SshTerminalView>() : std::nullopt;
    }
    // Needs an SSH tab in front, as it does not check for one; the two tests of state below check
    // first.
    const SshConnectionState& state() { return ssh_view()->read(t.app()).progress().connection_state; }
    bool is_connected() { return ssh_view() && std::holds_alternative<ssh_state::Connected>(state()); }
    bool is_failed() { return ssh_view() && std::holds_alternative<ssh_state::Failed>(state()); }
    // Gives an empty text for a connection that has not failed, so comparing it fails the check in
    // a readable way.
    std::string failure()
    {
        auto* f = std::get_if<ssh_state::Failed>(&state());
        return f ? f->text : std::string();
    }
    // Runs the app until the condition holds or the limit passes. A timeout lists the texts drawn
    // at that moment, which usually tells which step it stopped at; the result lets the caller
    // stop with ASSERT.
    bool wait(const std::function<bool()>& cond, std::string_view what, std::chrono::milliseconds limit = 30s)
    {
        bool done = t.wait_until(cond, limit);
        if (!done) {
            std::string texts;
            for (const auto& d : t.drawn_texts(*window))
                texts += d.text + " | ";
            ADD_FAILURE() << "timed out waiting for " << what << "; drawn: " << texts;
        }
        return done;
    }
    bool shown(std::string_view text) { return t.find_text(*window, text).has_value(); }
    // Does not run the app afterwards, so the caller waits for the effect. The click goes to a
    // position in the window, which is why tests pause before clicking while a dialog is still
    // moving.
    void click(std::string_view text)
    {
        auto b = t.find_text(*window, text);
        ASSERT_TRUE(b) << "not drawn: " << text;
        t.simulate_click(*window, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
    }
    // Searches the terminal's grid and not the drawn texts. Each row is searched alone, so a text
    // that wraps over two rows is not found.
    bool screen_contains(std::string_view text)
    {
        auto view = ssh_view();
        if (!view)
            return false;
        auto terminal = view->read(t.app()).terminal_view();
        // The runtime is reached through a non-const accessor while `read` gives a const view;
        // nothing is changed through it here.
        auto& runtime = const_cast<term_ui::TerminalView&>(terminal.read(t.app())).runtime();
        for (uint64_t row = 0; row < runtime.size().rows; ++row)
            if (term_ui::grid_row_text(runtime.shared(), row).find(text) != std::string::npos)
                return true;
        return false;
    }
    // The settings' completion switch on: hosts without the shell companion are offered it.
    void switch_completion_on()
    {
        // Starts from the current settings and changes this one switch. Tests call it before
        // `open`, so the connection already sees it.
        init_app_settings(t.app(), settings_host);
        AppSettings settings = app_settings(t.app());
        settings.terminal.fig_autocomplete_enabled = true;
        ASSERT_TRUE(AppSettingsState::update(t.app(), settings).has_value());
    }
    // The shipped sidecar the build stages beside the program; the test binary lives elsewhere, so its own folder
    // would find none and every request would come back empty.
    void use_shipped_sidecar()
    {
        // A failed ASSERT leaves only this helper, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        const char* bin = std::getenv("VH_BINARY_DIR");
        ASSERT_TRUE(bin) << "VH_BINARY_DIR is not set";
        auto paths = term_ui::resolve_sidecar_paths(std::filesystem::path(bin) / "app");
        ASSERT_TRUE(std::filesystem::is_regular_file(paths.runtime)) << paths.runtime << " (run scripts/setup)";
        t.app().set_global(term_ui::AutocompleteServiceGlobal { std::make_shared<term_ui::FigAutocompleteService>(paths) });
    }
    void screenshot(const std::string& name) { t.capture_frame(*window).save_png((output_dir() / (name + ".png")).string()); }

    test::QuietSettingsHost settings_host; // outlives the app that holds it
    // Runs on the real clock, since the server and its shells do not follow a virtual one.
    ui::test::TestApp t { ui::test::RealTime {} };
    std::unique_ptr<test::Sshd> sshd;
    std::shared_ptr<VaultContext> shared_context;
    // Optional so that `TearDown` can tell whether `SetUp` got as far as making it.
    std::optional<ui::Entity<TabManager>> manager;
    ui::Window* window = nullptr;
    Uuid key_id, host_id;
};

TEST_F(SshTabTest, AcceptOnceConnectsTypesAndStoresNothing)
{
    open();
    // The tab is there as soon as `open` returns, before anything has connected: the fixed tab and
    // this one make 2.
    ASSERT_EQ(tab_count(), 2u);
    EXPECT_EQ(manager->read(t.app()).tabs()[1].title, "fixture");
    // The host has no stored icon yet, so its tab takes the general server icon.
    EXPECT_EQ(manager->read(t.app()).tabs()[1].icon, TabIcon::host("server"));
    ASSERT_TRUE(wait([&] { return shown("Verify Host Fingerprint"); }, "the host-key question"));
    // The question lies over the progress card, which stays drawn while the connection waits for
    // an answer.
    EXPECT_TRUE(shown("Establishing Connection"));
    EXPECT_TRUE(shown("Fingerprint"));
    EXPECT_TRUE(shown("ssh-ed25519"));
    screenshot("ssh-tab-host-key-dark");
    click("Accept Once");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    // The shell joins hel and lo across the empty quotes. The typed line shows hel''lo, so finding
    // hello proves that the remote shell ran the command and not merely that typing was echoed.
    t.simulate_input(*window, "echo hel''lo\n");
    EXPECT_TRUE(wait([&] { return screen_contains("hello"); }, "the echo"));
    EXPECT_TRUE(items().known_hosts().empty());
}

TEST_F(SshTabTest, AcceptAndSaveStoresTheKeyAndTheNextTabAsksNothing)
{
    open();
    ASSERT_TRUE(wait([&] { return shown("Accept & Save"); }, "the host-key question"));
    click("Accept & Save");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    // The first dialog has to be gone before the second tab opens; otherwise the last check could
    // find its text and blame the new tab.
    ASSERT_TRUE(wait([&] { return !shown("Verify Host Fingerprint"); }, "the first dialog to go"));
    ASSERT_EQ(items().known_hosts().size(), 1u);
    EXPECT_EQ(items().known_hosts()[0].record.fingerprint, sshd->server->known_hosts().front().fingerprint);
    open(false); // a second tab of the same host
    ASSERT_EQ(tab_count(), 3u);
    // This reads the new tab, which is now in front; the first one stays connected behind it.
    ASSERT_TRUE(wait([&] { return is_connected(); }, "the second tab connected"));
    EXPECT_FALSE(shown("Verify Host Fingerprint"));
}

TEST_F(SshTabTest, RejectAndDismissFailAtHostVerification)
{
    // Pressing Reject and dismissing with Escape must end the same way, so both go through the
    // same checks.
    for (bool dismiss : { false, true }) {
        SCOPED_TRACE(dismiss ? "dismissed" : "rejected");
        open(false);
        ASSERT_TRUE(wait([&] { return shown("Verify Host Fingerprint"); }, "the host-key question"));
        if (dismiss)
            t.simulate_keystrokes(*window, "escape");
        else
            click("Reject");
        ASSERT_TRUE(wait([&] { return is_failed() && shown("Connection Failed"); }, "the failed card"));
        // The dialog's exit animation ends before the card takes clicks again.
        ASSERT_TRUE(wait([&] { return !shown("Verify Host Fingerprint"); }, "the dialog to go"));
        t.pump_for(300ms);
        // The wording and the step both place the failure: step 1 is host verification, while the
        // refused key in a later test stops at step 2.
        EXPECT_NE(failure().find("not accepted"), std::string::npos) << failure();
        EXPECT_EQ(ssh_view()->read(t.app()).progress().connect_step, 1);
        EXPECT_TRUE(shown("Close"));
        EXPECT_TRUE(shown("Reconnect"));
        if (!dismiss)
            screenshot("ssh-tab-failed-dark");
        // The count is compared with the one just before the click, so the check does not depend
        // on how many tabs are open.
        size_t before = tab_count();
        click("Close");
        ASSERT_TRUE(wait([&] { return tab_count() == before - 1; }, "the tab to close"));
    }
    EXPECT_TRUE(items().known_hosts().empty());
}

TEST_F(SshTabTest, ChangedKeyAsksAndReplaceKeepsTheItem)
{
    // Two stored keys for the same host and type, neither matching the server, so the question is
    // about a changed key. The first one's id is kept to see which item survives.
    trust_fixture("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    trust_fixture("SHA256:BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
    Uuid first = items().known_hosts()[0].id;
    open();
    ASSERT_TRUE(wait([&] { return shown("Host Key Changed"); }, "the changed-key question"));
    EXPECT_TRUE(shown("Expected"));
    EXPECT_TRUE(shown("Presented"));
    // A changed key has no one-time acceptance: the choice is to replace the stored key or not to
    // connect.
    EXPECT_FALSE(shown("Accept Once"));
    // Half a second gives a connection that wrongly went ahead time to show itself.
    t.pump_for(500ms);
    EXPECT_FALSE(is_connected()); // nothing connects before the answer
    click("Replace Known Host");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    ASSERT_EQ(items().known_hosts().size(), 1u); // the other stale key of that type is gone too
    // The same id shows that the first item was updated in place, not deleted and written again;
    // the fingerprint below shows that it now holds the server's key.
    EXPECT_EQ(items().known_hosts()[0].id, first);
    EXPECT_EQ(items().known_hosts()[0].record.fingerprint, sshd->server->known_hosts().front().fingerprint);
}

TEST_F(SshTabTest, RefusedKeyAndMissingPassphraseFailAtAuthentication)
{
    // With the server trusted beforehand, nothing is asked at step 1 and both failures come from
    // the credentials.
    trust_fixture();
    core::testing::TempDir dir;
    auto stranger = core::testing::make_client_key(dir.path(), "ed25519");
    ASSERT_TRUE(stranger.has_value());
    // A valid key that the server has not been told about, so the server itself refuses it.
    host_id = add_host("refused", add_key(stranger->private_key));
    open();
    ASSERT_TRUE(wait([&] { return is_failed(); }, "the refusal"));
    EXPECT_NE(failure().find("authentication failed"), std::string::npos) << failure();
    EXPECT_EQ(ssh_view()->read(t.app()).progress().connect_step, 2);

    core::testing::TempDir locked_dir;
    auto locked = core::testing::make_client_key(locked_dir.path(), "ed25519", "secret words");
    if (!locked.has_value()) {
        ADD_FAILURE() << locked.error().to_string();
        return;
    }
    // The key is stored as encrypted but without its passphrase, so it cannot be opened.
    host_id = add_host("locked", add_key(locked->private_key, std::nullopt, true));
    // The refused tab is still open, but this host has its own tab, now in front, and the checks
    // below read that one. The exact message tells the two failures apart.
    open();
    ASSERT_TRUE(wait([&] { return is_failed(); }, "the passphrase failure"));
    EXPECT_EQ(failure(), "SSH key passphrase is required");
    EXPECT_EQ(ssh_view()->read(t.app()).progress().connect_step, 2);
}

TEST_F(SshTabTest, ExitClosesTheSessionAndReconnectOpensANewTab)
{
    trust_fixture();
    open();
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    // The id is kept because the position says nothing: the new tab takes index 1 again.
    TabId first = manager->read(t.app()).tabs()[1].id;
    t.simulate_input(*window, "exit\n");
    ASSERT_TRUE(wait([&] { return is_failed() && shown("Connection Failed"); }, "the closed card"));
    EXPECT_FALSE(failure().empty());
    click("Reconnect");
    // The count alone would also hold before the click. Two tabs with a different id at index 1
    // mean that the old tab was replaced and not joined by another.
    ASSERT_TRUE(wait([&] { return tab_count() == 2 && manager->read(t.app()).tabs()[1].id != first; }, "a new tab"));
    ASSERT_TRUE(wait([&] { return is_connected(); }, "the new tab connected"));
}

// The remote shell follows the tab's size: a smaller window reaches `stty size` over the connection.
TEST_F(SshTabTest, ResizeReachesTheRemoteShell)
{
    trust_fixture();
    open();
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    auto terminal = ssh_view()->read(t.app()).terminal_view();
    // A copy of the size, taken before the window shrinks, since the terminal's own value changes
    // with it.
    const auto before = terminal.read(t.app()).grid_size();
    t.simulate_resize(*window, { 640, 420 });
    // The grid follows the window only after a new layout, so the smaller size is awaited before
    // it is read as the expected one.
    ASSERT_TRUE(wait([&] { return terminal.read(t.app()).grid_size().columns < before.columns; }, "the smaller grid"));
    const auto after = terminal.read(t.app()).grid_size();
    EXPECT_LT(after.rows, before.rows);
    t.simulate_input(*window, "stty size\n");
    // `stty size` prints rows first, then columns: a grid of 20 rows and 70 columns gives "20 70".
    // The typed command holds no digits, so a match comes from its output.
    const std::string expected = std::to_string(after.rows) + " " + std::to_string(after.columns);
    EXPECT_TRUE(wait([&] { return screen_contains(expected); }, expected));
}

// The server side going away without a word (its session process killed) ends in the closed card, and Close
// closes the tab.
TEST_F(SshTabTest, ServerGoingAwayShowsTheClosedCard)
{
    trust_fixture();
    open();
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected"));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    // In the remote shell, $PPID is the server process that started it. SIGKILL cannot be caught,
    // so that process sends no closing message and the client has only the lost connection to go
    // by.
    t.simulate_input(*window, "kill -9 $PPID\n");
    ASSERT_TRUE(wait([&] { return is_failed() && shown("Connection Failed"); }, "the closed card"));
    EXPECT_FALSE(failure().empty());
    EXPECT_TRUE(shown("Reconnect"));
    // Lets the card finish appearing before it is clicked.
    t.pump_for(300ms);
    click("Close");
    ASSERT_TRUE(wait([&] { return tab_count() == 1; }, "the tab to close"));
}

// Continue without connects a plain shell and installs nothing; Never ask again also stores the host's
// preference, and the host's next tab connects without asking.
TEST_F(SshTabTest, CompanionContinueWithoutAndNeverAskAgain)
{
    // Both come before `open`: the switch brings the companion offer, and the trusted key leaves
    // it as the only question.
    switch_completion_on();
    trust_fixture();
    open();
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the companion offer", 60s));
    t.pump_for(300ms);
    click("Continue without");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    EXPECT_EQ(ssh_view()->read(t.app()).progress().autocomplete_status, uint8_t(5)); // unavailable
    // The companion lives in this folder of the remote home, so its absence shows that declining
    // wrote nothing to the server.
    EXPECT_FALSE(std::filesystem::exists(sshd->server->home() / ".vornhale"));
    // Declining once is not a preference: the host still says Ask, and so the second tab gets the
    // offer again.
    EXPECT_EQ(host_record(host_id).companion_prompt_policy, SshCompanionPromptPolicy::Ask);

    open(false);
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the offer again", 60s));
    t.pump_for(300ms);
    click("Never ask again");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    EXPECT_EQ(host_record(host_id).companion_prompt_policy, SshCompanionPromptPolicy::Never);
    EXPECT_FALSE(std::filesystem::exists(sshd->server->home() / ".vornhale"));
    // Waited for so that the third tab's check cannot meet this dialog's leftover text.
    ASSERT_TRUE(wait([&] { return !shown("Install Shell Companion"); }, "the dialog to go"));

    open(false);
    ASSERT_TRUE(wait([&] { return is_connected(); }, "the third tab connected", 60s));
    EXPECT_FALSE(shown("Install Shell Companion"));
    // The stored preference leads to the same status as declining by hand, with no dialog in
    // between.
    EXPECT_EQ(ssh_view()->read(t.app()).progress().autocomplete_status, uint8_t(5));
}

// The companion offer opens while the host-key dialog is still leaving; once it is answered the keyboard is
// back in the terminal, not with the elements of the dialog that went before it.
TEST_F(SshTabTest, TypingReachesTheTerminalAfterBothQuestions)
{
    // The server is not trusted here on purpose, so the host-key question and the companion offer
    // follow one another.
    switch_completion_on();
    open();
    ASSERT_TRUE(wait([&] { return shown("Verify Host Fingerprint"); }, "the host-key question"));
    t.pump_for(300ms);
    click("Accept Once");
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the companion offer", 60s));
    t.pump_for(300ms);
    click("Continue without");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    ASSERT_TRUE(wait([&] { return !shown("Install Shell Companion"); }, "the dialog to go"));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    // The input goes to the window, not to the terminal directly, so it arrives only when the
    // terminal has the focus. The quotes again keep the typed line from matching focus-ok.
    t.simulate_input(*window, "echo focus''-ok\n");
    EXPECT_TRUE(wait([&] { return screen_contains("focus-ok"); }, "the echo"));
}

// An install that fails (a plain file where the companion's folder goes) offers Retry with the error; once the
// obstacle is gone, Retry installs it and the tab connects.
TEST_F(SshTabTest, FailedCompanionInstallOffersRetry)
{
    switch_completion_on();
    trust_fixture();
    const auto blocker = sshd->server->home() / ".vornhale";
    {
        // The inner scope closes the file, so it is fully written before the tab connects.
        std::ofstream out(blocker);
        out << "not a folder\n";
    }
    open();
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the companion offer", 60s));
    t.pump_for(300ms);
    click("Install");
    ASSERT_TRUE(wait([&] { return shown("Shell Companion Install Failed"); }, "the failure", 60s));
    EXPECT_TRUE(shown("Retry"));
    // A failed install does not let the connection go on by itself; it waits for the answer to the
    // new question.
    EXPECT_FALSE(is_connected());
    screenshot("ssh-tab-companion-failed-dark");
    // The obstacle is removed while the question is still open, so Retry finds the place free
    // within the same connection.
    std::filesystem::remove(blocker);
    t.pump_for(300ms);
    click("Retry");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    // The same path that held a plain file is now the companion's folder.
    EXPECT_TRUE(std::filesystem::is_directory(blocker));
    EXPECT_EQ(ssh_view()->read(t.app()).progress().autocomplete_status, uint8_t(4)); // ready
}

TEST_F(SshTabTest, DeletedHostOffersOnlyClose)
{
    open();
    ASSERT_TRUE(wait([&] { return shown("Reject"); }, "the host-key question"));
    click("Reject");
    ASSERT_TRUE(wait([&] { return is_failed(); }, "the failure"));
    // The host goes while its failed tab is still open. Reconnect would need the stored host, so
    // the card has to drop that button.
    std::vector<VaultItemWrite> batch { { VaultItemWrite::Delete { VaultItemKind::SshHost, host_id } } };
    ASSERT_TRUE(write_vault_item(*shared_context, batch).has_value());
    // Asks for a new frame, so the wait judges a card drawn after the deletion.
    t.window(window->id()).refresh();
    ASSERT_TRUE(wait([&] { return shown("Close") && !shown("Reconnect"); }, "only Close"));
    // Duplicating the tab of a deleted host opens nothing.
    size_t before = tab_count();
    open_terminal_tab(t.app(), manager->read(t.app()).tabs()[1].id);
    EXPECT_EQ(tab_count(), before);
}

TEST_F(SshTabTest, UnresolvableCredentialsOpenNoTab)
{
    // A well-formed id that no stored key has, so the host itself is valid and only its key cannot
    // be found.
    Uuid missing = *Uuid::parse("0194f1c0-0000-7000-8000-00000000beef");
    host_id = add_host("no key", missing);
    open();
    // Checked straight after `open`: the credentials are looked up before a tab is made, so only
    // the fixed tab is there.
    EXPECT_EQ(tab_count(), 1u);
}

// With completion switched on, a host without the shell companion asks for it; Install puts it in place and the
// shell then marks its prompts. The find bar and the right-click menu work over the SSH tab; each is captured in
// both themes.
TEST_F(SshTabTest, CompanionInstallThenFindAndMenu)
{
    switch_completion_on();
    trust_fixture();

    open();
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the companion offer", 60s));
    screenshot("ssh-tab-companion-offer-dark");
    t.pump_for(300ms);
    click("Install");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    EXPECT_TRUE(std::filesystem::is_directory(sshd->server->home() / ".vornhale"));
    EXPECT_EQ(ssh_view()->read(t.app()).progress().autocomplete_status, uint8_t(4)); // ready
    auto terminal = ssh_view()->read(t.app()).terminal_view();
    auto view = [&]() -> const term_ui::TerminalView& { return terminal.read(t.app()); };
    // The companion's marks arrive after the connection is up. Waiting for them means that the
    // shell is at its prompt before anything is typed.
    ASSERT_TRUE(wait([&] { return view().shell_state() == term_ui::ShellState::CommandStarted; }, "the prompt's marks", 60s));

    // Drawn texts and layout stay as they are while the theme changes; each change is followed by
    // a refresh and a short pause so that the picture holds the new colours. Dark is put back for
    // the steps that follow.
    auto both_themes = [&](const std::string& name) {
        for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
            testing::install_theme(t.app(), appearance);
            t.window(window->id()).refresh();
            t.pump_for(200ms);
            screenshot(name + (appearance == WindowAppearance::Dark ? "-dark" : "-light"));
        }
        testing::install_theme(t.app(), WindowAppearance::Dark);
        t.window(window->id()).refresh();
    };

    // Typed without quotes on purpose: the command line and its output both hold the text, which
    // gives the search below its two matches.
    t.simulate_input(*window, "echo find-me-1\n");
    ASSERT_TRUE(wait([&] { return screen_contains("find-me-1"); }, "the echo"));
    // Opens the bar through the view's own methods, not through a key press. `notify` is what
    // makes the change reach the screen.
    terminal.update(t.app(), [](term_ui::TerminalView& v, auto& cx) {
        v.open_find();
        v.set_find_query("find-me");
        cx.notify();
    });
    ASSERT_TRUE(wait([&] { return t.bounds_of(*window, "terminal-find-bar").has_value(); }, "the find bar"));
    ASSERT_TRUE(wait([&] { return view().find_matches().size() >= 2; }, "the matches"));
    both_themes("ssh-tab-find-bar");
    auto close = t.bounds_of(*window, "terminal-find-close");
    ASSERT_TRUE(close);
    t.simulate_click(*window, { close->origin.x + close->size.width / 2, close->origin.y + close->size.height / 2 });
    ASSERT_TRUE(wait([&] { return !t.bounds_of(*window, "terminal-find-bar").has_value(); }, "the bar to close"));

    auto grid = t.bounds_of(*window, "terminal");
    ASSERT_TRUE(grid);
    // The middle of the grid, so the right click lands on the terminal and not on the tab bar or
    // an edge.
    const ui::Point at { grid->origin.x + grid->size.width / 2, grid->origin.y + grid->size.height / 2 };
    t.simulate_mouse_down(*window, at, ui::MouseButton::Right);
    t.simulate_mouse_up(*window, at, ui::MouseButton::Right);
    ASSERT_TRUE(wait([&] { return view().context_menu_open() && shown("Select All"); }, "the menu"));
    EXPECT_TRUE(shown("Paste"));
    both_themes("ssh-tab-context-menu");
    click("Select All");
    ASSERT_TRUE(wait([&] { return !view().context_menu_open(); }, "the menu to close"));
    // The menu closing alone would not show that the entry did anything; the selection in the
    // runtime does.
    EXPECT_TRUE(const_cast<term_ui::TerminalView&>(view()).runtime().has_selection());
}

// Completion over SSH: once the companion marks the prompts, `git ch` typed in the remote shell lists `checkout`
// from the shipped git spec, and the popup draws it.
TEST_F(SshTabTest, GitSubcommandsCompleteOverSsh)
{
    // Put in place before a tab exists, so the terminal's completion requests go to this service.
    ASSERT_NO_FATAL_FAILURE(use_shipped_sidecar());
    switch_completion_on();
    trust_fixture();

    open();
    ASSERT_TRUE(wait([&] { return shown("Install Shell Companion"); }, "the companion offer", 60s));
    t.pump_for(300ms);
    click("Install");
    ASSERT_TRUE(wait([&] { return is_connected(); }, "connected", 60s));
    ASSERT_TRUE(wait([&] { return !shown("Establishing Connection"); }, "the overlay to fade"));
    auto terminal = ssh_view()->read(t.app()).terminal_view();
    auto view = [&]() -> const term_ui::TerminalView& { return terminal.read(t.app()); };
    ASSERT_TRUE(wait([&] { return view().shell_state() == term_ui::ShellState::CommandStarted; }, "the prompt's marks", 60s));

    // No newline is sent, so the line stays at the prompt, where completion works on it.
    t.simulate_input(*window, "git ch");
    // The item must be in the list and the list must be visible; the wait below also asks for the
    // drawn text, so a result that never reaches the popup does not pass.
    auto listed = [&] {
        for (const auto& item : view().completion_items())
            if (item.name == "checkout")
                return view().completion_visible();
        return false;
    };
    ASSERT_TRUE(wait([&] { return listed() && shown("checkout"); }, "checkout in the completion list", 60s));
    // The remote shell echoed the typed letters, and listing the suggestions has not changed the
    // line.
    EXPECT_TRUE(screen_contains("git ch"));
    screenshot("ssh-tab-completion-dark");
}

} // namespace
} // namespace vh::app
