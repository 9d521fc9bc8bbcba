// The App owns every entity, global, window and subscription, and runs the effect cycle: notices (notify, emit,
// release, global change, created) are queued during an update and delivered in order when the outermost update
// ends. Context<T> is the App seen from inside one entity's update.
#pragma once

#include "base/result.h"
#include "ui/action.h"
#include "ui/asset_bytes.h"
#include "ui/dispatcher.h"
#include "ui/entity.h"
#include "ui/expected.h"
#include "ui/fatal.h"
#include "ui/subscription.h"
#include "ui/task.h"
#include "ui/unique_function.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace vh::ui {

class App;
class AsyncApp;
class Window;
class Platform;
template<typename T>
class Context;
template<typename V>
class WindowHandle;
struct KeyBinding;
class Keymap;
struct Menu;
struct KeyDownEvent;
struct Keystroke;

namespace detail {
struct AppState;
struct NotifyEffect;
struct EmitEffect;
struct ReleaseEffect;
struct GlobalEffect;
struct CreatedEffect;
struct DeferEffect;
struct ActivateEffect;

enum class SubscriptionKind : uint8_t { Observe, Emit, Release, Global, Created, Quit, QuitRequest };

// Erased callback: (app, payload) -> keep. Payload is the event (Emit), the value (Release) or null.
using ErasedCallback = UniqueFunction<bool(App&, void*)>;

struct ActionPayload {
    const Action* action;
    bool handled { false };
    bool propagate { false };
};

template<typename F, typename... Args>
bool call_keep(F& fn, Args&&... args)
{
    if constexpr (std::is_same_v<std::invoke_result_t<F&, Args...>, bool>)
        return fn(std::forward<Args>(args)...);
    else {
        fn(std::forward<Args>(args)...);
        return true;
    }
}
} // namespace detail

class App {
public:
    explicit App(std::unique_ptr<Dispatcher> dispatcher);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Creates the platform application and its event loop, calls on_launch, runs until quit or the last window
    // closes. Returns the process exit code.
    static int run(UniqueFunction<void(App&)> on_launch);
    void quit();
    bool is_quitting() const;
    // Quitting waits for these tasks.
    Subscription on_quit(UniqueFunction<Task<void>(App&)> fn);
    // The user's quit (a Quit command or menu item): asks each "may quit?" hook in the order they were added and
    // quits only when every one allows it. A hook that answers false holds the quit; the hooks after it are not
    // asked. A hook that holds it to ask the user calls resume_quit() once the answer allows it.
    void request_quit();
    Subscription on_quit_requested(UniqueFunction<bool(App&)> may_quit);
    // Asks the hooks again for the newest request_quit() or restart(), as that call did.
    void resume_quit();
    // Restart: asked of the hooks as request_quit() is, then quit, then start `path` (or this executable) with no
    // arguments after this process exits.
    void set_restart_path(std::string path);
    void restart();
    const std::string& restart_path() const;

    // Assets (icons, fonts, theme documents) come from one replaceable source.
    struct AssetSource {
        std::function<std::optional<AssetBytes>(std::string_view path)> load;
        std::function<std::vector<std::string>(std::string_view prefix)> list;
    };
    void set_asset_source(AssetSource source);
    std::optional<AssetBytes> load_asset(std::string_view path) const;
    std::vector<std::string> list_assets(std::string_view prefix) const;

