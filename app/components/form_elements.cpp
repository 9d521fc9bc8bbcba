/*
 * Builds the shared elements and works out how a window draws its own frame. `window_backdrop`
 * asks `window_frame_for` whether a client frame applies and hands the answer to
 * `window_backdrop_with`, which reserves the margin and wraps the content. `resize_edge` serves
 * both the left press that starts a resize and the cursor shown while hovering, so the two agree
 * on where the zones lie. The spinner and the form builders keep no state; they read theme colours
 * when called, so a theme change shows once they are built again.
 */
#include "app/components/form_elements.h"

#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "ui/animation.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/text.h"
#include "ui/window_translucency.h"

#include <numbers>

namespace vh::app {

ui::AnyElement loading_spinner(ui::App& app, SpinnerLook look)
{
    // The colour is resolved here and captured by value, so the per-frame closure needs no access
    // to the theme.
    ui::Hsla colour = look.colour.value_or(to_hsla(theme_colors(app).muted_foreground));
    ui::Animation animation { std::chrono::seconds(1), true, ui::easing::ease_in_out };
    return ui::with_animation("loading-spinner", std::move(animation), [colour, look](float p) -> ui::AnyElement {
        primitives::Icon icon = primitives::Icon::named("loading-spinner");
        icon.colour = colour;
        if (look.size) {
            icon.style.width = *look.size;
            icon.style.height = *look.size;
        }
        if (look.margin_top)
            icon.style.margin_top = *look.margin_top;
        ui::Transformation t;
        // A quarter of the way (p = 0.25) gives 90 degrees; 0 and 360 look the same, so the repeat
        // shows no jump.
        t.rotate_degrees = 360.0f * p;
        icon.style.transform = t;
        return ui::component(std::move(icon));
    });
}

// Corners come before edges because they overlap: with inset 10 they are 15 px squares, so (12,
// 12) gives TopLeft although it lies outside both 10 px bands. (12, 300) in an 800 × 600 window is
// past the left band and in no corner, so it gives none.
std::optional<ui::ResizeEdge> resize_edge(ui::Tiling tiling, ui::Point pos, ui::Pixels inset, ui::Size size)
{
    float w = size.width, h = size.height, c = 1.5f * inset, x = pos.x, y = pos.y;
    // Quick exit for the middle, where most pointer positions fall; everything at least 1.5 ×
    // inset from each side is outside all zones.
    if (x >= c && x < w - c && y >= c && y < h - c)
        return std::nullopt;
    if (!tiling.top) {
        if (x >= 0 && x < c && y >= 0 && y < c)
            return ui::ResizeEdge::TopLeft;
        if (x >= w - c && x < w && y >= 0 && y < c)
            return ui::ResizeEdge::TopRight;
    }
    if (!tiling.bottom) {
        if (x >= 0 && x < c && y >= h - c && y < h)
            return ui::ResizeEdge::BottomLeft;
        if (x >= w - c && x < w && y >= h - c && y < h)
            return ui::ResizeEdge::BottomRight;
    }
    // Unlike the corner tests, these have no outer bound, so a pointer slightly outside the window
    // (y = -3) still counts as Top. With the top tiled, (5, 5) falls through to Left if that side
    // is free.
    if (!tiling.top && y < inset)
        return ui::ResizeEdge::Top;
    if (!tiling.bottom && y > h - inset)
        return ui::ResizeEdge::Bottom;
    if (!tiling.left && x < inset)
        return ui::ResizeEdge::Left;
    if (!tiling.right && x > w - inset)
        return ui::ResizeEdge::Right;
    return std::nullopt;
}

WindowFrame window_frame_for(ui::Window& window)
{
    ui::WindowDecorations d = window.window_decorations();
    WindowFrame frame;
    // The tiling below is filled in either way, but `window_backdrop_with` reads it only when
    // `client` is true.
    frame.client = d.kind == ui::WindowDecorations::Kind::Client && ui::window_has_alpha_surface(window);
    frame.tiling = d.tiling;
    return frame;
}

ui::AnyElement window_backdrop(ui::AnyElement content, ui::Window& window, const Rgba& border_colour)
{
    return window_backdrop_with(window_frame_for(window), std::move(content), window, border_colour);
}

namespace {

ui::Cursor resize_cursor(ui::ResizeEdge edge)
{
    switch (edge) {
    case ui::ResizeEdge::Top:
    case ui::ResizeEdge::Bottom: return ui::Cursor::ResizeUpDown;
    case ui::ResizeEdge::Left:
    case ui::ResizeEdge::Right: return ui::Cursor::ResizeLeftRight;
    case ui::ResizeEdge::TopLeft:
    case ui::ResizeEdge::BottomRight: return ui::Cursor::ResizeDiagonalNwSe;
    case ui::ResizeEdge::TopRight:
    case ui::ResizeEdge::BottomLeft: return ui::Cursor::ResizeDiagonalNeSw;
    }
    // Reached only for a value none of the cases names; without it control would run off the end
    // of the function.
    return ui::Cursor::Arrow;
}

// A corner is rounded only if both sides that meet there are free. Tiled on the left with r = 10,
// the two left corners get 0 and the two right ones 10.
ui::Corners<ui::Pixels> frame_corners(ui::Tiling t, ui::Pixels r)
{
    ui::Corners<ui::Pixels> c;
    c.top_left = (!t.top && !t.left) ? r : 0;
    c.top_right = (!t.top && !t.right) ? r : 0;
    c.bottom_right = (!t.bottom && !t.right) ? r : 0;
    c.bottom_left = (!t.bottom && !t.left) ? r : 0;
    return c;
}

} // namespace

ui::AnyElement window_backdrop_with(WindowFrame frame, ui::AnyElement content, ui::Window& window,
                                    const Rgba& border_colour)
{
    constexpr ui::Pixels inset = window_frame_inset;
    // Set on every build, the 0 included, so a margin from an earlier client frame does not linger
    // once the frame is gone.
    window.set_client_inset(frame.client ? inset : 0);
    auto outer = ui::div().id("window-backdrop").size_full();
    // Moves over the content stop here and do not reach the outer element's move handler, which
    // would otherwise refresh the window for each of them.
    auto inner = ui::div().size_full().cursor(ui::Cursor::Arrow).on_mouse_move(
        [](const ui::MouseMoveEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    if (!frame.client)
        return std::move(outer).child(std::move(inner).child(std::move(content)));

    ui::Tiling t = frame.tiling;
    // The chain's result is dropped because the builder calls change `outer` in place; the cast
    // alone moves nothing, and `outer` is still whole when it is returned below. Padding on the
    // free sides forms the resize margin, while on tiled sides the content reaches the window's
    // edge. The refresh on a move in the margin makes the cursor canvas paint again, which is
    // where the cursor is chosen.
    std::move(outer)
                .corner_radii(frame_corners(t, inset))
                .when(!t.top, [](ui::Div&& d) -> ui::Div&& { return std::move(d).pt(ui::px(inset)); })
                .when(!t.bottom, [](ui::Div&& d) -> ui::Div&& { return std::move(d).pb(ui::px(inset)); })
                .when(!t.left, [](ui::Div&& d) -> ui::Div&& { return std::move(d).pl(ui::px(inset)); })
                .when(!t.right, [](ui::Div&& d) -> ui::Div&& { return std::move(d).pr(ui::px(inset)); })
                .on_mouse_move([](const ui::MouseMoveEvent&, ui::Window& w, ui::App&) { w.refresh(); })
                .on_mouse_down(ui::MouseButton::Left, [t](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
                    // Read at the time of the press, as the window may have changed size since
                    // this element was built. The tiling, by contrast, is the one captured at
                    // build.
                    ui::Size size = w.viewport_size();
                    if (auto edge = resize_edge(t, e.position, inset, size))
                        w.start_window_resize(*edge);
                });
    // Also changed in place. The inner radii use the same rule as the outer ones, so tiled sides
    // stay square and without a border line. The shadow appears only when all four sides are free
    // and there is margin around the whole content to show it.
    std::move(inner)
                .border_color(to_hsla(border_colour))
                .corner_radii(frame_corners(t, inset))
                .when(!t.top, [](ui::Div&& d) -> ui::Div&& { return std::move(d).border_t(1); })
                .when(!t.bottom, [](ui::Div&& d) -> ui::Div&& { return std::move(d).border_b(1); })
                .when(!t.left, [](ui::Div&& d) -> ui::Div&& { return std::move(d).border_l(1); })
                .when(!t.right, [](ui::Div&& d) -> ui::Div&& { return std::move(d).border_r(1); })
                .when(!t.top && !t.bottom && !t.left && !t.right, [](ui::Div&& d) -> ui::Div&& {
                    return std::move(d).shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.4f), {}, 5, 0 } });
                });
    // The first callback registers a hitbox over the whole window, and the second uses its id to
    // set the cursor for the zone under the pointer. Outside the zones it sets nothing, which
    // leaves the content's own cursors in force.
    auto cursor_canvas = ui::canvas(
        [](ui::Bounds, ui::Window& w, ui::App&) {
            return w.insert_hitbox(ui::Bounds { {}, w.viewport_size() }, false);
        },
        [t](ui::Bounds, const ui::Hitbox& hitbox, ui::Window& w, ui::App&) {
            if (auto edge = resize_edge(t, w.mouse_position(), inset, w.viewport_size()))
                w.set_cursor_style(resize_cursor(*edge), hitbox.id);
        });
    // The canvas is the last child and absolutely positioned, so it takes no room from the
    // content.
    return std::move(outer)
        .child(std::move(inner).child(std::move(content)))
        .child(std::move(cursor_canvas).absolute().size_full());
}

