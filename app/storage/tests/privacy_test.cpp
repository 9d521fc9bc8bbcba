/*
 * Tests the privacy settings records and the state that acts on them: locking after idle time,
 * clearing copied secrets, and telling observers of changes. FakeHost takes the platform's place;
 * the state asks it for the time, timers, clipboard and accounts, and advance moves its clock and
 * fires what has come due. TestDatabase holds the stored rows, so memory, stored JSON and the
 * host's counters can be compared. An account needs its row before its settings can be saved, and
 * host.active is set before load_for_account, which takes the account from it.
 */
#include "app/storage/privacy_state.h"
#include "app/storage/tests/test_db.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
using vh::app::testing::TestDatabase;

namespace {

// A hand-driven clock, timer queue, clipboard and account list.
class FakeHost : public PrivacyHost {
public:
    // alive is shared with the Task given to the caller. Once it is false the entry is dead,
    // though it stays in timers until advance next sweeps.
    struct Timer {
        Clock::time_point due;
        std::function<void()> fire;
        std::shared_ptr<bool> alive;
    };
    // Letting go of the handle cancels its timer. Doing so after the timer has fired is harmless:
    // the flag is already false, and the shared pointer keeps it valid even when the queue entry
    // is gone.
    class Task : public ScheduledTask {
    public:
        explicit Task(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
        ~Task() override { *m_alive = false; }

    private:
        std::shared_ptr<bool> m_alive;
    };

    Clock::time_point now() override { return m_now; }
    // The due time is fixed as an absolute time at the start. The caller must keep the returned
    // handle, as dropping it cancels the timer before it can fire.
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration delay, std::function<void()> fire) override
    {
        auto alive = std::make_shared<bool>(true);
        timers.push_back({ m_now + delay, std::move(fire), alive });
        return std::make_unique<Task>(alive);
    }
    void write_clipboard_text(const std::string& text) override
    {
        clipboard = text;
        ++clipboard_writes;
    }
    // nullopt means that nothing was ever written, while a cleared clipboard holds an empty text.
    std::optional<std::string> read_clipboard_text() override { return clipboard; }
    std::optional<Uuid> active_account_id() override { return active; }
    std::vector<Uuid> unlocked_account_ids() override { return unlocked; }
    void lock_all_accounts() override
    {
        ++lock_calls;
        // Emptying the list has a lasting effect: when the state next looks for an idle period, it
        // finds no unlocked account.
        unlocked.clear();
    }
    void refresh_windows() override { ++refreshes; }

