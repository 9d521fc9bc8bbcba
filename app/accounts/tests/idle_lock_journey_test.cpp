// The idle lock of a signed-in program, every time: locked after the idle minute, unlocked with the PIN, locked
// again after the next idle minute, unlocked with the password, and locked a third time. The application's own HTTP
// client signs every API request once an account is active (the settings' password reset goes through it). And
// forgetting an account with changes not yet pushed says how many would be lost before anything is removed.
// Accounts as boundaries: an account the user locked opens only through its own unlock, whoever signs in at the
// lock screen meanwhile (after "Lock all" and after the menu's "Lock" of the only unlocked account); its unlock puts
// it back among the unlocked accounts, whose idle time-out the idle lock reads; a secret one account copied leaves
// the clipboard at a switch; Forget of the account in front while another is unlocked goes to that other account.
#include "app/accounts/session_manager.h"
#include "app/context/app_phase.h"
#include "app/context/workspace_views.h"
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/settings/settings_view.h"
#include "app/storage/privacy_state.h"
#include "app/storage/unlock_pin.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/account_menu.h"
#include "devserver/testing/dev_server_process.h"
#include "ui/test/fake_platform.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

void click_below(AppHarness& h, std::string_view label)
{
    auto bounds = h.find_text(label);
    ASSERT_TRUE(bounds) << "no label " << label;
    h.click_at({ bounds->center().x, bounds->origin.y + bounds->size.height + 16 });
}

// The idle minute, and the time a lock takes to show, with room for a slow build.
constexpr auto idle_lock_limit = 100s;

std::optional<WorkspaceAccount> menu_row(AppHarness& h, const Uuid& id)
{
    const WorkspaceAccountOps& ops = workspace_account_ops(h.app());
    auto rows = ops.accounts ? ops.accounts(h.app()) : std::nullopt;
    if (rows)
        for (const auto& row : *rows)
            if (row.id == id)
                return row;
    return std::nullopt;
}

// The lock screen's password form: typed and sent.
void unlock_on_lock_screen(AppHarness& h)
{
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use a different account"); }, 20s, "the lock screen"));
    ASSERT_NO_FATAL_FAILURE(click_below(h, "Password"));
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked"));
}

void lock_screen_then_sign_up(AppHarness& h, std::string_view name)
{
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, 20s, "the lock"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use a different account"); }, 20s, "the lock screen"));
    h.click_text("Use a different account");
    ASSERT_NO_FATAL_FAILURE(sign_up(h, name));
}

void expect_locked_row(AppHarness& h, const Uuid& id)
{
    auto row = menu_row(h, id);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->current);
    EXPECT_FALSE(row->unlocked);
    EXPECT_EQ(account_state_text(*row), "Locked");
    EXPECT_EQ(account_row_action(*row), AccountRowAction::Unlock);
    auto switched = switch_account(h.app(), id);
    EXPECT_FALSE(switched.has_value()) << "the locked account opened without its password";
}

} // namespace

TEST(IdleLockJourney, LocksAfterEveryIdleSpellNotOnlyTheFirst)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "dozer"));
    auto id = active_account_id(h.app());
    ASSERT_TRUE(id);
    ASSERT_TRUE(set_unlock_pin(h.app().global<DevicePrivacyState>(), accounts_app(h.app()).database(), *id, "2468")
                    .has_value());
    ASSERT_TRUE(update_active_account_privacy(h.app(), [](AccountPrivacySettings& s) {
                    s.auto_lock_idle = true;
                    s.auto_lock_idle_minutes = 1;
                }).has_value());

    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, idle_lock_limit, "first idle lock"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use password"); }, 20s, "the PIN unlock screen"));
    h.pump_for(300ms);
    h.keys("ctrl-a");
    h.type("2468");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked by PIN"));

    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, idle_lock_limit, "idle lock after PIN"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use password"); }, 20s, "the PIN unlock screen again"));
    h.click_text("Use password");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use PIN"); }, 10s, "the password form"));
    ASSERT_NO_FATAL_FAILURE(click_below(h, "Password"));
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked by password"));

    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, idle_lock_limit,
                             "idle lock after the password"));
}

