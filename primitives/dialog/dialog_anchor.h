// The element an owner places in its tree on every frame for each dialog it owns. Each layout registers the
// content builder, hooks and flags in the handle, and while a dialog view lives it draws that view above the rest
// of the window, covering the viewport from the window's origin, whatever the anchor's own position. It draws
// only a dialog of the owner in front, or of none.
#pragma once

#include "base/check.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <functional>
#include <utility>
#include <vector>

namespace vh::primitives {

template<typename V>
class DialogAnchor final : public ui::Element {
public:
    using ChildBuilder = std::function<ui::AnyElement(bool open, DialogHandle<V> handle)>;

    // With the standard look: themed panel, its fade and scale, and the backdrop fade.
    explicit DialogAnchor(ui::ElementId id) : m_id(std::move(id))
    {
        m_hooks.panel_style = themed_panel_style();
        m_hooks.panel_decorator = panel_transition();
        m_hooks.backdrop_decorator = backdrop_fade();
    }

    DialogAnchor&& handle(DialogHandle<V> h) &&
    {
        m_handle = std::move(h);
        return std::move(*this);
    }
    DialogAnchor&& content(ContentBuilder<V> builder) &&
    {
        m_content = std::make_shared<ContentBuilder<V>>(std::move(builder));
        return std::move(*this);
    }
    DialogAnchor&& child(ChildBuilder builder) &&
    {
        m_child_builder = std::move(builder);
        return std::move(*this);
    }
    DialogAnchor&& dismiss_on_escape(bool on) &&
    {
        m_hooks.dismiss_on_escape = on;
        return std::move(*this);
    }
    DialogAnchor&& dismiss_on_outside_click(bool on) &&
    {
        m_hooks.dismiss_on_outside_click = on;
        return std::move(*this);
    }
    // What becomes of its dialog when the owner it was opened for leaves the front (default: set aside).
    DialogAnchor&& ownership(DialogOwnership ownership) &&
    {
        m_hooks.ownership = ownership;
        return std::move(*this);
    }
    DialogAnchor&& panel_style(StyleHook hook) &&
    {
        m_hooks.panel_style = std::make_shared<StyleHook>(std::move(hook));
        return std::move(*this);
    }
    DialogAnchor&& backdrop_style(StyleHook hook) &&
    {
        m_hooks.backdrop_style = std::make_shared<StyleHook>(std::move(hook));
        return std::move(*this);
    }
    DialogAnchor&& container_style(StyleHook hook) &&
    {
        m_hooks.container_style = std::make_shared<StyleHook>(std::move(hook));
        return std::move(*this);
    }
    DialogAnchor&& panel_decorator(std::shared_ptr<ElementHook> hook) &&
    {
        m_hooks.panel_decorator = std::move(hook);
        return std::move(*this);
    }
    DialogAnchor&& backdrop_decorator(std::shared_ptr<ElementHook> hook) &&
    {
        m_hooks.backdrop_decorator = std::move(hook);
        return std::move(*this);
    }

    std::optional<ui::ElementId> id() const override { return m_id; }

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override
    {
        vh::check(m_content != nullptr, "DialogAnchor requires a content builder");
        DialogElementState<V> cell = m_handle.cell();
        m_handle.register_anchor(DialogRegistration<V> { m_hooks, m_content, cell });
        // Another owner's dialog waits unseen, in the moment before the cells hear of the change.
        std::optional<ui::Entity<DialogView<V>>> view = dialog_drawn_now(*cell, app) ? cell->view() : std::nullopt;
        std::vector<ui::AnyElement> children;
        if (view) {
            ui::Size viewport = window.viewport_size();
            children.push_back(
                ui::deferred(ui::anchored()
                                 .position(ui::Point { 0, 0 })
                                 .child(ui::div()
                                            .w(ui::px(viewport.width))
                                            .h(ui::px(viewport.height))
                                            .child(ui::view_element(ui::AnyView(*view)))))
                    .priority(1));
        }
        if (m_child_builder)
            children.push_back(std::exchange(m_child_builder, nullptr)(view.has_value(), m_handle));
        m_inner = ui::div().children(std::move(children));
        return m_inner.request_layout(window, app);
    }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override { m_inner.prepaint(window, app); }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override { m_inner.paint(window, app); }

private:
    ui::ElementId m_id;
    DialogHandle<V> m_handle;
    DialogHooks m_hooks;
    std::shared_ptr<ContentBuilder<V>> m_content;
    ChildBuilder m_child_builder;
    ui::AnyElement m_inner;
};

} // namespace vh::primitives
