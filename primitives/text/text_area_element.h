// The element that lays out, scrolls and paints a TextArea's text: the wrapped visual lines, the selection rows,
// the caret and the edge fades. It is the only writer of the text area's layout, and registers the text area's
// text handler while focused.
#pragma once

#include "primitives/text/text_area.h"
#include "ui/element.h"
#include "ui/color.h"
#include "ui/paint.h"

#include <optional>
#include <vector>

namespace vh::primitives {

// One highlighted row of a selection on a visual line (window coordinates).
struct SelectionRow {
    float left, right, top, bottom;
};
// The selection's rows on the lines in view, with line-break markers where the selection holds only a line feed.
std::vector<SelectionRow> text_area_selection_rows(const TextArea& text_area, ui::Point origin, float view_height);

class TextAreaElement final : public ui::Element {
public:
    explicit TextAreaElement(ui::Entity<TextArea> input) : m_input(std::move(input)) {}

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ui::Entity<TextArea> m_input;
    std::vector<ui::PaintQuad> m_selection;
    std::vector<ui::Path> m_selection_paths;
    ui::Hsla m_selection_color;
    std::optional<ui::PaintQuad> m_cursor;
};

} // namespace vh::primitives
