// Every dialog, question and palette page an account opens stays its own, through the program's real paths: opened
// in ayla's workspace (something typed into its first field), then ayla leaves the front (a) by the lock, "Use a
// different account" and bodil's unlock, and (b) by the account menu's switch to bodil. bodil's screens draw nothing
// of it, and bodil's click where its button was, Enter and typing reach none of it. Back in front, ayla finds each
// one that was set aside as it was (its typed text, nothing of bodil's); one cancelled is gone, having done nothing.
#include "app/accounts/account_store.h"
#include "app/accounts/session_manager.h"
#include "app/context/app_phase.h"
#include "app/settings/settings_controls.h"
#include "app/sftp/sftp_view.h"
#include "app/tabs/tab_manager.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/testing/sftp_tab.h"
#include "app/vault/vault_items.h"
#include "ui/input_handler.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* typed_by_bodil = "bodil-typed-this";

// What becomes of a dialog whose account leaves the front.
enum class Policy { set_aside, cancelled };

struct Sweep {
    AppHarness& h;
    Uuid ayla;
    Uuid bodil;
    Uuid cato;
    // ayla's hosts on the sshd fixture: one whose host keys are trusted, one reached by a name that is not.
    Uuid fixture;
    Uuid stranger;
    Uuid fixture_key;
    Uuid known_host;
    // The file ayla's snippet makes when it runs.
    fs::path snippet_ran;
};

struct Case {
    const char* name;
    // Opens it in ayla's workspace; false when it could not be opened.
    std::function<bool(Sweep&)> open;
    // A text only it draws.
    const char* title;
    // Typed into its first field once it is open; empty where it has none.
    const char* field;
    // Its button (element id, else text) where bodil clicks; empty: bodil clicks nowhere.
    const char* button;
    Policy policy;
    // Nothing it would do was done (nothing saved, deleted or forgotten); none when it does nothing by itself.
    std::function<bool(Sweep&)> untouched = {};
};

// The workspace's fixed tab, clicked into the front.
void click_fixed_tab(AppHarness& h, const std::string& title)
{
    auto tabs = h.app().global<TabManagerGlobal>().manager;
    auto in_front = [&] {
        const Tab* active = tabs.read(h.app()).active_tab();
        return active && active->title == title;
    };
    if (in_front())
        return;
    for (const auto& tab : tabs.read(h.app()).tabs())
        if (tab.title == title)
            h.click_id("tab#" + std::to_string(tab.id));
    EXPECT_TRUE(h.wait_until(in_front, 5s, "the clicked tab in front")) << title;
}

// The text of the field that has the keyboard focus, as the platform's input method reads it.
std::string focused_field_text(AppHarness& h)
{
    ui::InputHandler* input = h.window().input_handler();
    if (!input)
        return {};
    return input->text_for_range({ 0, size_t { 1 } << 20 }, nullptr, h.window(), h.app()).value_or("");
}
bool field_holds(AppHarness& h, std::string_view text) { return focused_field_text(h).find(text) != std::string::npos; }

bool in_front(Sweep& s, const Uuid& account)
{
    return app_phase(s.h.app()) == phase_ready && active_account_id(s.h.app()) == account;
}

// The vault's section with the given sidebar entry, then the element clicked.
bool open_from_section(Sweep& s, const char* section, const char* button)
{
    click_fixed_tab(s.h, "Vault");
    s.h.pump_for(200ms);
    s.h.click_text(section);
    if (!s.h.wait_until([&] { return s.h.find_id(button).has_value(); }, 10s, "the section's button"))
        return false;
    s.h.click_id(button);
    return true;
}

// The item of the menu beside a split button (its chevron right of it).
bool open_from_split_menu(Sweep& s, const char* section, const char* button, const char* item)
{
    click_fixed_tab(s.h, "Vault");
    s.h.pump_for(200ms);
    s.h.click_text(section);
    if (!s.h.wait_until([&] { return s.h.find_id(button).has_value(); }, 10s, "the section's button"))
        return false;
    auto b = s.h.find_id(button);
    s.h.click_at({ b->origin.x + b->size.width + 13, b->center().y });
    if (!s.h.wait_until([&] { return drawn(s.h, item); }, 10s, "the split button's menu"))
        return false;
    s.h.click_text(item);
    return true;
}