    // The app's HTTP client lives in one replaceable slot. ui/ never sees its type: the app stores its own client
    // and gets it back by type; `fetch` (optional) loads a URL's bytes for URL images and runs on a background
    // thread. Holders keep a replaced client alive until they finish.
    using HttpFetch = std::function<vh::Result<std::vector<uint8_t>>(const std::string& url)>;
    template<typename C>
    void set_http_client(std::shared_ptr<C> client, HttpFetch fetch = {})
    {
        auto type = client ? std::type_index(typeid(C)) : std::type_index(typeid(void));
        set_http_client_erased(std::shared_ptr<void>(std::move(client)), type, std::move(fetch));
    }
    // Null when the slot is empty or holds another type.
    template<typename C>
    std::shared_ptr<C> http_client() const
    {
        return std::static_pointer_cast<C>(http_client_erased(std::type_index(typeid(C))));
    }
    void clear_http_client() { set_http_client_erased(nullptr, std::type_index(typeid(void)), {}); }
    // The slot's fetch function (empty when none); copy it into a background job.
    HttpFetch http_fetch() const;

    Dispatcher& dispatcher();
    Platform& platform();
    void set_platform(std::unique_ptr<Platform> platform);

    // --- entities --------------------------------------------------------------------------------------------
    template<typename T, typename F>
    Entity<T> new_entity(F&& build);
    template<typename T>
    const T& read(const Entity<T>& entity);
    template<typename T, typename F>
    auto update_entity(const Entity<T>& entity, F&& fn);
    bool entity_exists(EntityId id) const;
    size_t entity_count() const;

    void notify(EntityId id);
    template<typename E>
    void emit_from(EntityId emitter, E event);

    // fn(Entity<T>, App&) -> void | bool keep
    template<typename T, typename F>
    Subscription observe(const Entity<T>& entity, F fn);
    // fn(Entity<T>, const E&, App&) -> void | bool keep
    template<typename E, typename T, typename F>
    Subscription subscribe(const Entity<T>& entity, F fn);
    // fn(T&, Window*, Context<T>&) for every new T.
    template<typename T, typename F>
    Subscription observe_new(F fn);
    // fn(T&, App&) when the entity is released.
    template<typename T, typename F>
    Subscription observe_release(const Entity<T>& entity, F fn);

    // --- effect cycle ----------------------------------------------------------------------------------------
    // Runs fn(App&) as one update; effects flush when the outermost update ends.
    template<typename F>
    auto update(F&& fn) -> std::invoke_result_t<F&, App&>;
    void defer(UniqueFunction<void(App&)> fn);
    void flush_effects();

    // --- globals ---------------------------------------------------------------------------------------------
    template<typename G>
    void set_global(G value);
    template<typename G>
    G& global();
    template<typename G>
    bool has_global() const;
    template<typename G>
    G* try_global();
    template<typename G>
    std::optional<G> remove_global();
    template<typename G, typename F>
    auto update_global(F&& fn);
    template<typename G, typename F>
    Subscription observe_global(F fn);
    // Tells G's observers that it changed in place (through global<G>()).
    template<typename G>
    void notify_global() { update([](App& app) { app.notify_global(typeid(G)); }); }
    // Replaces the global while fn runs, without notifying anyone (theme scopes during paint).
    template<typename G, typename F>
    auto with_global_override(G value, F&& fn);

    // --- executors -------------------------------------------------------------------------------------------
    // fn(AsyncApp) -> Task<R>; the first step runs on the next loop turn.
    template<typename F>
    auto spawn(F fn);
    template<typename F>
    auto background_spawn(F job) { return ui::background_spawn(dispatcher(), std::move(job)); }
    TimerAwaiter timer(Duration d) { return TimerAwaiter { &dispatcher(), d }; }
    Instant now() { return dispatcher().now(); }
    AsyncApp to_async();
    // Any thread.
    void post_to_ui(Runnable job);

    // --- windows (window.h) ----------------------------------------------------------------------------------
    std::vector<Window*> windows() const;
    Window* active_window() const;
    Window* window_by_id(uint64_t id) const;
    void refresh_windows();

