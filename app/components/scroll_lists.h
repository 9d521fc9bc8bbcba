// The application's scrolling pieces: long lists (a virtual list with the application scrollbar strip and edge
// fades), scrolling while an item is dragged near a list's edge, the horizontal edge fades of the tab strip, the
// scrollbar callback of a plain scroll area, and the vertical scroll root of pages and dialogs.
#pragma once

#include "app/theme/theme.h"
#include "primitives/scroll/scroll_area.h"
#include "ui/div.h"
#include "ui/list.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vh::app {

// The default scrollbar over a surface of this colour: the surface for the edge fades, thumbs mixed 18 %, 30 % and
// 42 % toward the theme's foreground (at rest, hovered, dragged). Lists and scroll roots pass the theme background.
primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, ui::App& app);
primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, const Rgba& foreground);

using ListRowRenderer = std::function<ui::AnyElement(size_t index, ui::Window&, ui::App&)>;
// A list of `count` rows; a count that differs from the list state's resets it to its top.
ui::AnyElement scrollable_list(size_t count, ui::ListState list, ui::App& app, ListRowRenderer row);

template<typename T, typename F>
ui::AnyElement scrollable_list(std::vector<T> items, ui::ListState list, ui::App& app, F render)
{
    auto shared = std::make_shared<std::vector<T>>(std::move(items));
    size_t count = shared->size();
    return scrollable_list(count, std::move(list), app, [shared, render = std::move(render)](size_t i, ui::Window& w, ui::App& a) {
        return render((*shared)[i], w, a);
    });
}

// The width a list's rows are laid out in: the list's own width from its last layout. Before its first layout
// (a new list) it is the window's width less the page's padding, and another frame is asked for, so the rows take
// the list's real width even when nothing else draws the window again.
float list_rows_width(const ui::ListState& list, ui::Window& window);

inline constexpr float autoscroll_zone = 48;
// The scroll step for a pointer at `pointer_y` over a list whose top is `top` and height `height`: positive toward
// the first row (top zone), negative toward the last, none outside both zones. The top zone wins where they meet.
std::optional<float> autoscroll_delta(float top, float height, float pointer_y);

// One auto-scroll step, then one per frame while a drag lasts and the pointer stays in a zone; `scheduled` keeps it
// to one step per frame.
void list_drag_autoscroll(ui::ListState list, std::shared_ptr<bool> scheduled, ui::Window& window, ui::Point pointer);

// A list container for views whose rows drag as T (hosts, snippets): every pointer move while a T is dragged runs
// one auto-scroll step of `list` with the view's `scheduled` cell.
template<typename T>
ui::AnyElement with_drag_autoscroll(ui::AnyElement list_element, ui::ListState list, std::shared_ptr<bool> scheduled)
{
    return ui::div()
        .flex()
        .flex_col()
        .flex_1()
        .size_full()
        .min_w(ui::px(0))
        .min_h(ui::px(0))
        .on_drag_move<T>([list = std::move(list), scheduled = std::move(scheduled)](const ui::DragMoveEvent<T>&,
                                                                                     ui::Window& w, ui::App&) {
            list_drag_autoscroll(list, scheduled, w, w.mouse_position());
        })
        .child(std::move(list_element));
}

// Left and right fades over a horizontally scrolling strip; the colour defaults to the theme background.
ui::AnyElement horizontal_scroll_fades(ui::AnyElement content, ui::ScrollHandle handle, std::optional<Rgba> colour,
                                       ui::App& app);
// Whether the left and the right fade show for a horizontal offset (0 or negative) and its largest extent.
struct HorizontalFades {
    bool left { false };
    bool right { false };
};
HorizontalFades horizontal_fade_visibility(float offset_x, float max_offset_x);

// The content scrolls vertically through `handle` with the application scrollbar over its right edge (taking no
// room); its id is (base_id, "overflow-y-scrollbar-root"). The returned root takes the place the caller gives it (a
// flex item's share).
ui::Div vertical_scroll_root(const ui::ElementId& base_id, ui::Div content, ui::ScrollHandle handle,
                                    ui::Window& window, ui::App& app);

// A dialog's body between its header and footer, scrolling through `handle` once it is taller than the window
// leaves it (the window's height less `dialog_chrome_height` for the header, footer and margins), so that the
// footer stays in view and a focused field scrolls into view. The scrollbar's 12 px gutter lies over the body's right
// edge: bodies pad their fields by more than that.
inline constexpr ui::Pixels dialog_chrome_height = 240;
// `above` is the height of what a dialog shows between its header and the body (a save error), taken from the body.
ui::AnyElement dialog_scroll_body(const ui::ElementId& id, ui::Div body, ui::ScrollHandle handle, ui::Window& window,
                                  ui::App& app, ui::Pixels above = 0);

} // namespace vh::app
