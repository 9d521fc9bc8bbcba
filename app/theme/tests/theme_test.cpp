/*
 * Tests the theme code from colour text up to the installed `AppTheme`, without a window. Small
 * generated documents exercise the reader's accepted forms and exact error messages, while the
 * embedded files check derived colours, the built-in list and the defaults. The last part runs the
 * choice, preview and revert rules on a plain optional, and then feeds the reader randomly damaged
 * text. Most tests are tables of cases looped over with a trace naming the case; a failed `ASSERT`
 * in such a loop ends the whole test, so later cases are not run.
 */
#include "app/theme/app_theme.h"
#include "app/assets/app_assets.h"
#include "app/theme/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>

using namespace vh;
using namespace vh::app;

namespace {

// Builds a palette object in which the listed colours share one value, since its users test
// structure and not colours. `drop` leaves one key out, and `extra` is raw JSON text appended
// after the rest: dropping "cursor" gives 19 keys, and adding a second "red" gives a duplicate.
std::string palette_json(std::string_view extra = "", std::string_view drop = "")
{
    static constexpr std::string_view keys[] = {
        "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white", "brightBlack", "brightRed",
        "brightGreen", "brightYellow", "brightBlue", "brightMagenta", "brightCyan", "brightWhite", "background",
        "foreground", "cursor", "selectionBackground",
    };
    std::string out = "{";
    for (auto key : keys) {
        if (key == drop)
            continue;
        out += fmt::format("\"{}\":\"#102030\",", key);
    }
    out += extra;
    // JSON allows no comma before the closing brace; this removes the one left by the loop or by
    // `extra`, so callers may end `extra` with a comma.
    if (out.back() == ',')
        out.pop_back();
    return out + "}";
}

// An empty `palette` stands for the complete default palette, not for a palette without colours.
// `type` is inserted unescaped, so it must not contain quotes.
std::string document(std::string_view type = "dark", std::string_view palette = {})
{
    // The doubled braces are how fmt writes a literal brace; the single pairs are the places
    // filled in.
    return fmt::format(R"({{"name":"Test","type":"{}","colors":{}}})", type,
                       palette.empty() ? palette_json() : std::string(palette));
}

// The tolerance absorbs float rounding in blended colours and is far below one 8-bit step, which
// is about 0.004.
void expect_color(const Rgba& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.r, r, 1e-6);
    EXPECT_NEAR(c.g, g, 1e-6);
    EXPECT_NEAR(c.b, b, 1e-6);
    EXPECT_NEAR(c.a, a, 1e-6);
}

} // namespace

