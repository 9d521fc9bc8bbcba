// Input events as the framework sees them: mouse buttons with a click count the framework computes, moves, wheel
// deltas in pixels or lines, modifiers, and keystrokes named the way key bindings spell them.
#pragma once

#include "base/result.h"
#include "ui/geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vh::ui {

struct Modifiers {
    bool control { false };
    bool alt { false };
    bool shift { false };
    bool platform { false }; // the Super/Windows key
    bool function { false }; // never set on Linux
    bool operator==(const Modifiers&) const = default;
    bool any() const { return control || alt || shift || platform || function; }
    static Modifiers none() { return {}; }
};

enum class MouseButton : uint8_t { Left, Right, Middle, Back, Forward };

struct MouseDownEvent {
    MouseButton button { MouseButton::Left };
    Point position;
    Modifiers modifiers;
    int click_count { 1 };
};
struct MouseUpEvent {
    MouseButton button { MouseButton::Left };
    Point position;
    Modifiers modifiers;
    int click_count { 1 };
};
struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};
// The pointer left the window.
struct MouseExitEvent {
    Point position;
    Modifiers modifiers;
};

struct ScrollDelta {
    enum class Kind : uint8_t { Pixels, Lines } kind { Kind::Pixels };
    Point delta; // positive y scrolls content down (the wheel rolled towards the user shows later content)
    Point pixel_delta(Pixels line_height) const { return kind == Kind::Pixels ? delta : delta * line_height; }
};
struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
};
struct ModifiersChangedEvent {
    Modifiers modifiers;
};

// A key with its modifiers. Keys are lower-case names: letters and digits as themselves (shift is a flag), a
// shifted symbol by the symbol it produces ("}", "!"), and named keys ("enter", "pageup", "f12", "space").
struct Keystroke {
    Modifiers modifiers;
    std::string key;
    std::optional<std::string> key_char; // the text the key types, if any

    // "ctrl-shift-p", "secondary-}", "alt-enter": modifiers ctrl, alt, shift, fn, cmd|super|win|platform and
    // secondary (= ctrl here), in any case, then the key. One keystroke only.
    static vh::Result<Keystroke> parse(std::string_view source);
    // Display form: "ctrl-shift-p"; the Super key shows as "platform".
    std::string to_string() const;
    // Exact key and modifiers.
    bool matches(const Keystroke& event) const { return key == event.key && modifiers == event.modifiers; }
    bool operator==(const Keystroke& o) const { return key == o.key && modifiers == o.modifiers; }
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held { false };
};
struct KeyUpEvent {
    Keystroke keystroke;
};

using InputEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent,
                                ModifiersChangedEvent, KeyDownEvent, KeyUpEvent>;

enum class DispatchPhase : uint8_t { Capture, Bubble };

// Counts clicks the way desktops do: within 500 ms and 4 px of the previous press of the same button.
class ClickCounter {
public:
    static constexpr auto interval_ms = 500;
    static constexpr Pixels max_distance = 4;
    int press(MouseButton button, Point position, long long now_ms);
    // The count of the last press of `button`, which its release carries (1 when another button was pressed since).
    int count_of(MouseButton button) const { return m_button == button ? m_count : 1; }

private:
    std::optional<MouseButton> m_button;
    Point m_position;
    long long m_time { 0 };
    int m_count { 0 };
};

} // namespace vh::ui
