/*
 * Checks that a font family is read and installed on first request and that a failed load records
 * nothing. FakeFonts builds a registry whose read and install callbacks log their calls, so the
 * first two tests can count reads and installs without a real text system. The last test takes the
 * same steps through the application global, with the embedded assets behind a source that can
 * hide a path. A load refused for a missing file is repeated once the file is there, and must then
 * succeed.
 */
#include "app/storage/font_registry.h"

#include "app/assets/app_assets.h"
#include "ui/test/test_app.h"
#include "ui/text_system.h"

#include <gtest/gtest.h>
#include <set>

using namespace vh;
using namespace vh::app;

namespace {

// The callbacks given to the registry capture this, so a FakeFonts must outlive the registry it
// hands out and must not move; the tests declare it before the registry.
struct FakeFonts {
    std::set<std::string, std::less<>> missing;
    std::string failing;
    std::vector<size_t> installs; // files per install call
    std::vector<std::string> reads;

    FontRegistryState registry()
    {
        return FontRegistryState(
            [this](std::string_view path) -> Result<std::optional<ui::AssetBytes>> {
                reads.emplace_back(path);
                // Tested before missing, so a path named in both gives the Io error. The path is
                // logged before either test, so refused reads are in reads as well.
                if (path == failing)
                    return fail("disk on fire", ErrorKind::Io);
                if (missing.contains(path))
                    return std::optional<ui::AssetBytes> {};
                // The path's own text stands in for the file's bytes, which the fake installer
                // only counts.
                return std::optional(ui::AssetBytes(std::string(path)));
            },
            [this](std::vector<ui::AssetBytes> files) -> Result<void> {
                installs.push_back(files.size());
                return ok();
            });
    }
};

} // namespace

TEST(FontRegistry, LoadsEachBuiltInFamilyOnce)
{
    FakeFonts fonts;
    auto registry = fonts.registry();
    ASSERT_TRUE(registry.load_font_family("Inter").has_value());
    ASSERT_TRUE(registry.load_font_family("Inter").has_value());
    // One element of 9 means a single install call with nine files: the family goes over as one
    // batch, and the second load adds no call.
    EXPECT_EQ(fonts.installs, std::vector<size_t> { 9 });
    EXPECT_EQ(fonts.reads.front(), "fonts/inter/Inter-Thin.ttf");
    EXPECT_EQ(fonts.reads.back(), "fonts/inter/Inter-Black.ttf");
    EXPECT_TRUE(registry.is_loaded("Inter"));

    // Names are matched exactly, so other case or a leading space makes an unknown name. That
    // counts as success without loading anything.
    for (std::string_view name : { "DejaVu Sans", "inter", "", " Inter" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(registry.load_font_family(name).has_value());
        EXPECT_FALSE(registry.is_loaded(name));
    }
    EXPECT_EQ(fonts.installs.size(), 1u);
    EXPECT_EQ(built_in_font_families().size(), 9u);
}

TEST(FontRegistry, FailuresAreNotRecorded)
{
    FakeFonts fonts;
    // Hack Nerd Font has two files. With one missing, the other must not be installed alone, so
    // installs stays empty.
    fonts.missing.insert("fonts/hack/HackNerdFont-Bold.ttf");
    auto registry = fonts.registry();
    auto r = registry.load_font_family("Hack Nerd Font");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "load font family Hack Nerd Font: bundled font not found: fonts/hack/HackNerdFont-Bold.ttf");
    EXPECT_FALSE(registry.is_loaded("Hack Nerd Font"));
    EXPECT_TRUE(fonts.installs.empty());

    fonts.missing.clear();
    ASSERT_TRUE(registry.load_font_family("Hack Nerd Font").has_value()); // tried again
    EXPECT_EQ(fonts.installs, std::vector<size_t> { 2 });

    // A read error keeps its own text behind the same family prefix, where a missing file gets the
    // "not found" text.
    fonts.failing = "fonts/geist/GeistMonoNerdFont-Regular.otf";
    auto read_error = registry.load_font_family("GeistMono Nerd Font");
    ASSERT_FALSE(read_error.has_value());
    EXPECT_EQ(read_error.error().message(), "load font family GeistMono Nerd Font: disk on fire");
}

// The registry as the application's global, over the embedded assets and the real text system.
TEST(FontRegistryGlobal, LoadsEmbeddedFamiliesIntoTheTextSystem)
{
    ui::test::TestApp t;
    // The asset source captures this set by reference, so clearing it later makes the file visible
    // without setting a new source.
    std::set<std::string, std::less<>> hidden { "fonts/victor/VictorMonoNerdFont-Bold.ttf" };
    t->set_asset_source({ [&](std::string_view path) -> std::optional<ui::AssetBytes> {
                             if (hidden.contains(path))
                                 return std::nullopt;
                             auto bytes = AppAssets().load(path);
                             if (!bytes)
                                 return std::nullopt;
                             return ui::AssetBytes::built_in(*bytes);
                         },
                          [](std::string_view prefix) { return AppAssets().list(prefix); } });
    int notified = 0;
    auto sub = t->observe_global<FontRegistryState>([&](ui::App&) { ++notified; });

    // A name that is not built in needs no registry and installs none.
    ASSERT_TRUE(load_font_family(t.app(), "DejaVu Sans").has_value());
    EXPECT_FALSE(t->has_global<FontRegistryState>());

    // A missing file fails, records nothing, and a later request tries again.
    auto missing = load_font_family(t.app(), "VictorMono Nerd Font");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "load font family VictorMono Nerd Font: bundled font not found: "
                                         "fonts/victor/VictorMonoNerdFont-Bold.ttf");
    ASSERT_TRUE(t->has_global<FontRegistryState>()); // installed on first use
    EXPECT_FALSE(t->global<FontRegistryState>().is_loaded("VictorMono Nerd Font"));

    hidden.clear();
    ASSERT_TRUE(load_font_family(t.app(), "VictorMono Nerd Font").has_value());
    EXPECT_TRUE(t->global<FontRegistryState>().is_loaded("VictorMono Nerd Font"));
    auto& text = ui::TextSystem::instance();
    ui::Font victor;
    victor.family = "VictorMono Nerd Font";
    // Resolving the family and asking the result for its name shows that the text system itself
    // knows the font, not only that the registry recorded it.
    EXPECT_EQ(text.family_of(text.resolve_font(victor)), "VictorMono Nerd Font");

    // Setting up again keeps the loaded set; loading changes no global, so only the installation was told.
    init_font_registry(t.app());
    EXPECT_TRUE(t->global<FontRegistryState>().is_loaded("VictorMono Nerd Font"));
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
}
