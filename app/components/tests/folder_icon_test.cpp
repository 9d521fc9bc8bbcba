/*
 * Checks which glyph a folder name gets and how a tint colours the folder picture. The tint tests
 * work on the SVG text: stop_colours pulls out the gradient colours and lightness makes them
 * comparable. The last test covers the image lookup, which is keyed by the packed tint.
 */
#include "app/components/folder_icon.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vh::app {
namespace {

TEST(FolderGlyph, WellKnownNamesByTheirLastComponent)
{
    // Trailing separators are dropped, then the part after the last slash or backslash is matched
    // as a whole, ignoring ASCII case. "Downloads2" therefore gets nothing. The literal with the
    // accented capital is split in two because a hex escape would otherwise swallow the C that
    // follows.
    struct Case {
        std::optional<std::string_view> name;
        std::optional<std::string_view> glyph;
    } cases[] = {
        { "/home/user/Downloads/", "import" },
        { "C:\\Users\\me\\Downloads", "import" },
        { "Downloads2", std::nullopt },
        { "MY MUSIC", "music-note" },
        { ".ssh", "key" },
        { "/root/.SSH//", "key" },
        { "home", "house" },
        { "Google Drive", "cloud" },
        { "\xC3\x89" "COLE", std::nullopt }, // non-ASCII capitals are not lowered
        { "", std::nullopt },
        { "///", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.value_or("(none)")));
        EXPECT_EQ(folder_glyph(c.name), c.glyph);
    }
}

std::vector<std::string> stop_colours(const std::string& svg)
{
    std::vector<std::string> out;
    const std::string marker = "stop-color=\"#";
    // The marker ends with the hash sign, so stepping back one character keeps it, and seven
    // characters give "#rrggbb".
    for (size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1))
        out.push_back(svg.substr(at + marker.size() - 1, 7));
    return out;
}

double lightness(const std::string& hex)
{
    int r = std::stoi(hex.substr(1, 2), nullptr, 16), g = std::stoi(hex.substr(3, 2), nullptr, 16),
        b = std::stoi(hex.substr(5, 2), nullptr, 16);
    // HSL lightness from 0 to 1: for "#008af3" it is (243 + 0) / 2 / 255, about 0.48.
    return (std::max({ r, g, b }) + std::min({ r, g, b })) / 2.0 / 255.0;
}

TEST(TintedFolder, StopsKeepTheirLightnessOffsetsAroundTheTint)
{
    std::string svg = tinted_folder_svg({ 0.0f, 138 / 255.0f, 243 / 255.0f, 1 });
    EXPECT_EQ(svg.find("__"), std::string::npos);
    EXPECT_NE(svg.find("\r\n"), std::string::npos);
    std::vector<std::string> stops = stop_colours(svg);
    // Has to be an ASSERT, as the loop below indexes into the list.
    ASSERT_EQ(stops.size(), 10u);
    // The lightest body stop is the first one.
    for (size_t i = 3; i < stops.size(); ++i)
        EXPECT_GT(lightness(stops[2]), lightness(stops[i]));

    // A grey tint gives grey stops.
    for (const std::string& s : stop_colours(tinted_folder_svg({ 0.5f, 0.5f, 0.5f, 1 }))) {
        SCOPED_TRACE(s);
        // Equal red, green and blue mean that no hue has crept in.
        EXPECT_EQ(s.substr(1, 2), s.substr(3, 2));
        EXPECT_EQ(s.substr(3, 2), s.substr(5, 2));
    }
    // Clamping flattens a white tint to white.
    for (const std::string& s : stop_colours(tinted_folder_svg({ 1, 1, 1, 1 })))
        EXPECT_GE(lightness(s), 0.9);
}

TEST(TintedFolder, ThePictureIsBuiltOncePerTint)
{
    Rgba blue { 0.2f, 0.4f, 1.0f, 1 };
    Rgba red { 1, 0, 0, 1 };
    // Eight bits per channel with red at the top: 0.2 * 255 is 51 and 0.4 * 255 is 102.
    EXPECT_EQ(folder_tint_key(blue), (51u << 24) | (102u << 16) | (255u << 8) | 255u);
    // Holding the first image keeps its address from being reused, so the pointer comparisons
    // below mean something.
    auto first = fig_folder_image(folder_tint_key(blue), blue);
    EXPECT_EQ(fig_folder_image(folder_tint_key(blue), blue).get(), first.get());
    auto other = fig_folder_image(folder_tint_key(red), red);
    EXPECT_NE(other.get(), first.get());
}

} // namespace
} // namespace vh::app
