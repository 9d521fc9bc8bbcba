/*
 * Turns a toast request into an entry for the toast stack and draws the card for that entry.
 * show_app_toast settles the owner and hands over the options; their content callback keeps the
 * request's data in shared storage and calls toast_card on each render. The card therefore reads
 * the theme, the progress callback and the actions callback afresh every time it is drawn. The
 * progress helpers feed both the bar and its label, so out-of-range values are handled in one
 * place.
 */
#include "app/components/toast_card.h"

#include "app/components/app_button.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/text.h"

#include <atomic>
#include <cmath>

namespace vh::app {
namespace {

// Returns a reference into the given colours, so it is valid only as long as they are. Error
// leaves the switch and shares the red return with any value outside the enumeration.
const Rgba& kind_accent(const ThemeColors& c, ToastKind kind)
{
    switch (kind) {
    case ToastKind::Info: return c.blue;
    case ToastKind::Success: return c.green;
    case ToastKind::Warning: return c.yellow;
    case ToastKind::Error: break;
    }
    return c.red;
}

// The atomic counter gives each call a different number, even from several threads, so toasts
// without a key do not replace one another.
primitives::ToastKey fresh_toast_key()
{
    static std::atomic<uintptr_t> counter { 1 };
    primitives::ToastKey key;
    key.value = counter.fetch_add(1);
    return key;
}

} // namespace

std::string_view toast_kind_icon(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Info: return "info-circle";
    case ToastKind::Success: return "check";
    // Covers both Warning and Error; only the accent colour tells those two apart on the card.
    default: return "alert-circle";
    }
}

