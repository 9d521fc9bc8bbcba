#include "primitives/scroll/scroll_area.h"

#include "ui/list.h"
#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::primitives {

namespace {

float at_least_zero(float v) { return v > 0 ? v : 0; }

ui::Style absolute_point_style()
{
    ui::Style style;
    style.position = ui::Position::Absolute;
    style.width = ui::px(0);
    style.height = ui::px(0);
    return style;
}

// An absolutely placed element without content that runs `fn` in prepaint.
class PrepaintHook final : public ui::Element {
public:
    explicit PrepaintHook(std::function<void()> fn) : m_fn(std::move(fn)) {}
    ui::LayoutId request_layout(ui::Window& window, ui::App&) override
    {
        return window.request_layout(absolute_point_style(), {});
    }
    void prepaint(ui::Bounds, ui::Window&, ui::App&) override { m_fn(); }
    void paint(ui::Bounds, ui::Window&, ui::App&) override {}

private:
    std::function<void()> m_fn;
};

void paint_fade(ui::Bounds bounds, bool is_top, ui::Hsla colour, ui::Corners<ui::Pixels> radii, ui::Window& window)
{
    float h = bounds.size.height;
    ui::Hsla clear = colour;
    clear.a = 0;
    ui::PaintQuad quad;
    quad.bounds = bounds;
    quad.background = ui::linear_gradient(is_top ? 180.0f : 0.0f, colour, 0, clear, 0.65f);
    if (is_top)
        quad.corner_radii = { std::min(radii.top_left, h), std::min(radii.top_right, h), 0, 0 };
    else
        quad.corner_radii = { 0, 0, std::min(radii.bottom_right, h), std::min(radii.bottom_left, h) };
    window.paint_quad(quad);
}

class EdgeFade final : public ui::Element {
public:
    EdgeFade(bool is_top, ui::Hsla colour, ui::Corners<ui::Pixels> radii, ScrollMetricsCell cell)
        : m_top(is_top), m_colour(colour), m_radii(radii), m_cell(std::move(cell))
    {
    }
    ui::LayoutId request_layout(ui::Window& window, ui::App&) override
    {
        ui::Style style;
        style.position = ui::Position::Absolute;
        style.inset.left = ui::px(0);
        style.inset.right = ui::px(0);
        (m_top ? style.inset.top : style.inset.bottom) = ui::px(0);
        style.height = ui::px(scroll_edge_fade_height);
        return window.request_layout(style, {});
    }
    void prepaint(ui::Bounds, ui::Window&, ui::App&) override
    {
        auto v = scroll_edge_fade_visibility(*m_cell);
        m_visible = m_top ? v.top : v.bottom;
    }
    void paint(ui::Bounds bounds, ui::Window& window, ui::App&) override
    {
        if (m_visible)
            paint_fade(bounds, m_top, m_colour, m_radii, window);
    }

private:
    bool m_top;
    ui::Hsla m_colour;
    ui::Corners<ui::Pixels> m_radii;
    ScrollMetricsCell m_cell;
    bool m_visible { false };
};

// The content's own right padding in pixels (px or rem; 0 when it has none or a relative one).
ui::Pixels padding_right_px(const ui::Div& content, const ui::Window& window)
{
    const auto& pr = content.style().padding_right;
    if (!pr)
        return 0;
    if (pr->kind == ui::Length::Kind::Px)
        return pr->value;
    if (pr->kind == ui::Length::Kind::Rem)
        return pr->value * window.rem_size();
    return 0;
}

ui::Div scroll_root(ui::Div content, ScrollMetricsCell cell, ui::ScrollHandle handle, VerticalScrollbar bar,
                    const VerticalScrollbarStyle& style)
{
    return ui::div()
        .relative()
        .overflow_hidden()
        .child(std::move(content))
        .child(scroll_metrics_tracker(cell, handle))
        .child(ui::div()
                   .absolute()
                   .top(ui::px(0))
                   .right(ui::px(0))
                   .bottom(ui::px(0))
                   .w(ui::px(style.gutter_width()))
                   .child(std::move(bar)));
}

} // namespace

ui::AnyElement scroll_metrics_tracker(ScrollMetricsCell cell, ui::ScrollHandle handle)
{
    return PrepaintHook([cell, handle] {
        float viewport = at_least_zero(handle.bounds().size.height);
        cell->viewport_height = viewport;
        cell->content_height = at_least_zero(viewport + handle.max_offset().y);
        cell->offset = at_least_zero(-handle.offset().y);
    });
}

