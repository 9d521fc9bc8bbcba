// The settings screen in the real set-up: the workspace's overlay slot holds it, and the key-binding changes go
// through the real settings store.
#include "app/accounts/session_manager.h"
#include "app/accounts/sessions.h"
#include "app/auth_screens/auth_forms.h"
#include "app/context/app_phase.h"
#include "app/context/workspace_views.h"
#include "app/keybindings/keybinding_service.h"
#include "app/settings/settings_controls.h"
#include "app/settings/settings_view.h"
#include "app/storage/database.h"
#include "app/storage/privacy.h"
#include "app/storage/settings_state.h"
#include "app/storage/unlock_pin.h"
#include "app/tabs/tab_manager.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/tests/harness_steps.h"
#include "auto_update/testing/release_fixture.h"
#include "auto_update/updater/auto_updater.h"
#include "devserver/testing/dev_server_process.h"
#include "ui/app.h"
#include "ui/input_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace vh::app::harness_steps;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> bound_keys(ui::App& app, std::string_view action)
{
    std::vector<std::string> out;
    for (const auto& b : app.keymap().bindings())
        // Outside a terminal: no context, or a default that makes way for the shell there ("!Terminal").
        if (b.action->name() == action && (!b.predicate || b.predicate->kind == ui::KeyBindingContextPredicate::Kind::Not))
            out.push_back(b.keystroke.to_string());
    return out;
}

} // namespace

TEST(SettingsHarness, TheWorkspaceHoldsTheScreenAndASignedOutStoreChangesNoBinding)
{
    app::testing::HarnessOptions options;
    options.reference_server = false;
    app::testing::AppHarness h(std::move(options));
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.create));
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.render_overlay));
    EXPECT_TRUE(static_cast<bool>(settings_ops(h.app()).close_overlay));
    // Signed out there is no vault for the synchronised settings: the change is refused with the store's text and
    // the bindings stay as they were, also after a restart.
    h.app().update([](ui::App& app) {
        auto r = KeybindingService::set_binding(app, "app.terminal.open_local", { "ctrl-alt-t" });
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, KeybindingError::Kind::Failed);
        EXPECT_NE(r.error().message().find("no vault is open"), std::string::npos) << r.error().message();
    });
    EXPECT_EQ(bound_keys(h.app(), "app::OpenLocalTerminal"), (std::vector<std::string> { "ctrl-t" }));
    h.restart();
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.create));
    EXPECT_EQ(KeybindingService::bindings_for_command(h.app(), "app.terminal.open_local"),
              (std::vector<std::string> { "secondary-t" }));
    EXPECT_EQ(bound_keys(h.app(), "app::OpenLocalTerminal"), (std::vector<std::string> { "ctrl-t" }));
}

// Signed in, ctrl-, opens the settings; in the keymap editor ctrl-alt-t is recorded for "Open local terminal":
// pressed, it opens a local tab and ctrl-t no longer does. After a restart and the unlock the override is still bound.
TEST(SettingsHarness, ARecordedShortcutRunsItsCommandAndSurvivesARestart)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "sam"));
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Keymap Editor"); }, 10s, "settings overlay"));
    h.click_text("Keymap Editor");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Open local terminal"); }, 10s, "keymap editor"));
    h.click_text("Open local terminal");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Press shortcut"); }, 10s, "recording"));
    h.keys("ctrl-alt-t");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Press shortcut"); }, 10s, "recorded"));
    EXPECT_EQ(KeybindingService::bindings_for_command(h.app(), "app.terminal.open_local"),
              (std::vector<std::string> { "secondary-alt-t" }));
    EXPECT_EQ(bound_keys(h.app(), "app::OpenLocalTerminal"), (std::vector<std::string> { "ctrl-alt-t" }));
    // Nothing is recorded now: Escape closes the overlay.
    h.keys("escape");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Keymap Editor"); }, 10s, "overlay closed"));

    size_t before = tab_count(h);
    h.keys("ctrl-t");
    h.pump_for(500ms);
    EXPECT_EQ(tab_count(h), before) << "the replaced default still opens a tab";
    h.keys("ctrl-alt-t");
    EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == before + 1; }, 20s, "a local tab from the recorded shortcut"));

    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    h.pump_for(200ms);
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace after the restart"));
    ASSERT_TRUE(h.wait_until([&] { return bound_keys(h.app(), "app::OpenLocalTerminal") == std::vector<std::string> { "ctrl-alt-t" }; },
                             20s, "the override bound after the restart"));
    before = tab_count(h);
    h.keys("ctrl-alt-t");
    EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == before + 1; }, 20s, "a local tab after the restart"));
}