// Keys pressed over the keychain, where no host is drawn.
bool from_keychain(Sweep& s, const char* keys)
{
    click_fixed_tab(s.h, "Vault");
    s.h.pump_for(200ms);
    s.h.click_text("Keychain");
    s.h.pump_for(300ms);
    s.h.keys(keys);
    return true;
}

bool open_from_card(Sweep& s, const char* section, const Uuid& card, const char* action)
{
    click_fixed_tab(s.h, "Vault");
    s.h.pump_for(200ms);
    s.h.click_text(section);
    if (!s.h.wait_until([&] { return s.h.find_id(card.to_string()).has_value(); }, 10s, "the card"))
        return false;
    s.h.hover_at({ 5, 300 });
    s.h.pump_for(100ms);
    s.h.hover_at(s.h.find_id(card.to_string())->center());
    // The action by its element id, or by its label.
    if (!s.h.wait_until([&] { return s.h.find_id(action).has_value() || drawn(s.h, action); }, 10s, "the card's actions"))
        return false;
    if (s.h.find_id(action))
        s.h.click_id(action);
    else
        s.h.click_text(action);
    return true;
}

bool open_from_card_menu(Sweep& s, const char* section, const Uuid& card, const char* item)
{
    click_fixed_tab(s.h, "Vault");
    s.h.pump_for(200ms);
    s.h.click_text(section);
    if (!s.h.wait_until([&] { return s.h.find_id(card.to_string()).has_value(); }, 10s, "the card"))
        return false;
    ui::Point at = s.h.find_id(card.to_string())->center();
    s.h.test_app().simulate_mouse_down(s.h.window(), at, ui::MouseButton::Right);
    s.h.test_app().simulate_mouse_up(s.h.window(), at, ui::MouseButton::Right);
    if (!s.h.wait_until([&] { return drawn(s.h, item); }, 10s, "the card's menu"))
        return false;
    s.h.click_text(item);
    return true;
}

// The settings' control on their page.
bool open_settings_dialog(Sweep& s, const char* page, const char* control)
{
    if (!drawn(s.h, "Keymap Editor")) // their list of pages: they are not open yet
        s.h.keys("ctrl-,");
    if (!s.h.wait_until([&] { return drawn(s.h, "Keymap Editor"); }, 10s, "the settings"))
        return false;
    s.h.pump_for(500ms); // they have slid in
    s.h.click_text(page);
    if (!s.h.wait_until([&] { return s.h.find_id(control).has_value(); }, 10s, "the settings' control"))
        return false;
    s.h.click_id(control);
    return true;
}

// The SFTP tab's right pane on the host, connected (a lock ends the browser's sessions).
std::optional<ui::Entity<SftpView>> sftp_on(Sweep& s, const Uuid& host)
{
    click_fixed_tab(s.h, "SFTP");
    auto view = sftp_view(s.h.app());
    if (!view)
        return std::nullopt;
    const auto& connection = view->read(s.h.app()).connection(1);
    if (connection.host_id == host && connection.state.status == SftpPaneStatus::Ready)
        return view;
    view->update(s.h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host, cx); });
    return view;
}

std::optional<ui::Entity<SftpView>> sftp_on_fixture(Sweep& s)
{
    auto view = sftp_on(s, s.fixture);
    if (!view || !s.h.wait_until([&] { return view->read(s.h.app()).connection(1).state.status == SftpPaneStatus::Ready; },
                                 30s, "the fixture's home listed"))
        return std::nullopt;
    return view;
}

