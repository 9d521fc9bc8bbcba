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
    // Where `text` starts in the field, and the marked text left out of it (UTF-16 positions within `text`).
    size_t start { 0 };
    size_t marked_at { 0 };
    size_t marked_length { 0 };
};

// UTF-16 units of context on each side of the caret.
inline constexpr size_t surrounding_text_reach = 1024;

// Nothing for a masked field or one that answers no text.
std::optional<SurroundingText> surrounding_text(InputHandler& handler, Window& window, App& app);

// A UTF-16 position in the field as a position within `around.text` (clamped to it; inside the marked text: where
// that text was left out).
size_t surrounding_offset(const SurroundingText& around, size_t field_position);

} // namespace vh::ui