// With a reset token from the reference server's admin route, "Reset password" in the settings resets the password
// and shows the notice; a fresh device then signs in with the new password and opens the vault.
TEST(SettingsHarness, PasswordResetWithATokenFromTheServer)
{
    app::testing::AppHarness one;
    ASSERT_NO_FATAL_FAILURE(sign_up(one, "pat"));
    auto token = one.server()->issue_reset_token("pat");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    one.pump_for(300ms);
    one.keys("ctrl-,");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Reset Password"); }, 10s, "settings overlay"));
    one.click_id("password-reset-open");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Use a reset token while"); }, 10s, "reset dialog"));
    one.pump_for(500ms); // the dialog has opened with the caret in the token field
    one.type(*token);
    one.keys("tab");
    one.type("battery staple");
    one.keys("tab");
    one.type("battery staple");
    one.click_id("dialog-primary");
    ASSERT_TRUE(one.wait_until([&] { return drawn(one, "Password reset. Your vault remains accessible."); }, 60s,
                               "the reset notice"));
    EXPECT_TRUE(second_device(one, "pat", "battery staple")) << "signed in with the new password";
}

// In the workspace's settings overlay a switch follows every click: four clicks on "Allow Auto Updates", on its
// middle and on its knob, turn it off, on, off, on.
TEST(SettingsHarness, ASwitchInTheOverlayFollowsEveryClick)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "toni"));
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Allow Auto Updates"); }, 10s, "settings overlay"));
    h.pump_for(500ms);
    bool on = app_settings(h.app()).allow_auto_updates;
    for (float at : { 0.5f, 0.25f, 0.75f, 0.5f }) {
        SCOPED_TRACE(at);
        auto b = h.find_id("Allow Auto Updates");
        ASSERT_TRUE(b.has_value());
        h.click_at({ b->origin.x + b->size.width * at, b->center().y });
        EXPECT_TRUE(h.wait_until([&] { return app_settings(h.app()).allow_auto_updates != on; }, 5s, "the switch flipped"));
        on = app_settings(h.app()).allow_auto_updates;
        h.pump_for(300ms);
    }
}

namespace {

// The version row's labels as the updater passes through its states (a download on loopback may come and go
// between two frames, so the drawn row alone cannot show it).
struct VersionLabels {
    std::vector<std::string> seen;
    ui::Subscription subscription;
    explicit VersionLabels(ui::App& app)
    {
        auto updater = app.global<update::GlobalAutoUpdater>().updater;
        subscription = app.observe(updater, [this](ui::Entity<update::AutoUpdater> e, ui::App& a) {
            std::string label = version_button_for(a.read(e).status()).label;
            if (seen.empty() || seen.back() != label)
                seen.push_back(label);
        });
    }
};

} // namespace