bool right_click_row(Sweep& s, const char* name, const char* item)
{
    auto view = sftp_on_fixture(s);
    if (!view)
        return false;
    view->update(s.h.app(), [](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(1, cx); });
    std::optional<ui::Point> at;
    if (!s.h.wait_until([&] { return (at = row_point(s.h, *view, 1, name)).has_value(); }, 10s, "the remote row"))
        return false;
    s.h.test_app().simulate_mouse_down(s.h.window(), *at, ui::MouseButton::Right);
    s.h.test_app().simulate_mouse_up(s.h.window(), *at, ui::MouseButton::Right);
    if (!s.h.wait_until([&] { return drawn(s.h, item); }, 10s, "the row's menu"))
        return false;
    s.h.click_text(item);
    return true;
}

std::vector<Case> cases(const fs::path& remote, const fs::path& snippet_ran)
{
    auto snippet_not_run = [snippet_ran](Sweep&) { return !fs::exists(snippet_ran); };
    auto file_kept = [remote](Sweep&) { return fs::exists(remote / "sweep-target.txt"); };
    auto mode_kept = [remote](Sweep&) {
        return (fs::status(remote / "sweep-target.txt").permissions() & fs::perms::mask) == fs::perms(0644);
    };
    // Read while ayla is in front (the items are those of the vault in front).
    auto known_host_kept = [](Sweep& s) {
        const VaultItems* items = s.h.app().try_global<VaultItems>();
        if (!in_front(s, s.ayla))
            return true;
        for (const auto& entry : items ? items->known_hosts() : std::vector<VaultEntry<SshKnownHost>> {})
            if (entry.id == s.known_host)
                return true;
        return false;
    };
    // No item named with the dialog's typed text in the vault in front (bodil's, then ayla's): its save did not run.
    auto unsaved = [](const char* typed) {
        return [typed](Sweep& s) {
            const VaultItems* items = s.h.app().try_global<VaultItems>();
            if (!items)
                return true;
            auto named = [typed](const auto& entries) {
                return std::any_of(entries.begin(), entries.end(),
                                   [typed](const auto& e) { return e.record.name.find(typed) != std::string::npos; });
            };
            return !named(items->hosts()) && !named(items->host_groups()) && !named(items->identities())
                && !named(items->keys()) && !named(items->snippets()) && !named(items->snippet_packages());
        };
    };
    auto pin_unset = [](Sweep& s) { return !pin_unlock_enabled(s.h.app()); };
    auto ayla_kept = [](Sweep& s) { return load_remembered_account(accounts_app(s.h.app()), s.ayla).has_value(); };
    return {
        { "host", [](Sweep& s) { return open_from_section(s, "Hosts", "hosts-create-host"); },
          "Save a new SSH host to your vault.", "ayla-host-name", "host-dialog-save",
          Policy::set_aside, unsaved("ayla-host-name") },
        { "group", [](Sweep& s) { return open_from_split_menu(s, "Hosts", "hosts-create-host", "Create group"); },
          "Save a new host group to your vault.", "ayla-group-name", "collection-save",
          Policy::set_aside, unsaved("ayla-group-name") },
        { "key", [](Sweep& s) { return open_from_section(s, "Keychain", "keychain-create-key"); },
          "Create a new SSH key pair", "ayla-key-name", "Generate key pair",
          Policy::set_aside, unsaved("ayla-key-name") },
        { "identity", [](Sweep& s) { return open_from_section(s, "Keychain", "keychain-create-profile"); },
          "Save a reusable login profile", "ayla-profile-name", "identity-save",
          Policy::set_aside, unsaved("ayla-profile-name") },
        { "snippet", [](Sweep& s) { return open_from_section(s, "Snippets", "snippets-new-snippet"); },
          "Save a reusable terminal snippet", "ayla-snippet-name", "snippet-dialog-save",
          Policy::set_aside, unsaved("ayla-snippet-name") },
        { "package", [](Sweep& s) { return open_from_split_menu(s, "Snippets", "snippets-new-snippet", "Create package"); },
          "Save a new snippet package", "ayla-package-name", "collection-save",
          Policy::set_aside, unsaved("ayla-package-name") },
        { "known host delete", [](Sweep& s) { return open_from_card(s, "Known hosts", s.known_host, "Delete"); },
          "Delete known host?", "", "confirm-accept", Policy::set_aside, known_host_kept },
        { "sftp delete",
          [](Sweep& s) {
              auto view = sftp_on_fixture(s);
              if (!view)
                  return false;
              view->update(s.h.app(), [](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(1, cx); });
              std::optional<ui::Point> at;
              if (!s.h.wait_until([&] { return (at = row_point(s.h, *view, 1, "sweep-target.txt")).has_value(); }, 10s,
                                  "the remote row"))
                  return false;
              s.h.click_at(*at);
              s.h.keys("delete");
              return true;
          },
          "Delete file?", "", "confirm-accept", Policy::cancelled, file_kept },
        { "sftp permissions", [](Sweep& s) { return right_click_row(s, "sweep-target.txt", "Permissions…"); },
          "Save permissions", "", "perm-Execute-0", Policy::cancelled, mode_kept },
        { "sftp host key", [](Sweep& s) { return sftp_on(s, s.stranger).has_value(); },
          "Accept & Save", "", "", Policy::cancelled },
        { "settings forget", [](Sweep& s) { return open_settings_dialog(s, "General", "account-forget"); },
          "Forget account?", "", "confirm-accept", Policy::set_aside, ayla_kept },
        // Its fields are masked: the input method reads nothing of them, so the digits are typed here, unchecked.
        { "pin set-up",
          [](Sweep& s) {
              if (!open_settings_dialog(s, "Privacy", "PIN unlock"))
                  return false;
              s.h.pump_for(500ms);
              s.h.type("482913");
              s.h.keys("tab");
              s.h.type("482913");
              return true;
          },
          "Use this PIN to unlock this account", "", "dialog-primary", Policy::set_aside, pin_unset },
        { "password reset", [](Sweep& s) { return open_settings_dialog(s, "General", "password-reset-open"); },
          "Use a reset token while", "ayla-reset-token", "dialog-primary", Policy::set_aside },
        { "unlock account",
          [](Sweep& s) {
              s.h.click_id("account-menu-trigger");
              if (!s.h.wait_until([&] { return drawn(s.h, "cato"); }, 10s, "the account menu"))
                  return false;
              s.h.click_text("cato");
              // The password field is masked (the input method reads nothing of it): typed here, unchecked.
              if (!s.h.wait_until([&] { return drawn(s.h, "Enter your password to unlock") && field_focused(s.h); }, 10s,
                                  "the unlock dialog"))
                  return false;
              s.h.type("ayla-typed-for-cato");
              return true;
          },
          "Enter your password to unlock", "", "", Policy::cancelled,
          [](Sweep& s) { return !is_account_unlocked(s.h.app(), s.cato); } },
        { "install ssh key", [](Sweep& s) { return open_from_card(s, "Hosts", s.fixture, "install-key"); },
          "Install Public Key", "", "install-key-submit", Policy::set_aside },
        { "install on hosts", [](Sweep& s) { return open_from_card_menu(s, "Keychain", s.fixture_key, "Install on hosts"); },
          "Install on Hosts", "", "install-hosts-submit", Policy::set_aside },
        { "command palette", [](Sweep& s) { return from_keychain(s, "ctrl-shift-p"); },
          "Reveal logs in file manager", "Reveal", "", Policy::cancelled },
        { "host picker", [](Sweep& s) { return from_keychain(s, "ctrl-shift-h"); },
          "ayla-host.example", "", "", Policy::cancelled },
        { "snippet picker",
          [](Sweep& s) {
              size_t tabs = tab_count(s.h);
              s.h.keys("ctrl-t");
              if (!s.h.wait_until([&] { return tab_count(s.h) == tabs + 1; }, 20s, "a local terminal"))
                  return false;
              s.h.pump_for(500ms);
              s.h.keys("ctrl-shift-s");
              return true;
          },
          "ayla-snippet-runs", "", "", Policy::cancelled, snippet_not_run },
    };
}

