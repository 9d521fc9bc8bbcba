/*
 * Holds the parts of the router that do not depend on the route type: ids, eased progress and the
 * stacking of two views. The router id and epoch together key the transition state, so neither two
 * routers nor two transitions of one router share progress.
 */
#include "primitives/router/router.h"

#include "ui/animation.h"
#include "ui/div.h"
#include "ui/primitive_alpha.h"
#include "ui/transition.h"

#include <algorithm>
#include <atomic>

namespace vh::primitives {

// The atomic step keeps ids distinct even when routers are created on several threads.
uint64_t next_router_id()
{
    static std::atomic<uint64_t> next { 1 };
    return next.fetch_add(1);
}

float router_progress(ui::Window& window, uint64_t router_id, uint64_t epoch, ui::Duration duration)
{
    // A new epoch is a new key, so every transition starts from zero.
    ui::ElementId id = ui::ElementId::child(ui::ElementId("router-transition", int64_t(router_id)),
                                            "epoch-" + std::to_string(epoch));
    float p = ui::use_transition_f32(window, id, duration, ui::easing::ease_out_quint, 1.0f, 0.0f);
    return std::clamp(p, 0.0f, 1.0f);
}

ui::AnyElement router_layers(ui::AnyView previous, ui::AnyView current, RouteTransitionKind kind, float progress)
{
    auto layer = [] { return ui::div().absolute().inset(ui::px(0)).flex().items_center().justify_center(); };
    ui::AnyElement incoming;
    // Fade passes progress to primitive_alpha, while the other kind sets it as the opacity of the
    // whole layer.
    if (kind == RouteTransitionKind::Fade)
        incoming = ui::primitive_alpha(progress, layer().child(ui::view_element(std::move(current))));
    else
        incoming = layer().opacity(progress).child(ui::view_element(std::move(current)));
    return ui::div()
        .relative()
        .size_full()
        .overflow_hidden()
        .child(layer().child(ui::view_element(std::move(previous))))
        .child(std::move(incoming));
}

} // namespace vh::primitives