// The version row against a signed release on the reference server: "Check for updates" finds it, "Update to v0.1.4"
// downloads and installs it, and the row ends on "Restart to update" with the new program in place.
TEST(SettingsHarness, TheVersionRowFollowsASignedReleaseToRestart)
{
    app::testing::AppHarness h;
    TestPublisher publisher;
    ASSERT_FALSE(publisher.publish(h).empty());
    use_test_updater(h, publisher);
    VersionLabels labels(h.app());

    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Current Version"); }, 10s, "the settings overlay"));
    ASSERT_TRUE(drawn(h, "Check for updates"));
    h.click_id("version-update");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Update to v0.1.4"); }, 30s, "the release offered"));
    h.pump_for(300ms);
    h.click_id("version-update");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Restart to update"); }, 60s, "the installed update"));
    h.screenshot("settings-version-restart");
    EXPECT_NE(file_text(publisher.install / "vornhale").find("new"), std::string::npos);
    std::vector<std::string> expected { "Checking...", "Update to v0.1.4", "Downloading...", "Installing...",
                                        "Restart to update" };
    EXPECT_EQ(labels.seen, expected);
}

// A check that finds no release fails and the row offers "Retry update"; once the release is published the retry
// finds it.
TEST(SettingsHarness, AFailedCheckOffersRetryUpdate)
{
    app::testing::AppHarness h;
    TestPublisher publisher;
    std::filesystem::remove_all(publisher.releases(h));
    use_test_updater(h, publisher);

    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Current Version"); }, 10s, "the settings overlay"));
    h.click_id("version-update");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Retry update"); }, 30s, "the failed check"));

    ASSERT_FALSE(publisher.publish(h).empty());
    h.pump_for(300ms);
    h.click_id("version-update");
    EXPECT_TRUE(h.wait_until([&] { return drawn(h, "Update to v0.1.4"); }, 30s, "the retried check"));
}

// A reset token the server does not know: the dialog shows the server's text as its form message and stays open.
TEST(SettingsHarness, PasswordResetWithABadTokenShowsTheServersText)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "rio"));
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Reset Password"); }, 10s, "settings overlay"));
    h.click_id("password-reset-open");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use a reset token while"); }, 10s, "reset dialog"));
    h.pump_for(500ms);
    h.type("not-a-real-token");
    h.keys("tab");
    h.type("battery staple");
    h.keys("tab");
    h.type("battery staple");
    h.click_id("dialog-primary");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Invalid or expired reset token"); }, 60s, "the server's text"));
    EXPECT_TRUE(drawn(h, "Use a reset token while"));
    EXPECT_FALSE(drawn(h, "Password reset. Your vault remains accessible."));
    h.screenshot("settings-reset-bad-token");
}

// "Save PIN" stores the PIN in the app's SQLite file, where check_unlock_pin (on a connection of its own) accepts it;
// the toggle turned off removes the row and the flag.
TEST(SettingsHarness, APinSetThroughTheDialogIsStoredAndRemoved)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "kim"));
    auto account = active_account_id(h.app());
    ASSERT_TRUE(account.has_value());
    auto connection = open_app_database_at(h.data_dir() / "app.sqlite");
    ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
    AppDatabase file(std::move(*connection));
    EXPECT_FALSE(load_unlock_pin(file, *account).has_value());

    ASSERT_NO_FATAL_FAILURE(set_pin_in_settings(h, "482913"));
    ASSERT_TRUE(load_unlock_pin(file, *account).has_value());
    EXPECT_TRUE(load_account_privacy_settings(file, *account).pin_unlock);
    EXPECT_EQ(check_unlock_pin(file, *account, "482913"), PinCheck::Verified);
    EXPECT_TRUE(h.wait_until([&] { return pin_unlock_enabled(h.app()); }, 5s, "the toggle on"));

    h.pump_for(300ms);
    h.click_id("PIN unlock");
    ASSERT_TRUE(h.wait_until([&] { return !load_unlock_pin(file, *account).has_value(); }, 10s, "the PIN removed"));
    EXPECT_FALSE(load_account_privacy_settings(file, *account).pin_unlock);
    EXPECT_FALSE(drawn(h, "Set a PIN"));
}