ui::AnyElement list_scroll_metrics_tracker(ui::ListState list, ScrollMetricsCell cell)
{
    return PrepaintHook([cell, list] {
        float viewport = at_least_zero(list.viewport_bounds().size.height);
        cell->viewport_height = viewport;
        cell->content_height = at_least_zero(viewport + list.max_scrollbar_offset());
        cell->offset = at_least_zero(-list.scrollbar_offset());
    });
}

ScrollbarCallback list_scroll_to_offset(ui::ListState list)
{
    return [list](float offset, ui::Window& window, ui::App&) mutable {
        list.set_scrollbar_offset(-offset);
        window.refresh();
    };
}

EdgeFadeVisibility scroll_edge_fade_visibility(const ScrollMetrics& metrics)
{
    float max = metrics.max_offset();
    if (!metrics.overflows())
        return {};
    float offset = std::clamp(metrics.offset, 0.0f, max);
    return { offset > 0.5f, offset + 0.5f < max };
}

ui::AnyElement scroll_edge_fade(bool is_top, ui::Hsla colour, ui::Corners<ui::Pixels> radii, ScrollMetricsCell cell)
{
    return EdgeFade(is_top, colour, radii, std::move(cell));
}

ui::Div with_scroll_edge_fades(ui::Div container, std::optional<ui::Hsla> colour, ui::Corners<ui::Pixels> radii,
                               ScrollMetricsCell cell)
{
    if (!colour)
        return container;
    return std::move(container)
        .child(scroll_edge_fade(true, *colour, radii, cell))
        .child(scroll_edge_fade(false, *colour, radii, cell));
}

void paint_scroll_edge_fades(ui::Bounds area, const ScrollMetrics& metrics, std::optional<ui::Hsla> colour,
                             ui::Corners<ui::Pixels> radii, ui::Window& window)
{
    if (!colour || !(metrics.viewport_height > 0) || !(metrics.max_offset() > 0))
        return;
    auto v = scroll_edge_fade_visibility(metrics);
    float h = std::min(area.size.height, scroll_edge_fade_height);
    if (v.top)
        paint_fade({ area.origin, { area.size.width, h } }, true, *colour, radii, window);
    if (v.bottom)
        paint_fade({ { area.left(), area.bottom() - h }, { area.size.width, h } }, false, *colour, radii, window);
}

ui::Div auto_vertical_scroll(ui::Div content, ui::ElementId id, const VerticalScrollbarStyle& style,
                             ui::Window& window, ui::App& app)
{
    window.push_element_id(id);
    auto holder = window.use_keyed_state<ui::ScrollHandle>(ui::ElementId("auto-vertical-scrollbar-handle"),
                                                          [] { return ui::ScrollHandle(); });
    window.pop_element_id();
    return auto_vertical_scroll(std::move(content), std::move(id), holder.read(window.app()), style, window, app);
}

ui::Div auto_vertical_scroll(ui::Div content, ui::ElementId id, ui::ScrollHandle handle,
                             const VerticalScrollbarStyle& style, ui::Window&, ui::App&)
{
    ScrollMetricsCell cell = new_scroll_metrics_cell();
    VerticalScrollbar bar = VerticalScrollbar(id, handle).metrics(cell).style(style);
    ui::Div root = scroll_root(std::move(content).overflow_y_scroll().track_scroll(handle), cell, handle,
                               std::move(bar), style);
    return with_scroll_edge_fades(std::move(root), style.edge_fade_colour, style.edge_fade_corner_radii, cell);
}

ui::Div with_vertical_scrollbar(ui::Div content, ui::ElementId owner_id, ui::ScrollHandle handle,
                                const VerticalScrollbarStyle& style, ui::Window& window, ui::App& app)
{
    auto flag = vertical_scrollbar_gutter_flag(owner_id, window);
    bool show = flag.read(app).show;
    ScrollMetricsCell cell = new_scroll_metrics_cell();
    VerticalScrollbar bar = VerticalScrollbar(owner_id, handle).style(style).gutter_flag(flag);
    // The gutter comes on top of the content's own right padding, which stays.
    ui::Pixels own = padding_right_px(content, window);
    ui::Div root = scroll_root(std::move(content).pr(ui::px(own + (show ? style.gutter_width() : 0))), cell, handle,
                               std::move(bar), style);
    return with_scroll_edge_fades(std::move(root), style.edge_fade_colour, style.edge_fade_corner_radii, cell);
}

} // namespace vh::primitives
