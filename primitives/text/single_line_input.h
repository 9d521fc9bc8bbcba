// SingleLineInput: the one-line text field (sign-in fields, passwords, search boxes). A view entity holding the
// editing core, its one shaped line as last painted (for hit testing and the input method) and its horizontal
// scroll. A masked field shows one mask character per grapheme; editing and callbacks use the real text.
#pragma once

#include "primitives/text/text_input_core.h"
#include "ui/entity.h"
#include "ui/geometry.h"
#include "ui/subscription.h"

#include <memory>
#include <optional>
#include <string>

namespace vh::ui {
class AnyElement;
class ShapedLine;
template<typename T>
class Context;
} // namespace vh::ui

namespace vh::primitives {

class SingleLineInput : public TextInputCore {
public:
    explicit SingleLineInput(ui::App& app);
    // Out of line, as the core's.
    SingleLineInput(SingleLineInput&&);
    SingleLineInput& operator=(SingleLineInput&&) noexcept;
    ~SingleLineInput();

    std::optional<ui::Subscription> focus_in_subscription;
    std::optional<ui::Subscription> focus_out_subscription;
    // Paint records of the last frame.
    std::shared_ptr<const ui::ShapedLine> last_layout;
    std::optional<ui::Bounds> last_bounds;
    std::optional<float> last_text_top;
    std::optional<float> last_line_height;
    float scroll_x { 0 };
    // The shaped display line and what it was shaped from, so frames that change nothing but the caret reuse it.
    struct ShapeKey {
        SharedText text;
        std::optional<ByteRange> marked;
        bool masked { false };
        std::string placeholder;
        ui::Font font;
        float size { 0 };
        ui::Hsla color;
        bool matches(const ShapeKey& o) const
        {
            return text.same_buffer(o.text) && marked == o.marked && masked == o.masked && placeholder == o.placeholder
                && font == o.font && size == o.size && color == o.color;
        }
    };
    std::optional<ShapeKey> shaped_key;
    std::shared_ptr<const ui::ShapedLine> shaped_line;
    char32_t mask_char { U'\u2022' };
    bool masked { false };

    ui::AnyElement render(ui::Window& window, ui::Context<SingleLineInput>& cx);

    // Replaces the text from code (caret at the end, no on_change) and redraws.
    void set_text(std::string text, ui::Context<SingleLineInput>& cx);
    // The form binding's form: set the text and install the three callbacks.
    static void set_text_update(const ui::Entity<SingleLineInput>& input, std::string text, TextCallback on_change,
                                TextCallback on_submit, TextCallback on_blur, ui::App& app);

    // Real byte offset → offset in the displayed (masked) string, and back to the nearest whole mask character.
    size_t masked_offset(size_t offset) const;
    static size_t unmasked_offset(std::string_view text, char32_t mask_char, size_t displayed);
    std::string display_text() const;
    size_t index_for_mouse_position(ui::Point position) const;

    // Used by the shared listeners.
    size_t offset_for_pointer(ui::Point p) const { return index_for_mouse_position(p); }
    void forget_goal_x() {}
    void after_edit() {}
};

// One mask character per extended grapheme cluster of `text`.
std::string mask_text(std::string_view text, char32_t mask_char);

} // namespace vh::primitives
