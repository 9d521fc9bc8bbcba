/*
 * Forwards layout, prepaint and paint to one wrapped child, storing the child's laid-out bounds in
 * a shared cell during prepaint.
 */
#include "primitives/popover/bounds_tracker.h"

#include "ui/fatal.h"
#include "ui/window.h"

namespace vh::primitives {

ui::LayoutId BoundsTracker::request_layout(ui::Window& window, ui::App& app)
{
    if (!m_child)
        ui::fatal("BoundsTracker child already taken");
    m_taken = std::move(*m_child);
    // A moved-from optional still counts as holding a value; without this reset the check above
    // would miss a second call.
    m_child.reset();
    return m_taken.request_layout(window, app);
}

void BoundsTracker::prepaint(ui::Bounds, ui::Window& window, ui::App& app)
{
    *m_cell = window.layout_bounds(m_taken.layout_id());
    m_taken.prepaint(window, app);
}

void BoundsTracker::paint(ui::Bounds, ui::Window& window, ui::App& app) { m_taken.paint(window, app); }

} // namespace vh::primitives
