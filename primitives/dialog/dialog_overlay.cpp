#include "primitives/dialog/dialog_overlay.h"

#include "primitives/dialog/dialog_view.h"

#include "primitives/focus/focus_trap_manager.h"
#include "primitives/theme/widget_theme.h"
#include "ui/animation.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/transition.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::primitives {

namespace {

// A dialog that is leaving is drawn until its exit transition ends, but takes no pointer input: its backdrop, panel
// and buttons would otherwise catch the clicks meant for what lies under them or for a dialog opened meanwhile.
// Its hitboxes are inserted under an empty content mask, so none of them is ever hovered.
class PointerInert final : public ui::Element {
public:
    explicit PointerInert(ui::AnyElement child) : m_child(std::move(child)) {}
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override { return m_child.request_layout(window, app); }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        window.with_content_mask(ui::Bounds {}, [&] { m_child.prepaint(window, app); });
    }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override { m_child.paint(window, app); }

private:
    ui::AnyElement m_child;
};

} // namespace

OverlayParts::OverlayParts() = default;
OverlayParts::OverlayParts(OverlayParts&&) noexcept = default;
OverlayParts& OverlayParts::operator=(OverlayParts&&) noexcept = default;
OverlayParts::~OverlayParts() = default;

DialogHooks::DialogHooks() = default;
DialogHooks::DialogHooks(const DialogHooks&) = default;
DialogHooks::DialogHooks(DialogHooks&&) noexcept = default;
DialogHooks& DialogHooks::operator=(const DialogHooks&) = default;
DialogHooks& DialogHooks::operator=(DialogHooks&&) noexcept = default;
DialogHooks::~DialogHooks() = default;

void raise_exit_duration(ui::Duration& cell, ui::Duration at_least)
{
    cell = std::max(cell, at_least);
}

ui::Size dialog_room(ui::Size viewport)
{
    return { std::max(0.0f, viewport.width - 2 * dialog_layer_margin),
             std::max(0.0f, viewport.height - 2 * dialog_layer_margin) };
}

namespace {

// The eased 0..1 value of the dialog's shared open/close transition for this frame.
float dialog_transition_value(const OverlayInfo& info, ui::Window& window, std::string_view part)
{
    raise_exit_duration(*info.exit_duration, dialog_transition_duration);
    float t = ui::use_transition_f32(window, ui::ElementId::child(info.id, part), dialog_transition_duration,
                                     ui::easing::ease_out_quint, info.open ? 1.0f : 0.0f, 0.0f);
    return std::clamp(t, 0.0f, 1.0f);
}

void apply_style_hook(ui::StyleRefinement& style, const std::shared_ptr<StyleHook>& hook, ui::App& app)
{
    if (hook && *hook)
        style.refine((*hook)(ui::StyleRefinement {}, app));
}

// Escape while the focus is inside the dialog, heard as a window listener in the bubble phase: an element's key
// listener would count every key as handled, and typed text would never reach the dialog's fields.
class EscapeListener final : public ui::Element {
public:
    EscapeListener(ui::FocusHandle focus, DismissCallback dismiss, ui::AnyElement child)
        : m_focus(std::move(focus)), m_dismiss(std::move(dismiss)), m_child(std::move(child))
    {
    }
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override { return m_child.request_layout(window, app); }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override { m_child.prepaint(window, app); }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        m_child.paint(window, app);
        if (!m_dismiss)
            return;
        window.on_key_event<ui::KeyDownEvent>([focus = m_focus, dismiss = m_dismiss](const ui::KeyDownEvent& e, ui::DispatchPhase phase,
                                                                                   ui::Window& w, ui::App& a) {
            if (phase != ui::DispatchPhase::Bubble || e.is_held || e.keystroke.key != "escape" || !focus.contains_focused(w))
                return;
            dismiss(a);
            w.stop_propagation();
        });
    }

private:
    ui::FocusHandle m_focus;
    DismissCallback m_dismiss;
    ui::AnyElement m_child;
};

} // namespace

std::shared_ptr<StyleHook> themed_panel_style()
{
    return std::make_shared<StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        const WidgetTheme& theme = widget_theme(app);
        s.background = ui::solid(theme.surface);
        s.border_top = s.border_right = s.border_bottom = s.border_left = 1;
        s.border_color = theme.border;
        s.corner_radii = ui::Corners<ui::Pixels>::all(ui::Pixels(12));
        return s;
    });
}

