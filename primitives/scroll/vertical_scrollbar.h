// The widget library's vertical scrollbar: only a thin rounded thumb, drawn over the edge of a scroll area. It
// fades in on scrolling, pointing or pressing, fades out a second after the last such activity, can be dragged,
// and a press beside the thumb centres the thumb on the pointer. It fills the slot its parent gives it and reads
// the scroll position from a metrics cell or a container's scroll handle.
#pragma once

#include "primitives/scroll/scrollbar_state.h"
#include "ui/element.h"
#include "ui/lists.h"

#include <functional>
#include <optional>

namespace vh::ui {
class Window;
}

namespace vh::primitives {

// Scrolls the owner's content to an offset in pixels from the top.
using ScrollbarCallback = std::function<void(float offset, ui::Window&, ui::App&)>;

// The callback a scrollbar over a scroll handle moves it with: a scroll top of `y` px, the horizontal offset kept.
ScrollbarCallback scroll_handle_on_scroll(ui::ScrollHandle handle);

// Whether the content overflows, as the scrollbar last saw it; scroll areas keep a gutter while it is set.
struct ScrollbarGutterFlag {
    bool show { false };
};

class VerticalScrollbar final : public ui::Element {
public:
    // Over a scrolling container: scrolling sets the handle's vertical offset.
    VerticalScrollbar(ui::ElementId id, ui::ScrollHandle handle);
    // Over any other source: its metrics come from the cell and `on_scroll` moves it.
    VerticalScrollbar(ui::ElementId id, ScrollMetricsCell metrics, ScrollbarCallback on_scroll);
    // Out of line: the implicit ones would be compiled into every file that draws a scrollbar.
    VerticalScrollbar(const VerticalScrollbar&);
    VerticalScrollbar(VerticalScrollbar&&) noexcept;
    VerticalScrollbar& operator=(const VerticalScrollbar&);
    VerticalScrollbar& operator=(VerticalScrollbar&&) noexcept;
    ~VerticalScrollbar() override;

    // Metrics from a cell filled by a tracker while the handle still receives the scrolling.
    VerticalScrollbar&& metrics(ScrollMetricsCell cell) &&;
    VerticalScrollbar&& style(VerticalScrollbarStyle style) &&;
    VerticalScrollbar&& gutter_flag(ui::Entity<ScrollbarGutterFlag> flag) &&;

    static std::optional<ThumbGeometry> thumb_bounds(ui::Bounds bar, const ScrollMetrics& metrics,
                                                     const VerticalScrollbarStyle& style)
    {
        return scrollbar_thumb_bounds(bar, metrics, style);
    }

    std::optional<ui::ElementId> id() const override { return m_id; }
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ScrollMetrics read_metrics(ui::Bounds bounds) const;

    ui::ElementId m_id;
    std::optional<ui::ScrollHandle> m_handle;
    ScrollMetricsCell m_cell;
    ScrollbarCallback m_on_scroll;
    VerticalScrollbarStyle m_style;
    std::optional<ui::Entity<ScrollbarGutterFlag>> m_gutter;
    std::optional<ScrollbarStateEntity> m_state;
    // From prepaint, for paint.
    ScrollMetrics m_metrics;
    std::optional<ThumbGeometry> m_geometry;
    bool m_faded { false };
    float m_fade { 0 };
};

// The interaction state kept below the current element path ("vertical-scrollbar-interaction"), created on first
// use; for elements that draw a scrollbar of their own.
ScrollbarStateEntity vertical_scrollbar_interaction_state(ui::Window& window, ui::App& app);
// The gutter flag kept under (owner, "vertical-scrollbar-show-gutter"), created false on first use.
ui::Entity<ScrollbarGutterFlag> vertical_scrollbar_gutter_flag(const ui::ElementId& owner, ui::Window& window);
// The same under the current element path.
ui::Entity<ScrollbarGutterFlag> scrollbar_show_gutter_state(ui::Window& window);

} // namespace vh::primitives
