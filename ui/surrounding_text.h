// The text an input method sees around the caret: a bounded window of the focused field's text with the marked
// (composing) text left out, so a long text costs the same as a short one. Masked fields show it nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vh::ui {

class App;
class InputHandler;
class Window;

struct SurroundingText {
    std::string text;   // UTF-8
    size_t cursor { 0 }; // UTF-16 positions within `text`
    size_t anchor { 0 };
};

// UTF-16 units of context on each side of the caret.
inline constexpr size_t surrounding_text_reach = 1024;

// Nothing for a masked field or one that answers no text.
std::optional<SurroundingText> surrounding_text(InputHandler& handler, Window& window, App& app);

} // namespace vh::ui
