// Turns Qt's input events for one window into the framework's events (keys, mouse, wheel, input method).
#pragma once

#include "ui/window.h"

#include <memory>
#include <optional>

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
    // The position, within the text the input method is shown around the caret, of the character under a point of
    // the window (the input method's click to place the caret).
    std::optional<size_t> surrounding_index_at(Point point);

private:
    Window& m_window;
    QWindow& m_qwindow;
    std::unique_ptr<QObject> m_proxy;
};

} // namespace vh::ui::detail
