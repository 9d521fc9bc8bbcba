#include "primitives/router/router.h"

#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace router_test {

using namespace std::chrono_literals;

struct Route {
    enum class Kind { Signin, Signup, Unlock } kind { Kind::Signin };
    int account { 0 };
    bool operator==(const Route& o) const { return kind == o.kind && (kind != Kind::Unlock || account == o.account); }
};
const Route signin { Route::Kind::Signin };
const Route signup { Route::Kind::Signup };
Route unlock(int account) { return { Route::Kind::Unlock, account }; }

struct Screen {
    std::string name;
    ui::AnyElement render(ui::Window&, ui::Context<Screen>&) { return ui::div().id(name).size_full(); }
};

struct RouterFixture : ::testing::Test {
    ui::test::TestApp t;
    ui::Entity<Router<Route>> router = t->new_entity<Router<Route>>([] { return Router<Route>(signin); });
    int builds = 0;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        router.update(t.app(), [&](Router<Route>& r, ui::Context<Router<Route>>&) {
            r.set_default_transition(RouteTransition { 200ms, RouteTransitionKind::LayerFade });
            auto screen = [this](std::string name) {
                return [this, name](ui::App& app) {
                    ++builds;
                    return ui::AnyView(app.new_entity<Screen>([&] { return Screen { name }; }));
                };
            };
            r.route(signin, screen("signin"));
            r.route(signup, screen("signup"));
            r.route_variant<int>(
                [](const Route& route) { return route.kind == Route::Kind::Unlock ? &route.account : nullptr; },
                [this](const int& account, ui::App& app) {
                    ++builds;
                    return ui::AnyView(app.new_entity<Screen>([&] { return Screen { "unlock-" + std::to_string(account) }; }));
                });
        });
    }
    void open()
    {
        auto h = t.open_window<Router<Route>>({ 300, 200 }, [&](ui::Window&, ui::App&) { return router; });
        w = h.window(t.app());
    }
    bool go(Navigation<Route> nav, TransitionChoice choice = TransitionChoice::default_())
    {
        return router.update(t.app(), [&](Router<Route>& r, ui::Context<Router<Route>>& cx) { return r.navigate(nav, choice, cx); });
    }
    void frame()
    {
        t.run_until_parked();
        t.draw_dirty();
    }
    bool shows(const char* name) { return t.bounds_of(*w, name).has_value(); }
    const Router<Route>& r() { return router.read(t.app()); }
};

TEST_F(RouterFixture, NavigationTable)
{
    struct Step {
        const char* name;
        Navigation<Route> nav;
        bool changes;
        Route current;
        size_t back, forward;
    } steps[] = {
        { "push the current route", Navigation<Route>::push(signin), false, signin, 0, 0 },
        { "push signup", Navigation<Route>::push(signup), true, signup, 1, 0 },
        { "back", Navigation<Route>::back(), true, signin, 0, 1 },
        { "back with nothing behind", Navigation<Route>::back(), false, signin, 0, 1 },
        { "forward", Navigation<Route>::forward(), true, signup, 1, 0 },
        { "forward with nothing ahead", Navigation<Route>::forward(), false, signup, 1, 0 },
        { "back again", Navigation<Route>::back(), true, signin, 0, 1 },
        { "replace keeps back, clears forward", Navigation<Route>::replace(unlock(7)), true, unlock(7), 0, 0 },
        { "replace with the same account", Navigation<Route>::replace(unlock(7)), false, unlock(7), 0, 0 },
        { "another account is another route", Navigation<Route>::push(unlock(8)), true, unlock(8), 1, 0 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(go(s.nav, TransitionChoice::instant()), s.changes);
        EXPECT_TRUE(r().current_route == s.current);
        EXPECT_EQ(r().back_history.size(), s.back);
        EXPECT_EQ(r().forward_history.size(), s.forward);
    }
}

TEST_F(RouterFixture, InstantShowsOnlyTheNewScreenAndReturningBuildsANewOne)
{
    open();
    EXPECT_TRUE(shows("signin"));
    EXPECT_EQ(builds, 1);
    go(Navigation<Route>::push(signup), TransitionChoice::instant());
    frame();
    EXPECT_TRUE(shows("signup"));
    EXPECT_FALSE(shows("signin"));
    go(Navigation<Route>::back(), TransitionChoice::instant());
    frame();
    EXPECT_TRUE(shows("signin"));
    EXPECT_EQ(builds, 3) << "a route returned to gets a new screen";
}

TEST_F(RouterFixture, DefaultLayerFadeEndsAboutOneHundredFiftyMillisecondsIn)
{
    open();
    go(Navigation<Route>::push(signup));
    frame(); // progress 0
    frame(); // the fade's clock starts
    EXPECT_TRUE(shows("signin"));
    EXPECT_TRUE(shows("signup"));
    EXPECT_TRUE(r().active_transition.has_value());
    t.advance_clock(140ms);
    frame();
    EXPECT_TRUE(shows("signin")) << "still fading at 140 ms";
    t.advance_clock(20ms);
    frame();
    frame();
    EXPECT_FALSE(shows("signin"));
    EXPECT_TRUE(shows("signup"));
    EXPECT_FALSE(r().active_transition.has_value());
    EXPECT_FALSE(r().previous_view.has_value());
}

TEST_F(RouterFixture, NavigatingDuringAFadeFadesOverTheScreenThatWasComingIn)
{
    open();
    go(Navigation<Route>::push(signup));
    frame();
    t.advance_clock(50ms);
    frame();
    go(Navigation<Route>::replace(unlock(3)), TransitionChoice::with({ 100ms, RouteTransitionKind::Fade }));
    frame();
    frame();
    EXPECT_FALSE(shows("signin"));
    EXPECT_TRUE(shows("signup"));
    EXPECT_TRUE(shows("unlock-3"));
    EXPECT_EQ(r().epoch, 2u);
    t.advance_clock(200ms);
    frame();
    frame();
    EXPECT_FALSE(shows("signup"));
    EXPECT_TRUE(shows("unlock-3"));
}

TEST_F(RouterFixture, GlobalRouterAndUnregisteredRoutes)
{
    EXPECT_DEATH((void)global_router<Route>(t.app()), "is not installed; call install_global_router first");
    install_global_router(t.app(), router);
    EXPECT_EQ(global_router<Route>(t.app()).id(), router.id());

    auto bare = t->new_entity<Router<Route>>([] { return Router<Route>(signup); });
    EXPECT_NE(bare.read(t.app()).router_id, r().router_id);
    EXPECT_DEATH(bare.update(t.app(), [](Router<Route>& b, ui::Context<Router<Route>>& cx) {
        (void)b.navigate(Navigation<Route>::push(signin), TransitionChoice::instant(), cx);
    }),
                 "no view registered for current route in");
}

} // namespace router_test
} // namespace vh::primitives
