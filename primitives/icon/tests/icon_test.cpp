/*
 * Tests the icon pieces from the path rule up to laid-out elements. The path and overlay tests
 * call plain functions, while the element test opens a scene whose asset source is the overlay and
 * measures the icon through the boxes around it. The icon root is shared by the whole process, so
 * the test that changes it also sets it back.
 */
#include "primitives/icon/asset_overlay.h"
#include "primitives/icon/icon.h"
#include "primitives/icon/icon_root.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

TEST(IconPath, NamesBecomeAssetPaths)
{
    struct Case {
        const char* root;
        const char* name;
        const char* path;
    };
    // Only the ends are trimmed, so "a//b/" keeps its inner double slash. The suffix check is
    // case-sensitive, so "a.SVG" gains a second ending. A root of "///" trims to nothing and
    // counts as empty, and backslashes pass through unchanged.
    const Case cases[] = {
        { "icons", "os/debian", "icons/os/debian.svg" },
        { "/icons/", "/os/debian.svg", "icons/os/debian.svg" },
        { "icons", "server.svg", "icons/server.svg" },
        { "", "server", "server.svg" },
        { "///", "server", "server.svg" },
        { "icons", "", "icons/.svg" },
        { "icons", "a.SVG", "icons/a.SVG.svg" },
        { "icons", "a//b/", "icons/a//b.svg" },
        { "ic\\ons", "x", "ic\\ons/x.svg" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.name);
        EXPECT_EQ(icon_path(c.root, c.name), c.path);
    }
}

TEST(IconRoot, StartsAsIconsAndCanBeSet)
{
    // Holds only if nothing earlier in the process has set another root.
    EXPECT_EQ(icon_root(), "icons");
    EXPECT_EQ(Icon::named("xmark").path, "icons/xmark.svg");
    set_icon_root("pictures/");
    EXPECT_EQ(Icon::image_named("logo.svg").path, "pictures/logo.svg");
    EXPECT_EQ(Icon::image_named("logo").kind, IconKind::Image);
    // Later tests that build icons by name need the default root to find the overlay's files.
    set_icon_root("icons");
}

TEST(AssetOverlay, HoldsTheSixIcons)
{
    auto paths = asset_overlay_paths();
    EXPECT_EQ(paths.size(), 6u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    for (auto path : paths) {
        SCOPED_TRACE(path);
        auto bytes = asset_overlay_get(path);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(bytes->starts_with("<svg"));
    }
    // Backslashes are accepted, but a missing ending or a different case is not.
    EXPECT_TRUE(asset_overlay_get("icons\\generic_close.svg"));
    EXPECT_FALSE(asset_overlay_get("icons/generic_close"));
    EXPECT_FALSE(asset_overlay_get("icons/XMARK.svg"));
}

TEST(IconElement, OneRemSquareUnlessTheStyleSaysOtherwise)
{
    ui::test::TestApp t;
    // Hands out the overlay's bytes as an owned string, as the source's return type asks.
    t->set_asset_source({ [](std::string_view p) -> std::optional<std::string> {
                             if (auto b = asset_overlay_get(p))
                                 return std::string(*b);
                             return std::nullopt;
                         },
                          {} });
    struct Case {
        const char* name;
        std::function<Icon()> make;
        float width, height;
    };
    // One rem comes to 16 px here. In the shrinking case the 20 px row less the fixed 16 px box
    // leaves 4 px for the icon. The 30 px icon may not shrink, so it overflows the row and keeps
    // its width. In the hook case `size` sets both sides to 20 and the hook replaces only the
    // width.
    const Case cases[] = {
        { "plain", [] { return Icon::named("xmark"); }, 16, 16 },
        { "width only", [] { Icon i = Icon::named("xmark"); i.style.width = ui::px(30); return i; }, 30, 16 },
        { "may shrink", [] { Icon i = Icon::named("xmark"); i.style.flex_shrink = 1; return i; }, 4, 16 },
        { "hook wins", [] { Icon i = Icon::named("xmark").size(ui::px(20));
              i.style_hook = [](ui::StyleRefinement s, ui::App&) { s.width = ui::px(24); return s; };
              return i; }, 24, 20 },
        { "image", [] { return Icon::image_named("xmark"); }, 16, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each frame calls `make` twice because rendering uses an icon up. The second icon sits in
        // an absolute box, so it takes no room from the row being measured.
        auto h = t.open_scene(
            [&](ui::Window&) -> ui::AnyElement {
                // A crowded 20 px row: a shrinkable icon gives way to the fixed 16 px box beside it.
                return ui::div().flex().items_start().w(ui::px(20)).child(ui::component(c.make()))
                    .child(ui::div().id("after").w(ui::px(16)).h(ui::px(4)).flex_shrink_0())
                    .child(ui::div().absolute().child(ui::div().id("tall").flex().child(ui::component(c.make()))));
            },
            { 100, 100 });
        // The icon's width is where the box after it starts; its height, the height of a box holding only it.
        auto after = t.bounds_of(*h.window(t.app()), "after");
        auto tall = t.bounds_of(*h.window(t.app()), "tall");
        // Both bounds are optional, so this stops before an empty one is read.
        ASSERT_TRUE(after && tall);
        EXPECT_FLOAT_EQ(after->left(), c.width);
        EXPECT_FLOAT_EQ(tall->size.height, c.height);
    }
}

} // namespace
} // namespace vh::primitives
