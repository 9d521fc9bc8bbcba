// The idle lock of a signed-in program, every time: locked after the idle minute, unlocked with the PIN, locked
// again after the next idle minute, unlocked with the password, and locked a third time. And the application's own
// HTTP client signs every API request once an account is active (the settings' password reset goes through it).
#include "app/accounts/session_manager.h"
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/shell/app_phase.h"
#include "app/storage/privacy_state.h"
#include "app/storage/unlock_pin.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"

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