namespace {

// One colour at three strengths: the text as given, the border at 0.2 alpha and the fill at 0.1.
// Those alphas replace the colour's own rather than scaling it.
ui::Div banner(const Rgba& colour)
{
    ui::Hsla c = to_hsla(colour);
    return ui::div()
        .w_full()
        .py(ui::rems(0.5f))
        .px(ui::rems(1))
        .rounded(8)
        .border(1)
        .text_size(ui::rems(0.875f))
        .font_weight(500)
        .text_center()
        .text_color(c)
        .bg(ui::Hsla { c.h, c.s, c.l, 0.1f })
        .border_color(ui::Hsla { c.h, c.s, c.l, 0.2f });
}

} // namespace

ui::AnyElement form_message_text(std::string message, ui::App& app)
{
    return banner(theme_colors(app).red).child(ui::text(std::move(message)));
}

ui::AnyElement form_field_error_text(std::string message, ui::App& app)
{
    return ui::div().text_size(ui::rems(0.875f)).text_color(to_hsla(theme_colors(app).red)).child(ui::text(std::move(message)));
}

ui::AnyElement form_success_text(std::string_view message, ui::App& app)
{
    // The view is copied into a string the element can own, so the caller's text need not outlive
    // the call.
    return banner(theme_colors(app).green).child(ui::text(std::string(message)));
}

ui::AnyElement form_field_label(std::string label, bool required, ui::App& app)
{
    return form_field_label(std::move(label), required, to_hsla(theme_colors(app).yellow));
}

ui::AnyElement form_field_label(std::string label, bool required, ui::Hsla marker)
{
    auto row = ui::div().flex().flex_row().text_size(ui::rems(0.875f)).font_weight(500).child(ui::text(std::move(label)));
    // The marker is a child of its own so that it can differ from the label in size and colour;
    // `row` is extended in place.
    if (required)
        std::move(row).child(ui::div().text_size(ui::rems(0.75f)).text_color(marker).child(ui::text("*")));
    return row;
}

// The free width goes between the two children, so the label sits at the left edge and the control
// at the right.
ui::AnyElement labeled_control_row(std::string label, ui::AnyElement control)
{
    return ui::div()
        .w_full()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(ui::rems(0.5f))
        .child(ui::text(std::move(label)))
        .child(std::move(control));
}

} // namespace vh::app
