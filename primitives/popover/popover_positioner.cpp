/*
 * Puts only an empty, absolutely positioned box into the surrounding layout, then measures and
 * places the real content during prepaint, so the content takes no space from its neighbours.
 * prepaint runs a separate layout for the content, writes the final rectangle to the shared cell
 * and fixes the origin at which paint then draws.
 */
#include "primitives/popover/popover_positioner.h"

#include "ui/window.h"

#include <array>

namespace vh::primitives {

ui::LayoutId PopoverPositioner::request_layout(ui::Window& window, ui::App&)
{
    ui::Style s;
    s.position = ui::Position::Absolute;
    s.width = ui::px(0);
    s.height = ui::px(0);
    return window.request_layout(s, {});
}

void PopoverPositioner::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    if (!m_content)
        return;
    // A root fills the width it is given; a flex row around the content lets the content keep its own width.
    ui::LayoutId content = m_content.request_layout(window, app);
    ui::Style row;
    row.display = ui::Display::Flex;
    row.flex_direction = ui::FlexDirection::Row;
    row.align_items = ui::Align::Start;
    std::array<ui::LayoutId, 1> children { content };
    ui::LayoutId root = window.request_layout(row, children);
    ui::Size viewport = window.viewport_size();
    window.layout_engine().compute_layout(root, viewport, window.rem_size());
    ui::Size size = window.layout_engine().layout_bounds(content).size;

    ui::Point rel = relative_point(m_point);
    // With the box's right edge attached (rel.x 1), an element at x 180, offset 5 and width 120,
    // the left edge lands at 180 + 5 - 120 = 65.
    ui::Point origin { bounds.origin.x + m_offset.x - rel.x * size.width,
                       bounds.origin.y + m_offset.y - rel.y * size.height };
    // The near edge is tested last so that it wins when the box does not fit: limit 800, margin 8
    // and extent 900 give -108, then 8.
    auto keep_inside = [m = m_margin](float at, float extent, float limit) {
        if (at + extent > limit - m)
            at = limit - m - extent;
        if (at < m)
            at = m;
        return at;
    };
    origin = { keep_inside(origin.x, size.width, viewport.width), keep_inside(origin.y, size.height, viewport.height) };
    *m_drawn = ui::Bounds { origin, size };
    m_content.prepaint_at(origin, window, app);
}

void PopoverPositioner::paint(ui::Bounds, ui::Window& window, ui::App& app)
{
    if (m_content)
        m_content.paint(window, app);
}

} // namespace vh::primitives