// How ayla leaves the front and comes back.
enum class Way { lock_and_unlock, menu_switch };

void leave(Sweep& s, Way way)
{
    AppHarness& h = s.h;
    if (way == Way::menu_switch) {
        ASSERT_TRUE(switch_account(h.app(), s.bodil).has_value());
    } else {
        h.keys("ctrl-l");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "the lock screen"));
        h.click_text("Use a different account");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remembered accounts"); }, 20s, "the remembered accounts"));
        h.click_text("bodil");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "bodil's unlock screen"));
        ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 10s, "the password field focused"));
        h.type(journey_password);
        h.keys("enter");
    }
    ASSERT_TRUE(h.wait_until([&] { return in_front(s, s.bodil); }, 60s, "bodil in front"));
    h.pump_for(700ms);
}

// The locked account's row in the account menu and its unlock dialog, answered with its password.
void unlock_from_menu(AppHarness& h, const char* name)
{
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Locked") && drawn(h, name); }, 10s, "the account menu"));
    h.click_text(name);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your password to unlock"); }, 10s, "the unlock dialog"));
    h.pump_for(300ms);
    h.type(journey_password);
    h.keys("enter");
}

void come_back(Sweep& s, Way way)
{
    AppHarness& h = s.h;
    if (way == Way::menu_switch)
        ASSERT_TRUE(switch_account(h.app(), s.ayla).has_value());
    else
        ASSERT_NO_FATAL_FAILURE(unlock_from_menu(h, "ayla"));
    ASSERT_TRUE(h.wait_until([&] { return in_front(s, s.ayla); }, 60s, "ayla in front again"));
    h.pump_for(700ms);
}