    // --- actions, key bindings, menus -------------------------------------------------------------------------
    // Appends bindings and refreshes the windows.
    void bind_keys(std::vector<KeyBinding> bindings);
    void clear_key_bindings();
    const Keymap& keymap() const;
    std::vector<const KeyBinding*> bindings_for_action(const Action& action) const;
    // fn(const A&, App&): the global handler, after the focused path.
    template<typename A, typename F>
    Subscription on_action(F fn)
    {
        return Subscription(link(), add_subscription(detail::SubscriptionKind::Global, 3, typeid(A), 0,
                                                     [fn = std::move(fn)](App& app, void* payload) mutable {
                                                         auto* p = static_cast<detail::ActionPayload*>(payload);
                                                         p->handled = true;
                                                         fn(static_cast<const A&>(*p->action), app);
                                                         return true;
                                                     }));
    }
    // Runs for every key-down in any window before bindings and listeners; returning false stops the key.
    Subscription intercept_keystrokes(UniqueFunction<bool(const KeyDownEvent&, Window&, App&)> fn);
    // Runs after every key-down's dispatch, with the action it triggered (if any).
    Subscription observe_keystrokes(UniqueFunction<void(const Keystroke&, const Action*, Window&, App&)> fn);
    bool dispatch_global_action(const Action& action);
    // Consulted before the global handlers (of a window's dispatch or dispatch_global_action) hear an action: while
    // it answers false they do not, and the action counts as unhandled (a key goes on to the focused element's own
    // listeners). Elements' own action handlers are not gated. An empty gate lets everything through.
    void set_action_gate(std::function<bool(const Action&, App&)> gate);
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const;

    // --- internals used by the templates -----------------------------------------------------------------------
    detail::AppState& state() { return *m_state; }
    std::weak_ptr<detail::AppLink> link() const;
    void set_http_client_erased(std::shared_ptr<void> client, std::type_index type, HttpFetch fetch);
    std::shared_ptr<void> http_client_erased(std::type_index type) const;
    EntityId reserve_entity_id();
    // A strong handle to a live entity, or null.
    std::shared_ptr<detail::EntityToken> entity_token(EntityId id);
    std::shared_ptr<detail::EntityToken> make_token(EntityId id, const std::type_info& type);
    void insert_entity(EntityId id, const std::type_info& type, std::unique_ptr<detail::EntityBox> box);
    detail::EntityBox& entity_box(EntityId id, const std::type_info& type);
    std::unique_ptr<detail::EntityBox> lease_entity(EntityId id, const std::type_info& type);
    void end_lease(EntityId id, std::unique_ptr<detail::EntityBox> box);
    void begin_update();
    void end_update();
    void queue_emit(EntityId emitter, std::type_index type, std::shared_ptr<void> event);
    void queue_created(std::type_index type, EntityId id, Window* window);
    uint64_t add_subscription(detail::SubscriptionKind kind, uint64_t key, std::type_index type, EntityId owner,
                              detail::ErasedCallback cb);
    void remove_subscription(uint64_t id);
    detail::EntityBox* global_box(std::type_index type, const char* what);
    void set_global_box(std::type_index type, std::unique_ptr<detail::EntityBox> box, bool notify);
    std::unique_ptr<detail::EntityBox> take_global_box(std::type_index type, bool for_lease);
    void restore_global_box(std::type_index type, std::unique_ptr<detail::EntityBox> box);
    void notify_global(std::type_index type);
    void register_window(std::unique_ptr<Window> window);
    void unregister_window(Window* window);

    void deliver(detail::SubscriptionKind kind, uint64_t key, std::type_index type, void* payload);

private:
    // Quits (or restarts, as the newest request asked) once no "may quit?" hook holds it.
    void quit_if_allowed();
    void apply_effect(detail::NotifyEffect& e);
    void apply_effect(detail::EmitEffect& e);
    void apply_effect(detail::ReleaseEffect& e);
    void apply_effect(detail::GlobalEffect& e);
    void apply_effect(detail::CreatedEffect& e);
    void apply_effect(detail::DeferEffect& e);
    void apply_effect(detail::ActivateEffect& e);
    void invalidate_views_of(EntityId id);
    void invalidate_all_views();
    void after_flush();
    void destroy_windows();