std::shared_ptr<ElementHook> panel_transition()
{
    return std::make_shared<ElementHook>([](ui::AnyElement panel, OverlayInfo info, ui::Window& window, ui::App&) {
        float t = dialog_transition_value(info, window, "panel");
        ui::Transformation scale;
        scale.scale = 0.95f + 0.05f * t;
        scale.origin_fraction = { 0.5f, 0.5f };
        return ui::AnyElement(ui::div().opacity(t).transform(scale).child(std::move(panel)));
    });
}

std::shared_ptr<ElementHook> backdrop_fade()
{
    return std::make_shared<ElementHook>([](ui::AnyElement backdrop, OverlayInfo info, ui::Window& window, ui::App&) {
        float t = dialog_transition_value(info, window, "backdrop");
        return ui::AnyElement(ui::div().absolute().inset(ui::px(0)).opacity(t).child(std::move(backdrop)));
    });
}

ui::AnyElement build_dialog_overlay(OverlayParts parts, ui::Window& window, ui::App& app)
{
    // Modal: the backdrop takes every press beside the panel, whether or not one dismisses, so nothing under the
    // dialog hears the pointer.
    auto backdrop_div = ui::div().absolute().inset(ui::px(0)).occlude().bg(ui::Hsla { 0, 0, 0, 0.125f });
    apply_style_hook(backdrop_div.style(), parts.backdrop_style, app);
    ui::AnyElement backdrop = std::move(backdrop_div).on_any_mouse_down(
        [dismiss = parts.on_outside_click](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            if (dismiss && e.button == ui::MouseButton::Left)
                dismiss(a);
        });
    if (parts.backdrop_decorator && *parts.backdrop_decorator)
        backdrop = (*parts.backdrop_decorator)(std::move(backdrop), parts.info, window, app);

    // The caps are the room itself rather than a share of the parent, which is the transition's wrapper and as
    // large as the panel would be. As a column, the panel lets a content that may shrink (min height 0) shrink to
    // the room's height.
    const ui::Size room = dialog_room(window.viewport_size());
    auto panel_div = ui::div()
                         .id("dialog-panel")
                         .occlude()
                         .bg(ui::Hsla { 0, 0, 1, 1 })
                         .rounded(window.rem_size() * 0.375f)
                         .overflow_hidden()
                         .flex()
                         .flex_col()
                         .on_mouse_down(ui::MouseButton::Left,
                                        [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                         .child(std::move(parts.content));
    apply_style_hook(panel_div.style(), parts.panel_style, app);
    // After the hook: a width or height of the dialog's own gives way to the room, whatever the hook set.
    panel_div.style().max_width = ui::px(room.width);
    panel_div.style().max_height = ui::px(room.height);
    ui::AnyElement panel = std::move(panel_div);
    if (parts.panel_decorator && *parts.panel_decorator)
        panel = (*parts.panel_decorator)(std::move(panel), parts.info, window, app);

    if (parts.after_decorators)
        parts.after_decorators();

    auto container =
        ui::div().flex().items_center().justify_center().size_full().p(ui::px(dialog_layer_margin)).child(std::move(panel));
    apply_style_hook(container.style(), parts.container_style, app);

    auto layer = ui::div()
                     .absolute()
                     .inset(ui::px(0))
                     .flex()
                     .items_center()
                     .justify_center()
                     .child(std::move(backdrop))
                     .child(std::move(container));

    auto root = ui::div()
                    .id("dialog-root")
                    .absolute()
                    .inset(ui::px(0))
                    .track_focus(parts.focus_handle)
                    .child(std::move(layer));
    ui::AnyElement overlay = focus_trap("dialog-focus-trap", parts.focus_handle,
                                        EscapeListener(parts.focus_handle, std::move(parts.on_escape), std::move(root)));
    if (!parts.info.open)
        return ui::AnyElement(PointerInert(std::move(overlay)));
    return overlay;
}

ui::Task<void> dialog_close_wait(ui::Duration wait, std::function<void(ui::App&)> finish, ui::AsyncApp async)
{
    co_await async.timer(wait);
    (void)async.update([&](ui::App& app) { finish(app); });
}

} // namespace vh::primitives
