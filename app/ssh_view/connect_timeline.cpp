#include "app/ssh_view/connect_timeline.h"

#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/transition.h"
#include "ui/window.h"

#include <cmath>

namespace vh::app {

namespace {

using namespace std::chrono_literals;

struct LookColours {
    Rgba ring, fill, icon;
};

LookColours look_colours(ConnectStepLook look, const ThemeColors& c)
{
    Rgba faint = c.surface_strong;
    switch (look) {
    case ConnectStepLook::Complete: return { c.green, with_alpha(c.green, 0.2f), c.green };
    case ConnectStepLook::Active: return { c.yellow, with_alpha(c.yellow, 0.1f), c.yellow };
    case ConnectStepLook::StepFailed: return { c.red, with_alpha(c.red, 0.2f), c.red };
    case ConnectStepLook::Upcoming: return { c.border, faint, c.muted_foreground };
    case ConnectStepLook::Unavailable: break;
    }
    return { with_alpha(c.muted_foreground, 0.5f), faint, c.muted_foreground };
}

} // namespace

ui::ElementId ssh_view_element_id(ui::EntityId view, std::string_view name)
{
    return ui::ElementId::child(ui::ElementId("ssh-view", int64_t(view)), name);
}

ui::ElementId indexed_element_id(ui::EntityId view, std::string_view name, uint8_t index)
{
    return ui::ElementId(ssh_view_element_id(view, name).name, index);
}

float connecting_dot_opacity(uint8_t index, float t)
{
    float offset = float(index) * 150.0f / 1300.0f;
    float phase = t + 1.0f - offset;
    phase -= std::floor(phase);
    return phase < 0.5f ? 1.0f - 1.3f * phase : 0.35f + 1.3f * (phase - 0.5f);
}

ui::AnyElement render_connecting_dot(ui::EntityId view, uint8_t index, ui::Hsla colour)
{
    ui::Animation animation { 1300ms, true, ui::easing::linear };
    return ui::with_animation(indexed_element_id(view, "ssh-connecting-dot", index), std::move(animation),
                              [index, colour](float t) -> ui::AnyElement {
                                  return ui::div()
                                      .size(ui::rems(0.375f))
                                      .rounded_full()
                                      .bg(colour)
                                      .opacity(connecting_dot_opacity(index, t));
                              });
}

ui::AnyElement render_connect_step_indicator(ui::EntityId view, uint8_t index, ConnectStepLook look,
                                             std::string_view icon, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    LookColours colours = look_colours(look, c);
    auto ease = ui::Easing(ui::easing::ease_out_quint);
    ui::Hsla ring = ui::use_transition_hsla(window, indexed_element_id(view, "ssh-step-border", index), 60ms, ease,
                                            to_hsla(colours.ring), to_hsla(colours.ring));
    ui::Hsla fill = ui::use_transition_hsla(window, indexed_element_id(view, "ssh-step-fill", index), 60ms, ease,
                                            to_hsla(colours.fill), to_hsla(colours.fill));
    float icon_opacity = ui::use_transition_f32(window, indexed_element_id(view, "ssh-step-icon", index), 200ms, ease, 1.0f, 0.0f);

    ui::AnyElement glyph;
    if (look == ConnectStepLook::Active) {
        glyph = loading_spinner(app, SpinnerLook { ui::rems(1), to_hsla(c.yellow), std::nullopt });
    } else {
        std::string_view name = look == ConnectStepLook::Complete ? "check"
            : look == ConnectStepLook::StepFailed                 ? "xmark"
                                                                   : icon;
        glyph = primitives::icon(name, ui::rems(1), to_hsla(colours.icon));
    }
    auto box = ui::div().relative().size(ui::rems(2)).mx(ui::rems(0.25f)).flex().items_center().justify_center();
    if (look == ConnectStepLook::Active) {
        ui::Hsla yellow = to_hsla(c.yellow);
        std::move(box).child(ui::with_animation(
            indexed_element_id(view, "ssh-step-pulse", index), ui::Animation { 1000ms, true, ui::easing::linear },
            [yellow](float t) -> ui::AnyElement {
                float p = std::min(t / 0.75f, 1.0f);
                ui::Transformation scale;
                scale.scale = 1 + p;
                return ui::div().absolute().inset(ui::px(0)).rounded_full().bg(yellow).opacity((1 - p) * 0.3f).transform(scale);
            }));
    }
    return std::move(box).child(ui::div()
                                    .absolute()
                                    .inset(ui::px(0))
                                    .rounded_full()
                                    .border(2)
                                    .border_color(ring)
                                    .p(ui::px(2))
                                    .child(ui::div().size_full().rounded_full().bg(fill)))
        .child(ui::div().relative().opacity(icon_opacity).child(std::move(glyph)));
}

ui::AnyElement render_connect_step_row(ui::EntityId view, uint8_t index, const ConnectStep& step,
                                       const TimelineInputs& in, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ConnectStepLook look = connect_step_look(index, in.looks);
    const bool last = index == in.looks.last;
    Rgba title_colour = look == ConnectStepLook::Complete ? c.green
        : look == ConnectStepLook::StepFailed             ? c.red
        : look == ConnectStepLook::Active                 ? c.foreground
                                                          : c.muted_foreground;
    std::string description(step.description);
    if (in.remote_autocomplete_enabled && index == companion_step_index)
        if (auto text = companion_status_text(in.autocomplete_status))
            description = std::string(*text);

    auto left = ui::div().flex().flex_col().items_center().child(
        render_connect_step_indicator(view, index, look, step.icon, window, app));
    if (!last) {
        float fill = ui::use_transition_f32(window, indexed_element_id(view, "ssh-line-fill", index), 200ms,
                                            ui::easing::ease_out_quint, index < in.looks.displayed ? 1.0f : 0.0f,
                                            index < in.looks.displayed ? 1.0f : 0.0f);
        auto track = ui::div()
                         .relative()
                         .w(ui::px(2))
                         .flex_grow()
                         .min_h(ui::rems(2))
                         .overflow_hidden()
                         .bg(to_hsla(c.border))
                         .child(ui::div()
                                    .absolute()
                                    .top(ui::px(0))
                                    .left(ui::px(0))
                                    .w_full()
                                    .h(ui::percent(100 * fill))
                                    .bg(to_hsla(with_alpha(c.green, 0.6f))));
        if (look == ConnectStepLook::Active) {
            ui::Hsla travel = to_hsla(with_alpha(c.yellow, 0.65f));
            std::move(track).child(ui::with_animation(
                indexed_element_id(view, "ssh-line-travel", index), ui::Animation { 1000ms, true, ui::easing::ease_in_out },
                [travel](float t) -> ui::AnyElement {
                    return ui::div()
                        .absolute()
                        .left(ui::px(0))
                        .w_full()
                        .top(ui::percent(100 * (1.75f * t - 0.75f)))
                        .h(ui::percent(75))
                        .rounded(1)
                        .bg(travel);
                }));
        }
        std::move(left).child(std::move(track));
    }
    auto right = ui::div().flex().flex_col().pt(ui::rems(0.25f));
    if (!last)
        std::move(right).pb(ui::rems(2));
    std::move(right)
                     .child(ui::div()
                                .font_weight(500)
                                .text_size(ui::rems(0.875f))
                                .line_height(1.25f)
                                .text_color(to_hsla(title_colour))
                                .child(ui::text(std::string(step.title))))
                     .child(ui::div()
                                .mt(ui::rems(0.125f))
                                .text_size(ui::rems(0.75f))
                                .line_height(1.25f)
                                .text_color(to_hsla(c.muted_foreground))
                                .child(ui::text(std::move(description))));
    return ui::div().flex().flex_row().gap(ui::rems(1)).child(std::move(left)).child(std::move(right));
}

} // namespace vh::app
