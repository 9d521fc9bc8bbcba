/*
 * Clicks and types through the settings dialogs in the fixture's headless window and checks what
 * each action leaves behind. Results are read from up to three places that have to agree: the text
 * drawn, the flags held in the DevicePrivacyState global, and the rows in the fixture's SQLite
 * database. The PIN and password cases work on the fixture's own window, while the biometric case
 * draws its row in a second scene so that it can supply scripted answers.
 */
#include "app/settings/settings_dialogs.h"

#include "app/settings/settings_controls.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/storage/unlock_pin.h"
#include "platform/biometric/biometric.h"
#include "ui/div.h"

#include <thread>

using namespace vh;
using namespace vh::app;

namespace {

class SettingsDialogs : public test::SettingsFixture {
protected:
    void open_privacy() { click_text("Privacy"); }
    // Reads the in-memory copy; load_account_privacy_settings reads the stored one, so a test that
    // checks both catches a change that reached only one side.
    bool pin_flag() { return t->global<DevicePrivacyState>().account_settings().pin_unlock; }
};

} // namespace

TEST_F(SettingsDialogs, PinToggleOpensTheDialogAndAFailedSaveShowsItsMessage)
{
    open_privacy();
    EXPECT_FALSE(pin_unlock_enabled(t.app()));
    click_toggle("PIN unlock");
    ASSERT_TRUE(shows("Set a PIN"));
    EXPECT_TRUE(shows("Use this PIN to unlock"));
    // Saving with empty fields shows the field errors and stores nothing.
    click_text("Save PIN");
    EXPECT_TRUE(shows("PIN is required"));
    EXPECT_TRUE(shows("Confirm your PIN"));
    EXPECT_FALSE(load_unlock_pin(db.database(), account).has_value());
    // Cancel closes it; the toggle stays off.
    click_text("Cancel");
    // Time here is virtual: anything the closing dialog waits for passes only when the clock is
    // advanced.
    t.advance_clock(std::chrono::seconds(1));
    t.run_until_parked();
    EXPECT_FALSE(shows("Set a PIN"));
    EXPECT_FALSE(pin_unlock_enabled(t.app()));
    EXPECT_FALSE(pin_flag());
}

// Matching PINs whose save fails (no signed-in account here) show the failure as the form message; the dialog stays
// open, nothing is stored and PIN unlock stays off.
TEST_F(SettingsDialogs, AFailedPinSaveShowsTheFormMessage)
{
    open_privacy();
    click_toggle("PIN unlock");
    ASSERT_TRUE(shows("Set a PIN"));
    // Each field sits under its label; a click there puts the caret in it.
    auto under = [&](std::string_view label) {
        auto b = t.find_text(window(), label);
        EXPECT_TRUE(b.has_value()) << label;
        // A label at (100, 200) with height 16 gives the click point (120, 234). A missing label
        // is recorded as a failure and yields the origin, so the empty optional is never
        // dereferenced.
        return b ? ui::Point { b->origin.x + 20, b->origin.y + b->size.height + 18 } : ui::Point {};
    };
    t.simulate_click(window(), under("PIN *"));
    t.simulate_input(window(), "2468");
    t.simulate_click(window(), under("Confirm PIN *"));
    t.simulate_input(window(), "2468");
    click_text("Save PIN");
    // Each round moves the virtual clock for timers and sleeps in real time for work on other
    // threads. After 100 rounds, at least one real second, the loop gives up and the expectation
    // below reports it.
    for (int i = 0; i < 100 && !shows("No active account."); ++i) {
        t.advance_clock(std::chrono::milliseconds(50));
        t.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(shows("No active account."));
    // Proves that the typed digits reached the fields and the save got past validation.
    EXPECT_FALSE(shows("PIN is required"));
    EXPECT_TRUE(shows("Set a PIN"));
    EXPECT_FALSE(load_unlock_pin(db.database(), account).has_value());
    EXPECT_FALSE(pin_flag());
    EXPECT_FALSE(pin_unlock_enabled(t.app()));
}

TEST_F(SettingsDialogs, PinToggleOffRemovesThePin)
{
    // Stored directly, since saving through the dialog needs a signed-in account. The leading zero
    // would be lost if the PIN were handled as a number.
    ASSERT_TRUE(set_unlock_pin(t->global<DevicePrivacyState>(), db.database(), account, "0123").has_value());
    EXPECT_EQ(check_unlock_pin(db.database(), account, "0123"), PinCheck::Verified);
    open_privacy();
    EXPECT_TRUE(pin_unlock_enabled(t.app()));
    click_toggle("PIN unlock");
    // No polling here, unlike the save: the removal must be complete once the click returns.
    EXPECT_FALSE(load_unlock_pin(db.database(), account).has_value());
    EXPECT_FALSE(pin_flag());
    EXPECT_FALSE(load_account_privacy_settings(db.database(), account).pin_unlock);
    EXPECT_FALSE(shows("Set a PIN"));
}

TEST_F(SettingsDialogs, PasswordResetRowOpensItsDialog)
{
    EXPECT_TRUE(shows("Reset Password"));
    click_id("password-reset-open");
    ASSERT_TRUE(shows("Use a reset token while"));
    EXPECT_TRUE(shows("Reset token"));
    EXPECT_TRUE(shows("Confirm password"));
    click_id("dialog-primary");
    EXPECT_TRUE(shows("Reset token is required"));
    EXPECT_TRUE(shows("New password is required"));
}

TEST_F(SettingsDialogs, BiometricRowWithAScriptedVerifier)
{
    auto verifier = std::make_shared<platform::ScriptedBiometricVerifier>(true);
    auto row_scene = t.open_scene(
        [this, verifier](ui::Window& w) -> ui::AnyElement {
            return view().update(t.app(), [&](SettingsView& v, ui::Context<SettingsView>&) {
                return render_biometric_unlock_row(v, verifier, true, w, t.app());
            });
        },
        { 900, 200 });
    ui::Window& w = *row_scene.window(t.app());
    auto click = [&] {
        t.draw(w);
        t.simulate_mouse_move(w, { 1, 1 });
        auto b = t.bounds_of(w, "Biometric unlock");
        // A failed ASSERT leaves only this lambda; the test body carries on.
        ASSERT_TRUE(b.has_value());
        t.simulate_click(w, { b->origin.x + 8, b->origin.y + 8 });
        t.run_until_parked();
    };
    auto flag = [&] { return t->global<DevicePrivacyState>().account_settings().biometric_unlock; };
    // Cancelled: nothing changes, no toast.
    verifier->push({ platform::BiometricResult::Canceled, {} });
    click();
    EXPECT_FALSE(flag());
    EXPECT_EQ(toast_count(), 0u);
    EXPECT_FALSE(read().biometric_pending);
    // Verified: the flag is stored.
    verifier->push({ platform::BiometricResult::Verified, {} });
    click();
    EXPECT_TRUE(flag());
    EXPECT_TRUE(load_account_privacy_settings(db.database(), account).biometric_unlock);
    // Stops the test before the index below could run past the end.
    ASSERT_EQ(verifier->requests().size(), 2u);
    EXPECT_EQ(verifier->requests()[0].prompt, "Enable Windows Hello unlock for Vornhale");
    // Off clears it at once, without asking.
    click();
    EXPECT_FALSE(flag());
    EXPECT_EQ(verifier->requests().size(), 2u);
    // A failed verification shows a toast.
    click();
    EXPECT_FALSE(flag());
    // No answer was queued for this click. The count covers the whole test, so the earlier clicks
    // added no toast either.
    EXPECT_EQ(toast_count(), 1u);
}
