// The drop-down choice control: a trigger showing the chosen option (or a placeholder) and a chevron, and an option
// list that opens centred 2 px under it. The list is a context menu sharing the select's popover handle, so its
// panel, keys, scrolling and closing are the context menu's; choosing writes into the SelectState.
#pragma once

#include "primitives/context_menu/context_menu.h"
#include "primitives/icon/icon.h"
#include "primitives/popover/bounds_tracker.h"
#include "primitives/select/select_state.h"
#include "ui/div.h"

#include <variant>

namespace vh::primitives {

template<typename T>
class Select {
public:
    Select(ui::ElementId id, ui::Entity<SelectState<T>> state) : m_id(std::move(id)), m_state(std::move(state)) {}

    Select&& placeholder(std::string text) &&
    {
        m_placeholder = std::move(text);
        return std::move(*this);
    }
    Select&& placeholder_color(ui::Hsla c) &&
    {
        m_placeholder_color = c;
        return std::move(*this);
    }
    Select&& icon_color(ui::Hsla c) &&
    {
        m_icon_color = c;
        return std::move(*this);
    }
    Select&& styles(ContextMenuStyles s) &&
    {
        m_styles = std::move(s);
        return std::move(*this);
    }
    Select&& panel_wrapper(ContextMenuPanelWrapper w) &&
    {
        m_panel_wrapper = std::move(w);
        return std::move(*this);
    }
    Select&& focus_handle(ui::FocusHandle h) &&
    {
        m_focus = std::move(h);
        return std::move(*this);
    }
    Select&& autofocus(bool on) &&
    {
        m_autofocus = on;
        return std::move(*this);
    }
    // The trigger's look (size, padding, border, background, text); the select adds the flex row on top.
    Select&& style(ui::StyleRefinement s) &&
    {
        m_base = std::move(s);
        return std::move(*this);
    }

    // Applied while the pointer is over the trigger, and while it has the keyboard's focus.
    Select&& hover_style(ui::StyleRefinement s) &&
    {
        m_hover = std::move(s);
        return std::move(*this);
    }
    Select&& focus_visible_style(ui::StyleRefinement s) &&
    {
        m_focus_visible = std::move(s);
        return std::move(*this);
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&
    {
        ui::ElementId trigger_id = m_focus ? ui::ElementId::focus_handle(m_focus->id()) : m_id;
        ui::FocusHandle focus = m_focus ? *m_focus
                                        : window.with_element_state<ui::FocusHandle>(
                                              window.child_global_id(ui::ElementId::child(m_id, "focus-handle")),
                                              [](std::optional<ui::FocusHandle> kept) {
                                                  ui::FocusHandle h = kept ? *kept : ui::FocusHandle::create().tab_stop(true);
                                                  return std::pair { h, h };
                                              });
        // Owners build a select every frame; the window keeps its popover handle so a click closes what it opened.
        ContextMenuHandle popover = window.with_element_state<ContextMenuHandle>(
            window.child_global_id(ui::ElementId::child(trigger_id, "popover-handle")),
            [](std::optional<ContextMenuHandle> kept) {
                ContextMenuHandle h = kept ? *kept : ContextMenuHandle();
                return std::pair { h, h };
            });
        if (m_autofocus) {
            window.on_next_frame([focus](ui::Window& w, ui::App&) {
                w.on_next_frame([focus](ui::Window& w2, ui::App&) { focus.focus(w2); });
            });
        }

        const SelectState<T>& state = m_state.read(app);
        std::vector<ui::AnyElement> content;
        if (const SelectOption<T>* shown = state.shown_option()) {
            for (const MenuChildBuilder& build : shown->item.label_children)
                content.push_back(build());
            if (shown->item.label_children.empty())
                content.push_back(ui::div().flex_1().truncate().child(shown->item.label));
        } else {
            // Takes the room before the chevron, which so ends up at the trigger's far side.
            ui::Div placeholder = ui::div().flex_1().truncate().child(m_placeholder);
            if (m_placeholder_color)
                placeholder.style().text.color = *m_placeholder_color;
            content.push_back(std::move(placeholder));
        }
        std::vector<ContextMenuEntry> entries;
        for (const SelectEntry<T>& e : state.entries) {
            if (const auto* o = std::get_if<SelectOption<T>>(&e)) {
                MenuItem item = o->item;
                item.on_click = [state_entity = m_state, value = o->value, action = o->action](ui::Window& w, ui::App& a) {
                    state_entity.update(a, [&](SelectState<T>& s, ui::Context<SelectState<T>>& cx) {
                        s.choose(value, action, w, cx);
                    });
                };
                entries.push_back(std::move(item));
            } else if (const auto* l = std::get_if<MenuLabel>(&e)) {
                entries.push_back(*l);
            } else {
                entries.push_back(MenuSeparator {});
            }
        }

        ContextMenu menu = ContextMenu(ui::ElementId::child(trigger_id, "menu")).handle(popover).entries(std::move(entries));
        menu.placement_mut().content_point = AnchorPoint::TopCenter;
        menu.placement_mut().anchor_point = AnchorPoint::BottomCenter;
        if (!popover.is_open())
            popover.set_content_origin({ 0.5f, 0 });
        if (m_styles)
            (void)std::move(menu).styles(*m_styles);
        if (m_panel_wrapper)
            (void)std::move(menu).panel_wrapper(m_panel_wrapper);

        content.push_back(icon("chevron-down", ui::rems(0.75f), m_icon_color));
        content.push_back(std::move(menu).into_element());
        ui::Div trigger = ui::div().id(trigger_id).track_focus(focus).key_context("Select");
        trigger.style().refine(m_base);
        trigger.style().display = ui::Display::Flex;
        trigger.style().align_items = ui::Align::Center;
        // The trigger's own spacing: a caller's preset gap gives way to it.
        trigger.style().gap_x = ui::rems(0.25f);
        trigger.style().gap_y = ui::rems(0.25f);
        if (m_hover)
            trigger.interactivity().hover_style = *m_hover;
        if (m_focus_visible)
            trigger.interactivity().focus_visible_style = *m_focus_visible;
        // On the press: a press that has just asked the open list to close finds it still open and closes it,
        // rather than opening it again on the release. The press also keeps the focus where it is.
        trigger.interactivity().mouse_down.emplace_back(
            ui::MouseButton::Left, [popover](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.prevent_default();
                popover.toggle(w, a);
            });
        // Enter or Space on the focused trigger: the list opens with the keyboard in it (Down, Up, Enter, Space).
        // The pointer's own click was the press's.
        trigger.interactivity().click.push_back([popover](const ui::ClickEvent& click, ui::Window& w, ui::App& a) {
            if (click.keyboard)
                popover.toggle(w, a);
        });
        return BoundsTracker(std::move(trigger).children(std::move(content)), popover.anchor_override_cell());
    }

    ui::AnyElement into_element() && { return ui::component(std::move(*this)); }

private:
    ui::ElementId m_id;
    ui::Entity<SelectState<T>> m_state;
    std::string m_placeholder;
    std::optional<ui::Hsla> m_placeholder_color;
    std::optional<ui::Hsla> m_icon_color;
    std::optional<ContextMenuStyles> m_styles;
    ContextMenuPanelWrapper m_panel_wrapper;
    std::optional<ui::FocusHandle> m_focus;
    bool m_autofocus { false };
    ui::StyleRefinement m_base;
    std::optional<ui::StyleRefinement> m_hover;
    std::optional<ui::StyleRefinement> m_focus_visible;
};

} // namespace vh::primitives
