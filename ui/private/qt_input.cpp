// Qt events → framework events. Keys are named the way key bindings spell them; the framework counts clicks
// itself (Qt has no triple click).
#include "ui/private/qt_input.h"
#include "ui/private/window_state.h"
#include "ui/private/ime_proxy.h"
#include "ui/surrounding_text.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace vh::ui::detail {

namespace {

// Qt's Meta modifier becomes `platform`, matching the name key_name() gives the Meta and Super
// keys.
Modifiers to_modifiers(Qt::KeyboardModifiers m)
{
    Modifiers out;
    out.control = m & Qt::ControlModifier;
    out.alt = m & Qt::AltModifier;
    out.shift = m & Qt::ShiftModifier;
    out.platform = m & Qt::MetaModifier;
    return out; // function is never reported on Linux
}

// Empty for a button without a counterpart; handle() then reports the press or release as not
// consumed.
std::optional<MouseButton> to_button(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::BackButton: return MouseButton::Back;
    case Qt::ForwardButton: return MouseButton::Forward;
    default: return std::nullopt;
    }
}

// The key's name: named keys, else the produced character (lower-cased letters; symbols as typed).
std::string key_name(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Space: return "space";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. Both give "tab", and the shift is carried by the
    // modifiers.
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_ScrollLock: return "scrolllock";
    case Qt::Key_Print: return "printscreen";
    case Qt::Key_Pause: return "pause";
    case Qt::Key_Menu: return "menu";
    case Qt::Key_CapsLock: return "capslock";
    case Qt::Key_NumLock: return "numlock";
    case Qt::Key_Shift: return "shift";
    case Qt::Key_Control: return "control";
    case Qt::Key_Alt: return "alt";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return "platform";
    default: break;
    }
    // Qt numbers the function keys consecutively: Key_F12 lies 11 after Key_F1, giving "f12".
    if (e.key() >= Qt::Key_F1 && e.key() <= Qt::Key_F35)
        return "f" + std::to_string(e.key() - Qt::Key_F1 + 1);
    // Taken from the key code, not the text, so Ctrl+C is still named "c" although its text is a
    // control code.
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
        return std::string(1, char('a' + (e.key() - Qt::Key_A)));
    // With shift held a digit key falls through to its text, so Shift+1 on a US layout is named
    // "!".
    if (e.key() >= Qt::Key_0 && e.key() <= Qt::Key_9 && !(e.modifiers() & Qt::ShiftModifier))
        return std::string(1, char('0' + (e.key() - Qt::Key_0)));
    // A symbol: the character it produces (with control held, Qt's text is a control code; use the key code).
    QString text = e.text();
    if (!text.isEmpty() && text[0].isPrint())
        return text.toLower().toStdString();
    char32_t key_code = char32_t(e.key());
    // Qt's codes for special keys lie above the Unicode range; converting one would not give a
    // character. They end up with an empty name.
    if (e.key() > 0x20 && e.key() < 0x110000)
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&key_code), 1).toLower().toStdString();
    return {};
}

} // namespace

