/*
 * Works out the fullest breadcrumb row that fits, hiding as few crumbs as it can and giving up
 * crumb 0 last.
 */
#include "app/sftp/crumbs.h"

#include <algorithm>

namespace vh::app {

CrumbFit fit_crumbs(const std::vector<float>& widths, const CrumbMetrics& m, std::optional<float> available)
{
    const size_t n = widths.size();
    if (!available || n < 2)
        return {};
    const float a = std::max(0.0f, *available);
    float all = 0;
    for (float w : widths)
        all += w;
    if (all + float(n - 1) * m.separator <= a)
        return {};
    const float last = std::min(widths[n - 1], m.last_cap);
    // Widths of crumbs from..n-2, the ones shown between the overflow item and the last crumb.
    auto middle = [&](size_t from) {
        float sum = 0;
        for (size_t i = from; i + 1 < n; ++i)
            sum += widths[i];
        return sum;
    };
    for (size_t k = 2; k <= n - 1; ++k) {
        // Crumb 0, the overflow item and crumbs k to n-1 need n-k+1 separators. Widths 50, 80, 80,
        // 60, separator 10, overflow 20, cap 100, room 220: k=2 costs 240, k=3 costs 150 and wins.
        float cost = widths[0] + m.overflow + middle(k) + last + float(n - k + 1) * m.separator;
        if (cost <= a)
            return { false, true, k };
    }
    for (size_t j = 1; j <= n - 1; ++j) {
        float cost = m.overflow + middle(j) + last + float(n - j) * m.separator;
        if (cost <= a)
            return { false, false, j };
    }
    return { false, false, n - 1 };
}

} // namespace vh::app
