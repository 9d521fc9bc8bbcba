// Places a popover's content box: its attached point goes to this element's own origin (where the anchor moved it)
// plus the offset, and the box is then kept `margin` inside the window, far edge first. Unlike a plain anchored
// overlay it measures the content at its natural width, so a narrow menu is not stretched across the window before
// it is placed. Records where the box was drawn for the next frame and the outside-press test.
#pragma once

#include "primitives/popover/bounds_tracker.h"
#include "primitives/popover/placement.h"
#include "ui/element.h"

namespace vh::primitives {

class PopoverPositioner final : public ui::Element {
public:
    PopoverPositioner(ui::AnyElement content, AnchorPoint point, ui::Point offset, float margin, AnchorBoundsCell drawn)
        : m_content(std::move(content)), m_point(point), m_offset(offset), m_margin(margin), m_drawn(std::move(drawn))
    {
    }

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ui::AnyElement m_content;
    AnchorPoint m_point;
    ui::Point m_offset;
    float m_margin;
    AnchorBoundsCell m_drawn;
};

} // namespace vh::primitives