// The result says whether the event was of a kind translated here, not whether anything in the
// window reacted to it.
bool QtInputAdapter::handle(QEvent* event)
{
    Window& w = m_window;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        Keystroke ks;
        ks.modifiers = to_modifiers(e->modifiers());
        ks.key = key_name(*e);
        // A key without a name sends nothing, not even a modifier change.
        if (ks.key.empty())
            return false;
        QString text = e->text();
        // The typed text keeps its case while the name does not: Shift+A gives key "a" and
        // key_char "A". With control or platform held the stroke is a command, so no character is
        // attached.
        if (!text.isEmpty() && text[0].isPrint() && !ks.modifiers.control && !ks.modifiers.platform)
            ks.key_char = text.toStdString();
        // Read before dispatching, so that the comparison below is against the state before this
        // key, whatever the dispatch changes.
        Modifiers before = w.modifiers();
        if (event->type() == QEvent::KeyPress)
            w.dispatch_event(KeyDownEvent { ks, e->isAutoRepeat() });
        else
            w.dispatch_event(KeyUpEvent { ks });
        // Sent after the key event itself. Qt's key modifiers describe the state just after the
        // event, so pressing Shift alone already counts as a change.
        if (!(before == ks.modifiers))
            w.dispatch_event(ModifiersChangedEvent { ks.modifiers });
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Qt sends it after the second press, which the window has already counted as the second click.
        return true;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        auto b = to_button(e->button());
        if (!b)
            return false;
        w.dispatch_mouse_press(*b, { float(e->position().x()), float(e->position().y()) }, to_modifiers(e->modifiers()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        auto b = to_button(e->button());
        if (!b)
            return false;
        w.dispatch_mouse_release(*b, { float(e->position().x()), float(e->position().y()) }, to_modifiers(e->modifiers()));
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Stays empty for a plain hover; the back and forward buttons are not looked at here.
        std::optional<MouseButton> pressed;
        for (Qt::MouseButton qb : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton })
            if (e->buttons() & qb)
                pressed = to_button(qb);
        w.dispatch_event(MouseMoveEvent { { float(e->position().x()), float(e->position().y()) }, pressed, to_modifiers(e->modifiers()) });
        return true;
    }
    case QEvent::Leave:
        // A Leave event carries no position or modifiers, so the window's last known ones are
        // used.
        w.dispatch_event(MouseExitEvent { w.mouse_position(), w.modifiers() });
        return true;
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        ScrollDelta d;
        // Pixel deltas, which touchpads commonly supply, are finer and win when present. Otherwise
        // the wheel angle is used: Qt counts 120 for one notch of a common mouse wheel, so 120
        // gives 1 line and 60 gives 0.5.
        if (!e->pixelDelta().isNull()) {
            d.kind = ScrollDelta::Kind::Pixels;
            d.delta = { float(e->pixelDelta().x()), float(e->pixelDelta().y()) };
        } else {
            d.kind = ScrollDelta::Kind::Lines;
            d.delta = { e->angleDelta().x() / 120.0f, e->angleDelta().y() / 120.0f };
        }
        w.dispatch_event(ScrollWheelEvent { { float(e->position().x()), float(e->position().y()) }, d, to_modifiers(e->modifiers()) });
        return true;
    }
    default:
        return false;
    }
}

bool ImeProxy::event(QEvent* e)
{
    // Only these two types may go to handle_input_method(), which treats whatever is not a query
    // as a QInputMethodEvent.
    if (e->type() == QEvent::InputMethodQuery || e->type() == QEvent::InputMethod)
        return m_adapter.handle_input_method(e);
    return QObject::event(e);
}

// Qt's input method calls this by name for queries that carry an argument. A cursor position query
// with a point asks which character lies there; other queries are wrapped in a local query event,
// so both routes share the answers of handle_input_method().
QVariant ImeProxy::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    if (query == Qt::ImCursorPosition && argument.canConvert<QPointF>()) {
        QPointF at = argument.toPointF();
        if (auto index = m_adapter.surrounding_index_at({ float(at.x()), float(at.y()) }))
            return QVariant(qsizetype(*index));
        // An invalid variant tells the caller that no position was found for the point.
        return {};
    }
    QInputMethodQueryEvent asked(query);
    m_adapter.handle_input_method(&asked);
    return asked.value(query);
}

// The proxy keeps a reference back to this adapter and is owned by it, so it cannot outlive what
// it refers to.
QtInputAdapter::QtInputAdapter(Window& window, QWindow& qwindow)
    : m_window(window), m_qwindow(qwindow), m_proxy(std::make_unique<ImeProxy>(*this))
{
}

// Defined here because the header only forward-declares QObject, and deleting m_proxy needs the
// complete type.
QtInputAdapter::~QtInputAdapter() = default;

QObject* QtInputAdapter::focus_object() { return m_proxy.get(); }

