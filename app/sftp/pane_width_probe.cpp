/*
 * Records the width a pane was laid out at by measuring a wrapped zero-high div in prepaint, and
 * tells the pane's view when that width changes.
 */
#include "app/sftp/pane_width_probe.h"

#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace vh::app {

PaneWidthProbe::PaneWidthProbe(std::shared_ptr<std::optional<float>> cell, ui::EntityId view)
    : m_probe(ui::div().w_full().h(ui::px(0)).flex_shrink_0()), m_cell(std::move(cell)), m_view(view)
{
}

ui::LayoutId PaneWidthProbe::request_layout(ui::Window& window, ui::App& app) { return m_probe.request_layout(window, app); }

void PaneWidthProbe::prepaint(ui::Bounds, ui::Window& window, ui::App& app)
{
    // The layout pass has already run here, so the width is this frame's; the view is notified
    // below and uses it in the next.
    float width = window.layout_bounds(m_probe.layout_id()).size.width;
    // An unchanged width asks for nothing, so measuring cannot loop.
    if (width > 0 && *m_cell != width) {
        *m_cell = width;
        app.notify(m_view);
        window.refresh();
    }
    m_probe.prepaint(window, app);
}

void PaneWidthProbe::paint(ui::Bounds, ui::Window& window, ui::App& app) { m_probe.paint(window, app); }

} // namespace vh::app
