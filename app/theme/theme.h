// Colour themes: the JSON theme document (a name, dark or light, twenty colours), and the resolved `Theme` that
// views read, with seven colours derived from the document's background, foreground and blue.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vh::app {

// Four channels from 0 to 1.
struct Rgba {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 1 };

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", either letter case; short forms double each digit, alpha defaults
// to ff. Anything else fails with "Expected #rgb, #rgba, #rrggbb, or #rrggbbaa".
Result<Rgba> parse_color(std::string_view text);

enum class ThemeType : uint8_t { Dark = 0, Light = 1 };

// The twenty document colours; the JSON keys are the camelCase names of the fields, in this order.
struct ThemePalette {
    Rgba black, red, green, yellow, blue, magenta, cyan, white;
    Rgba bright_black, bright_red, bright_green, bright_yellow, bright_blue, bright_magenta, bright_cyan, bright_white;
    Rgba background, foreground, cursor, selection_background;
};

struct ThemeDocument {
    std::string name;
    ThemeType type { ThemeType::Dark };
    ThemePalette colors;
};

// The palette followed by the derived colours: mix t is (1 - t)·background + t·foreground on all four channels.
struct ThemeColors {
    Rgba black, red, green, yellow, blue, magenta, cyan, white;
    Rgba bright_black, bright_red, bright_green, bright_yellow, bright_blue, bright_magenta, bright_cyan, bright_white;
    Rgba background, foreground, cursor, selection_background;
    Rgba surface;          // mix 0.05
    Rgba hover_overlay;    // foreground with 0.05 of its alpha
    Rgba surface_strong;   // mix 0.10
    Rgba surface_subtle;   // mix 0.03
    Rgba border;           // mix 0.20
    Rgba muted_foreground; // mix 0.50
    Rgba accent;           // blue with alpha 0.75

    // Colours 0 to 26 in the order above (0-15 are the ANSI colours).
    const Rgba& at(size_t index) const;
};
static_assert(sizeof(ThemeColors) == 27 * sizeof(Rgba));

struct Theme {
    std::string name;
    ThemeColors colors;
    ThemeType type { ThemeType::Dark };
};

ThemeColors resolve_theme_colors(const ThemePalette& palette);

// One JSON value (object or positional array), unknown keys skipped, duplicates and missing keys rejected.
Result<ThemeDocument> read_theme_document(std::string_view text);

Theme build_theme(const ThemeDocument& document);

// The terminal's 8-bit form of a colour: each channel × 255, rounded and clamped; alpha dropped.
std::array<uint8_t, 3> to_rgb8(const Rgba& color);

} // namespace vh::app

template<>
struct vh::json::Codec<vh::app::Rgba> {
    static Result<vh::app::Rgba> read(const Value& value);
    static Value write(const vh::app::Rgba& color);
};

template<>
struct vh::json::JsonEnum<vh::app::ThemeType> {
    static constexpr std::array<std::pair<vh::app::ThemeType, std::string_view>, 2> variants {
        { { vh::app::ThemeType::Dark, "dark" }, { vh::app::ThemeType::Light, "light" } }
    };
    static constexpr bool text_only = true;
};

template<>
struct vh::json::JsonRecord<vh::app::ThemePalette> {
    using P = vh::app::ThemePalette;
    static constexpr std::string_view name = "ThemePalette";
    static constexpr auto fields = std::make_tuple(
        field("black", &P::black), field("red", &P::red), field("green", &P::green), field("yellow", &P::yellow),
        field("blue", &P::blue), field("magenta", &P::magenta), field("cyan", &P::cyan), field("white", &P::white),
        field("brightBlack", &P::bright_black), field("brightRed", &P::bright_red),
        field("brightGreen", &P::bright_green), field("brightYellow", &P::bright_yellow),
        field("brightBlue", &P::bright_blue), field("brightMagenta", &P::bright_magenta),
        field("brightCyan", &P::bright_cyan), field("brightWhite", &P::bright_white),
        field("background", &P::background), field("foreground", &P::foreground), field("cursor", &P::cursor),
        field("selectionBackground", &P::selection_background));
};

template<>
struct vh::json::JsonRecord<vh::app::ThemeDocument> {
    using D = vh::app::ThemeDocument;
    static constexpr std::string_view name = "ThemeDocument";
    static constexpr auto fields = std::make_tuple(field("name", &D::name), field("type", &D::type),
                                                   field("colors", &D::colors));
};

// The codecs of these records are compiled once, in theme.cpp.
extern template struct vh::json::Codec<vh::app::ThemeType>;
extern template struct vh::json::Codec<vh::app::ThemePalette>;
extern template struct vh::json::Codec<vh::app::ThemeDocument>;
