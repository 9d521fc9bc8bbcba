/*
 * Builds the element trees of four small controls from their fields and the current theme colours.
 * Each render is rvalue-qualified, so a control is a one-shot value that a view makes anew for a
 * frame. What must outlive the frame sits elsewhere: the copy button's "Copied" flag and timer in
 * a keyed state entity, the toggle's animation progress in the window under the toggle's id, and
 * the toggle's on/off value with the caller. Badge and host icon keep nothing between frames. The
 * two clickable controls end as a primitives::Button, which does the final rendering.
 */
#include "app/components/controls.h"

#include "app/components/app_button.h"
#include "app/components/theme_access.h"
#include "app/storage/privacy_state.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/animation.h"
#include "ui/app.h"
#include "ui/platform.h"
#include "ui/text.h"
#include "ui/transition.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::app {

// The label follows the keyed state: a click writes the clipboard, sets the flag and notifies, so
// that a later render reads "Copied"; the timer clears the flag the same way.
ui::AnyElement CopyButton::render(ui::Window& window, ui::App& app) &&
{
    ui::Entity<CopyButtonState> state = window.use_keyed_state<CopyButtonState>(
        ui::ElementId::child(id, "copy-state"), [] { return CopyButtonState {}; });
    // Trimming serves the blank test alone, and the click copies the text with its surrounding
    // spaces. A text of spaces and newlines counts as blank, and its click returns before anything
    // is written, the label changes or propagation is stopped.
    bool blank = term_ui::trim(text).empty();
    std::string label = state.read(app).copied ? "Copied" : "Copy";
    auto content = ui::div()
                       .text_size(ui::rems(0.75f))
                       .h(ui::rems(1.25f))
                       .px(ui::rems(0.5f))
                       .gap(ui::rems(0.25f))
                       .rounded(6)
                       .child(ui::text(std::move(label)))
                       .on_click([text = text, sensitive = sensitive, state, blank](const ui::ClickEvent&, ui::Window& w,
                                                                                    ui::App& a) {
                           // A blank text is nothing to copy: the click goes on as if the button were busy.
                           if (blank)
                               return;
                           if (sensitive && a.has_global<DevicePrivacyState>())
                               a.global<DevicePrivacyState>().copy_with_auto_clear(text);
                           else
                               a.platform().write_clipboard(text);
                           state.update(a, [](CopyButtonState& s, ui::Context<CopyButtonState>& cx) {
                               s.copied = true;
                               // Replacing the task cancels the previous one: each click restarts the 2 seconds.
                               s.reset_task = cx.spawn([](ui::WeakEntity<CopyButtonState> self, ui::AsyncApp async) -> ui::Task<void> {
                                   // The task holds the state weakly, so a waiting timer does not
                                   // keep alive a button that has gone; the result of the update
                                   // is dropped for that reason. With clicks at 0 s and 1.5 s the
                                   // label reverts at 3.5 s, not at 2 s.
                                   co_await async.timer(copied_label_duration);
                                   (void)async.update([&](ui::App& app2) {
                                       (void)self.update(app2, [](CopyButtonState& st, ui::Context<CopyButtonState>& scx) {
                                           st.copied = false;
                                           scx.notify();
                                       });
                                   });
                               });
                               cx.notify();
                           });
                           // Keeps a click that copied from also acting on whatever clickable
                           // element the button sits in.
                           w.stop_propagation();
                       });
    if (tooltip)
        std::move(content).tooltip(primitives::text_tooltip(*tooltip));
    primitives::Button button = app_button(with_pointer_cursor(std::move(content), app), id, ButtonVariant::Outline, app);
    return std::move(button).render(window, app);
}

// Returns the text colour first and the fill second. The coloured variants fill with their own
// text colour at alpha 0.25, while neutral takes the theme's hover overlay as it is.
std::pair<Rgba, Rgba> badge_colours(uint8_t variant, const ThemeColors& c)
{
    switch (variant) {
    case 0: return { c.foreground, c.hover_overlay };
    case 1: return { c.green, with_alpha(c.green, 0.25f) };
    case 2: return { c.yellow, with_alpha(c.yellow, 0.25f) };
    case 3: return { c.red, with_alpha(c.red, 0.25f) };
    // Covers BadgeVariant::Blue (4) and any larger byte, so every input gets a pair: 7 gives blue
    // too.
    default: return { c.blue, with_alpha(c.blue, 0.25f) };
    }
}

ui::AnyElement Badge::render(ui::Window&, ui::App& app) &&
{
    auto [text_colour, fill] = badge_colours(uint8_t(variant), theme_colors(app));
    auto box = ui::div()
                   .bg(to_hsla(fill))
                   .text_color(to_hsla(text_colour))
                   .rounded_full()
                   .line_height(1.25f)
                   .flex()
                   .flex_row()
                   .items_center()
                   .text_size(ui::rems(0.75f))
                   .gap(ui::rems(0.25f))
                   .py(ui::rems(0.125f))
                   .px(ui::rems(0.5f))
                   .children(std::move(children));
    // The caller's style is merged after the defaults above, so a padding or colour set there wins
    // over the badge's own.
    box.style().refine(style);
    return box;
}

