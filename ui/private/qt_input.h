// Turns Qt's input events for one window into the framework's events (keys, mouse, wheel, input method).
#pragma once

#include "ui/window.h"

#include <memory>

class QEvent;
class QObject;
class QWindow;

namespace vh::ui::detail {

class QtInputAdapter {
public:
    QtInputAdapter(Window& window, QWindow& qwindow);
    ~QtInputAdapter();
    // True when the event was consumed.
    bool handle(QEvent* event);
    void input_method_changed();
    // The object Qt's input method talks to (the window's focus object).
    QObject* focus_object();
    bool handle_input_method(QEvent* event);

private:
    Window& m_window;
    QWindow& m_qwindow;
    std::unique_ptr<QObject> m_proxy;
};

} // namespace vh::ui::detail
