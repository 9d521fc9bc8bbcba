// Turns Qt's input events for one window into the framework's events (keys, mouse, wheel, input method).
#pragma once

#include "ui/window.h"

class QEvent;
class QWindow;

namespace vh::ui::detail {

class QtInputAdapter {
public:
    QtInputAdapter(Window& window, QWindow& qwindow) : m_window(window), m_qwindow(qwindow) {}
    // True when the event was consumed.
    bool handle(QEvent* event);
    void input_method_changed();

private:
    Window& m_window;
    QWindow& m_qwindow;
};

} // namespace vh::ui::detail