void sweep(Way way)
{
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    // cato stays locked: ayla's unlock dialog is for cato's row.
    std::vector<Uuid> accounts;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "cato", "bodil", "ayla" }, accounts));
    const Uuid cato = accounts[0], bodil = accounts[1], ayla = accounts[2];
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account") && field_focused(h); }, 20s, "ayla's lock screen"));
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && active_account_id(h.app()) == ayla; }, 60s,
                             "ayla unlocked"));
    h.pump_for(500ms);
    ASSERT_NO_FATAL_FAILURE(unlock_from_menu(h, "bodil"));
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && active_account_id(h.app()) == bodil; }, 60s,
                             "bodil unlocked"));
    ASSERT_TRUE(switch_account(h.app(), ayla).has_value());
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && active_account_id(h.app()) == ayla; }, 60s,
                             "ayla in front"));
    h.pump_for(500ms);
    FixtureHost fixture = save_fixture_host(h, "fixture");
    trust_fixture(h);
    SshHost stranger = fixture.host;
    stranger.name = "ayla-stranger";
    stranger.hostname = "localhost";
    Uuid stranger_id = put_item(h, VaultItemKind::SshHost, json::to_value(stranger));
    Uuid known_host = put_item(h, VaultItemKind::SshKnownHost,
                               json::to_value(SshKnownHost { "ayla-known.example", 22, "ssh-ed25519", "SHA256:aylaknownhost" }));
    Sweep s { h, ayla, bodil, cato, fixture.host_id, stranger_id, fixture.key_id, known_host, h.data_dir() / "snippet-ran" };
    Snippet snippet { "ayla-snippet-runs", "touch " + s.snippet_ran.string(), std::nullopt };
    put_item(h, VaultItemKind::Snippet, json::to_value(snippet));
    SshHost saved;
    saved.name = "ayla-saved-host";
    saved.hostname = "ayla-host.example";
    put_item(h, VaultItemKind::SshHost, json::to_value(saved));
    const fs::path remote = h.sshd()->home();

    for (const Case& c : cases(remote, s.snippet_ran)) {
        SCOPED_TRACE(c.name);
        // One case's failure leaves the next ones to run.
        [&] {
            write_file(remote / "sweep-target.txt", "kept\n");
            fs::permissions(remote / "sweep-target.txt", fs::perms(0644), fs::perm_options::replace);
            if (!c.open(s)) {
                h.screenshot(std::string("dialog-owner-") + c.name + "-not-opened");
                FAIL() << c.name << ": not opened";
            }
            ASSERT_TRUE(h.wait_until([&] { return drawn(h, c.title); }, 30s, c.name));
            h.pump_for(500ms); // opened, the caret in its first field
            if (*c.field) {
                h.type(c.field);
                ASSERT_TRUE(h.wait_until([&] { return field_holds(h, c.field); }, 10s, "the typed text"));
            }
            // Where its field is (the caret's place) and its button.
            std::optional<ui::Point> field_at;
            if (*c.field)
                if (auto caret = h.window().input_handler()->bounds_for_range({ 0, 0 }, h.window(), h.app()))
                    field_at = ui::Point { caret->origin.x + 4, caret->center().y };
            std::optional<ui::Point> button;
            if (*c.button) {
                auto b = h.find_id(c.button);
                if (!b)
                    b = h.find_text(c.button);
                ASSERT_TRUE(b) << c.name << ": no " << c.button;
                button = b->center();
            }

            h.screenshot(std::string("dialog-owner-") + c.name + "-ayla");
            ASSERT_NO_FATAL_FAILURE(leave(s, way));
            h.screenshot(std::string("dialog-owner-") + c.name + "-bodil");
            EXPECT_FALSE(drawn(h, c.title)) << c.name << ": drawn for bodil";
            if (*c.field) {
                EXPECT_FALSE(drawn(h, c.field) || field_holds(h, c.field)) << c.name << ": its typed text shown to bodil";
            }
            if (button)
                h.click_at(*button);
            h.keys("enter");
            h.type(typed_by_bodil);
            h.pump_for(800ms);
            EXPECT_FALSE(drawn(h, c.title)) << c.name << ": drawn for bodil after bodil's input";
            if (c.untouched) {
                EXPECT_TRUE(c.untouched(s)) << c.name << ": bodil's input answered it";
            }
            // What bodil's input opened of bodil's own goes.
            h.keys("escape");
            h.pump_for(300ms);
            h.keys("escape");
            h.pump_for(300ms);

            ASSERT_NO_FATAL_FAILURE(come_back(s, way));
            h.screenshot(std::string("dialog-owner-") + c.name + "-back");
            EXPECT_FALSE(drawn(h, typed_by_bodil) || field_holds(h, typed_by_bodil))
                << c.name << ": bodil's typing reached ayla's screens";
            if (c.untouched) {
                EXPECT_TRUE(c.untouched(s)) << c.name << ": done without ayla's answer";
            }
            if (c.policy == Policy::set_aside) {
                EXPECT_TRUE(h.wait_until([&] { return drawn(h, c.title); }, 10s, "set aside, back for ayla")) << c.name;
                if (*c.field) {
                    EXPECT_TRUE(field_holds(h, c.field))
                        << c.name << ": its field did not take the focus back (\"" << focused_field_text(h) << "\" has it)";
                    if (!field_holds(h, c.field) && field_at) {
                        h.click_at(*field_at);
                        h.pump_for(200ms);
                    }
                    EXPECT_TRUE(field_holds(h, c.field))
                        << c.name << ": back without ayla's typed text (its field holds \"" << focused_field_text(h) << "\")";
                }
            } else {
                h.pump_for(500ms);
                EXPECT_FALSE(drawn(h, c.title)) << c.name << ": cancelled, yet drawn again";
            }
            // Closed before the next one.
            for (int i = 0; i < 3 && drawn(h, c.title); ++i) {
                h.keys("escape");
                h.pump_for(400ms);
            }
            EXPECT_FALSE(drawn(h, c.title)) << c.name << ": Escape did not close it";
            if (c.untouched) {
                EXPECT_TRUE(c.untouched(s)) << c.name << ": its Escape did it";
            }
        }();
        // Closed, ayla in front, before the next one.
        if (!in_front(s, s.ayla))
            come_back(s, way);
        for (int i = 0; i < 3; ++i) {
            h.keys("escape");
            h.pump_for(300ms);
        }
    }
}

} // namespace

TEST(DialogOwnerSweep, LockAndAnotherAccountsUnlock) { sweep(Way::lock_and_unlock); }

TEST(DialogOwnerSweep, AccountMenuSwitch) { sweep(Way::menu_switch); }