float toast_progress_fraction(float value)
{
    // NaN has to be caught first: it compares false with both 0 and 1, so the line below would
    // return it unchanged.
    if (std::isnan(value))
        return 0;
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

// Clamping comes before the cast, so the result is within 0 to 100 even for infinity. Rounding can
// show 100% early: 0.996 gives 99.6 and then 100.
int toast_progress_percent(float value) { return int(std::round(double(toast_progress_fraction(value)) * 100.0)); }

// Empties the request into the shared content and the options. Persistent wins over a given
// duration: a persistent toast with 9 seconds set still gets none. The owner is not set here;
// show_app_toast does that.
primitives::ToastOptions toast_content_element(AppToast toast)
{
    // The callback below holds this pointer, so copies of the callback share one content object,
    // which lives as long as any of them.
    auto content = std::make_shared<ToastCardContent>();
    content->actions = std::move(toast.actions);
    content->progress = std::move(toast.progress);
    content->message = std::move(toast.message);
    content->title = std::move(toast.title);
    content->icon = toast.icon ? std::move(*toast.icon) : std::string(toast_kind_icon(toast.kind));
    content->kind = toast.kind;
    content->loading = toast.loading;

    primitives::ToastOptions options;
    // The stack counts down only toasts with a duration; a persistent one has none.
    if (!toast.persistent)
        options.duration = toast.duration.value_or(default_toast_duration);
    options.key = toast.key ? std::move(*toast.key) : fresh_toast_key();
    options.mark_update = toast.animate;
    options.content = [content](const primitives::ToastRenderContext& cx, ui::Window& w, ui::App& app) {
        return toast_card(content, cx, w, app);
    };
    return options;
}

ui::AnyElement toast_card(const std::shared_ptr<ToastCardContent>& content, const primitives::ToastRenderContext& cx,
                          ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    const ToastCardContent& t = *content;
    // An empty message counts as no message, so it adds neither a blank line nor the looser
    // layout. The title is tested only for presence.
    bool has_message = t.message && !t.message->empty();
    bool has_extras = has_message || bool(t.actions) || bool(t.progress);
    // Loading turns the status yellow whatever the kind, but the progress fill keeps the kind's
    // colour: a loading Info toast has a yellow spinner and a blue bar.
    ui::Hsla accent = to_hsla(t.loading ? c.yellow : kind_accent(c, t.kind));
    ui::Hsla muted = to_hsla(c.muted_foreground);

    ui::AnyElement status;
    if (t.loading) {
        status = loading_spinner(app, SpinnerLook { ui::rems(0.875f), accent,
                                                    has_message ? std::optional(ui::rems(0.125f)) : std::nullopt });
    } else {
        primitives::Icon icon = primitives::Icon::named(t.icon).size(ui::rems(0.875f)).color(accent);
        // With a message the header is aligned to the top. A first line of 0.875 rem at line
        // height 1.25 is about 1.09 rem high, so a 0.875 rem icon needs roughly 0.11 rem above it
        // to look centred.
        if (has_message)
            icon.style.margin_top = ui::rems(0.125f);
        status = ui::component(std::move(icon));
    }

    // The zero minimum width lets long text shrink and wrap instead of pushing the close button
    // out of the card.
    auto text_column = ui::div().flex().flex_col().flex_1().min_w(ui::px(0));
    if (t.title)
        std::move(text_column).child(ui::div()
                                                       .text_size(ui::rems(0.875f))
                                                       .font_weight(500)
                                                       .line_height(has_message ? 1.25f : 1.0f)
                                                       .child(ui::text(*t.title)));
    if (has_message)
        std::move(text_column).child(ui::div()
                                                       .text_size(ui::rems(0.875f))
                                                       .line_height(1.25f)
                                                       .text_color(t.title ? muted : to_hsla(c.foreground))
                                                       .child(ui::text(*t.message)));

    // With a message, the negative top margin cancels the 0.25 rem padding, so the cross itself
    // lines up with the top of the text. The click handler copies key, layer and id because the
    // render context is only borrowed for this call. If the layer is gone the click dismisses
    // nothing, but it is still stopped from reaching elements behind the button.
    auto close_content = ui::div()
                             .rounded(8)
                             .p(ui::rems(0.25f))
                             .opacity(cx.hovered || cx.focused ? 1.0f : 0.55f)
                             .when(has_message, [](ui::Div&& d) -> ui::Div&& { return std::move(d).mt(ui::rems(-0.25f)); })
                             .on_click([key = cx.key, layer = cx.layer, id = cx.id](const ui::ClickEvent&, ui::Window& w,
                                                                                    ui::App& a) {
                                 if (auto l = layer.upgrade())
                                     l->update(a, [&](primitives::ToastLayer& tl, ui::Context<primitives::ToastLayer>& lcx) {
                                         tl.dismiss(key, id, lcx);
                                     });
                                 w.stop_propagation();
                             })
                             .child(primitives::icon("xmark", ui::rems(0.75f), muted));
    primitives::Button close = app_button(with_pointer_cursor(std::move(close_content), app),
                                          ui::ElementId("toast-close", int64_t(cx.id)), ButtonVariant::Ghost, app);

    auto header = ui::div()
                      .flex()
                      .flex_row()
                      .w_full()
                      .gap(ui::rems(0.5f))
                      .when(has_message, [](ui::Div&& d) -> ui::Div&& { return std::move(d).items_start(); })
                      .when(!has_message, [](ui::Div&& d) -> ui::Div&& { return std::move(d).items_center(); })
                      .child(std::move(status))
                      .child(std::move(text_column))
                      .child(std::move(close).render(window, app));

    // A toast with only a title is tighter: 0.75 rem above and below instead of 1 rem, and no gap.
    auto column = ui::div()
                      .flex()
                      .flex_col()
                      .px(ui::rems(1))
                      .py(ui::rems(has_extras ? 1.0f : 0.75f))
                      .gap(has_extras ? ui::rems(0.5f) : ui::px(0))
                      .child(std::move(header));
    // As wide as the status icon. With the 0.5 rem gap, the progress bar and the actions start
    // 1.375 rem in, directly under the title.
    auto spacer = [] { return ui::div().w(ui::rems(0.875f)).flex_none(); };
    if (t.progress) {
        // Called once per render, so bar and label describe the same moment. The bar uses the
        // unrounded fraction: 0.125 fills 12.5 percent of the track while the label reads 13%.
        float value = t.progress();
        float fraction = toast_progress_fraction(value);
        std::move(column).child(
            ui::div()
                .id("toast-progress")
                .flex()
                .flex_row()
                .items_center()
                .gap(ui::rems(0.5f))
                .child(spacer())
                .child(ui::div()
                           .id("toast-progress-track")
                           .flex_1()
                           .h(ui::px(6))
                           .min_w(ui::px(0))
                           .rounded_full()
                           .bg(to_hsla(c.hover_overlay))
                           .overflow_hidden()
                           .child(ui::div()
                                      .id("toast-progress-fill")
                                      .h_full()
                                      .w(ui::percent(fraction * 100))
                                      .rounded_full()
                                      .bg(to_hsla(kind_accent(c, t.kind)))))
                .child(ui::div()
                           .flex_none()
                           .text_size(ui::rems(0.75f))
                           .text_color(muted)
                           .child(ui::text(std::to_string(toast_progress_percent(value)) + "%"))));
    }
    if (t.actions)
        std::move(column).child(
            ui::div().flex().flex_row().gap(ui::rems(0.5f)).child(spacer()).child(t.actions(cx, window, app)));

    // The entry's id is part of the element id, which keeps cards shown at the same time distinct.
    return ui::div()
        .id(ui::ElementId("toast-card", int64_t(cx.id)))
        .w_full()
        .rounded(12)
        .border(1)
        .border_color(to_hsla(c.border))
        .bg(to_hsla(c.surface_subtle))
        .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 4 }, 6, -1 },
                  ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 2 }, 4, -2 } })
        .overflow_hidden()
        .child(std::move(column));
}

std::string toast_owner_now(ui::App& app) { return primitives::front_owner(app); }

primitives::ToastHandle show_app_toast(ui::App& app, AppToast toast, ui::Window* window)
{
    // Take the owner out before the request is moved into the conversion. Only a missing owner
    // falls back to the account in front; a given one is used as it is, whatever its text.
    std::optional<std::string> owner = std::move(toast.owner);
    primitives::ToastOptions options = toast_content_element(std::move(toast));
    options.owner = owner ? std::move(*owner) : toast_owner_now(app);
    return primitives::show_toast(app, std::move(options), window);
}

} // namespace vh::app
