// The screen router: the current route with back and forward histories, a table of views per route, the view of
// the current route built on demand (and anew after every change), and a fade of the incoming view over the
// outgoing one on every animated change. One router per route type can be installed as an app global.
#pragma once

#include "base/check.h"
#include "ui/app.h"
#include "ui/fatal.h"
#include "ui/time.h"
#include "ui/window.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vh::primitives {

enum class RouteTransitionKind : uint8_t {
    Fade,      // every primitive's alpha follows the progress
    LayerFade, // the layer is blended as one unit
};

// Left at its defaults, this is a 200 ms blend of the whole layer.
struct RouteTransition {
    ui::Duration duration { std::chrono::milliseconds(200) };
    RouteTransitionKind kind { RouteTransitionKind::LayerFade };
    bool operator==(const RouteTransition&) const = default;
};

// Says how one navigation is animated. Default takes the router's default_transition, which
// changes the view at once when unset; Instant skips even a default that is set; custom is read
// only for Kind::Custom.
struct TransitionChoice {
    enum class Kind : uint8_t { Default, Instant, Custom } kind { Kind::Default };
    RouteTransition custom;
    static TransitionChoice default_() { return {}; }
    static TransitionChoice instant() { return { Kind::Instant, {} }; }
    static TransitionChoice with(RouteTransition t) { return { Kind::Custom, t }; }
};

// The route is read only for Push and Replace. Back and Forward take theirs from the histories and
// fill this field from empty braces, which R must allow.
template<typename R>
struct Navigation {
    enum class Kind : uint8_t { Push, Replace, Back, Forward } kind;
    R route {};
    static Navigation push(R r) { return { Kind::Push, std::move(r) }; }
    static Navigation replace(R r) { return { Kind::Replace, std::move(r) }; }
    static Navigation back() { return { Kind::Back, {} }; }
    static Navigation forward() { return { Kind::Forward, {} }; }
};

// A fresh id per router, from 1.
uint64_t next_router_id();
// The eased progress of the transition of `epoch`, starting from zero at its first frame.
float router_progress(ui::Window& window, uint64_t router_id, uint64_t epoch, ui::Duration duration);
// The outgoing view fully opaque, the incoming one above it at `progress`.
ui::AnyElement router_layers(ui::AnyView previous, ui::AnyView current, RouteTransitionKind kind, float progress);

// Navigation and drawing meet in the cached views. navigate moves the current view to
// previous_view and leaves the cache empty, the next render builds the new route's view and layers
// it over the old one, and the end of the transition drops the old view. R must be copyable and
// comparable with ==.
template<typename R>
class Router {
public:
    using Builder = std::function<ui::AnyView(const R&, ui::App&)>;

    explicit Router(R initial) : current_route(std::move(initial)), router_id(next_router_id()) {}

    void route(R value, std::function<ui::AnyView(ui::App&)> builder)
    {
        // Entries are tried in order of registration and the first match wins, so a second entry
        // for the same value is never reached.
        m_routes.push_back(Entry { [value = std::move(value)](const R& r) { return r == value; },
                                   [builder = std::move(builder)](const R&, ui::App& app) { return builder(app); } });
    }
    // A route that carries data: `extract` yields the payload of its variant, or nothing for other routes.
    template<typename P>
    void route_variant(std::function<const P*(const R&)> extract, std::function<ui::AnyView(const P&, ui::App&)> builder)
    {
        // The extractor runs once to match and again to build, so it must give the same answer
        // both times for one route. The payload pointer is needed only while the builder runs.
        m_routes.push_back(Entry { [extract](const R& r) { return extract(r) != nullptr; },
                                   [extract, builder = std::move(builder)](const R& r, ui::App& app) {
                                       const P* payload = extract(r);
                                       vh::check(payload != nullptr, "variant extractor returned None");
                                       return builder(*payload, app);
                                   } });
    }
    void set_default_transition(std::optional<RouteTransition> t) { default_transition = t; }