void QtInputAdapter::input_method_changed()
{
    // The application has one input method, which queries the focused window's object. An update
    // on behalf of another window would only make it ask the wrong field again.
    if (QGuiApplication::focusWindow() == &m_qwindow)
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

std::optional<size_t> QtInputAdapter::surrounding_index_at(Point point)
{
    Window& w = m_window;
    InputHandler* h = w.input_handler();
    if (!h)
        return std::nullopt;
    App& app = w.app();
    // The handler's index counts within the whole field, but the input method only knows the
    // excerpt it was given, so the index is translated into that excerpt. Without a handler, a
    // character at the point or an excerpt there is no answer.
    auto index = h->character_index_for_point(point, w, app);
    auto around = surrounding_text(*h, w, app);
    if (!index || !around)
        return std::nullopt;
    return surrounding_offset(*around, *index);
}

// Answers a query by filling in the values it asks for, or turns a composition event into an
// ImeEvent for the window. Both kinds are accepted and reported as consumed.
bool QtInputAdapter::handle_input_method(QEvent* event)
{
    Window& w = m_window;
    InputHandler* h = w.input_handler();
    App& app = w.app();
    if (event->type() == QEvent::InputMethodQuery) {
        auto* q = static_cast<QInputMethodQueryEvent*>(event);
        Qt::InputMethodQueries queries = q->queries();
        // Answered even without a handler, so the input method learns that text input is off. The
        // remaining queries need a handler and are left without a value.
        if (queries & Qt::ImEnabled)
            q->setValue(Qt::ImEnabled, h != nullptr && h->accepts_text_input(w, app));
        if (!h) {
            q->accept();
            return true;
        }
        auto sel = h->selected_text_range(w, app);
        if (queries & Qt::ImCursorRectangle) {
            // The caret is an empty range at the selection's end: a selection of 3 to 7 asks for
            // the bounds of {7, 7}. Without a selection it asks at 0.
            Utf16Range r = sel ? sel->range : Utf16Range {};
            // An empty range can have zero width, so the rectangle is made at least 1 wide.
            if (auto b = h->bounds_for_range({ r.end, r.end }, w, app))
                q->setValue(Qt::ImCursorRectangle, QRectF(b->origin.x, b->origin.y, std::max(1.0f, b->size.width), b->size.height));
        }
        // Asking for one of the three fills in all of them from the same excerpt, as the cursor
        // and anchor are offsets into that text and mean nothing against another.
        if (queries & (Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition)) {
            // A window around the caret with the marked (composing) text left out; nothing for a masked field.
            if (auto around = surrounding_text(*h, w, app)) {
                q->setValue(Qt::ImSurroundingText, QString::fromStdString(around->text));
                q->setValue(Qt::ImCursorPosition, qsizetype(around->cursor));
                q->setValue(Qt::ImAnchorPosition, qsizetype(around->anchor));
            }
        }
        if (queries & Qt::ImHints) {
            Qt::InputMethodHints hints = Qt::ImhNone;
            // A masked field asks the input method to hide its text and to neither store nor
            // predict from it.
            if (h->is_masked())
                hints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
            q->setValue(Qt::ImHints, int(hints));
        }
        q->accept();
        return true;
    }
    auto* e = static_cast<QInputMethodEvent*>(event);
    ImeEvent ime;
    ime.commit = e->commitString().toStdString();
    ime.preedit = e->preeditString().toStdString();
    // The caret within the composing text comes as an attribute; without one preedit_cursor keeps
    // its default. Other attributes, such as text formats, are ignored.
    for (const auto& attr : e->attributes())
        if (attr.type == QInputMethodEvent::Cursor)
            ime.preedit_cursor = size_t(std::max(0, attr.start));
    if (e->replacementLength() > 0)
        ime.replacement = Utf16Range { size_t(std::max(0, e->replacementStart())),
                                       size_t(std::max(0, e->replacementStart() + e->replacementLength())) };
    // Commit and preedit travel in one event because Qt may deliver both together, ending one
    // composition while starting the next.
    w.dispatch_ime(ime);
    e->accept();
    return true;
}

} // namespace vh::ui::detail
