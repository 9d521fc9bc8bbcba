// The privacy state on the real host (UI timers, the platform clipboard, the accounts through AccountsAccess):
// the idle lock waits for the time since the last activity, and a stale clipboard clearing leaves newer text alone.
#include "app/context/app_hosts.h"
#include "app/storage/database.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

struct PrivacyFixture {
    ui::test::TestApp t;
    std::filesystem::path dir;
    Uuid account = Uuid::new_v4();
    int locks = 0;

    PrivacyFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-privacy-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        auto connection = open_app_database_at(dir / "app.sqlite");
        if (!connection)
            ADD_FAILURE() << connection.error().to_string();
        t->set_global(AppDatabase(std::move(*connection)));
        {
            // The account's privacy row refers to its accounts row.
            auto db = t->global<AppDatabase>().lock();
            auto stmt = db->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, "
                                    "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                                    "remembered_access_state, last_used_at) "
                                    "VALUES (?1, 'u', 'c', 0, x'00', 1, 1, 1, x'00', 's', 0)");
            EXPECT_TRUE(stmt->bind_blob(1, account.bytes()).has_value());
            EXPECT_TRUE(stmt->run().has_value());
        }
        t->set_global(AccountsAccess {
            [this](ui::App&) -> std::optional<Uuid> { return account; },
            [this](ui::App&) { return locks == 0 ? std::vector<Uuid> { account } : std::vector<Uuid> {}; },
            [this](ui::App&) { ++locks; },
        });
        t->update([](ui::App& app) { init_device_privacy(app, *app_hosts(app).privacy); });
    }
    ~PrivacyFixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST(PrivacyOnTheUiHost, ActivityBeforeTheTimeoutReschedulesTheIdleLock)
{
    PrivacyFixture f;
    AccountPrivacySettings settings;
    settings.auto_lock_idle = true;
    settings.auto_lock_idle_minutes = 1;
    f.t->update([&](ui::App& app) {
        ASSERT_TRUE(save_account_privacy_settings(app, f.account, settings).has_value());
        load_privacy_for_account(app);
    });
    f.t.advance_clock(50s);
    f.t->update([](ui::App& app) { record_activity(app); }); // a key press at 0:50
    f.t.advance_clock(10s);                                  // the timer at 1:00 finds 10 s of idleness
    EXPECT_EQ(f.locks, 0);
    f.t.advance_clock(49s);
    EXPECT_EQ(f.locks, 0);
    f.t.advance_clock(2s); // 1:51: a whole minute since the key press
    EXPECT_EQ(f.locks, 1);
}

TEST(PrivacyOnTheUiHost, OnlyTheNewestCopyClearsAndOnlyItsOwnText)
{
    PrivacyFixture f;
    DevicePrivacySettings device;
    device.clipboard_clear_seconds = 10;
    f.t->update([&](ui::App& app) { ASSERT_TRUE(save_device_privacy_settings(app, device).has_value()); });
    auto copy = [&](const std::string& text) {
        f.t->update([&](ui::App& app) { app.global<DevicePrivacyState>().copy_with_auto_clear(text); });
    };
    copy("first");
    f.t.advance_clock(1s);
    copy("second");
    f.t.advance_clock(9s); // the first delay is over: its generation is stale
    EXPECT_EQ(f.t.platform().clipboard, "second");
    f.t.advance_clock(1s);
    EXPECT_EQ(f.t.platform().clipboard, "");

    copy("third");
    f.t.platform().clipboard = "the user's own text";
    f.t.advance_clock(11s);
    EXPECT_EQ(f.t.platform().clipboard, "the user's own text");
}

} // namespace