// Settings → Account → "Forget" asks first: Cancel keeps the account; Forget removes it from the device and the
// sign-in screen follows.
TEST(SettingsHarness, ForgetInTheOverlayAsksAndThenRemovesTheAccount)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "noor"));
    auto account = active_account_id(h.app());
    ASSERT_TRUE(account.has_value());
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Created on"); }, 10s, "the account card"));
    h.click_id("account-forget");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Forget account?"); }, 10s, "the confirmation"));
    EXPECT_TRUE(drawn(h, "noor will be removed")) << "the message names the account";
    h.click_id("confirm-cancel");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Forget account?"); }, 10s, "the confirmation closed"));
    EXPECT_EQ(active_account_id(h.app()), account);

    h.click_id("account-forget");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Forget account?"); }, 10s, "the confirmation again"));
    h.pump_for(300ms);
    h.click_id("confirm-accept");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, 20s, "signed out"));
    EXPECT_FALSE(active_account_id(h.app()).has_value());
    EXPECT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "the sign-in screen"));
}

// The PIN set-up and the password reset act for the account their dialog was opened for, and only while it is in
// front: answered once another account has signed in, they store no PIN and reset no password, for either account,
// and the reset token is not spent.
TEST(SettingsHarness, AccountFormsAnsweredWhileAnotherAccountIsInFrontDoNothing)
{
    app::testing::AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "ola"));
    auto ola = active_account_id(h.app());
    ASSERT_TRUE(ola.has_value());
    auto token = h.server()->issue_reset_token("ola");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    // The forms as ola's dialogs build them when they open.
    int closed = 0;
    int done = 0;
    auto pin_form = build_form<PinUnlockField>({ ola, [&](ui::App&) { ++closed; },
                                                 new_single_line_input<input::pin>(h.app()),
                                                 new_single_line_input<input::pin_confirm>(h.app()) },
                                               h.app());
    auto reset_form = build_form<PasswordResetField>(
        { ola, accounts_app(h.app()).http(), [&](ui::App&) { ++done; },
          new_single_line_input<input::reset_token>(h.app()), new_single_line_input<input::password>(h.app()),
          new_single_line_input<input::password>(h.app()) },
        h.app());

    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use a different account"); }, 20s, "the lock screen"));
    h.click_text("Use a different account");
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "pim"));
    auto pim = active_account_id(h.app());
    ASSERT_TRUE(pim.has_value());
    ASSERT_NE(pim, ola);

    auto connection = open_app_database_at(h.data_dir() / "app.sqlite");
    ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
    AppDatabase file(std::move(*connection));
    auto passwords = [&] {
        auto db = file.lock();
        auto st = db->prepare("SELECT hex(kdf_salt) || hex(verification_blob) FROM accounts ORDER BY username");
        EXPECT_TRUE(st.has_value());
        std::vector<std::string> rows;
        while (st->step().value_or(false))
            rows.push_back(st->column_text(0));
        return rows;
    };
    auto before = passwords();
    ASSERT_EQ(before.size(), 2u);

    pin_form.update(h.app(), [](FormOf<PinUnlockField>& f, auto& cx) {
        f.handle_field_change(PinUnlockField::Pin, "2468", cx);
        f.handle_field_change(PinUnlockField::ConfirmPin, "2468", cx);
        EXPECT_TRUE(f.submit(cx));
    });
    reset_form.update(h.app(), [&](FormOf<PasswordResetField>& f, auto& cx) {
        f.handle_field_change(PasswordResetField::Token, *token, cx);
        f.handle_field_change(PasswordResetField::Password, "new-ola-456", cx);
        f.handle_field_change(PasswordResetField::ConfirmPassword, "new-ola-456", cx);
        EXPECT_TRUE(f.submit(cx));
    });
    ASSERT_TRUE(h.wait_until([&] { return !pin_form.read(h.app()).submitting && !reset_form.read(h.app()).submitting; },
                             60s, "both answers through"));
    EXPECT_FALSE(load_unlock_pin(file, *ola).has_value());
    EXPECT_FALSE(load_unlock_pin(file, *pim).has_value());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(passwords(), before);
    auto server = Connection::open(h.server()->data_dir() / "devserver.sqlite");
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    auto spent = server->prepare("SELECT COUNT(*) FROM reset_tokens WHERE token = ?1");
    ASSERT_TRUE(spent.has_value());
    (void)spent->bind_text(1, *token);
    ASSERT_TRUE(spent->step().value_or(false));
    EXPECT_EQ(spent->column_int(0), 1) << "the reset token was spent";
}

