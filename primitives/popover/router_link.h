// The click listener of a link button that switches screens: while the button is enabled it keeps the focus where
// it is and asks the app's router of the route type to push the captured route with the given transition; a
// disabled link's click does nothing and travels on.
#pragma once

#include "primitives/router/router.h"
#include "ui/interactivity.h"

#include <memory>

namespace vh::primitives {

template<typename R>
ui::Listener<ui::ClickEvent> router_link(std::shared_ptr<bool> disabled, R route,
                                         TransitionChoice transition = TransitionChoice::default_())
{
    return [disabled = std::move(disabled), route = std::move(route), transition](const ui::ClickEvent&, ui::Window& w,
                                                                                  ui::App& a) {
        if (*disabled)
            return;
        w.prevent_default();
        global_router<R>(a).update(a, [&](Router<R>& router, ui::Context<Router<R>>& cx) {
            (void)router.navigate(Navigation<R>::push(route), transition, cx);
        });
    };
}

} // namespace vh::primitives