TEST(ThemeColor, Parse)
{
    struct Case {
        const char* text;
        std::optional<std::array<int, 4>> expected; // 0-255 channels
    };
    // Short forms double each digit, so "#3af8" reads as 33 aa ff 88, and a form without alpha is
    // opaque. The rejected texts cover wrong lengths, a missing or doubled "#", surrounding
    // spaces, and "+", which a general number parser could accept as a sign.
    const Case cases[] = {
        { "#3af", std::array { 0x33, 0xaa, 0xff, 0xff } },
        { "#3AF", std::array { 0x33, 0xaa, 0xff, 0xff } },
        { "#3af8", std::array { 0x33, 0xaa, 0xff, 0x88 } },
        { "#3f6fc1", std::array { 0x3f, 0x6f, 0xc1, 0xff } },
        { "#3f6fc133", std::array { 0x3f, 0x6f, 0xc1, 0x33 } },
        { "#00000000", std::array { 0, 0, 0, 0 } },
        { "", std::nullopt },
        { "#", std::nullopt },
        { "#12", std::nullopt },
        { "#12345", std::nullopt },
        { "#1234567", std::nullopt },
        { "#123456789", std::nullopt },
        { "#ggg", std::nullopt },
        { "3af", std::nullopt },
        { "#3af ", std::nullopt },
        { " #3af", std::nullopt },
        { "##3af", std::nullopt },
        { "#+1f", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto color = parse_color(c.text);
        // Both sides must agree on success before either is dereferenced below.
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (!color) {
            EXPECT_EQ(color.error().message(), "Expected #rgb, #rgba, #rrggbb, or #rrggbbaa");
            continue;
        }
        const auto& e = *c.expected;
        expect_color(*color, e[0] / 255.0f, e[1] / 255.0f, e[2] / 255.0f, e[3] / 255.0f);
    }
    EXPECT_EQ(*parse_color("#abc"), *parse_color("#aabbcc"));
}

TEST(ThemeDocument, Reader)
{
    // Writes the palette as a bare array of `n` colours, for the form in which position replaces
    // the key; 20 is the full length and 19 is one short.
    auto array_palette = [](int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i)
            out += std::string(i ? "," : "") + "\"#fff\"";
        return out + "]";
    };
    struct Case {
        std::string name;
        std::string text;
        std::string error; // empty: reads
    };
    // Messages are compared whole, so rewording one in the reader breaks its case here. An empty
    // `error` means the document must read, except for the trailing text case, which the loop
    // handles by name. The type is matched exactly, with no change of case and no trimming. For
    // the bad colour cases, "red" is dropped from the palette and then inserted with a bad value
    // just after the opening brace, so that the reader meets the bad value and not a duplicate
    // key.
    const Case cases[] = {
        { "complete", document(), "" },
        { "light", document("light"), "" },
        { "unknown key skipped", document("dark", palette_json("\"comment\":\"x\",")), "" },
        { "unknown top-level key skipped", R"({"comment":1,"name":"T","type":"dark","colors":)" + palette_json() + "}", "" },
        { "positional document", R"(["T","light",)" + palette_json() + "]", "" },
        { "positional palette", document("dark", array_palette(20)), "" },
        { "white space around", " \n" + document() + "\t ", "" },
        { "missing cursor", document("dark", palette_json("", "cursor")), "missing field `cursor`" },
        { "missing colors", R"({"name":"T","type":"dark"})", "missing field `colors`" },
        { "capital type", document("Dark"), "unknown variant `Dark`, expected `dark` or `light`" },
        { "type in capitals", document("LIGHT"), "unknown variant `LIGHT`, expected `dark` or `light`" },
        { "type with a space", document(" dark"), "unknown variant ` dark`, expected `dark` or `light`" },
        { "another type", document("dim"), "unknown variant `dim`, expected `dark` or `light`" },
        { "type as a map", R"({"name":"T","type":{"dark":null},"colors":)" + palette_json() + "}",
          "invalid type: map, expected a string" },
        { "type null", R"({"name":"T","type":null,"colors":)" + palette_json() + "}",
          "invalid type: null, expected a string" },
        { "duplicate name", R"({"name":"T","name":"U","type":"dark","colors":)" + palette_json() + "}",
          "duplicate field `name`" },
        { "duplicate colour", document("dark", palette_json("\"red\":\"#fff\",")), "duplicate field `red`" },
        { "short document array", R"(["T","dark"])", "invalid length 2, expected struct ThemeDocument with 3 elements" },
        { "short palette array", document("dark", array_palette(19)),
          "invalid length 19, expected struct ThemePalette with 20 elements" },
        { "bad colour", document("dark", palette_json("", "red").insert(1, "\"red\":\"red\",")),
          "Expected #rgb, #rgba, #rrggbb, or #rrggbbaa" },
        { "colour not a string", document("dark", palette_json("", "red").insert(1, "\"red\":5,")),
          "invalid type: integer `5`, expected a string" },
        { "trailing text", document() + " x", "" /* checked below: any error */ },
        { "not an object", "\"Test\"", "invalid type: string, expected struct ThemeDocument" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read_theme_document(c.text);
        // Has to come before the test for an empty `error`, which would otherwise expect this
        // document to read.
        if (c.name == "trailing text") {
            EXPECT_FALSE(doc.has_value());
            continue;
        }
        if (c.error.empty()) {
            ASSERT_TRUE(doc.has_value()) << doc.error().to_string();
            continue;
        }
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().message(), c.error);
    }
}

