// Colours as HSLA floats (h in turns 0..1, s, l, a in 0..1): theme colours arrive as RGBA and transitions lerp here.
#pragma once

#include <cstdint>

namespace vh::ui {

struct Rgba {
    float r { 0 }, g { 0 }, b { 0 }, a { 1 };
    bool operator==(const Rgba&) const = default;
};

struct Hsla {
    float h { 0 }, s { 0 }, l { 0 }, a { 0 };

    static Hsla from_rgba(Rgba c);
    Rgba to_rgba() const;
    Hsla opacity(float factor) const { return { h, s, l, a * factor }; }
    bool is_transparent() const { return a <= 0; }
    bool operator==(const Hsla&) const = default;
};

// 0xRRGGBB, opaque.
Hsla rgb(uint32_t hex);
// 0xRRGGBBAA.
Hsla rgba(uint32_t hex);
Hsla hsla(float h, float s, float l, float a);
inline Hsla transparent_black() { return {}; }
inline Hsla black() { return { 0, 0, 0, 1 }; }
inline Hsla white() { return { 0, 0, 1, 1 }; }

// Interpolates in HSLA, taking the short way round the hue circle.
Hsla lerp(Hsla from, Hsla to, float t);

} // namespace vh::ui
