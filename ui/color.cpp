/*
 * Converts between RGBA and HSLA and blends colours in HSLA. The hex constructors scale each byte
 * to 0..1 and go through from_rgba, while to_rgba rebuilds each channel from the hue with
 * hue_to_rgb. Nothing clamps its input, so callers keep the components in range.
 */
#include "ui/color.h"

#include <algorithm>
#include <cmath>

namespace vh::ui {

Hsla Hsla::from_rgba(Rgba c)
{
    float mx = std::max({ c.r, c.g, c.b }), mn = std::min({ c.r, c.g, c.b });
    float l = (mx + mn) / 2;
    float h = 0, s = 0;
    float d = mx - mn;
    // Greys keep hue and saturation 0; this also keeps black and white from dividing by zero
    // below.
    if (d > 0) {
        s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
        // Hue is counted in sixths of a turn from the largest channel: pure blue gives 0 + 4, then
        // 4 / 6 = 0.667. The 6 added for red keeps pinkish reds from going negative.
        if (mx == c.r)
            h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
        else if (mx == c.g)
            h = (c.b - c.r) / d + 2;
        else
            h = (c.r - c.g) / d + 4;
        h /= 6;
    }
    return { h, s, l, c.a };
}

namespace {
float hue_to_rgb(float p, float q, float t)
{
    // One correction is enough, as callers pass a hue in 0..1 shifted by at most a third.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}
} // namespace

Rgba Hsla::to_rgba() const
{
    if (s == 0)
        return { l, l, l, a };
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return { hue_to_rgb(p, q, h + 1.0f / 3), hue_to_rgb(p, q, h), hue_to_rgb(p, q, h - 1.0f / 3), a };
}

Hsla rgb(uint32_t hex)
{
    return Hsla::from_rgba({ ((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, 1 });
}

Hsla rgba(uint32_t hex)
{
    return Hsla::from_rgba({ ((hex >> 24) & 0xff) / 255.0f, ((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f,
                             (hex & 0xff) / 255.0f });
}

Hsla hsla(float h, float s, float l, float a) { return { h, s, l, a }; }

Hsla lerp(Hsla from, Hsla to, float t)
{
    // From 0.9 to 0.1 the difference of -0.8 becomes 0.2, so halfway lands on 1.0, which the floor
    // below wraps to 0.
    float dh = to.h - from.h;
    if (dh > 0.5f)
        dh -= 1;
    if (dh < -0.5f)
        dh += 1;
    float h = from.h + dh * t;
    h -= std::floor(h);
    return { h, from.s + (to.s - from.s) * t, from.l + (to.l - from.l) * t, from.a + (to.a - from.a) * t };
}

} // namespace vh::ui
