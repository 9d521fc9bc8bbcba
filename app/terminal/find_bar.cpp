#include "app/terminal/find_bar.h"

#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "primitives/text/single_line_input.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/tooltip.h"
#include "ui/window.h"

namespace vh::app {

namespace {

struct FindBarState {
    std::optional<ui::Entity<primitives::SingleLineInput>> input;
    uint64_t focus_revision = 0;
};

std::vector<ui::BoxShadow> bar_shadow()
{
    ui::Hsla black { 0, 0, 0, 0.1f };
    return { ui::BoxShadow { black, { 0, 4 }, 6, -1 }, ui::BoxShadow { black, { 0, 2 }, 4, -2 } };
}

} // namespace

std::string find_counter_text(size_t current, size_t total)
{
    return std::to_string(current) + "/" + std::to_string(total);
}

float find_bar_width(float area_width) { return std::min(400.0f, std::max(area_width, 0.0f)); }

std::function<ui::AnyElement(const term_ui::FindBarProps&)> make_terminal_find_bar(ui::App& app_ref)
{
    auto state = std::make_shared<FindBarState>();
    ui::App* app = &app_ref;
    return [state, app](const term_ui::FindBarProps& props) -> ui::AnyElement {
        const ThemeColors& c = theme_colors(*app);
        Rgba panel = mix_colors(c.background, c.foreground, 0.03f);
        Rgba line = c.border;
        Rgba muted = c.muted_foreground;
        Rgba active = c.foreground;
        active.a *= 0.05f;

        // One input per view, kept across frames (and openings: the view hands the query back in).
        if (!state->input)
            state->input = app->new_entity<primitives::SingleLineInput>(
                [&] { return primitives::SingleLineInput(*app); });
        bool focus_now = state->focus_revision != props.focus_revision;
        state->focus_revision = props.focus_revision;
        state->input->update(*app, [&](primitives::SingleLineInput& input, ui::Context<primitives::SingleLineInput>& cx) {
            if (input.text.str() != props.query)
                input.set_text(props.query, cx);
            if (focus_now) {
                input.autofocus = true;
                input.autofocus_applied = false;
                cx.notify();
            }
            input.placeholder = "Find";
            // The theme's text, caret and selection: the input's own defaults draw nothing on either theme.
            input.placeholder_color = [](ui::App& a) { return to_hsla(theme_colors(a).muted_foreground); };
            input.selection_color = [](ui::App& a) { return to_hsla(theme_colors(a).selection_background); };
            input.cursor_color = [](ui::App& a) { return to_hsla(theme_colors(a).cursor); };
            input.style_fn = [](ui::StyleRefinement r, ui::App& a) {
                r.text.color = to_hsla(theme_colors(a).foreground);
                return r;
            };
            input.on_change = [change = props.on_query_change](const std::string& text, ui::Window&, ui::App&) {
                if (change)
                    change(text);
            };
            input.on_submit = [](const std::string&, ui::Window& w, ui::App&) {
                if (w.modifiers().shift)
                    w.dispatch_action(term_ui::view_action::FindPrevious {});
                else
                    w.dispatch_action(term_ui::view_action::FindNext {});
            };
        });

        auto button = [&](const char* id, const char* icon, std::optional<const char*> tooltip, bool disabled,
                          std::optional<bool> toggled, std::function<void(ui::Window&)> run, float padding) {
            bool on = toggled.value_or(false);
            auto b = ui::div()
                         .id(id)
                         .rounded(8)
                         .p(ui::rems(padding))
                         .flex()
                         .items_center()
                         .justify_center()
                         .border(1)
                         .border_color(ui::Hsla { 0, 0, 0, 0 })
                         .opacity(disabled ? 0.5f : 1.0f)
                         .on_mouse_down(ui::MouseButton::Left,
                                        [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                         .child(primitives::icon(icon, ui::rems(1), to_hsla(on ? c.foreground : muted)));
            if (on)
                std::move(b).bg(to_hsla(active));
            if (!disabled)
                std::move(b).on_click([run = std::move(run)](const ui::ClickEvent&, ui::Window& w, ui::App&) {
                    w.stop_propagation();
                    run(w);
                    w.refresh();
                });
            if (tooltip)
                std::move(b).tooltip(primitives::text_tooltip(*tooltip));
            return b;
        };
        const bool none = props.total == 0;
        float area = props.terminal_bounds ? props.terminal_bounds->size.width : 400.0f;
        auto toggles = ui::div()
                           .flex_shrink_0()
                           .mr(ui::rems(0.25f))
                           .flex()
                           .items_center()
                           .flex_row()
                           .gap(ui::rems(0.25f))
                           .child(button("terminal-find-case-sensitive", "text-size", "Case insensitive search", false,
                                         props.case_sensitive,
                                         [f = props.on_toggle_case](ui::Window&) { if (f) f(); }, 0.125f))
                           .child(button("terminal-find-whole-word", "string-contains", "Whole word search", false,
                                         props.whole_word,
                                         [f = props.on_toggle_whole_word](ui::Window&) { if (f) f(); }, 0.125f));
        return ui::div()
            .id("terminal-find-bar")
            // The input binds only a plain Enter to submit; Shift+Enter would otherwise reach nothing.
            .on_key_down([](const ui::KeyDownEvent& e, ui::Window& w, ui::App&) {
                const auto& m = e.keystroke.modifiers;
                if (e.keystroke.key != "enter" || !m.shift || m.control || m.alt || m.platform)
                    return;
                w.stop_propagation();
                w.dispatch_action(term_ui::view_action::FindPrevious {});
            })
            .absolute()
            .top(ui::px(10))
            .right(ui::px(12))
            .w(ui::px(find_bar_width(area - 12)))
            .flex()
            .flex_row()
            .items_center()
            .p(ui::rems(0.25f))
            .border(1)
            .border_color(to_hsla(line))
            .rounded(8)
            .bg(to_hsla(panel))
            .text_color(to_hsla(c.foreground))
            .shadow(bar_shadow())
            // The input needs a height of its own to lay its line out in (a row's auto height gave it none); the
            // toggles follow it in the row, on the counter's centre line.
            .child(ui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .flex_1()
                       .min_w(ui::px(0))
                       .h(ui::rems(1.75f))
                       .child(ui::div()
                                  .flex_1()
                                  .min_w(ui::px(0))
                                  .h_full()
                                  .pl(ui::rems(0.5f))
                                  .flex()
                                  .items_center()
                                  .child(ui::view_element(ui::AnyView(*state->input))))
                       .child(std::move(toggles)))
            .child(ui::div()
                       .id("terminal-find-counter")
                       .px(ui::rems(0.5f))
                       .text_size(ui::rems(0.875f))
                       .text_color(to_hsla(muted))
                       .child(ui::text(find_counter_text(props.current, props.total))))
            .child(button("terminal-find-previous", "chevron-up", "Previous match", none, std::nullopt,
                          [](ui::Window& w) { w.dispatch_action(term_ui::view_action::FindPrevious {}); }, 0.25f))
            .child(button("terminal-find-next", "chevron-down", "Next match", none, std::nullopt,
                          [](ui::Window& w) { w.dispatch_action(term_ui::view_action::FindNext {}); }, 0.25f))
            .child(button("terminal-find-close", "xmark", std::nullopt, false, std::nullopt,
                          [](ui::Window& w) { w.dispatch_action(term_ui::view_action::CloseFind {}); }, 0.25f)
                       .ml(ui::rems(0.5f)));
    };
}

} // namespace vh::app