    std::unique_ptr<detail::AppState> m_state;
};

// The App as a weak handle for tasks: every step re-enters through update, which fails once the App is gone.
class AsyncApp {
public:
    AsyncApp() = default;
    explicit AsyncApp(std::weak_ptr<detail::AppLink> link, Dispatcher* dispatcher)
        : m_link(std::move(link)), m_dispatcher(dispatcher)
    {
    }

    template<typename F>
    auto update(F&& fn) -> Expected<std::invoke_result_t<F&, App&>, AppGone>
    {
        auto link = m_link.lock();
        if (!link || !link->app)
            return AppGone {};
        using R = std::invoke_result_t<F&, App&>;
        if constexpr (std::is_void_v<R>) {
            link->app->update(fn);
            return {};
        } else {
            return link->app->update(fn);
        }
    }
    // fn(V&, Window&, Context<V>&) -> R, as WindowHandle::update: refused with AppGone once the app is gone and with
    // WindowNotFound once the window is closed.
    template<typename V, typename F>
    auto update_window(const WindowHandle<V>& handle, F&& fn)
        -> Expected<std::invoke_result_t<F&, V&, Window&, Context<V>&>, WindowRefusal>
    {
        using R = std::invoke_result_t<F&, V&, Window&, Context<V>&>;
        auto link = m_link.lock();
        if (!link || !link->app)
            return WindowRefusal(AppGone {});
        auto result = handle.update(*link->app, fn);
        if (!result.has_value())
            return WindowRefusal(result.error());
        if constexpr (std::is_void_v<R>)
            return {};
        else
            return std::move(result).value();
    }
    // Only valid while the app lives; for timers and spawning from a task.
    TimerAwaiter timer(Duration d) const { return TimerAwaiter { m_dispatcher, d }; }
    template<typename F>
    auto background_spawn(F job) const { return ui::background_spawn(*m_dispatcher, std::move(job)); }
    Instant now() const { return m_dispatcher->now(); }
    bool is_alive() const
    {
        auto link = m_link.lock();
        return link && link->app;
    }

private:
    std::weak_ptr<detail::AppLink> m_link;
    Dispatcher* m_dispatcher { nullptr };
};

// The App from inside an update of entity T.
template<typename T>
class Context {
public:
    Context(App& app, WeakEntity<T> self) : m_app(app), m_self(std::move(self)) {}

    App& app() { return m_app; }
    operator App&() { return m_app; }
    EntityId entity_id() const { return m_self.id(); }
    const WeakEntity<T>& weak_entity() const { return m_self; }
    Entity<T> entity() const
    {
        auto e = m_self.upgrade();
        if (!e)
            fatal("entity of type " + type_name<T>() + " is being released");
        return *e;
    }

    void notify() { m_app.notify(m_self.id()); }
    template<typename E>
    void emit(E event) { m_app.emit_from(m_self.id(), std::move(event)); }

