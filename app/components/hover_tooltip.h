// A text tooltip on any element: the app's tooltip overlay shows it once the pointer has rested on the element for
// 700 ms, a left press on the element hides it, and without the overlay (no window yet) nothing shows.
#pragma once

#include "primitives/overlay/tooltip_view.h"

#include <string>
#include <utility>

namespace vh::app {

template<typename E>
E with_hover_tooltip(E element, std::string text)
{
    return std::move(element).tooltip(primitives::text_tooltip(std::move(text)));
}

} // namespace vh::app