    // Moves the clock on, firing live timers in due order.
    void advance(Clock::duration by)
    {
        // The clock goes from one due time to the next and reaches the target last, so each
        // callback sees the time at which it was due. Timers started by a callback take part too:
        // when advancing by 5 minutes, one that fires at 3 and starts another of 2 minutes makes
        // that one fire as well, at 5.
        auto target = m_now + by;
        for (;;) {
            // Swept in each round, because the callback just run may have dropped the handles of
            // other timers.
            std::erase_if(timers, [](const Timer& t) { return !*t.alive; });
            // min_element returns the first of equal elements, so timers due at the same moment
            // fire in the order they were started.
            auto next = std::min_element(timers.begin(), timers.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            // A timer due exactly at the target still fires, so a 10 s timer goes off after steps
            // of 9 s and 1 s.
            if (next == timers.end() || next->due > target)
                break;
            m_now = next->due;
            // The callback is moved out and its entry marked dead before it runs. It may start a
            // new timer, and the push_back can move the vector's storage, after which next must
            // not be used.
            auto fire = std::move(next->fire);
            *next->alive = false;
            fire();
        }
        m_now = target;
    }
    size_t live_timers() const
    {
        // Dead entries can still be in the vector between calls of advance, so its size would not
        // do.
        return std::count_if(timers.begin(), timers.end(), [](const Timer& t) { return *t.alive; });
    }

    std::vector<Timer> timers;
    std::optional<std::string> clipboard;
    int clipboard_writes = 0;
    std::optional<Uuid> active;
    std::vector<Uuid> unlocked;
    int lock_calls = 0;
    int refreshes = 0;

private:
    // Starts well past the clock's epoch, so a default time_point cannot be mistaken for the
    // present.
    Clock::time_point m_now { Clock::time_point() + 1000h };
};

// Draws nothing of its own; the keystroke test only needs a window with some root view.
struct BlankView {
    ui::AnyElement render(ui::Window&, ui::Context<BlankView>&) { return ui::div().size_full(); }
};

} // namespace

TEST(PrivacyRecords, JsonLeavesOutDefaults)
{
    struct Case {
        const char* name;
        std::function<void(DevicePrivacySettings&)> change;
        const char* json;
    };
    // A field is written only when it differs from its default. null for the clearing time
    // therefore says something of its own, never clear, while a key left out means the default.
    // Each text is also read back, so both directions must agree.
    const Case device_cases[] = {
        { "defaults", [](auto&) {}, "{}" },
        { "lock on system lock off", [](auto& s) { s.lock_on_system_lock = false; }, R"({"lockOnSystemLock":false})" },
        { "minimised", [](auto& s) { s.lock_when_minimized = true; }, R"({"lockWhenMinimized":true})" },
        { "never clear", [](auto& s) { s.clipboard_clear_seconds.reset(); }, R"({"clipboardClearSeconds":null})" },
        { "clear after 10", [](auto& s) { s.clipboard_clear_seconds = 10; }, R"({"clipboardClearSeconds":10})" },
        { "capture", [](auto& s) { s.block_screen_capture = true; }, R"({"blockScreenCapture":true})" },
    };
    for (const auto& c : device_cases) {
        SCOPED_TRACE(c.name);
        DevicePrivacySettings s;
        c.change(s);
        EXPECT_EQ(json::to_text(s), c.json);
        EXPECT_EQ(*json::from_text<DevicePrivacySettings>(c.json), s);
    }
    AccountPrivacySettings a;
    EXPECT_EQ(json::to_text(a), "{}");
    a.auto_lock_idle = true;
    a.auto_lock_idle_minutes = 5;
    a.biometric_unlock = true;
    a.pin_unlock = true;
    a.conceal_secrets = false;
    EXPECT_EQ(json::to_text(a),
              R"({"autoLockIdle":true,"autoLockIdleMinutes":5,"biometricUnlock":true,"pinUnlock":true,)"
              R"("concealSecrets":false})");
    EXPECT_EQ(*json::from_text<AccountPrivacySettings>(json::to_text(a)), a);
}

TEST(PrivacyRecords, Readers)
{
    struct Case {
        const char* name;
        const char* input;
        const char* error;
    };
    // 4294967296 is 2^32, one more than a u32 can hold. The device record has four fields, so an
    // array of five elements is refused.
    const Case cases[] = {
        { "spaces around empty object", " {} ", "" },
        { "array form", "[false,true,null]", "" },
        { "array too long", "[true,false,30,false,1]", "invalid length 5, expected fewer elements in array" },
        { "duplicate", R"({"lockOnSystemLock":true,"lockOnSystemLock":true})", "duplicate field `lockOnSystemLock`" },
        { "wrong type", R"({"lockWhenMinimized":"yes"})", "invalid type: string, expected a boolean" },
        { "outside u32", R"({"clipboardClearSeconds":4294967296})", "invalid value: integer `4294967296`, expected u32" },
        { "null record", "null", "invalid type: null, expected struct DevicePrivacySettings" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = json::from_text<DevicePrivacySettings>(c.input);
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
    // Elements fill the fields by position: false goes to the first and null to the third, and the
    // fourth, which the array leaves out, keeps its default.
    auto array = json::from_text<DevicePrivacySettings>("[false,true,null]");
    EXPECT_FALSE(array->lock_on_system_lock);
    EXPECT_EQ(array->clipboard_clear_seconds, std::nullopt);
    EXPECT_FALSE(array->block_screen_capture);
}

TEST(PrivacyState, StoredValuesAreNormalisedAndDefaultsDeleteTheRow)
{
    TestDatabase db;
    Uuid account = db.add_account();
    {
        // The rows are written as raw text, so values that the state would not keep get into the
        // database. The lock ends with the block, before the state reads the same database.
        auto lock = db.lock();
        ASSERT_TRUE(kv_set_text(*lock, "device_privacy_settings", R"({"clipboardClearSeconds":45})").has_value());
        ASSERT_TRUE(scoped_kv_set_text(*lock, account, "account_privacy_settings",
                                       R"({"autoLockIdle":true,"autoLockIdleMinutes":7})")
                        .has_value());
    }
    FakeHost host;
    host.active = account;
    DevicePrivacyState state(db.database(), host);
    // The constructor has already read the device record; the account's record waits for
    // load_for_account. The stored 45 seconds become 30, while the 10 used in the clipboard test
    // is kept.
    EXPECT_EQ(state.device_settings().clipboard_clear_seconds, 30u);
    state.load_for_account();
    EXPECT_EQ(state.account_id(), account);
    // The stored 7 minutes become 15, while the 5 and 30 of the idle test stay as they are.
    EXPECT_EQ(state.account_settings().auto_lock_idle_minutes, 15u);

    DevicePrivacySettings device;
    device.lock_on_system_lock = false;
    ASSERT_TRUE(state.save_device_privacy_settings(device).has_value());
    EXPECT_EQ(db.kv("device_privacy_settings"), R"({"lockOnSystemLock":false})");
    ASSERT_TRUE(state.save_device_privacy_settings(DevicePrivacySettings {}).has_value());
    EXPECT_EQ(db.kv("device_privacy_settings"), std::nullopt);
    // One refresh for each of the two saves; loading caused none.
    EXPECT_EQ(host.refreshes, 2);

    // Loading turned the 7 minutes into 15, which is the default, so once the flag is off nothing
    // in the record differs from the defaults and the row is deleted.
    auto updated = state.update_active_account_privacy([](AccountPrivacySettings& s) { s.auto_lock_idle = false; });
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(db.scoped_kv(account, "account_privacy_settings"), std::nullopt); // back to the defaults

    // The state still holds the account loaded earlier, but the update asks the host for the
    // active one when it is called, and so it fails.
    host.active.reset();
    auto none = state.update_active_account_privacy([](AccountPrivacySettings&) {});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "no active account for privacy settings");
}

TEST(PrivacyState, CorruptRowsReadAsDefaultsAndFailedSavesChangeNothing)
{
    TestDatabase db;
    {
        auto lock = db.lock();
        // The JSON text null is an error for the record's reader, yet the state must come up with
        // the defaults instead of failing.
        ASSERT_TRUE(kv_set_text(*lock, "device_privacy_settings", "null").has_value());
    }
    FakeHost host;
    DevicePrivacyState state(db.database(), host);
    EXPECT_EQ(state.device_settings(), DevicePrivacySettings {});

    // Saving for an account that has no accounts row fails (foreign key) and leaves the state alone.
    Uuid ghost = Uuid::new_v7();
    host.active = ghost;
    state.load_for_account();
    AccountPrivacySettings changed;
    changed.conceal_secrets = false;
    auto r = state.save_account_privacy_settings(ghost, changed);
    ASSERT_FALSE(r.has_value());
    // ghost is the account the state has loaded, so a save that worked would show here. The old
    // value proves that a failed write is not taken over in memory.
    EXPECT_TRUE(state.account_settings().conceal_secrets);
    EXPECT_EQ(host.refreshes, 0);
}

TEST(PrivacyState, IdleLockUsesTheSmallestPeriodAndFollowsActivity)
{
    TestDatabase db;
    Uuid a = db.add_account();
    Uuid b = db.add_account();
    FakeHost host;
    host.active = a;
    // Both accounts are unlocked and so both periods count, not just that of the active one. Of 30
    // minutes for b and 5 for a, the smaller is used.
    host.unlocked = { a, b };
    DevicePrivacyState state(db.database(), host);
    state.load_for_account();
    EXPECT_FALSE(state.has_idle_lock_timer()); // nobody has auto-lock on

    AccountPrivacySettings thirty;
    thirty.auto_lock_idle = true;
    thirty.auto_lock_idle_minutes = 30;
    ASSERT_TRUE(state.save_account_privacy_settings(b, thirty).has_value());
    AccountPrivacySettings five = thirty;
    five.auto_lock_idle_minutes = 5;
    ASSERT_TRUE(state.save_account_privacy_settings(a, five).has_value());
    EXPECT_EQ(state.idle_lock_timeout(), std::chrono::steady_clock::duration(5min));

    // Activity at 3 minutes: the timer fires at 5, finds 2 idle minutes and waits for the other 3.
    host.advance(3min);
    state.record_activity();
    // The clock now stands at 5:01, just after the first firing. The next step takes it to 8:01,
    // past the lock due at 3 + 5 = 8 minutes.
    host.advance(2min + 1s);
    EXPECT_EQ(host.lock_calls, 0);
    // Exactly one live timer: the one that fired was replaced by a single new one for the
    // remaining time.
    EXPECT_EQ(host.live_timers(), 1u);
    host.advance(3min);
    EXPECT_EQ(host.lock_calls, 1);
    EXPECT_TRUE(host.unlocked.empty());

    // With no unlocked account there is no timeout and the timer is dropped.
    state.schedule_idle_lock();
    EXPECT_FALSE(state.has_idle_lock_timer());
}

TEST(PrivacyState, ClipboardClearing)
{
    TestDatabase db;
    FakeHost host;
    DevicePrivacySettings device;
    device.clipboard_clear_seconds = 10;
    DevicePrivacyState state(db.database(), host);
    ASSERT_TRUE(state.save_device_privacy_settings(device).has_value());

    // Two copies 5 s apart: cleared 10 s after the second.
    state.copy_with_auto_clear("first secret");
    host.advance(5s);
    state.copy_with_auto_clear("second secret");
    host.advance(9s);
    // The clock is at 14 s, so the first copy's 10 seconds are over and yet the second secret is
    // still there. It goes at 15 s, after the next step.
    EXPECT_EQ(host.clipboard, "second secret");
    host.advance(1s);
    EXPECT_EQ(host.clipboard, "");

    // The user copied something else meanwhile: left alone.
    state.copy_with_auto_clear("secret");
    // Set directly and not through write_clipboard_text, as another program would do it, so the
    // state hears nothing of it and has to compare the text when the timer fires.
    host.clipboard = "user's own text";
    host.advance(10s);
    EXPECT_EQ(host.clipboard, "user's own text");

    // Quitting clears a still-pending secret at once; the timer then finds nothing to do.
    state.copy_with_auto_clear("pending");
    state.clear_pending_clipboard();
    EXPECT_EQ(host.clipboard, "");
    // The text is already empty, so a second clearing would not show in it; the count of writes
    // would give it away.
    int writes = host.clipboard_writes;
    host.advance(10s);
    EXPECT_EQ(host.clipboard_writes, writes);

    // Clearing off: copied, never cleared.
    device.clipboard_clear_seconds.reset();
    ASSERT_TRUE(state.save_device_privacy_settings(device).has_value());
    state.copy_with_auto_clear("kept");
    host.advance(1h);
    EXPECT_EQ(host.clipboard, "kept");
    // With clearing off, the copied text was not remembered as pending, so there is nothing to
    // match even though it is still on the clipboard.
    EXPECT_FALSE(state.take_pending_clipboard_match());
}

// The state as the application's global: installed once from the AppDatabase global, with the keystroke observer
// and the quit hook it keeps; changes of its settings records notify its observers once, activity never.
TEST(PrivacyGlobal, InstallObserversAndNotifications)
{
    TestDatabase db;
    Uuid account = db.add_account();
    Uuid other = db.add_account();
    FakeHost host;
    host.active = account;
    ui::test::TestApp t;
    t->set_global(db.database());
    int notified = 0;
    auto sub = t->observe_global<DevicePrivacyState>([&](ui::App&) { ++notified; });

    // Without the global, the application-wide calls do nothing.
    load_privacy_for_account(t.app());
    record_activity(t.app());
    clear_pending_clipboard(t.app());
    EXPECT_FALSE(t->has_global<DevicePrivacyState>());

    init_device_privacy(t.app(), host);
    init_device_privacy(t.app(), host); // the second set-up keeps the first state
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
    auto& state = t->global<DevicePrivacyState>();
    // Set-up reads the device record only. No account is held yet, although host.active has been
    // set from the start.
    EXPECT_EQ(state.account_id(), std::nullopt);

    // Loading the active account's record is a change once; loading it again is none.
    load_privacy_for_account(t.app());
    EXPECT_EQ(state.account_id(), account);
    load_privacy_for_account(t.app());
    t.run_until_parked();
    // One notice from the installation and one from the first load; the repeated load added none.
    EXPECT_EQ(notified, 2);

    struct Case {
        const char* name;
        std::function<bool()> save;
        int notifications;
    };
    DevicePrivacySettings no_clearing;
    no_clearing.clipboard_clear_seconds.reset();
    AccountPrivacySettings auto_lock;
    auto_lock.auto_lock_idle = true;
    auto save_device = [&] { return save_device_privacy_settings(t.app(), no_clearing).has_value(); };
    auto save_account = [&](const Uuid& id) {
        return save_account_privacy_settings(t.app(), id, auto_lock).has_value();
    };
    // The cases run in order on one state and build on each other: the second is a repeat only
    // because the first has just saved the same record. A record of another account is stored but
    // is not the one the state holds, so observers hear nothing. The failed save is negated, so
    // that save returns true for each case that goes as expected.
    const Case cases[] = {
        { "device record changed", save_device, 1 },
        { "same device record again", save_device, 0 },
        { "active account's record", [&] { return save_account(account); }, 1 },
        { "another account's record", [&] { return save_account(other); }, 0 },
        { "a failed save (no such account)", [&] { return !save_account(Uuid::new_v7()); }, 0 },
        { "one field of the active account's record",
          [&] {
              auto conceal_off = [](AccountPrivacySettings& s) { s.conceal_secrets = false; };
              return update_active_account_privacy(t.app(), conceal_off).has_value();
          },
          1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int before = notified;
        EXPECT_TRUE(c.save());
        // Notices are delivered while the application runs until it has nothing left to do, so the
        // count is compared only after that.
        t.run_until_parked();
        EXPECT_EQ(notified - before, c.notifications);
    }
    EXPECT_FALSE(state.account_settings().conceal_secrets);
    EXPECT_EQ(state.device_settings().clipboard_clear_seconds, std::nullopt);

    // Every keystroke in a window records activity; activity is no change of the settings.
    auto window = t.open_window<BlankView>({ 200, 100 }, [](ui::Window&, ui::App& app) {
        return app.new_entity<BlankView>([] { return BlankView {}; });
    });
    // Moves now away from the last activity. Without this step the check after the keystroke would
    // pass even if nothing had been recorded.
    host.advance(10min);
    ASSERT_NE(state.last_activity(), host.now());
    int before_keys = notified;
    t.simulate_keystrokes(*window.window(t.app()), "a");
    EXPECT_EQ(state.last_activity(), host.now());
    t.run_until_parked();
    EXPECT_EQ(notified, before_keys);

    // Quitting clears the secret the program copied, when it is still on the clipboard.
    ASSERT_TRUE(save_device_privacy_settings(t.app(), DevicePrivacySettings {}).has_value());
    // The default record saved just above turns clearing on again after the no_clearing case, so
    // this copy is kept as pending.
    state.copy_with_auto_clear("secret");
    EXPECT_EQ(host.clipboard, "secret");
    t->quit();
    // The host's clock has not moved since the copy, so no timer can have cleared the text; it was
    // done within quit, before the pending work below runs.
    EXPECT_EQ(host.clipboard, "");
    t.run_until_parked();
}
