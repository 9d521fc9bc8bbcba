// The element that draws a SingleLineInput's line: text (or mask characters, or the placeholder), the composition
// underline, selection and caret. It keeps the caret in view by scrolling horizontally, registers the field's
// text handler while focused and records the painted geometry for hit testing.
#pragma once

#include "primitives/text/single_line_input.h"
#include "ui/element.h"
#include "ui/paint.h"

#include <memory>
#include <optional>

namespace vh::primitives {

class SingleLineInputElement final : public ui::Element {
public:
    explicit SingleLineInputElement(ui::Entity<SingleLineInput> input) : m_input(std::move(input)) {}

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ui::Entity<SingleLineInput> m_input;
    std::shared_ptr<const ui::ShapedLine> m_line;
    std::optional<ui::PaintQuad> m_cursor;
    std::optional<ui::PaintQuad> m_selection;
    float m_text_top { 0 };
    float m_line_height { 0 };
};

} // namespace vh::primitives