namespace {

// The settings view the workspace shows (made on first use).
ui::Entity<SettingsView> shown_settings(AppHarness& h)
{
    std::optional<ui::Entity<SettingsView>> view;
    update_main_shell(h.app(), [&](MainShell& shell, ui::Window& w, ui::Context<MainShell>& cx) {
        view = shell.settings_view(w, cx).downcast<SettingsView>();
    });
    EXPECT_TRUE(view.has_value());
    return *view;
}

size_t page_titled(const SettingsView& view, std::string_view title)
{
    for (size_t p = 0; p < view.pages().size(); ++p)
        if (view.pages()[p].title == title)
            return p;
    ADD_FAILURE() << "no page " << title;
    return 0;
}

std::string input_text(AppHarness& h, const ui::Entity<primitives::SingleLineInput>& input)
{
    return input.read(h.app()).text.str();
}

// What an account leaves in the open settings, by mouse and keys: the Terminal page scrolled down, the keymap
// editor's filter typed and emptied again (its undo steps still hold the text), a search typed and the keymap page
// reached through the search's "Tabs" line (expanded in the sidebar), with a shortcut being recorded when asked.
void leave_traces(AppHarness& h, bool recording)
{
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Keymap Editor"); }, 10s, "the settings"));
    h.pump_for(500ms); // slid in
    ui::Entity<SettingsView> view = shown_settings(h);
    const size_t terminal = page_titled(view.read(h.app()), "Terminal");
    h.click_text("Terminal");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Behavior"); }, 10s, "the Terminal page"));
    auto page = h.find_id("page-scroll");
    ASSERT_TRUE(page.has_value());
    h.test_app().simulate_scroll(h.window(), page->center(), { 0, -400 });
    ASSERT_TRUE(h.wait_until([&] { return view.read(h.app()).page_scroll(terminal).offset().y < 0; }, 10s,
                             "the page scrolled"));

    h.click_text("Keymap Editor");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("keymap-filter").has_value(); }, 10s, "the keymap editor"));
    h.click_id("keymap-filter");
    h.pump_for(200ms);
    h.type("close");
    ASSERT_TRUE(h.wait_until([&] { return input_text(h, view.read(h.app()).keymap_filter_input()) == "close"; }, 10s,
                             "the filter typed"));
    h.keys("ctrl-a backspace");
    ASSERT_TRUE(h.wait_until([&] { return input_text(h, view.read(h.app()).keymap_filter_input()).empty(); }, 10s,
                             "the filter emptied"));

    h.click_id("settings-search");
    h.pump_for(200ms);
    h.type("tabs");
    ASSERT_TRUE(h.wait_until([&] { return view.read(h.app()).selected_page() == terminal; }, 10s, "the search's best page"));
    // Terminal, its Typography section, Keymap Editor, its "Tabs" category.
    h.click_id("settings-search-nav#3");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Next tab"); }, 10s, "the keymap page from the search"));
    if (recording) {
        h.click_text("Next tab");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Press shortcut"); }, 10s, "a recording"));
    }
}

