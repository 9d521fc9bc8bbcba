/*
 * Builds scrolling containers with theme-tinted scrollbars and edge fades, and scrolls a list
 * while something is dragged near its top or bottom. The decorations do not measure anything
 * themselves: a tracker element placed after the content records the scroll position in shared
 * state, and the bars and fades read it from there. Scroll offsets run from 0 at the start down to
 * minus the maximum at the end, a sign convention the drag scrolling and the horizontal fades both
 * depend on.
 */
#include "app/components/scroll_lists.h"

#include "app/components/theme_access.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::app {

// The thumb takes a growing share of the foreground from idle to hover to active, so it stands out
// on light and dark surfaces alike. The edge fade uses the plain surface colour in order to blend
// into what lies behind the list.
primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, const Rgba& foreground)
{
    primitives::VerticalScrollbarStyle style = primitives::scrollbar_style_default();
    style.edge_fade_colour = to_hsla(surface);
    style.idle_thumb_colour = to_hsla(mix_colors(surface, foreground, 0.18f));
    style.hover_thumb_colour = to_hsla(mix_colors(surface, foreground, 0.30f));
    style.active_thumb_colour = to_hsla(mix_colors(surface, foreground, 0.42f));
    return style;
}

primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, ui::App& app)
{
    return tinted_palette(surface, theme_colors(app).foreground);
}

ui::AnyElement scrollable_list(size_t count, ui::ListState list, ui::App& app, ListRowRenderer row)
{
    // Reset only when the count differs; doing it on every build would throw away the scroll
    // position. New contents with an unchanged count are not noticed here.
    if (list.item_count() != count)
        list.reset(count);
    primitives::VerticalScrollbarStyle style = tinted_palette(theme_colors(app).background, app);
    primitives::ScrollMetricsCell cell = primitives::new_scroll_metrics_cell();
    list.set_scroll_handler([](ui::ListOffset) {});
    auto rows = ui::list(list, [row = std::move(row)](size_t index, ui::Window& w, ui::App& a) -> ui::AnyElement {
        // The zero minimum width lets a row shrink to the list's width instead of being held open
        // by long content.
        return ui::div().w_full().min_w(ui::px(0)).child(row(index, w, a));
    });
    auto virtual_list = std::move(rows).flex_1().size_full().min_w(ui::px(0)).min_h(ui::px(0));
    // Order matters: the tracker follows the list so that `cell` describes it, and the scrollbar
    // and fades come later so that they lie over the rows.
    return ui::div()
        .relative()
        .flex_1()
        .size_full()
        .min_w(ui::px(0))
        .min_h(ui::px(0))
        .overflow_hidden()
        .child(std::move(virtual_list))
        .child(primitives::list_scroll_metrics_tracker(list, cell))
        .child(ui::div()
                   .absolute()
                   .top(ui::px(0))
                   .right(ui::px(0))
                   .bottom(ui::px(0))
                   .w(ui::px(style.gutter_width()))
                   .child(primitives::VerticalScrollbar("app-list-scrollbar", cell, primitives::list_scroll_to_offset(list))
                              .style(style)))
        .child(primitives::scroll_edge_fade(true, *style.edge_fade_colour, style.edge_fade_corner_radii, cell))
        .child(primitives::scroll_edge_fade(false, *style.edge_fade_colour, style.edge_fade_corner_radii, cell));
}

// The list has no width until it has been laid out once. Until then this returns an estimate, the
// window's width less 32 (768 for 800, and 0 for anything below 32), and asks for another frame so
// that the real width replaces it.
float list_rows_width(const ui::ListState& list, ui::Window& window)
{
    float width = list.viewport_bounds().size.width;
    if (width > 0)
        return width;
    window.on_next_frame([](ui::Window& w, ui::App&) { w.refresh(); });
    return std::max(0.0f, window.viewport_size().width - 32);
}

// The step for one frame: positive near the top, negative near the bottom, none between. It grows
// with the square of the depth into the zone: 3 at the inner border, 5.25 halfway, 12 at the
// viewport's edge. The clamp holds it at 12 for a pointer beyond the edge. In a viewport so short
// that the zones overlap, the top one wins.
std::optional<float> autoscroll_delta(float top, float height, float y)
{
    if (y <= top + autoscroll_zone) {
        float t = std::clamp((top + autoscroll_zone - y) / autoscroll_zone, 0.0f, 1.0f);
        return 9 * t * t + 3;
    }
    if (y >= top + height - autoscroll_zone) {
        float t = std::clamp((y - (top + height - autoscroll_zone)) / autoscroll_zone, 0.0f, 1.0f);
        return -(9 * t * t + 3);
    }
    return std::nullopt;
}

