/*
 * Gives a window fixed places for overlays that live in app globals. Each container looks its view
 * up during layout, wraps it as its child, and passes prepaint and paint on to that child. The
 * three passes must run in this order, because only layout fills `m_child`.
 */
#include "primitives/overlay/layer_container.h"

#include "primitives/overlay/toast_layer.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "ui/window.h"

#include <functional>

namespace vh::primitives {

namespace {

class LayerContainer final : public ui::Element {
public:
    using Lookup = std::optional<ui::AnyView> (*)(ui::App&);
    LayerContainer(const char* id, Lookup lookup) : m_id(id), m_lookup(lookup) {}

    std::optional<ui::ElementId> id() const override { return m_id; }
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override
    {
        std::vector<ui::LayoutId> children;
        // Looked up at layout and not at construction, so the container follows whatever is
        // installed at that moment. With no view it still gets a layout node, only without
        // children.
        if (auto view = m_lookup(app)) {
            m_child = ui::view_element(*view);
            children.push_back(m_child.request_layout(window, app));
        }
        return window.request_layout(ui::Style {}, children);
    }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        // Empty when the lookup found nothing, so there is nothing to pass on.
        if (m_child)
            m_child.prepaint(window, app);
    }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        if (m_child)
            m_child.paint(window, app);
    }

private:
    ui::ElementId m_id;
    Lookup m_lookup;
    ui::AnyElement m_child;
};

std::optional<ui::AnyView> toast_view(ui::App& app)
{
    if (auto* g = app.try_global<ToastLayerGlobal>())
        return ui::AnyView(g->layer);
    return std::nullopt;
}

std::optional<ui::AnyView> tooltip_view(ui::App& app)
{
    if (auto* g = app.try_global<TooltipOverlayGlobal>())
        return ui::AnyView(g->overlay);
    return std::nullopt;
}

} // namespace

// The two roots differ only in their id and in the plain function that finds the view.
ui::AnyElement toast_layer_root_element() { return LayerContainer("toast-container", toast_view); }
ui::AnyElement tooltip_overlay_root_element() { return LayerContainer("tooltip-container", tooltip_view); }

} // namespace vh::primitives
