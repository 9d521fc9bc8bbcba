/*
 * Checks values stored once per type on the app: setting, updating, overriding and removing them,
 * and when observers hear of it. Setting and update_global each notify, a change made through a
 * plain reference needs notify_global, and a scoped override stays silent.
 */
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

namespace {
struct Theme {
    std::string name;
};
struct Missing {};
} // namespace

TEST(Global, SetNotifiesAndReplaces)
{
    test::TestApp t;
    int notified = 0;
    auto sub = t->observe_global<Theme>([&](App&) { ++notified; });
    EXPECT_FALSE(t->has_global<Theme>());
    t->set_global(Theme { "dark" });
    EXPECT_EQ(t->global<Theme>().name, "dark");
    t->set_global(Theme { "light" });
    EXPECT_EQ(t->global<Theme>().name, "light");
    // The first set counts as well as the replacement.
    EXPECT_EQ(notified, 2);
    t->update_global<Theme>([](Theme& th, App&) { th.name = "x"; });
    EXPECT_EQ(notified, 3);
    // An in-place change announced afterwards: observers hear it once the outermost update ends.
    t->update([&](App& app) {
        app.global<Theme>().name = "x";
        app.notify_global<Theme>();
        EXPECT_EQ(notified, 3);
    });
    EXPECT_EQ(notified, 4);
    EXPECT_EQ(t->try_global<Missing>(), nullptr);
    auto removed = t->remove_global<Theme>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "x");
    EXPECT_FALSE(t->has_global<Theme>());
}

TEST(GlobalDeathTest, MissingGlobalIsFatalWithTheTypeName)
{
    test::TestApp t;
    // The statement runs in a child process, so its abort leaves this test alive; the pattern's
    // wildcard admits the namespace before the type name.
    EXPECT_DEATH(t->global<Missing>(), "no global of type .*Missing exists");
}

TEST(GlobalDeathTest, ReadingAGlobalDuringItsUpdateIsFatal)
{
    test::TestApp t;
    // A value must exist first, or the read would die for its absence and not for the update in
    // progress.
    t->set_global(Theme { "a" });
    EXPECT_DEATH(t->update_global<Theme>([](Theme&, App& app) { (void)app.global<Theme>(); }), "is being updated");
}

TEST(Global, OverrideDoesNotNotifyAndRestores)
{
    test::TestApp t;
    t->set_global(Theme { "outer" });
    int notified = 0;
    auto sub = t->observe_global<Theme>([&](App&) { ++notified; });
    // The closure returns the name by value, so it stays valid after the outer theme is restored.
    std::string inside = t->with_global_override(Theme { "scoped" }, [&] { return t->global<Theme>().name; });
    EXPECT_EQ(inside, "scoped");
    EXPECT_EQ(t->global<Theme>().name, "outer");
    // Lets any queued notification arrive before the count is checked.
    t.run_until_parked();
    EXPECT_EQ(notified, 0);
    // Overriding a global that does not exist leaves none behind.
    t->with_global_override(Missing {}, [&] { EXPECT_TRUE(t->has_global<Missing>()); });
    EXPECT_FALSE(t->has_global<Missing>());
}