    // fn(T&, Entity<U>, Context<T>&) -> void | bool
    template<typename U, typename F>
    Subscription observe(const Entity<U>& other, F fn)
    {
        WeakEntity<U> weak_other = other.downgrade();
        return Subscription(m_app.link(),
                            m_app.add_subscription(detail::SubscriptionKind::Observe, other.id(), typeid(void),
                                                   m_self.id(), [self = m_self, weak_other, fn = std::move(fn)](App& app, void*) mutable {
                                                       auto o = weak_other.upgrade();
                                                       if (!o)
                                                           return false;
                                                       auto r = self.update(app, [&](T& t, Context<T>& cx) {
                                                           return detail::call_keep(fn, t, *o, cx);
                                                       });
                                                       return r.has_value() && *r;
                                                   }));
    }
    // fn(T&, Entity<U>, const E&, Context<T>&) -> void | bool
    template<typename E, typename U, typename F>
    Subscription subscribe(const Entity<U>& emitter, F fn)
    {
        WeakEntity<U> weak_emitter = emitter.downgrade();
        return Subscription(
            m_app.link(),
            m_app.add_subscription(detail::SubscriptionKind::Emit, emitter.id(), typeid(E), m_self.id(),
                                   [self = m_self, weak_emitter, fn = std::move(fn)](App& app, void* event) mutable {
                                       auto o = weak_emitter.upgrade();
                                       if (!o)
                                           return false;
                                       auto r = self.update(app, [&](T& t, Context<T>& cx) {
                                           return detail::call_keep(fn, t, *o, *static_cast<const E*>(event), cx);
                                       });
                                       return r.has_value() && *r;
                                   }));
    }
    // fn(T&, App&) when this entity is released.
    template<typename F>
    Subscription on_release(F fn)
    {
        return Subscription(m_app.link(),
                            m_app.add_subscription(detail::SubscriptionKind::Release, m_self.id(), typeid(void), 0,
                                                   [fn = std::move(fn)](App& app, void* value) mutable {
                                                       fn(*static_cast<T*>(value), app);
                                                       return false;
                                                   }));
    }
    // fn(T&, Context<T>&) whenever global G changes.
    template<typename G, typename F>
    Subscription observe_global(F fn)
    {
        return Subscription(m_app.link(),
                            m_app.add_subscription(detail::SubscriptionKind::Global, 0, typeid(G), m_self.id(),
                                                   [self = m_self, fn = std::move(fn)](App& app, void*) mutable {
                                                       auto r = self.update(app, [&](T& t, Context<T>& cx) {
                                                           return detail::call_keep(fn, t, cx);
                                                       });
                                                       return r.has_value() && *r;
                                                   }));
    }

    // fn(WeakEntity<T>, AsyncApp) -> Task<R>
    template<typename F>
    auto spawn(F fn)
    {
        return m_app.spawn([self = m_self, fn = std::move(fn)](AsyncApp cx) mutable { return fn(self, cx); });
    }
    // fn(T&, Context<T>&) at the end of this effect cycle, if the entity still lives.
    template<typename F>
    void defer(F fn)
    {
        m_app.defer([self = m_self, fn = std::move(fn)](App& app) mutable {
            (void)self.update(app, [&](T& t, Context<T>& cx) { fn(t, cx); });
        });
    }

    // Forwarded App calls.
    template<typename U, typename F>
    Entity<U> new_entity(F&& build) { return m_app.template new_entity<U>(std::forward<F>(build)); }
    template<typename G>
    G& global() { return m_app.template global<G>(); }
    template<typename G>
    bool has_global() const { return m_app.template has_global<G>(); }
    template<typename G>
    void set_global(G value) { m_app.set_global(std::move(value)); }
    TimerAwaiter timer(Duration d) { return m_app.timer(d); }
    Instant now() { return m_app.now(); }
    template<typename F>
    auto background_spawn(F job) { return m_app.background_spawn(std::move(job)); }
    void refresh_windows() { m_app.refresh_windows(); }

private:
    App& m_app;
    WeakEntity<T> m_self;
};

namespace detail {

struct AppGlobalTag {};

} // namespace detail

// ---- template definitions --------------------------------------------------------------------------------------

template<typename T, typename F>
Entity<T> App::new_entity(F&& build)
{
    // The slot is reserved first so the constructor already has its own weak handle.
    EntityId id = reserve_entity_id();
    auto token = make_token(id, typeid(T));
    Entity<T> entity(token);
    begin_update();
    auto box = std::make_unique<detail::TypedBox<T>>();
    Context<T> cx(*this, entity.downgrade());
    if constexpr (std::is_invocable_v<F&, Context<T>&>)
        box->value.emplace(build(cx));
    else
        box->value.emplace(build());
    insert_entity(id, typeid(T), std::move(box));
    queue_created(typeid(T), id, nullptr);
    end_update();
    return entity;
}

