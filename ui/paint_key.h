// A 64-bit digest of what is painted, built from its parts in order: equal keys stand for equal pixels. Scene calls
// are keyed with it, and a caller keys its paint groups with it.
#pragma once

#include "ui/color.h"
#include "ui/geometry.h"

#include <bit>
#include <cstdint>

namespace vh::ui {

class PaintKey {
public:
    explicit PaintKey(uint64_t seed) { add(seed); }
    PaintKey& add(uint64_t v)
    {
        m_h = mix(m_h + v * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL);
        return *this;
    }
    PaintKey& add(float v) { return add(uint64_t(std::bit_cast<uint32_t>(v))); }
    PaintKey& add(double v) { return add(std::bit_cast<uint64_t>(v)); }
    PaintKey& add(Point p) { return add(p.x).add(p.y); }
    PaintKey& add(Bounds b) { return add(b.origin).add(b.size.width).add(b.size.height); }
    PaintKey& add(Hsla c) { return add(c.h).add(c.s).add(c.l).add(c.a); }
    uint64_t value() const { return m_h; }

private:
    static uint64_t mix(uint64_t x)
    {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
    uint64_t m_h { 0 };
};

} // namespace vh::ui