// Draws the state the caller passed in and does not change it. One progress value p drives fill,
// border, knob position and knob opacity together, so they stay in step through the animation.
ui::AnyElement Toggle::render(ui::Window& window, ui::App& app) &&
{
    const ThemeColors& c = theme_colors(app);
    float target = checked ? 1.0f : 0.0f;
    // Scopes the "toggle" transition key to this control's id; without it, toggles in the same
    // window would compete for one key. The push must be matched by the pop right after the
    // transition is read, or later ids would nest under this one.
    window.push_element_id(id);
    float p = ui::use_transition_f32(window, "toggle", toggle_duration, ui::easing::ease_out_quint, target, target);
    window.pop_element_id();
    // Knob position, opacity and colour mixing all assume p within 0 to 1. At p = 0.5 the knob's
    // left edge is at 2 + 18 * 0.5 = 11 px and its opacity is 0.75.
    p = std::clamp(p, 0.0f, 1.0f);
    auto lerp = [p](const Rgba& off, const Rgba& on) { return mix_colors(off, on, p); };
    Rgba fill = lerp(c.surface_strong, with_alpha(c.blue, 0.24f));
    Rgba border = lerp(c.border, with_alpha(c.blue, 0.22f));
    // Chosen by the target state rather than by p, so the hover colour switches at once while the
    // resting fill is still blending.
    ui::Hsla hover_fill = checked ? to_hsla(with_alpha(c.blue, 0.3f)) : to_hsla(with_alpha(c.foreground, 0.12f));

    // The 12 px knob spans 2 to 14 px when off and 20 to 32 px when on, inside the 36 px track. It
    // is placed absolutely, so moving it does not affect layout.
    auto knob = ui::div()
                    .id("toggle-knob")
                    .absolute()
                    .size(ui::px(12))
                    .rounded_full()
                    .bg(to_hsla(c.foreground))
                    .top(ui::px(3))
                    .left(ui::px(toggle_knob_left(p)))
                    .opacity(0.5f + 0.5f * p);
    auto track = ui::div()
                     .id("toggle-track")
                     .relative()
                     .w(ui::px(36))
                     .h(ui::px(20))
                     .rounded_full()
                     .border(1)
                     .bg(to_hsla(fill))
                     .border_color(to_hsla(border))
                     .hover([hover_fill](ui::Refinement r) { return std::move(r).bg(hover_fill); })
                     .child(std::move(knob));
    ui::Hsla accent = to_hsla(c.accent);
    // The transparent 2 px border reserves the room that the focus border of the same width takes,
    // so gaining focus does not shift the track.
    auto outer = ui::div().p(ui::px(1)).border(2).border_color(ui::hsla(0, 0, 1, 0)).rounded_full().child(std::move(track));
    outer.interactivity().focus_visible_style = ui::Refinement {}.border(2).border_color(accent).outline(
        ui::Hsla { accent.h, accent.s, accent.l, 0.2f }, 2).style();
    if (on_toggle) {
        // The new value is fixed at render time. The caller has to store it and render again with
        // the new `checked`; until then a second click reports the same value.
        std::move(outer).on_click([cb = on_toggle, value = !checked](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            cb(value, w, a);
            w.stop_propagation();
        });
    }
    primitives::Button button { with_pointer_cursor(std::move(outer), app), id, std::make_shared<bool>(false), {}, {}, {}, {} };
    return std::move(button).render(window, app);
}

// Accepts just names with the "os/" prefix and returns them unchanged. No icon, an empty name or
// one of any other form falls back to "server".
std::string host_icon_name(const std::optional<std::string>& icon)
{
    if (icon && icon->size() >= 3 && icon->starts_with("os/"))
        return *icon;
    return "server";
}

ui::AnyElement HostIcon::render(ui::Window&, ui::App& app) &&
{
    // The medium measures, in rems for box and glyph. Large widens the box alone and keeps the 1.5
    // glyph; small reduces all three.
    float box = 2, glyph = 1.5f, radius = 8;
    switch (size) {
    case HostIconSize::Medium: break;
    case HostIconSize::Large: box = 2.25f; break;
    case HostIconSize::Small: box = 1; glyph = 0.75f; radius = 4; break;
    }
    std::string name = host_icon_name(icon);
    const ThemeColors& c = theme_colors(app);
    // A logo fills the whole box, so `glyph` and `color` have no effect on this path.
    if (name.starts_with("os/")) {
        primitives::Icon logo = primitives::Icon::image_named(name).size(ui::rems(box));
        // Keeps a narrow flex row from squeezing the logo out of its square shape.
        logo.style.flex_shrink = 0;
        logo.style.corner_radii = ui::Corners<ui::Pixels>::all(radius);
        return ui::div().id("host-icon").flex_none().rounded(radius).overflow_hidden().child(ui::component(std::move(logo)));
    }
    // The tile's tint comes from the theme's foreground even when the host has a colour of its
    // own, which goes to the glyph alone.
    ui::Hsla fg = to_hsla(c.foreground);
    return ui::div()
        .id("host-icon")
        .size(ui::rems(box))
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .rounded(radius)
        .bg(ui::Hsla { fg.h, fg.s, fg.l, 0.175f })
        .child(primitives::icon("server", ui::rems(glyph), color ? to_hsla(*color) : fg));
}

} // namespace vh::app