template<typename T>
const T& App::read(const Entity<T>& entity)
{
    auto& box = entity_box(entity.id(), typeid(T));
    return *static_cast<detail::TypedBox<T>&>(box).value;
}

template<typename T, typename F>
auto App::update_entity(const Entity<T>& entity, F&& fn)
{
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    auto box = lease_entity(entity.id(), typeid(T));
    begin_update();
    Context<T> cx(*this, entity.downgrade());
    T& value = *static_cast<detail::TypedBox<T>&>(*box).value;
    if constexpr (std::is_void_v<R>) {
        fn(value, cx);
        end_lease(entity.id(), std::move(box));
        end_update();
    } else {
        R r = fn(value, cx);
        end_lease(entity.id(), std::move(box));
        end_update();
        return r;
    }
}

template<typename T>
const T& Entity<T>::read(App& app) const
{
    return app.read(*this);
}

template<typename T>
template<typename F>
auto Entity<T>::update(App& app, F&& fn) const
{
    return app.update_entity(*this, std::forward<F>(fn));
}

template<typename T>
template<typename F>
auto WeakEntity<T>::update(App& app, F&& fn) const
{
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    auto strong = upgrade();
    if (!strong || !app.entity_exists(m_id))
        return Expected<R, EntityReleased>(EntityReleased {});
    if constexpr (std::is_void_v<R>) {
        app.update_entity(*strong, std::forward<F>(fn));
        return Expected<R, EntityReleased>();
    } else {
        return Expected<R, EntityReleased>(app.update_entity(*strong, std::forward<F>(fn)));
    }
}

template<typename T>
template<typename F>
auto WeakEntity<T>::read_with(App& app, F&& fn) const
{
    using R = std::invoke_result_t<F&, const T&, App&>;
    auto strong = upgrade();
    if (!strong || !app.entity_exists(m_id))
        return Expected<R, EntityReleased>(EntityReleased {});
    if constexpr (std::is_void_v<R>) {
        fn(strong->read(app), app);
        return Expected<R, EntityReleased>();
    } else {
        return Expected<R, EntityReleased>(fn(strong->read(app), app));
    }
}

template<typename E>
void App::emit_from(EntityId emitter, E event)
{
    queue_emit(emitter, typeid(E), std::make_shared<E>(std::move(event)));
}

template<typename T, typename F>
Subscription App::observe(const Entity<T>& entity, F fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Observe, entity.id(), typeid(void), 0,
                                                 [weak = entity.downgrade(), fn = std::move(fn)](App& app, void*) mutable {
                                                     auto e = weak.upgrade();
                                                     return e && detail::call_keep(fn, *e, app);
                                                 }));
}

template<typename E, typename T, typename F>
Subscription App::subscribe(const Entity<T>& entity, F fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Emit, entity.id(), typeid(E), 0,
                                                 [weak = entity.downgrade(), fn = std::move(fn)](App& app, void* ev) mutable {
                                                     auto e = weak.upgrade();
                                                     return e && detail::call_keep(fn, *e, *static_cast<const E*>(ev), app);
                                                 }));
}

template<typename T, typename F>
Subscription App::observe_new(F fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Created, 0, typeid(T), 0,
                                                 [fn = std::move(fn)](App& app, void* payload) mutable {
                                                     auto* created = static_cast<std::pair<EntityId, Window*>*>(payload);
                                                     auto token = app.entity_token(created->first);
                                                     if (!token)
                                                         return true;
                                                     (void)Entity<T>(token).update(app, [&](T& value, Context<T>& cx) {
                                                         fn(value, created->second, cx);
                                                     });
                                                     return true;
                                                 }));
}