TEST(IdleLockJourney, ApplicationClientSignsApiRequestsOnceAnAccountIsActive)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "signer"));
    auto client = h.app().http_client<HttpClient>();
    ASSERT_TRUE(client);
    EXPECT_TRUE(std::dynamic_pointer_cast<DeviceSigningHttpClient>(client));
    // A request the server answers only for a signed device, through the client every screen uses.
    ASSERT_TRUE(accounts_app(h.app()).vault().vault.has_value());
    Uuid vault_id = accounts_app(h.app()).vault().vault->id;
    auto pulled = send_api_request(*client, ApiMethod::Get, "vaults/pull/" + vault_id.to_string() + "/-1", std::nullopt);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().to_string();
    EXPECT_EQ(pulled->status, 200);
}

TEST(IdleLockJourney, ForgetWithUnsyncedChangesSaysHowManyWouldBeLost)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "keeper"));
    h.server()->stop(); // the change below stays on this device
    put_item(h, VaultItemKind::SshHost,
             *json::parse(R"({"name":"unsynced","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})"));
    ASSERT_FALSE(outbox_empty(h));
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Created on"); }, 10s, "the account card"));
    h.click_id("account-forget");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Forget account?"); }, 10s, "the confirmation"));
    h.pump_for(400ms); // the dialog's entrance
    h.screenshot("forget-unsynced-dark");
    std::string shown; // the drawn lines, as the wrapped message reads
    for (const auto& text : h.drawn_texts())
        shown += text + " ";
    EXPECT_NE(shown.find("1 change not yet synced will be lost."), std::string::npos)
        << "the confirmation says what would be lost:\n" << shown;
    h.click_id("confirm-cancel");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Forget account?"); }, 10s, "the confirmation closed"));
    EXPECT_FALSE(outbox_empty(h)) << "cancelling keeps the change";
}

TEST(AccountBoundaryJourney, LockedAccountOpensOnlyThroughItsOwnUnlock)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "aino"));
    auto aino = active_account_id(h.app());
    ASSERT_TRUE(aino);

    // "Lock all", then another account signs up at the lock screen.
    workspace_account_ops(h.app()).lock_all_accounts(h.app());
    ASSERT_NO_FATAL_FAILURE(lock_screen_then_sign_up(h, "berit"));
    auto berit = active_account_id(h.app());
    ASSERT_TRUE(berit && *berit != *aino);
    ASSERT_NO_FATAL_FAILURE(expect_locked_row(h, *aino));
    EXPECT_EQ(unlocked_account_ids(h.app()), std::vector<Uuid> { *berit });
    EXPECT_EQ(active_account_id(h.app()), berit);

    // The menu's "Lock" of the only unlocked account, then a third account at the lock screen.
    workspace_account_ops(h.app()).lock_current_account(h.app());
    ASSERT_NO_FATAL_FAILURE(lock_screen_then_sign_up(h, "cilla"));
    auto cilla = active_account_id(h.app());
    ASSERT_TRUE(cilla && *cilla != *berit);
    ASSERT_NO_FATAL_FAILURE(expect_locked_row(h, *aino));
    ASSERT_NO_FATAL_FAILURE(expect_locked_row(h, *berit));
    EXPECT_EQ(unlocked_account_ids(h.app()), std::vector<Uuid> { *cilla });
    // An added account's sign-in offers no way back into a locked one.
    workspace_account_ops(h.app()).sign_out_active_account(std::nullopt, h.app());
    EXPECT_TRUE(can_return_to_vault(h.app()));
    ASSERT_TRUE(return_to_unlocked_account(h.app()).has_value());
    EXPECT_EQ(active_account_id(h.app()), cilla);
}