TEST(ThemeColors, Derived)
{
    auto doc = read_theme_document(*embedded_theme_files("vornhale-dark.json"));
    ASSERT_TRUE(doc.has_value());
    auto colors = resolve_theme_colors(doc->colors);
    // The theme's background and foreground are greys, so one number serves for red, green and
    // blue in the table below.
    float bg = 0x18 / 255.0f, fg = 0xd2 / 255.0f;
    // Linear blend from background to foreground. For `surface`, t is 0.05, which gives 0.95 * 24
    // + 0.05 * 210 = 33.3 on the 0-255 scale.
    auto mixed = [&](float t) { return (1 - t) * bg + t * fg; };
    struct Case {
        const char* name;
        const Rgba& color;
        float rgb;
        float alpha;
    };
    // All but the last are opaque blends; `hover_overlay` is the plain foreground colour with a
    // low alpha, so it tints whatever lies beneath it.
    const Case cases[] = {
        { "surface", colors.surface, mixed(0.05f), 1 },
        { "surface_strong", colors.surface_strong, mixed(0.10f), 1 },
        { "surface_subtle", colors.surface_subtle, mixed(0.03f), 1 },
        { "border", colors.border, 0.8f * bg + 0.2f * fg, 1 },
        { "muted_foreground", colors.muted_foreground, mixed(0.5f), 1 },
        { "hover_overlay", colors.hover_overlay, fg, 0.05f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_color(c.color, c.rgb, c.rgb, c.rgb, c.alpha);
    }
    // The accent is the palette's blue with its alpha set to 0.75.
    expect_color(colors.accent, 0x4f / 255.0f, 0x7f / 255.0f, 0xd1 / 255.0f, 0.75f);
    // The palette comes first, in document order.
    EXPECT_EQ(colors.at(4), doc->colors.blue);
    EXPECT_EQ(colors.at(19), doc->colors.selection_background);
    // Compares addresses, not values: index 26 must reach the `accent` member itself, so moving a
    // colour in the struct shows up here.
    EXPECT_EQ(&colors.at(26), &colors.accent);

    // A half-transparent foreground: the overlay scales its alpha, the mixes blend alphas too.
    ThemePalette p = doc->colors;
    // With this alpha the overlay gets 0.05 * 0.5 = 0.025. The border mixes 0.8 of the background
    // with 0.2 of the foreground: each colour channel is 0.2, and alpha is 0.8 * 1 + 0.2 * 0.5 =
    // 0.9.
    p.foreground = { 1, 1, 1, 0.5f };
    p.background = { 0, 0, 0, 1 };
    auto translucent = resolve_theme_colors(p);
    expect_color(translucent.hover_overlay, 1, 1, 1, 0.025f);
    expect_color(translucent.border, 0.2f, 0.2f, 0.2f, 0.9f);
    // Accent alpha is fixed, whatever blue's alpha.
    p.blue = { 0.1f, 0.2f, 0.3f, 0.2f };
    expect_color(resolve_theme_colors(p).accent, 0.1f, 0.2f, 0.3f, 0.75f);
}

TEST(BuiltinThemes, ListIsCompleteAndSorted)
{
    const auto& themes = builtin_themes();
    // `builtin_themes` silently leaves out a document that does not read, so a smaller count is
    // how a broken file shows; the loop below then names it.
    ASSERT_EQ(themes.size(), 57u);
    EXPECT_TRUE(std::is_sorted(themes.begin(), themes.end(),
                               [](const auto& a, const auto& b) { return a->name < b->name; }));
    // Each file's document has the name and type the list gives; every file reads.
    for (auto file : builtin_theme_file_names()) {
        SCOPED_TRACE(std::string(file));
        auto text = embedded_theme_files(file);
        ASSERT_TRUE(text.has_value());
        auto doc = read_theme_document(*text);
        ASSERT_TRUE(doc.has_value()) << doc.error().to_string();
        // Checked in one direction only: a name with "dark" or "night" must be a dark theme, but
        // other names prove nothing, as dark themes such as "Monokai (Filter Spectrum)" have
        // neither word.
        bool dark_name = file.find("dark") != std::string_view::npos || file.find("night") != std::string_view::npos;
        if (dark_name) {
            EXPECT_EQ(doc->type, ThemeType::Dark);
        }
    }
    // The returned pointer stays valid after the call because the static list keeps its themes
    // alive.
    auto find = [&](std::string_view name) -> const Theme* {
        for (const auto& t : themes) {
            if (t->name == name)
                return t.get();
        }
        return nullptr;
    };
    struct Case {
        const char* name;
        ThemeType type;
    };
    // Names come from the documents, not the files, and must match byte for byte, accents
    // included. Several of these have a type that the name does not reveal.
    const Case cases[] = {
        { "Atom One Dark", ThemeType::Dark },        { "Dracula Light (Alucard)", ThemeType::Light },
        { "Fleet Gray", ThemeType::Light },          { "Monokai Light (Filter Sun)", ThemeType::Light },
        { "Monokai (Filter Spectrum)", ThemeType::Dark }, { "Rosé Pine Dawn", ThemeType::Light },
        { "Harbor Dark", ThemeType::Dark },          { "Harbor Light", ThemeType::Light },
        { "Xcode Civic", ThemeType::Dark },          { "Xcode Sunset", ThemeType::Light },
        { "Vornhale Light", ThemeType::Light },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = find(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->type, c.type);
    }
    // Byte order: "Rosé Pine" before "Rosé Pine Dawn" before "Rosé Pine Moon".
    auto pos = [&](std::string_view name) {
        // A missing name gives the list's size, so it would sort after every real entry instead of
        // failing by itself.
        return std::find_if(themes.begin(), themes.end(), [&](const auto& t) { return t->name == name; }) - themes.begin();
    };
    // A name that is a prefix of another sorts first, and "D" comes before "M".
    EXPECT_LT(pos("Rosé Pine"), pos("Rosé Pine Dawn"));
    EXPECT_LT(pos("Rosé Pine Dawn"), pos("Rosé Pine Moon"));

    auto* atom = find("Atom One Dark");
    ASSERT_NE(atom, nullptr);
    // These are palette colours, which must come through unchanged from the document, including
    // the half alpha in the selection's last two digits.
    EXPECT_EQ(atom->colors.background, *parse_color("#1e2127"));
    EXPECT_EQ(atom->colors.foreground, *parse_color("#abb2bf"));
    EXPECT_EQ(atom->colors.cursor, *parse_color("#5c6370"));
    EXPECT_EQ(atom->colors.selection_background, *parse_color("#abb2bf80"));
    // The list is built once and shared.
    EXPECT_EQ(builtin_themes()[0].get(), themes[0].get());
}

TEST(BuiltinThemes, Defaults)
{
    struct Case {
        WindowAppearance appearance;
        const char* name;
    };
    // Covers all four appearances because `default_theme_ref` decides by the order of the
    // enumerators; reordering them would fail here.
    const Case cases[] = {
        { WindowAppearance::Light, "Vornhale Light" },
        { WindowAppearance::VibrantLight, "Vornhale Light" },
        { WindowAppearance::Dark, "Vornhale Dark" },
        { WindowAppearance::VibrantDark, "Vornhale Dark" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(default_theme_for_appearance(c.appearance).name, c.name);
    }
    auto light = default_theme_for_appearance(WindowAppearance::Light);
    EXPECT_EQ(light.type, ThemeType::Light);
    expect_color(light.colors.selection_background, 0x3f / 255.0f, 0x6f / 255.0f, 0xc1 / 255.0f, 0x33 / 255.0f);
    // In this light theme "black" is a near-white, so palette names do not tell how bright a
    // colour is.
    EXPECT_EQ(to_rgb8(light.colors.black), (std::array<uint8_t, 3> { 0xf5, 0xf5, 0xf5 }));
}

TEST(AppTheme, InitTheme)
{
    struct Case {
        const char* name;
        ThemeChoice choice;
        WindowAppearance appearance;
        const char* expected;
    };
    // A name that matches no theme exactly falls back to the default for the appearance. Fixed
    // mode differs: its unknown name gives the dark default even on a light system. Fields left
    // out of a choice keep the defaults of `ThemeChoice`.
    const Case cases[] = {
        { "system light", { .light_theme_name = "Solarized Light" }, WindowAppearance::VibrantLight, "Solarized Light" },
        { "system dark", { .dark_theme_name = "Nord Dark" }, WindowAppearance::Dark, "Nord Dark" },
        { "fixed on dark system", { .mode = ThemeMode::Fixed, .fixed_theme_name = "Nord Light" },
          WindowAppearance::Dark, "Nord Light" },
        { "lower case", { .dark_theme_name = "nord dark" }, WindowAppearance::Dark, "Vornhale Dark" },
        { "leading space", { .dark_theme_name = " Nord Dark" }, WindowAppearance::VibrantDark, "Vornhale Dark" },
        { "fixed unknown on light system", { .mode = ThemeMode::Fixed, .fixed_theme_name = "nord dark" },
          WindowAppearance::Light, "Vornhale Dark" },
        { "unknown light", { .light_theme_name = "Nope" }, WindowAppearance::Light, "Vornhale Light" },
        { "prefix only", { .dark_theme_name = "Rosé Pine D" }, WindowAppearance::Dark, "Vornhale Dark" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AppTheme> global;
        EXPECT_TRUE(init_theme(global, c.choice, c.appearance));
        ASSERT_TRUE(global.has_value());
        EXPECT_EQ(global->active->name, c.expected);
        // Compares pointers: after an install, base and active are one shared object, not two
        // equal copies.
        EXPECT_EQ(global->base.get(), global->active.get());
    }

    // The same settings twice install once; switching the system to dark installs the dark name.
    std::optional<AppTheme> global;
    ThemeChoice choice { .light_theme_name = "Solarized Light", .dark_theme_name = "Nord Dark" };
    EXPECT_TRUE(init_theme(global, choice, WindowAppearance::Light));
    auto first = global->active;
    // A vibrant light window still selects the light name, so nothing is installed and the shared
    // object stays the same.
    EXPECT_FALSE(init_theme(global, choice, WindowAppearance::VibrantLight));
    EXPECT_EQ(global->active.get(), first.get());
    EXPECT_TRUE(init_theme(global, choice, WindowAppearance::Dark));
    EXPECT_EQ(global->active->name, "Nord Dark");
}

TEST(AppTheme, PreviewKeepsBase)
{
    std::optional<AppTheme> global;
    ASSERT_TRUE(init_theme(global, {}, WindowAppearance::Dark));
    EXPECT_EQ(global->base->name, "Vornhale Dark");

    const Theme* dracula = nullptr;
    for (const auto& t : builtin_themes()) {
        if (t->name == "Dracula")
            dracula = t.get();
    }
    ASSERT_NE(dracula, nullptr);
    auto kept = global->active; // a view holding the old theme keeps painting with it
    // Copies the theme into a new shared object, so the list's own entry is neither moved from nor
    // changed.
    set_app_theme(global, *dracula);
    EXPECT_EQ(global->active->name, "Dracula");
    EXPECT_EQ(global->base->name, "Vornhale Dark");
    EXPECT_EQ(kept->name, "Vornhale Dark");

    // Revert.
    global = AppTheme { global->base, global->base };
    EXPECT_EQ(global->active->name, "Vornhale Dark");

    // A stored choice of the previewed theme installs nothing while it is active.
    set_app_theme(global, *dracula);
    // The check looks only at the active name, so the base is not moved to "Dracula" even though
    // the choice now names it.
    EXPECT_FALSE(init_theme(global, { .dark_theme_name = "Dracula" }, WindowAppearance::Dark));
    EXPECT_EQ(global->base->name, "Vornhale Dark");
}

// Damaged documents give an error or a theme, never a crash (run under the sanitizers).
TEST(ThemeDocument, SurvivesDamagedText)
{
    std::string original(*embedded_theme_files("harbor-dark.json"));
    // A fixed seed makes each run damage the text in the same way, so a failing round can be
    // repeated.
    uint32_t state = 12345;
    // A linear congruential step; unsigned arithmetic wraps at 32 bits by definition, so the
    // sanitizers have no signed overflow to report.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        // One to four edits, applied one after another to the same text, so damage can pile up.
        int edits = 1 + next() % 4;
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a non-empty text, which the refill at the end of the loop
            // guarantees for the next edit.
            size_t at = next() % text.size();
            switch (next() % 3) {
            case 0: text[at] = static_cast<char>(next() & 0xff); break;
            // `erase` stops at the end of the string, so a length reaching past it is fine.
            case 1: text.erase(at, 1 + next() % 8); break;
            case 2: text.resize(at); break;
            }
            // Cutting at position 0, or erasing all that is left, empties the text; a lone brace
            // keeps the next position in range.
            if (text.empty())
                text = "{";
        }
        // Either outcome is accepted, because an edit may hit only a name or a digit and leave a
        // readable document. What is required is that a failure carries a message.
        auto doc = read_theme_document(text);
        if (!doc) {
            EXPECT_FALSE(doc.error().message().empty());
        }
    }
}