// The settings as they open afresh: the first page selected and shown from its top, every page collapsed, both
// search inputs empty with nothing to undo, every list at its top and nothing recorded.
void expect_fresh(AppHarness& h, const char* who)
{
    SCOPED_TRACE(who);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Keymap Editor") && drawn(h, "Created on"); }, 10s,
                             "the settings on their first page"));
    ui::Entity<SettingsView> view = shown_settings(h);
    const SettingsView& v = view.read(h.app());
    EXPECT_EQ(v.selected_page(), 0u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v.nav_target()));
    for (const auto& entry : v.nav_entries())
        EXPECT_FALSE(entry.expanded) << entry.label << " expanded";
    EXPECT_EQ(input_text(h, v.search_input()), "");
    EXPECT_EQ(input_text(h, v.keymap_filter_input()), "");
    for (size_t p = 0; p < v.pages().size(); ++p)
        EXPECT_EQ(v.page_scroll(p).offset().y, 0) << v.pages()[p].title;
    EXPECT_FALSE(v.recording_command().has_value());
    EXPECT_FALSE(v.has_key_capture());
    EXPECT_FALSE(drawn(h, "Press shortcut"));
    EXPECT_FALSE(drawn(h, "Typography")) << "a page's sections listed";

    // The keymap editor from its top, and its filter gives nothing back to undo.
    h.click_text("Keymap Editor");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("keymap-filter").has_value(); }, 10s, "the keymap editor"));
    EXPECT_EQ(view.read(h.app()).keymap_list.list.logical_scroll_top().item_ix, 0u);
    h.click_id("keymap-filter");
    h.pump_for(200ms);
    h.keys("ctrl-z");
    h.pump_for(300ms);
    EXPECT_EQ(input_text(h, view.read(h.app()).keymap_filter_input()), "") << "the last account's filter came back";
    h.click_id("settings-close");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Keymap Editor"); }, 10s, "the settings closed"));
}

} // namespace

// The settings open afresh whoever opens them next: after their own close, after a switch to another account (the
// account menu's) and after a lock and another account's unlock; the account that left them open finds them open
// again on its return, afresh too.
TEST(SettingsHarness, SettingsOpenAfresh)
{
    app::testing::AppHarness h;
    std::vector<Uuid> ids;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "uma", "vic" }, ids));
    const Uuid uma = ids[0], vic = ids[1];
    auto in_front = [&](const Uuid& id) { return app_phase(h.app()) == phase_ready && active_account_id(h.app()) == id; };
    h.pump_for(500ms);

    ASSERT_NO_FATAL_FAILURE(leave_traces(h, true));
    h.click_id("settings-close");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Keymap Editor"); }, 10s, "the settings closed"));
    h.keys("ctrl-,");
    ASSERT_NO_FATAL_FAILURE(expect_fresh(h, "vic's reopen"));

    // vic's settings open, recording, when uma comes to the front.
    ASSERT_NO_FATAL_FAILURE(leave_traces(h, true));
    ASSERT_TRUE(switch_account(h.app(), uma).has_value());
    ASSERT_TRUE(h.wait_until([&] { return in_front(uma); }, 60s, "uma in front"));
    h.pump_for(500ms);
    EXPECT_FALSE(drawn(h, "Keymap Editor")) << "vic's settings drawn for uma";
    h.keys("ctrl-,");
    ASSERT_NO_FATAL_FAILURE(expect_fresh(h, "uma after the switch"));
    ASSERT_TRUE(switch_account(h.app(), vic).has_value());
    ASSERT_TRUE(h.wait_until([&] { return in_front(vic); }, 60s, "vic in front again"));
    ASSERT_NO_FATAL_FAILURE(expect_fresh(h, "vic back after the switch"));

    // vic's settings open when vic locks (ctrl-l); uma's unlock brings her workspace.
    ASSERT_NO_FATAL_FAILURE(leave_traces(h, false));
    h.keys("ctrl-l");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "the lock screen"));
    h.click_text("Use a different account");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remembered accounts"); }, 20s, "the remembered accounts"));
    h.click_text("uma");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account") && field_focused(h); }, 20s, "uma's unlock"));
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return in_front(uma); }, 60s, "uma in front"));
    h.pump_for(500ms);
    EXPECT_FALSE(drawn(h, "Keymap Editor")) << "vic's settings drawn for uma";
    h.keys("ctrl-,");
    ASSERT_NO_FATAL_FAILURE(expect_fresh(h, "uma after vic's lock"));

    // Back to vic through the account menu's unlock.
    h.click_id("account-menu-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Locked") && drawn(h, "vic"); }, 10s, "the account menu"));
    h.click_text("vic");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Enter your password to unlock"); }, 10s, "vic's unlock dialog"));
    h.pump_for(300ms);
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return in_front(vic); }, 60s, "vic in front again"));
    ASSERT_NO_FATAL_FAILURE(expect_fresh(h, "vic back after the lock"));
}