template<typename T, typename F>
Subscription App::observe_release(const Entity<T>& entity, F fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Release, entity.id(), typeid(void), 0,
                                                 [fn = std::move(fn)](App& app, void* value) mutable {
                                                     fn(*static_cast<T*>(value), app);
                                                     return false;
                                                 }));
}

template<typename F>
auto App::update(F&& fn) -> std::invoke_result_t<F&, App&>
{
    using R = std::invoke_result_t<F&, App&>;
    begin_update();
    if constexpr (std::is_void_v<R>) {
        fn(*this);
        end_update();
    } else {
        R r = fn(*this);
        end_update();
        return r;
    }
}

template<typename G>
void App::set_global(G value)
{
    auto box = std::make_unique<detail::TypedBox<G>>();
    box->value.emplace(std::move(value));
    set_global_box(typeid(G), std::move(box), true);
}

template<typename G>
G& App::global()
{
    auto* box = global_box(typeid(G), nullptr);
    if (!box)
        fatal("no global of type " + type_name<G>() + " exists");
    return *static_cast<detail::TypedBox<G>*>(box)->value;
}

template<typename G>
bool App::has_global() const
{
    return const_cast<App*>(this)->global_box(typeid(G), "") != nullptr;
}

template<typename G>
G* App::try_global()
{
    auto* box = global_box(typeid(G), "");
    return box ? &*static_cast<detail::TypedBox<G>*>(box)->value : nullptr;
}

template<typename G>
std::optional<G> App::remove_global()
{
    auto box = take_global_box(typeid(G), false);
    if (!box)
        return std::nullopt;
    return std::move(*static_cast<detail::TypedBox<G>&>(*box).value);
}

template<typename G, typename F>
auto App::update_global(F&& fn)
{
    using R = std::invoke_result_t<F&, G&, App&>;
    auto box = take_global_box(typeid(G), true);
    if (!box)
        fatal("no global of type " + type_name<G>() + " exists");
    begin_update();
    G& value = *static_cast<detail::TypedBox<G>&>(*box).value;
    if constexpr (std::is_void_v<R>) {
        fn(value, *this);
        restore_global_box(typeid(G), std::move(box));
        notify_global(typeid(G));
        end_update();
    } else {
        R r = fn(value, *this);
        restore_global_box(typeid(G), std::move(box));
        notify_global(typeid(G));
        end_update();
        return r;
    }
}

template<typename G, typename F>
Subscription App::observe_global(F fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Global, 0, typeid(G), 0,
                                                 [fn = std::move(fn)](App& app, void*) mutable {
                                                     return detail::call_keep(fn, app);
                                                 }));
}

template<typename G, typename F>
auto App::with_global_override(G value, F&& fn)
{
    auto previous = take_global_box(typeid(G), false);
    auto box = std::make_unique<detail::TypedBox<G>>();
    box->value.emplace(std::move(value));
    set_global_box(typeid(G), std::move(box), false);
    struct Restore {
        App& app;
        std::unique_ptr<detail::EntityBox> previous;
        ~Restore()
        {
            (void)app.take_global_box(typeid(G), false);
            if (previous)
                app.set_global_box(typeid(G), std::move(previous), false);
        }
    } restore { *this, std::move(previous) };
    return fn();
}

namespace detail {
// The closure becomes a parameter of this coroutine, so it lives in the frame as long as the task: a lambda
// coroutine reaches its captures through the closure object.
template<typename F>
auto run_owned(F fn, AsyncApp app) -> Task<typename std::invoke_result_t<F&, AsyncApp>::value_type>
{
    using R = typename std::invoke_result_t<F&, AsyncApp>::value_type;
    auto task = fn(app);
    if constexpr (std::is_void_v<R>) {
        co_await task;
    } else {
        R result = co_await task;
        co_return result;
    }
}
} // namespace detail

template<typename F>
auto App::spawn(F fn)
{
    auto task = detail::run_owned(std::move(fn), to_async());
    task.start_on(dispatcher());
    return task;
}

} // namespace vh::ui
