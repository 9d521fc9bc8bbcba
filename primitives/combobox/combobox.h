// The searchable drop-down chooser: a trigger showing the chosen option (or a placeholder) and a chevron; a left
// press opens a popover centred 2 px under it with a search field and the filtered options. Owners build one every
// frame over a ComboBoxState they keep; the choice arrives in that state.
#pragma once

#include "primitives/combobox/combobox_view.h"
#include "primitives/icon/icon.h"
#include "primitives/popover/bounds_tracker.h"
#include "primitives/popover/popover_anchor.h"

#include <variant>

namespace vh::primitives {

template<typename T>
using ComboBoxHandle = PopoverHandle<ComboBoxPopoverView<T>>;

// Asks an open list to close: marks it closing once; it reports after its exit delay.
template<typename T>
void mark_popover_dismissed(const ui::Entity<ComboBoxPopoverView<T>>& view, ui::App& app)
{
    view.update(app, [](ComboBoxPopoverView<T>& v, ui::Context<ComboBoxPopoverView<T>>& cx) { v.dismiss(cx); });
}

// Moves the keyboard focus to `handle` two frames from now, when what it belongs to has been laid out.
void defer_focus_two_frames(ui::Window& window, ui::FocusHandle handle);

template<typename T>
class ComboBox {
public:
    ComboBox(ui::ElementId id, ui::Entity<ComboBoxState<T>> state) : m_id(std::move(id)), m_state(std::move(state)) {}