// A setting's field shows the value of the account in front: vic's shell path, typed into vic's settings, is not
// shown in uma's (whose vault has none), and is vic's again when vic is back.
TEST(SettingsHarness, ASettingsFieldShowsTheValueOfTheAccountInFront)
{
    app::testing::AppHarness h;
    std::vector<Uuid> ids;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "uma", "vic" }, ids));
    const Uuid uma = ids[0], vic = ids[1];
    auto in_front = [&](const Uuid& id) { return app_phase(h.app()) == phase_ready && active_account_id(h.app()) == id; };
    auto open_terminal_page = [&] {
        h.keys("ctrl-,");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Keymap Editor"); }, 10s, "the settings"));
        h.pump_for(500ms);
        h.click_text("Terminal");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Shell path"); }, 10s, "the Terminal page"));
    };
    // The row's field, right of its title in the page's right column, clicked: its text as the input method reads it.
    auto shell_field_text = [&]() -> std::string {
        auto title = h.find_text("Shell path");
        auto page = h.find_id("page-scroll");
        if (!title || !page) {
            ADD_FAILURE() << "no shell path row";
            return {};
        }
        h.click_at({ page->origin.x + page->size.width - 132, title->center().y + 29 });
        if (!h.wait_until([&] { return field_focused(h); }, 5s, "the shell path field focused"))
            return {};
        return h.window().input_handler()->text_for_range({ 0, size_t { 1 } << 20 }, nullptr, h.window(), h.app())
            .value_or("");
    };
    constexpr std::string_view vics_shell = "/bin/vic-shell";
    h.pump_for(500ms);

    ASSERT_NO_FATAL_FAILURE(open_terminal_page());
    EXPECT_EQ(shell_field_text(), "");
    h.type(vics_shell);
    ASSERT_TRUE(h.wait_until([&] { return app_settings(h.app()).terminal.shell_path == vics_shell; }, 10s,
                             "vic's shell path stored"));
    h.click_id("settings-close");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Keymap Editor"); }, 10s, "the settings closed"));

    ASSERT_TRUE(switch_account(h.app(), uma).has_value());
    ASSERT_TRUE(h.wait_until([&] { return in_front(uma) && app_settings(h.app()).terminal.shell_path.empty(); }, 60s,
                             "uma in front with her own settings"));
    h.pump_for(500ms);
    ASSERT_NO_FATAL_FAILURE(open_terminal_page());
    EXPECT_EQ(shell_field_text(), "") << "vic's shell path shown in uma's settings";
    h.click_id("settings-close");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Keymap Editor"); }, 10s, "the settings closed"));

    ASSERT_TRUE(switch_account(h.app(), vic).has_value());
    ASSERT_TRUE(h.wait_until([&] { return in_front(vic) && app_settings(h.app()).terminal.shell_path == vics_shell; },
                             60s, "vic in front with his settings"));
    h.pump_for(500ms);
    ASSERT_NO_FATAL_FAILURE(open_terminal_page());
    EXPECT_EQ(shell_field_text(), vics_shell);
    EXPECT_EQ(app_settings(h.app()).terminal.shell_path, vics_shell);
}