    // True when the route changed.
    bool navigate(Navigation<R> nav, TransitionChoice choice, ui::Context<Router>& cx)
    {
        // Must come before the route changes: it makes sure that the outgoing route has a view to
        // fade from, even if it was never rendered. It also runs when the call then returns false.
        resolve_view(cx.app());
        std::optional<RouteTransition> transition;
        if (choice.kind == TransitionChoice::Kind::Default)
            transition = default_transition;
        else if (choice.kind == TransitionChoice::Kind::Custom)
            transition = choice.custom;
        // After pushing B and C from A, back holds A, B. Back makes B current, with A in back and
        // C in forward; pushing D from there gives A, B in back and empties forward. Back and
        // Forward do not compare routes, so they report a change even if the entry equals the
        // current route.
        switch (nav.kind) {
        case Navigation<R>::Kind::Push:
            if (nav.route == current_route)
                return false;
            back_history.push_back(std::exchange(current_route, std::move(nav.route)));
            forward_history.clear();
            break;
        case Navigation<R>::Kind::Replace:
            if (nav.route == current_route)
                return false;
            // The replaced route goes into neither history, so Back leads to the route before it.
            current_route = std::move(nav.route);
            forward_history.clear();
            break;
        case Navigation<R>::Kind::Back:
            if (back_history.empty())
                return false;
            forward_history.push_back(std::exchange(current_route, std::move(back_history.back())));
            back_history.pop_back();
            break;
        case Navigation<R>::Kind::Forward:
            if (forward_history.empty())
                return false;
            back_history.push_back(std::exchange(current_route, std::move(forward_history.back())));
            forward_history.pop_back();
            break;
        }
        // Runs only once the route has changed, as the early returns above must leave views and
        // epoch untouched.
        start_transition(transition);
        cx.notify();
        return true;
    }

    ui::AnyElement render(ui::Window& window, ui::Context<Router>& cx)
    {
        // Resolved first because every path below needs it; after a navigation this is where the
        // new view is built.
        ui::AnyView view = resolve_view(cx.app());
        if (!active_transition)
            return ui::view_element(view);
        if (!previous_view) {
            end_transition();
            return ui::view_element(view);
        }
        float p = 0;
        // The first frame shows the incoming view at 0 without asking for progress, and requests
        // another frame in which the transition begins. The work of building the new view thus
        // falls before the start.
        if (restart_pending) {
            restart_pending = false;
            window.request_animation_frame();
        } else {
            p = router_progress(window, router_id, epoch, active_transition->duration);
            // Close enough to 1 counts as finished, which releases the outgoing view and returns
            // the current one without layers.
            if (p >= 0.999f) {
                end_transition();
                return ui::view_element(view);
            }
        }
        return router_layers(*previous_view, view, active_transition->kind, p);
    }

    // In both histories the last element is the nearest step.
    std::vector<R> back_history;
    std::vector<R> forward_history;
    std::optional<RouteTransition> default_transition;
    std::optional<RouteTransition> active_transition;
    std::optional<ui::AnyView> current_view;
    std::optional<ui::AnyView> previous_view;
    // Grows by one per animated change and keys the progress; an instant change leaves it alone.
    uint64_t epoch { 0 };
    bool restart_pending { false };
    R current_route;
    uint64_t router_id;

private:
    struct Entry {
        std::function<bool(const R&)> matches;
        Builder build;
    };

    // Builds at most once per route change and then answers from current_view. A route that no
    // entry matches is fatal.
    ui::AnyView resolve_view(ui::App& app)
    {
        if (current_view)
            return *current_view;
        for (const auto& e : m_routes) {
            if (e.matches(current_route)) {
                current_view = e.build(current_route, app);
                return *current_view;
            }
        }
        vh::fatal("no view registered for current route in " + ui::type_name<R>());
    }
    void start_transition(std::optional<RouteTransition> t)
    {
        // Emptying the cache is what makes the next resolve_view build for the new route.
        std::optional<ui::AnyView> taken = std::exchange(current_view, std::nullopt);
        // An instant change also drops a fade that is still running.
        if (!t) {
            previous_view.reset();
            active_transition.reset();
            restart_pending = false;
            return;
        }
        // If a fade from A to B is interrupted by C, B becomes the outgoing view at full opacity,
        // A is dropped, and the new epoch starts the progress from zero.
        active_transition = t;
        restart_pending = taken.has_value();
        previous_view = std::move(taken);
        ++epoch;
    }
    void end_transition()
    {
        active_transition.reset();
        previous_view.reset();
        restart_pending = false;
    }

    std::vector<Entry> m_routes;
};

// Being a template, it gives each route type a global type of its own, so routers for different
// route types can be installed side by side.
template<typename R>
struct RouterGlobal {
    ui::Entity<Router<R>> router;
};

template<typename R>
void install_global_router(ui::App& app, ui::Entity<Router<R>> router)
{
    app.set_global(RouterGlobal<R> { std::move(router) });
}

template<typename R>
ui::Entity<Router<R>> global_router(ui::App& app)
{
    // A router must be installed for exactly this R beforehand; otherwise the call ends in the
    // fatal error below.
    if (auto* g = app.try_global<RouterGlobal<R>>())
        return g->router;
    vh::fatal("global router for route type " + ui::type_name<R>() + " is not installed; call install_global_router first");
}

} // namespace vh::primitives
