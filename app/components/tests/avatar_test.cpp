/*
 * Checks how an avatar picks its circle colour, its initial and its picture, first through the
 * plain functions and then in a drawn scene. The scene's callback captures the profile and style
 * by reference, so the view test changes those locals, redraws, and looks up which of the blank,
 * initial and cache elements is there.
 */
#include "app/components/avatar.h"
#include "app/components/tests/component_fixture.h"
#include "app/accounts/avatar_cache.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(Avatar, ColoursByExactName)
{
    const ThemeColors& c = testing::dark_theme().colors;
    struct Case {
        const char* name;
        const Rgba* expected;
    } cases[] = { { "red", &c.red },   { "Red", &c.blue },   { "green", &c.green }, { "yellow", &c.yellow },
                  { "cyan", &c.cyan }, { "magenta", &c.magenta }, { "blue", &c.blue }, { "", &c.blue } };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(avatar_circle_colour(k.name, c), *k.expected);
    }
}

TEST(Avatar, InitialIsTheFirstCharacterInFullUpperCase)
{
    // The strings are UTF-8 bytes: the sharp s upper-cases to two letters, a digit and an emoji
    // stay as they are, and an empty name gives a single NUL character. The literal before "en" is
    // split because e is a hex digit and would otherwise join the escape.
    struct Case {
        const char* username;
        std::string expected;
    } cases[] = { { "\xC3\xA9milie", "\xC3\x89" }, { "\xC3\x9F" "en", "SS" }, { "bob", "B" }, { "9lives", "9" },
                  { "", std::string(1, '\0') }, { "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80" } };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.username);
        EXPECT_EQ(avatar_initial(k.username), k.expected);
    }
}

TEST(Avatar, OnlyPlainNamesAndTheCachesOwnAddressLoadAPicture)
{
    std::optional<std::string> own = avatar_download_url("me.png");
    struct Case {
        std::string url;
        std::optional<std::string> name;
    } cases[] = {
        { "me.png", "me.png" },
        { "https://evil.example/me.png", std::nullopt },
        { "file:///etc/passwd", std::nullopt },
        { "../me.png", std::nullopt },
        { "", std::nullopt },
        { "http://127.0.0.1:1/avatars/me.png/../../x", std::nullopt },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        EXPECT_EQ(avatar_cache_name(k.url), k.name);
    }
    // The cache may give no address for a name; when it gives one, the same name must come back
    // out of it.
    if (own) {
        EXPECT_EQ(avatar_cache_name(*own), "me.png");
    }
}

TEST(Avatar, DrawsPictureInitialOrBlank)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    std::optional<AvatarProfile> profile;
    ui::StyleRefinement style;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement { return ui::div().p(ui::px(4)).child(ui::component(Avatar { style, profile })); },
        { 100, 100 });
    ui::Window& w = *h.window(t.app());
    auto redraw = [&] {
        w.refresh();
        t.draw(w);
    };
    EXPECT_TRUE(t.bounds_of(w, "avatar-blank"));
    EXPECT_EQ(t.bounds_of(w, "avatar-blank")->size.width, 24);

    profile = AvatarProfile { "alice", "red", std::nullopt };
    redraw();
    EXPECT_TRUE(t.bounds_of(w, "avatar-initial"));
    // The point lies on the circle's vertical middle line, 2 px below its top: 4 px of padding
    // plus half of the 24 px width across.
    ui::test::Pixel edge = t.capture_frame(w).at(4 + 12, 4 + 2);
    EXPECT_NEAR(edge.r, testing::dark_theme().colors.red.r * 255, 30);

    // A foreign URL never loads: the initial is drawn instead.
    profile = AvatarProfile { "alice", "red", "https://elsewhere.example/a.png" };
    redraw();
    EXPECT_TRUE(t.bounds_of(w, "avatar-initial"));
    EXPECT_FALSE(t.bounds_of(w, "avatar-cache"));

    profile = AvatarProfile { "alice", "red", "a.png" };
    style.width = ui::rems(2);
    style.height = ui::rems(2);
    redraw();
    ASSERT_TRUE(t.bounds_of(w, "avatar-cache"));
    // Two rem are 32 px at 16 px per rem, in place of the default 24.
    EXPECT_EQ(t.bounds_of(w, "avatar-cache")->size.width, 32);
}

} // namespace
} // namespace vh::app
