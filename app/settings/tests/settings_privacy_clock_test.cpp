// The privacy page's auto-lock and clipboard clearing on the virtual clock, with the application's privacy host
// lending its clock, timers and clipboard.
#include "app/context/app_hosts.h"
#include "app/settings/tests/settings_fixture.h"

namespace vh::app::test {
namespace {

class SettingsPrivacyClock : public SettingsFixture {
protected:
    SettingsPrivacyClock()
    {
        privacy_host.clock = &ui_host;
        load_privacy_for_account(t.app()); // stamps the activity on the virtual clock
        click_text("Privacy");
    }
    ~SettingsPrivacyClock() override { privacy_host.clock = nullptr; }
    DevicePrivacyState& state() { return t->global<DevicePrivacyState>(); }
    void wait(std::chrono::seconds s)
    {
        t.advance_clock(s);
        t.run_until_parked();
    }
    UiPrivacyHost ui_host { t.app() };
};

} // namespace

// "Auto-lock on idle" turned on locks the account once the default 15 minutes pass without a keystroke; a
// keystroke starts the wait again.
TEST_F(SettingsPrivacyClock, AutoLockOnIdleLocksAfterTheTimeout)
{
    EXPECT_FALSE(state().has_idle_lock_timer());
    click_toggle("Auto-lock on idle");
    t.run_until_parked();
    ASSERT_TRUE(state().account_settings().auto_lock_idle);
    EXPECT_EQ(state().account_settings().auto_lock_idle_minutes, 15u);
    EXPECT_TRUE(state().has_idle_lock_timer());
    EXPECT_TRUE(shows("Idle timeout"));

    wait(std::chrono::minutes(10));
    t.simulate_keystrokes(window(), "a");
    wait(std::chrono::minutes(10));
    EXPECT_EQ(privacy_host.locks, 0u) << "a keystroke ten minutes in restarts the wait";
    wait(std::chrono::minutes(6));
    EXPECT_EQ(privacy_host.locks, 1u);
}

// With auto-lock off nothing locks however long the app stays idle.
TEST_F(SettingsPrivacyClock, AutoLockOffNeverLocks)
{
    wait(std::chrono::hours(2));
    EXPECT_EQ(privacy_host.locks, 0u);
}

// A copied secret is cleared after the 30 seconds; text copied by something else in the meantime is left.
TEST_F(SettingsPrivacyClock, ClipboardClearingLeavesOthersText)
{
    EXPECT_TRUE(shows("Clear clipboard after copy"));
    state().copy_with_auto_clear("hunter2");
    wait(std::chrono::seconds(29));
    EXPECT_EQ(t->platform().read_clipboard(), std::optional<std::string>("hunter2"));
    wait(std::chrono::seconds(2));
    EXPECT_NE(t->platform().read_clipboard(), std::optional<std::string>("hunter2"));

    state().copy_with_auto_clear("hunter3");
    wait(std::chrono::seconds(5));
    t->platform().write_clipboard("someone else's text");
    wait(std::chrono::seconds(30));
    EXPECT_EQ(t->platform().read_clipboard(), std::optional<std::string>("someone else's text"));
}

} // namespace vh::app::test