    ComboBox&& placeholder(std::string text) &&
    {
        m_placeholder = std::move(text);
        return std::move(*this);
    }
    ComboBox&& search_placeholder(std::string text) &&
    {
        m_settings.search_placeholder = std::move(text);
        return std::move(*this);
    }
    ComboBox&& empty_text(std::string text) &&
    {
        m_settings.empty_text = std::move(text);
        return std::move(*this);
    }
    ComboBox&& placeholder_color(ColorHook c) &&
    {
        m_placeholder_color = std::move(c);
        return std::move(*this);
    }
    ComboBox&& icon_color(ColorHook c) &&
    {
        m_icon_color = std::move(c);
        return std::move(*this);
    }
    ComboBox&& styles(ComboBoxStyles s) &&
    {
        m_settings.styles = std::move(s);
        return std::move(*this);
    }
    ComboBox&& panel_decorator(ComboBoxPanelDecorator d) &&
    {
        m_settings.panel_decorator = std::make_shared<ComboBoxPanelDecorator>(std::move(d));
        return std::move(*this);
    }
    ComboBox&& search_field_color(ColorHook c) &&
    {
        m_settings.search_field_color = std::move(c);
        return std::move(*this);
    }
    ComboBox&& search_field_hook(std::function<void(SingleLineInput&, ui::App&)> hook) &&
    {
        m_settings.search_field_hook = std::move(hook);
        return std::move(*this);
    }
    // The popover's width while the trigger has not been laid out with a width.
    ComboBox&& popover_width(float width) &&
    {
        m_popover_width = width;
        return std::move(*this);
    }
    // Identifies and focuses the trigger by this handle instead of a handle kept under the id.
    ComboBox&& focus_handle(ui::FocusHandle h) &&
    {
        m_focus = std::move(h);
        return std::move(*this);
    }
    // A handle the owner keeps (to see whether the list is open); by default the window keeps one per trigger.
    ComboBox&& handle(ComboBoxHandle<T> h) &&
    {
        m_handle = std::move(h);
        return std::move(*this);
    }
    // Focuses the trigger two frames after this render.
    ComboBox&& focus_requested(bool on) &&
    {
        m_focus_requested = on;
        return std::move(*this);
    }
    // The trigger's look; the combo box sets the flex row, centring and 0.25 rem gap over it.
    ComboBox&& style(ui::StyleRefinement s) &&
    {
        m_base = std::move(s);
        return std::move(*this);
    }
    // Laid over the trigger's look while it holds the focus that the keyboard gave it.
    ComboBox&& focus_visible_style(ui::StyleRefinement s) &&
    {
        m_focus_visible = std::move(s);
        return std::move(*this);
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&
    {
        using View = ComboBoxPopoverView<T>;
        ui::ElementId trigger_id = m_focus ? ui::ElementId::focus_handle(m_focus->id()) : m_id;
        ui::FocusHandle focus = m_focus ? *m_focus
                                        : window.with_element_state<ui::FocusHandle>(
                                              window.child_global_id(ui::ElementId::child(m_id, "focus-handle")),
                                              [](std::optional<ui::FocusHandle> kept) {
                                                  ui::FocusHandle h = kept ? *kept : ui::FocusHandle::create().tab_stop(true);
                                                  return std::pair { h, h };
                                              });
        // The window keeps the handle, so a press on the trigger knows the list it opened in an earlier frame.
        ComboBoxHandle<T> popover = m_handle ? *m_handle : window.with_element_state<ComboBoxHandle<T>>(
            window.child_global_id(ui::ElementId::child(trigger_id, "popover-handle")),
            [](std::optional<ComboBoxHandle<T>> kept) {
                ComboBoxHandle<T> h = kept ? *kept : ComboBoxHandle<T>();
                return std::pair { h, h };
            });
        if (m_focus_requested)
            defer_focus_two_frames(window, focus);

        const ComboBoxState<T>& state = m_state.read(app);

        ui::Div trigger = ui::div().id(trigger_id).track_focus(focus).key_context("ComboBox");
        trigger.style().refine(m_base);
        trigger.style().display = ui::Display::Flex;
        trigger.style().align_items = ui::Align::Center;
        trigger.style().gap_x = trigger.style().gap_y = ui::rems(0.25f);
        if (m_focus_visible)
            trigger.interactivity().focus_visible_style = *m_focus_visible;
        trigger.interactivity().mouse_down.emplace_back(
            ui::MouseButton::Left, [popover](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.prevent_default();
                popover.toggle(w, a);
            });
        trigger.interactivity().click.push_back([](const ui::ClickEvent&, ui::Window&, ui::App&) {});

        const ComboBoxOption<T>* shown = nullptr;
        if (state.selected)
            for (const ComboBoxEntry<T>& e : state.options)
                if (const auto* o = std::get_if<ComboBoxOption<T>>(&e); o && o->value && *o->value == *state.selected) {
                    shown = o;
                    break;
                }
        std::vector<ui::AnyElement> content;
        if (shown) {
            for (const MenuChildBuilder& build : shown->item.label_children)
                content.push_back(build());
            if (shown->item.label_children.empty() && !shown->item.label.empty())
                content.push_back(ui::div().flex_1().truncate().child(shown->item.label));
        } else {
            ui::Div placeholder = ui::div().flex_1().truncate().child(m_placeholder);
            if (m_placeholder_color)
                placeholder.style().text.color = m_placeholder_color(app);
            content.push_back(std::move(placeholder));
        }
        content.push_back(icon("chevron-down", ui::rems(0.75f),
                               m_icon_color ? std::optional<ui::Hsla>(m_icon_color(app)) : std::nullopt));

        ComboBoxPopoverSettings settings = m_settings;
        settings.transition_origin = popover.shared_content_origin();
        // The options are copied once, when the list opens, not on every frame of the trigger.
        auto builder = [settings, state_entity = m_state, bounds = popover.anchor_override_cell(),
                        fallback = m_popover_width](ui::Window& w, ui::App& a) -> std::optional<ui::Entity<View>> {
            auto options = std::make_shared<const std::vector<ComboBoxEntry<T>>>(state_entity.read(a).options);
            ComboBoxPopoverSettings s = settings;
            s.width = *bounds && (*bounds)->size.width > 0 ? (*bounds)->size.width : fallback;
            return a.new_entity<View>([&](ui::Context<View>& vcx) { return View(state_entity, options, s, w, vcx); });
        };
        PopoverPlacement placement { .offset = ui::Point { 0, 2 },
                                     .window_margin = 8,
                                     .content_point = AnchorPoint::TopCenter,
                                     .anchor_point = AnchorPoint::BottomCenter };
        if (!popover.is_open())
            popover.set_content_origin({ 0.5f, 0 });
        content.push_back(PopoverAnchor<View>(ui::ElementId(trigger_id.to_string() + "-combobox-popover"))
                              .handle(popover)
                              .placement(placement)
                              .dismiss(&mark_popover_dismissed<T>)
                              .content(std::move(builder)));
        return BoundsTracker(std::move(trigger).children(std::move(content)), popover.anchor_override_cell());
    }

    ui::AnyElement into_element() && { return ui::component(std::move(*this)); }

private:
    ui::ElementId m_id;
    ui::Entity<ComboBoxState<T>> m_state;
    std::string m_placeholder;
    ColorHook m_placeholder_color;
    ColorHook m_icon_color;
    ComboBoxPopoverSettings m_settings;
    float m_popover_width { 210 };
    std::optional<ui::FocusHandle> m_focus;
    std::optional<ComboBoxHandle<T>> m_handle;
    bool m_focus_requested { false };
    ui::StyleRefinement m_base;
    std::optional<ui::StyleRefinement> m_focus_visible;
};

} // namespace vh::primitives
