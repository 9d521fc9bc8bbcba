// The idle lock of a signed-in program, every time: locked after the idle minute, unlocked with the PIN, locked
// again after the next idle minute, unlocked with the password, and locked a third time. The application's own HTTP
// client signs every API request once an account is active (the settings' password reset goes through it). And
// forgetting an account with changes not yet pushed says how many would be lost before anything is removed.
#include "app/accounts/session_manager.h"
#include "app/context/app_phase.h"
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/storage/privacy_state.h"
#include "app/storage/unlock_pin.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "devserver/testing/dev_server_process.h"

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
