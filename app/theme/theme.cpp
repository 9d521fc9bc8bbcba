/*
 * Turns JSON theme text into the colours that views read. read_theme_document decodes the text,
 * sending colour strings through the Rgba codec into parse_color; build_theme then copies the
 * document's colours and mixes the derived ones from them. In the other direction the codec writes
 * a colour as hex text by way of to_rgb8. The functions keep no state between calls.
 */
#include "app/theme/theme.h"

#include "base/hex.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vh::app {
namespace {

constexpr std::string_view color_format_error = "Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

Rgba mix(const Rgba& background, const Rgba& foreground, float t)
{
    auto channel = [t](float b, float f) { return clamp01((1 - t) * b + t * f); };
    return { channel(background.r, foreground.r), channel(background.g, foreground.g),
             channel(background.b, foreground.b), channel(background.a, foreground.a) };
}

} // namespace

Result<Rgba> parse_color(std::string_view text)
{
    auto bad = [] { return fail(std::string(color_format_error), ErrorKind::Parse); };
    if (text.empty() || text.front() != '#')
        return bad();
    auto digits = text.substr(1);
    // Digits are checked before the length, so the arithmetic below never sees a negative
    // hex_value.
    for (char c : digits) {
        if (hex_value(c) < 0)
            return bad();
    }
    // Alpha starts at 255 because the three- and six-digit forms never write channels[3].
    std::array<int, 4> channels { 0, 0, 0, 255 };
    switch (digits.size()) {
    case 3:
    case 4:
        // Times 17 repeats a digit: a is 10, and 10 * 17 = 170 = 0xaa.
        for (size_t i = 0; i < digits.size(); ++i)
            channels[i] = hex_value(digits[i]) * 17; // #3af is #33aaff
        break;
    case 6:
    case 8:
        for (size_t i = 0; i < digits.size() / 2; ++i)
            channels[i] = hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]);
        break;
    default:
        return bad();
    }
    return Rgba { channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f };
}

const Rgba& ThemeColors::at(size_t index) const
{
    using C = ThemeColors;
    // The order must match the field order in ThemeColors: at(16) gives background. A list shorter
    // than 27 would still compile, leaving null member pointers that the range check lets through.
    static constexpr Rgba C::*members[27] = {
        &C::black, &C::red, &C::green, &C::yellow, &C::blue, &C::magenta, &C::cyan, &C::white,
        &C::bright_black, &C::bright_red, &C::bright_green, &C::bright_yellow,
        &C::bright_blue, &C::bright_magenta, &C::bright_cyan, &C::bright_white,
        &C::background, &C::foreground, &C::cursor, &C::selection_background,
        &C::surface, &C::hover_overlay, &C::surface_strong, &C::surface_subtle,
        &C::border, &C::muted_foreground, &C::accent,
    };
    check(index < std::size(members), "theme colour index out of range");
    return this->*members[index];
}

ThemeColors resolve_theme_colors(const ThemePalette& p)
{
    // Initialised by position, so both structs must keep the same order; the seven empty braces
    // are the derived colours, filled in below.
    ThemeColors c {
        p.black, p.red, p.green, p.yellow, p.blue, p.magenta, p.cyan, p.white,
        p.bright_black, p.bright_red, p.bright_green, p.bright_yellow,
        p.bright_blue, p.bright_magenta, p.bright_cyan, p.bright_white,
        p.background, p.foreground, p.cursor, p.selection_background,
        {}, {}, {}, {}, {}, {}, {},
    };
    const auto& bg = p.background;
    const auto& fg = p.foreground;
    c.surface = mix(bg, fg, 0.05f);
    // Scales alpha instead of mixing with the background, so whatever lies under the overlay shows
    // through.
    c.hover_overlay = { fg.r, fg.g, fg.b, clamp01(0.05f * fg.a) };
    c.surface_strong = mix(bg, fg, 0.10f);
    c.surface_subtle = mix(bg, fg, 0.03f);
    c.border = mix(bg, fg, 0.20f);
    c.muted_foreground = mix(bg, fg, 0.50f);
    c.accent = { p.blue.r, p.blue.g, p.blue.b, 0.75f };
    return c;
}

Result<ThemeDocument> read_theme_document(std::string_view text)
{
    return json::from_text<ThemeDocument>(text);
}

Theme build_theme(const ThemeDocument& document)
{
    return Theme { document.name, resolve_theme_colors(document.colors), document.type };
}

std::array<uint8_t, 3> to_rgb8(const Rgba& color)
{
    // Rounds to nearest: 0.5 * 255 = 127.5 gives 128. The bounds are long to match lround, as
    // std::clamp takes a single type.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    return { byte(color.r), byte(color.g), byte(color.b) };
}

} // namespace vh::app

namespace vh::json {

Result<app::Rgba> Codec<app::Rgba>::read(const Value& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return app::parse_color(value.get_ref<const std::string&>());
}

Value Codec<app::Rgba>::write(const app::Rgba& color)
{
    auto [r, g, b] = app::to_rgb8(color);
    auto a = static_cast<uint8_t>(std::clamp(std::lround(color.a * 255.0f), 0L, 255L));
    // The choice is made on the rounded alpha: 0.999 becomes 255 and is written without alpha,
    // while 0.75 becomes 191 and ends in bf.
    return a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", r, g, b) : fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

} // namespace vh::json

// The record codecs that theme.h declares extern.
template struct vh::json::Codec<vh::app::ThemeType>;
template struct vh::json::Codec<vh::app::ThemePalette>;
template struct vh::json::Codec<vh::app::ThemeDocument>;
