#include "ui/private/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace vh::ui::detail {

std::vector<DamageRect> changed_bands(const uint8_t* now, const uint8_t* before, int width, int height, size_t stride)
{
    std::vector<DamageRect> bands;
    const size_t row_bytes = size_t(width) * 4;
    int band_left = 0, band_right = 0; // the open band's columns, right exclusive
    bool open = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = now + size_t(y) * stride;
        const uint8_t* b = before + size_t(y) * stride;
        if (std::memcmp(a, b, row_bytes) == 0) {
            open = false;
            continue;
        }
        int left = 0;
        while (std::memcmp(a + size_t(left) * 4, b + size_t(left) * 4, 4) == 0)
            ++left;
        int right = width;
        while (std::memcmp(a + size_t(right - 1) * 4, b + size_t(right - 1) * 4, 4) == 0)
            --right;
        if (open) {
            band_left = std::min(band_left, left);
            band_right = std::max(band_right, right);
            bands.back() = { band_left, bands.back().y, band_right - band_left, y + 1 - bands.back().y };
        } else {
            open = true;
            band_left = left;
            band_right = right;
            bands.push_back({ left, y, right - left, 1 });
        }
    }
    if (bands.size() > max_damage_bands) {
        DamageRect all = bands.front();
        int right = all.x + all.width;
        for (const auto& r : bands) {
            all.x = std::min(all.x, r.x);
            right = std::max(right, r.x + r.width);
        }
        all.width = right - all.x;
        all.height = bands.back().y + bands.back().height - all.y;
        bands.assign(1, all);
    }
    return bands;
}

} // namespace vh::ui::detail
