// TextArea: the multi-line text field. A view entity holding the editing core and the wrapped visual lines of its
// last layout, which the caret moves, hit tests and the input method read. It scrolls vertically (wheel, caret,
// its own scrollbar) and sizes itself to `rows` lines.
#pragma once

#include "primitives/scroll/scrollbar_style.h"
#include "primitives/text/text_area_layout.h"
#include "primitives/text/text_input_core.h"
#include "ui/entity.h"
#include "ui/geometry.h"
#include "ui/subscription.h"

#include <optional>
#include <string>
#include <utility>

namespace vh::ui {
class AnyElement;
template<typename T>
class Context;
} // namespace vh::ui

namespace vh::primitives {

class TextArea : public TextInputCore {
public:
    explicit TextArea(ui::App& app);

    std::optional<ui::Subscription> focus_in_subscription;
    std::optional<ui::Subscription> focus_out_subscription;
    // The caret offset the element last scrolled into view.
    std::optional<size_t> autoscroll_offset;
    // The x vertical moves aim at.
    std::optional<float> goal_x;
    std::optional<float> line_height;
    ScrollMetricsCell scroll_metrics = new_scroll_metrics_cell();
    VisualLines visual_lines = std::make_shared<const std::vector<VisualLine>>();
    // The placeholder is laid out apart from the text: geometry sees only the text's lines.
    VisualLines placeholder_lines = std::make_shared<const std::vector<VisualLine>>();
    size_t rows { 1 };
    VerticalScrollbarStyle scrollbar_style = scrollbar_style_default();
    std::optional<ui::Bounds> last_bounds;
    float scroll_y { 0 };
    bool show_scrollbar { true };
    bool soft_wrap { true };
    TextAreaLayout layout_cache;

    ui::AnyElement render(ui::Window& window, ui::Context<TextArea>& cx);
    void set_text(std::string text, ui::Context<TextArea>& cx);

    // --- line geometry over the last layout -------------------------------------------------------------------
    // (visual line index, column) of a byte offset.
    std::optional<std::pair<size_t, size_t>> visual_line_at_offset(size_t offset) const;
    std::optional<size_t> offset_above(size_t offset) const;
    std::optional<size_t> offset_below(size_t offset) const;
    size_t offset_for_point(ui::Point point, ui::Point origin) const;
    std::optional<float> caret_x() const;

    // Used by the shared listeners.
    size_t offset_for_pointer(ui::Point p) const { return offset_for_point(p, last_bounds ? last_bounds->origin : ui::Point {}); }
    void forget_goal_x() { goal_x.reset(); }
    void after_edit()
    {
        goal_x.reset();
        autoscroll_offset.reset();
    }
};

} // namespace vh::primitives
