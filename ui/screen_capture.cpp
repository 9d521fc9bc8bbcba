#include "ui/screen_capture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

namespace vh::ui {

namespace {

int grey_of(uint32_t argb) { return qGray(QRgb(argb)); }

} // namespace

int ScreenPixels::count_darker_than(int threshold) const
{
    int n = 0;
    for (uint32_t p : argb)
        if (grey_of(p) < threshold)
            ++n;
    return n;
}

int ScreenPixels::count_unlike(int grey, int tolerance) const
{
    int n = 0;
    for (uint32_t p : argb)
        if (std::abs(grey_of(p) - grey) > tolerance)
            ++n;
    return n;
}

bool save_screen_png(const std::string& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    QPixmap shot = screen->grabWindow(0);
    return !shot.isNull() && shot.save(QString::fromStdString(path), "PNG");
}

std::optional<ScreenPixels> grab_shown_window(Bounds area)
{
    QWindow* shown = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown = w;
    if (!shown || !shown->screen())
        return std::nullopt;
    QImage image = shown->screen()
                       ->grabWindow(shown->winId(), int(area.left()), int(area.top()), int(area.size.width),
                                    int(area.size.height))
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    ScreenPixels out { image.width(), image.height(), {} };
    out.argb.reserve(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.argb.push_back(image.pixel(x, y));
    return out;
}

} // namespace vh::ui