// Makes one step, then calls itself on the next frame for as long as a drag is active and the
// pointer stays in a zone, so scrolling goes on while the pointer rests. `scheduled` must be the
// same flag across calls for one list: it limits many pointer moves within a frame to a single
// step.
void list_drag_autoscroll(ui::ListState list, std::shared_ptr<bool> scheduled, ui::Window& window, ui::Point pointer)
{
    ui::Bounds viewport = list.viewport_bounds();
    float top = viewport.origin.y, height = viewport.size.height;
    float max = std::max(list.max_scrollbar_offset(), 0.0f);
    // Nothing to scroll, or the list is not laid out yet.
    if (max <= 0 || height <= 0)
        return;
    std::optional<float> delta = autoscroll_delta(top, height, pointer.y);
    if (!delta || *scheduled)
        return;
    float current = list.scrollbar_offset();
    // From -100 a step of +12 gives -88; from -5 it stops at 0.
    float next = std::clamp(current + *delta, -max, 0.0f);
    if (next != current) {
        list.set_scrollbar_offset(next);
        window.refresh();
    } else if (next == 0 || next == -max) {
        // No further frame is requested here, so the loop ends; a later pointer move can start it
        // again.
        return; // at the end in that direction
    }
    *scheduled = true;
    window.on_next_frame([list, scheduled](ui::Window& w, ui::App&) {
        *scheduled = false;
        // The flag has to be cleared before this call, or the call would return at its own
        // `scheduled` check. The position is read afresh because the pointer may have moved since.
        if (w.has_active_drag())
            list_drag_autoscroll(list, scheduled, w, w.mouse_position());
    });
}

// With a maximum of 200, offset 0 shows only the right fade, -50 both and -200 only the left. A
// maximum of 0 shows neither.
HorizontalFades horizontal_fade_visibility(float offset_x, float max_offset_x)
{
    return { max_offset_x > 0 && offset_x < 0, max_offset_x > 0 && offset_x > -max_offset_x };
}

namespace {

// Written by the tracker in `horizontal_scroll_fades` and read by both fades when they paint.
struct HorizontalFadeState {
    float offset_x { 0 };
    float max_offset_x { 0 };
};

ui::AnyElement horizontal_fade(bool left, ui::Hsla colour, std::shared_ptr<HorizontalFadeState> state)
{
    // The same hue with zero alpha, so the gradient fades out without shifting towards another
    // colour.
    ui::Hsla clear = colour;
    clear.a = 0;
    return ui::canvas([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                      [left, colour, clear, state](ui::Bounds bounds, int&, ui::Window& w, ui::App&) {
                          // Decided while painting, not while building, because the offsets are
                          // only filled in once the tracker has run for this frame.
                          HorizontalFades v = horizontal_fade_visibility(state->offset_x, state->max_offset_x);
                          if (left ? !v.left : !v.right)
                              return;
                          // Solid at the outer edge, clear from 65 % of the fade's width inward.
                          ui::Fill fill = ui::linear_gradient(left ? 90 : 270, colour, 0, clear, 0.65f);
                          w.paint_quad(ui::PaintQuad { bounds, {}, fill, {}, {} });
                      })
        .absolute()
        .top(ui::px(0))
        .bottom(ui::px(0))
        .w(ui::px(24))
        .left(left ? ui::px(0) : ui::auto_length())
        .right(left ? ui::auto_length() : ui::px(0));
}

} // namespace

ui::AnyElement horizontal_scroll_fades(ui::AnyElement content, ui::ScrollHandle handle, std::optional<Rgba> colour,
                                       ui::App& app)
{
    ui::Hsla fade = to_hsla(colour.value_or(theme_colors(app).background));
    auto state = std::make_shared<HorizontalFadeState>();
    // Draws nothing and has no size; its first callback serves to copy the handle's offsets. As a
    // sibling placed after the content, it sees the values of the current frame.
    auto tracker = ui::canvas(
                       [handle, state](ui::Bounds, ui::Window&, ui::App&) {
                           state->offset_x = handle.offset().x;
                           state->max_offset_x = handle.max_offset().x;
                           return 0;
                       },
                       [](ui::Bounds, int&, ui::Window&, ui::App&) {})
                       .absolute()
                       .size(ui::px(0));
    return ui::div()
        .relative()
        .min_w(ui::px(0))
        .child(std::move(content))
        .child(std::move(tracker))
        .child(horizontal_fade(true, fade, state))
        .child(horizontal_fade(false, fade, state));
}

ui::Div vertical_scroll_root(const ui::ElementId& base_id, ui::Div content, ui::ScrollHandle handle,
                                    ui::Window& window, ui::App& app)
{
    // The scrolling element gets an id derived from the base one, which keeps it distinct from
    // `base_id` itself, passed on separately below.
    auto scrolling = std::move(content).id(ui::ElementId::child(base_id, "overflow-y-scrollbar-root"));
    return primitives::auto_vertical_scroll(std::move(scrolling), base_id, std::move(handle),
                                            tinted_palette(theme_colors(app).background, app), window, app);
}

ui::AnyElement dialog_scroll_body(const ui::ElementId& id, ui::Div body, ui::ScrollHandle handle, ui::Window& window,
                                  ui::App& app, ui::Pixels above)
{
    // A maximum and not a fixed height, so a short body keeps its own size and only a tall one
    // scrolls. `above` is extra height to leave free besides the dialog's chrome; in a very low
    // window the limit stops at 0 instead of going negative.
    body.style().max_height = ui::px(std::max(0.0f, window.viewport_size().height - dialog_chrome_height - above));
    // The bar lies over the body's right edge, within the 1 rem padding the dialogs give their fields.
    return vertical_scroll_root(id, std::move(body), std::move(handle), window, app);
}

} // namespace vh::app