// The menu's "Lock", then the password: the account is unlocked again, so its idle time-out counts.
TEST(AccountBoundaryJourney, UnlockAfterTheMenuLockArmsTheIdleLock)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "dagny"));
    auto id = active_account_id(h.app());
    ASSERT_TRUE(id);
    ASSERT_TRUE(update_active_account_privacy(h.app(), [](AccountPrivacySettings& s) {
                    s.auto_lock_idle = true;
                    s.auto_lock_idle_minutes = 1;
                }).has_value());
    EXPECT_EQ(h.app().global<DevicePrivacyState>().idle_lock_timeout(), std::chrono::minutes(1));
    workspace_account_ops(h.app()).lock_current_account(h.app());
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_signed_out; }, 20s, "the lock"));
    ASSERT_NO_FATAL_FAILURE(unlock_on_lock_screen(h));
    EXPECT_EQ(unlocked_account_ids(h.app()), std::vector<Uuid> { *id });
    EXPECT_EQ(h.app().global<DevicePrivacyState>().idle_lock_timeout(), std::chrono::minutes(1));
    EXPECT_TRUE(has_unlocked_accounts(h.app()));
}

TEST(AccountBoundaryJourney, SwitchClearsTheClipboardAndForgetGoesToTheOtherAccount)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "edda"));
    auto edda = active_account_id(h.app());
    ASSERT_TRUE(edda);
    workspace_account_ops(h.app()).sign_out_active_account(std::nullopt, h.app()); // "Add account"
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "frej"));
    auto frej = active_account_id(h.app());
    ASSERT_TRUE(frej && *frej != *edda);
    auto row = menu_row(h, *edda);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->unlocked);

    // A secret frej copied goes at the switch to edda, as at a lock, not 30 s later.
    h.app().global<DevicePrivacyState>().copy_with_auto_clear("frej's secret");
    ASSERT_EQ(h.test_app().platform().read_clipboard(), std::optional<std::string>("frej's secret"));
    ASSERT_TRUE(workspace_account_ops(h.app()).switch_account(*edda, h.app()).has_value());
    EXPECT_EQ(active_account_id(h.app()), edda);
    EXPECT_EQ(h.test_app().platform().read_clipboard(), std::nullopt);

    // Forget of edda, in front, while frej is unlocked: frej's workspace, not the sign-in screen.
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    h.pump_for(200ms);
    EXPECT_EQ(active_account_id(h.app()), frej);
    EXPECT_EQ(app_phase(h.app()), phase_ready);
    EXPECT_TRUE(has_live_session(h.app()));
    EXPECT_EQ(unlocked_account_ids(h.app()), std::vector<Uuid> { *frej });
    EXPECT_FALSE(menu_row(h, *edda)) << "the forgotten account is still in the menu";
}

TEST(AccountBoundaryJourney, ForgetAnsweredAfterASwitchForgetsNoOtherAccount)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "edda"));
    auto edda = active_account_id(h.app());
    workspace_account_ops(h.app()).sign_out_active_account(std::nullopt, h.app()); // "Add account"
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "frej"));
    auto frej = active_account_id(h.app());
    ASSERT_TRUE(edda && frej && *edda != *frej);
    ASSERT_TRUE(workspace_account_ops(h.app()).switch_account(*edda, h.app()).has_value());

    // Forget of edda waits on the editors' unsaved-changes question; frej comes to the front before it is answered.
    std::function<void(ui::App&)> answer;
    workspace_view_constructors(h.app()).ask_before_closing_sftp_windows = [&](std::function<void(ui::App&)> go_on,
                                                                                ui::App&) {
        answer = std::move(go_on);
        return false;
    };
    ASSERT_TRUE(settings_ops(h.app()).forget_current_account(h.app()).has_value());
    ASSERT_TRUE(answer);
    ASSERT_TRUE(workspace_account_ops(h.app()).switch_account(*frej, h.app()).has_value());
    answer(h.app());
    h.pump_for(200ms);
    EXPECT_EQ(active_account_id(h.app()), frej);
    EXPECT_TRUE(menu_row(h, *frej)) << "the account in front was forgotten for another one's Forget";
    EXPECT_TRUE(menu_row(h, *edda));
}
