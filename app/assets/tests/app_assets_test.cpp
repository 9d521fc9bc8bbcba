#include "app/assets/app_assets.h"
#include "primitives/icon/asset_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vh;
using vh::app::AppAssets;

namespace {

std::string text_of(std::span<const uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

TEST(AppAssets, TablesAreSortedAndDisjoint)
{
    for (auto table : { embedded::app_assets(), embedded::themes() }) {
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                                   [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; }));
        for (const auto& f : table) {
            SCOPED_TRACE(std::string(f.path));
            EXPECT_FALSE(f.bytes.empty());
        }
    }
    for (auto path : primitives::asset_overlay_paths())
        EXPECT_FALSE(find_embedded(embedded::app_assets(), path).has_value()) << path;
}

TEST(AppAssets, Families)
{
    AppAssets assets;
    EXPECT_EQ(assets.list("fonts/").size(), 25u);
    EXPECT_EQ(assets.list("icons/os/").size(), 13u);
    EXPECT_EQ(primitives::asset_overlay_paths().size(), 6u);
    EXPECT_EQ(embedded::themes().size(), 57u);
    size_t top_level_icons = 0;
    for (const auto& f : embedded::app_assets()) {
        if (f.path.starts_with("icons/") && f.path.find('/', 6) == std::string_view::npos)
            ++top_level_icons;
    }
    EXPECT_EQ(top_level_icons, 79u);
    // The completion list's built-in icons: PNGs plus the folder SVG.
    auto fig = assets.list("icons/fig/");
    EXPECT_EQ(fig.size(), 47u);
    for (auto name : { "icons/fig/docker.png", "icons/fig/default-file-icon.png", "icons/fig/folder.svg" })
        EXPECT_NE(std::find(fig.begin(), fig.end(), name), fig.end()) << name;
    auto png = assets.load("icons/fig/git.png");
    ASSERT_TRUE(png);
    EXPECT_TRUE(text_of(*png).starts_with("\x89PNG\r\n"));
}

TEST(AppAssets, Load)
{
    AppAssets assets;
    struct Case {
        const char* path;
        bool found;
    };
    const Case cases[] = {
        { "icons/server.svg", true },
        { "icons\\server.svg", true },
        { "Icons/server.svg", false },
        { "./icons/server.svg", false },
        { "/icons/server.svg", false },
        { "icons/check.svg", true },
        { "icons/xmark.svg", true },
        { "icons/", false },
        { "", false },
        { "fonts/inter/Inter-Regular.ttf", true },
        { "fonts/geist/GeistMonoNerdFont-Bold.otf", true },
        { "fonts/symbols/LICENSE", true },
        { "nord-dark.json", false }, // themes are a folder of their own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(assets.load(c.path).has_value(), c.found);
    }
    auto slash = assets.load("icons/server.svg");
    auto backslash = assets.load("icons\\server.svg");
    ASSERT_TRUE(slash && backslash);
    EXPECT_EQ(slash->data(), backslash->data());
    EXPECT_TRUE(text_of(*slash).starts_with("<svg"));

    // xmark comes from the widget library's table, check from the application's.
    auto xmark = assets.load("icons/xmark.svg");
    ASSERT_TRUE(xmark);
    EXPECT_EQ(static_cast<const void*>(xmark->data()), primitives::asset_overlay_get("icons/xmark.svg")->data());
    EXPECT_EQ(assets.load("icons/check.svg")->data(), find_embedded(embedded::app_assets(), "icons/check.svg")->data());
}

TEST(AppAssets, List)
{
    AppAssets assets;
    struct Case {
        const char* prefix;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "icons/os/",
          { "icons/os/alma.svg", "icons/os/alpine.svg", "icons/os/centos.svg", "icons/os/debian.svg",
            "icons/os/fedora.svg", "icons/os/freebsd.svg", "icons/os/macos.svg", "icons/os/oracle.svg",
            "icons/os/rhel.svg", "icons/os/rocky.svg", "icons/os/suse.svg", "icons/os/ubuntu.svg",
            "icons/os/windows.svg" } },
        { "icons/x", { "icons/xmark.svg" } },
        { "icons/generic",
          { "icons/generic_close.svg", "icons/generic_maximize.svg", "icons/generic_minimize.svg",
            "icons/generic_restore.svg" } },
        { "fonts/symbols/", { "fonts/symbols/LICENSE", "fonts/symbols/SymbolsNerdFontMono-Regular.ttf" } },
        { "icons\\os\\w", { "icons/os/windows.svg" } },
        { "nothing/", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(assets.list(c.prefix), c.expected);
    }
    auto all = assets.list("");
    EXPECT_EQ(all.size(), embedded::app_assets().size() + primitives::asset_overlay_paths().size());
    // Application paths first, in table order, then the widget library's.
    EXPECT_EQ(all.back(), "icons/xmark.svg");
    EXPECT_EQ(all.front(), std::string(embedded::app_assets().front().path));
}

TEST(AppAssets, ThemeFiles)
{
    auto nord = app::embedded_theme_files("nord-dark.json");
    ASSERT_TRUE(nord);
    EXPECT_NE(nord->find("\"Nord Dark\""), std::string_view::npos);
    EXPECT_FALSE(app::embedded_theme_files("Nord-Dark.json"));
    EXPECT_FALSE(app::embedded_theme_files("nord-dark"));
    EXPECT_FALSE(app::embedded_theme_files("themes/nord-dark.json"));
    // Non-ASCII names survive embedding as UTF-8.
    auto rose = app::embedded_theme_files("rose-pine.json");
    ASSERT_TRUE(rose);
    EXPECT_NE(rose->find("Ros\xc3\xa9 Pine"), std::string_view::npos);
}
