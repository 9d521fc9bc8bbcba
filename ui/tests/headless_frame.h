// What a headless window shows, as plain ARGB pixels, for tests that compare one frame with another.
#pragma once

#include "ui/private/platform_window.h"
#include "ui/window.h"

#include <QImage>

namespace vh::ui::test {

inline QImage headless_frame(Window& w)
{
    return dynamic_cast<detail::HeadlessWindow&>(*w.platform_window()).image.convertToFormat(QImage::Format_ARGB32);
}

// How many pixels differ; -1 when the sizes do.
inline int differing_pixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace vh::ui::test
