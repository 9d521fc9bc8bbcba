/*
 * Holds the app's entities, globals and subscriptions and runs the effect queue that links them.
 * Changes do not call listeners directly: they append effects, and when the outermost update ends
 * the queue is drained in order, with deliver() calling the matching subscriptions. What a
 * callback queues in turn lands at the back of the same queue. Values are lent out by moving their
 * box from its slot, so an empty box marks a value in use or not yet built. Quitting first asks
 * the veto handlers, then runs the quit tasks and at last leaves the loop.
 */
#include "ui/app.h"

#include "ui/private/image_cache.h"

#include "ui/platform.h"
#include "ui/window.h"
#include "ui/private/app_state.h"

#include "base/log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace vh::ui {

[[noreturn]] void fatal(std::string_view message) { vh::fatal(message); }

// Falls back to the mangled name when the ABI call fails. On success the buffer comes from malloc,
// so it is copied and released with free, not delete.
std::string demangle_name(const char* mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !name)
        return mangled;
    std::string out(name);
    std::free(name);
    return out;
}

std::string demangle(const std::type_info& type) { return demangle_name(type.name()); }

// An id of 0 means there is nothing to remove, which makes a second call harmless. The weak link
// lets a subscription outlive the app: once the app is gone only the id is cleared.
void Subscription::reset()
{
    if (m_id == 0)
        return;
    if (auto link = m_app.lock(); link && link->app)
        link->app->remove_subscription(m_id);
    m_id = 0;
}

App::App(std::unique_ptr<Dispatcher> dispatcher) : m_state(std::make_unique<detail::AppState>())
{
    m_state->dispatcher = std::move(dispatcher);
    m_state->link = std::make_shared<detail::AppLink>();
    m_state->link->app = this;
    m_state->releases = std::make_shared<detail::ReleaseQueue>();
}

App::~App()
{
    // Windows first (their views hold entities), then the tasks, then every value.
    m_state->shutting_down = true;
    // Windows and tasks go while the link still points at the app, so subscriptions they hold can
    // still be removed normally.
    destroy_windows();
    m_state->quit_tasks.clear();
    detail::destroy_detached_tasks();
    // From here on a Subscription being destroyed, for example one held by a callback or an
    // entity, finds no app and leaves the tables alone while they are being cleared.
    m_state->link->app = nullptr;
    m_state->releases->app_alive = false;
    m_state->subscriptions.clear();
    m_state->subscriptions_by_key.clear();
    m_state->effects.clear();
    // Values may hold handles of each other; release them until none are left.
    while (!m_state->entities.empty()) {
        // The map is moved out before its values die, so a destructor that reaches the app's
        // entity table meets a valid, empty map instead of one in mid-clear. Slots added meanwhile
        // are taken by the next round.
        auto entities = std::move(m_state->entities);
        m_state->entities.clear();
        entities.clear();
    }
    m_state->globals.clear();
}

Dispatcher& App::dispatcher() { return *m_state->dispatcher; }

void App::set_asset_source(AssetSource source)
{
    m_state->assets = std::move(source);
    // Decoded pictures are cached by asset path: a new source may name other bytes under the same path.
    detail::image_cache().clear();
    refresh_windows();
}

std::optional<AssetBytes> App::load_asset(std::string_view path) const
{
    if (!m_state->assets.load)
        return std::nullopt;
    return m_state->assets.load(path);
}

std::vector<std::string> App::list_assets(std::string_view prefix) const
{
    if (!m_state->assets.list)
        return {};
    return m_state->assets.list(prefix);
}

// A null client resets all three fields together: the type becomes void and the fetch function
// empty, so no fetch function stays behind without its client.
void App::set_http_client_erased(std::shared_ptr<void> client, std::type_index type, HttpFetch fetch)
{
    m_state->http_client = std::move(client);
    m_state->http_client_type = m_state->http_client ? type : std::type_index(typeid(void));
    m_state->http_fetch = m_state->http_client ? std::move(fetch) : HttpFetch {};
}

// The type must be exactly the one the client was stored under; asking by a base class gives null,
// since the erased pointer cannot be converted.
std::shared_ptr<void> App::http_client_erased(std::type_index type) const
{
    if (!m_state->http_client || m_state->http_client_type != type)
        return nullptr;
    return m_state->http_client;
}

App::HttpFetch App::http_fetch() const { return m_state->http_fetch; }

std::weak_ptr<detail::AppLink> App::link() const { return m_state->link; }

AsyncApp App::to_async() { return AsyncApp(m_state->link, m_state->dispatcher.get()); }

void App::post_to_ui(Runnable job) { m_state->dispatcher->dispatch_foreground(std::move(job)); }

// ---- entities ------------------------------------------------------------------------------------------------

EntityId App::reserve_entity_id() { return ++m_state->next_entity_id; }

// Creates the slot before its value exists, so the id can be handed out during construction; until
// insert_entity() runs, reading or updating it is fatal. The slot refers to the token weakly and
// so does not keep the entity alive.
std::shared_ptr<detail::EntityToken> App::make_token(EntityId id, const std::type_info& type)
{
    auto token = std::make_shared<detail::EntityToken>(detail::EntityToken { id, &type, m_state->releases });
    m_state->entities[id].token = token;
    m_state->entities[id].type = &type;
    return token;
}

std::shared_ptr<detail::EntityToken> App::entity_token(EntityId id)
{
    auto it = m_state->entities.find(id);
    if (it == m_state->entities.end())
        return nullptr;
    return it->second.token.lock();
}

void App::insert_entity(EntityId id, const std::type_info& type, std::unique_ptr<detail::EntityBox> box)
{
    auto& slot = m_state->entities[id];
    slot.type = &type;
    slot.box = std::move(box);
    slot.leased = false;
}

// False as soon as a release has begun, although the slot and its value remain until the release
// observers have run.
bool App::entity_exists(EntityId id) const
{
    auto it = m_state->entities.find(id);
    return it != m_state->entities.end() && !it->second.released;
}

size_t App::entity_count() const { return m_state->entities.size(); }

namespace {
detail::EntitySlot& find_slot(detail::AppState& s, EntityId id, const std::type_info& type)
{
    auto it = s.entities.find(id);
    if (it == s.entities.end())
        fatal("no entity " + std::to_string(id) + " of type " + demangle(type) + " exists");
    if (*it->second.type != type)
        fatal("entity " + std::to_string(id) + " is a " + demangle(*it->second.type) + ", not a " + demangle(type));
    return it->second;
}
} // namespace

// While a window is drawing, each read through here is also reported to it, which ties the entity
// to what is being rendered. The reference is good only until the box is leased or released.
detail::EntityBox& App::entity_box(EntityId id, const std::type_info& type)
{
    auto& slot = find_slot(*m_state, id, type);
    if (slot.leased)
        fatal("cannot read " + demangle(type) + " while it is being updated");
    if (!slot.box)
        fatal(demangle(type) + " is still being constructed");
    if (Window* drawing = m_state->drawing_window)
        drawing->note_rendered_entity(id);
    return *slot.box;
}

// Moves the value out of its slot for the length of an update. A nested read or update of the same
// entity then ends in a fatal message rather than aliasing the value; end_lease() must put the box
// back.
std::unique_ptr<detail::EntityBox> App::lease_entity(EntityId id, const std::type_info& type)
{
    auto& slot = find_slot(*m_state, id, type);
    if (slot.leased)
        fatal("cannot update " + demangle(type) + " while it is already being updated");
    if (!slot.box)
        fatal(demangle(type) + " is still being constructed");
    slot.leased = true;
    return std::move(slot.box);
}

void App::end_lease(EntityId id, std::unique_ptr<detail::EntityBox> box)
{
    auto& slot = m_state->entities.at(id);
    slot.box = std::move(box);
    slot.leased = false;
}

// Only queues the effect. Inside an update, several calls for one entity queue several effects,
// and observers are called for each.
void App::notify(EntityId id) { m_state->effects.push_back(detail::NotifyEffect { id }); }

void App::queue_emit(EntityId emitter, std::type_index type, std::shared_ptr<void> event)
{
    m_state->effects.push_back(detail::EmitEffect { emitter, type, std::move(event) });
}

void App::queue_created(std::type_index type, EntityId id, Window* window)
{
    m_state->effects.push_back(detail::CreatedEffect { type, id, window });
}

// ---- subscriptions -------------------------------------------------------------------------------------------

uint64_t App::add_subscription(detail::SubscriptionKind kind, uint64_t key, std::type_index type, EntityId owner,
                               detail::ErasedCallback cb)
{
    uint64_t id = ++m_state->next_subscription_id;
    detail::SubscriptionEntry entry { kind, key, type, owner, std::move(cb), false };
    // Starts after the effects already queued, so it never sees what happened before it existed.
    if (m_state->pending_updates == 0)
        entry.active = true;
    else
        m_state->effects.push_back(detail::ActivateEffect { id });
    m_state->subscriptions.emplace(id, std::move(entry));
    m_state->subscriptions_by_key[{ kind, key }].push_back(id);
    return id;
}

// The id leaves the key's list at once, but an entry whose callback is running must stay, since
// erasing it would destroy the closure being executed. An unknown id is ignored, so removing twice
// is fine.
void App::remove_subscription(uint64_t id)
{
    auto it = m_state->subscriptions.find(id);
    if (it == m_state->subscriptions.end())
        return;
    auto& list = m_state->subscriptions_by_key[{ it->second.kind, it->second.key }];
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (it->second.calling)
        it->second.removed = true; // freed when its call returns
    else
        m_state->subscriptions.erase(it);
}

// Calls the active subscriptions of one kind and key whose type matches. The payload's real type
// is an agreement between the caller and the callbacks for that kind, so both sides must change
// together.
void App::deliver(detail::SubscriptionKind kind, uint64_t key, std::type_index type, void* payload)
{
    auto found = m_state->subscriptions_by_key.find({ kind, key });
    if (found == m_state->subscriptions_by_key.end())
        return;
    // Works on a copy of the ids because callbacks may add or remove subscriptions. Each id is
    // looked up again, so one removed by an earlier callback is skipped, and one added during the
    // loop is not called.
    std::vector<uint64_t> ids = found->second;
    for (uint64_t id : ids) {
        auto it = m_state->subscriptions.find(id);
        if (it == m_state->subscriptions.end() || !it->second.active || it->second.removed)
            continue;
        // One key can serve several types: an emitter's list holds listeners for different events,
        // and globals and creations all share key 0.
        if (it->second.type != type)
            continue;
        if (it->second.owner != 0 && !entity_exists(it->second.owner)) {
            remove_subscription(id);
            continue;
        }
        it->second.calling = true;
        bool keep = it->second.callback(*this, payload);
        // The callback may have changed the map, so the old iterator is not reused. A false result
        // from the callback ends the subscription.
        it = m_state->subscriptions.find(id);
        if (it == m_state->subscriptions.end())
            continue;
        it->second.calling = false;
        if (it->second.removed)
            m_state->subscriptions.erase(it);
        else if (!keep)
            remove_subscription(id);
    }
}

// ---- effect cycle --------------------------------------------------------------------------------------------

void App::begin_update() { ++m_state->pending_updates; }

// Updates nest: with two open, the first end takes the count from 2 to 1 and only the second
// flushes. Every begin_update() needs its matching end.
void App::end_update()
{
    if (--m_state->pending_updates == 0)
        flush_effects();
}

void App::defer(UniqueFunction<void(App&)> fn) { m_state->effects.push_back(detail::DeferEffect { std::move(fn) }); }

void App::flush_effects()
{
    auto& s = *m_state;
    // A flush asked for from inside a running one returns at once; the outer loop picks up
    // whatever was queued.
    if (s.flushing)
        return;
    s.flushing = true;
    ++s.pending_updates; // effects run as one update, so what they queue lands behind them
    for (;;) {
        // Handles dropped since the last round become release effects behind those already queued,
        // so earlier notifications and events still reach the entity. The loop ends only when both
        // the dropped list and the queue are empty.
        for (EntityId id : std::exchange(s.releases->dropped, {}))
            s.effects.push_back(detail::ReleaseEffect { id });
        if (s.effects.empty())
            break;
        // The effect is moved out and popped before it runs, because applying it may push onto the
        // same queue.
        detail::Effect effect = std::move(s.effects.front());
        s.effects.pop_front();
        std::visit([&](auto& e) { apply_effect(e); }, effect);
    }
    --s.pending_updates;
    s.flushing = false;
    // Called with the flushing flag cleared and the count restored, so updates started by the
    // windows here can flush effects of their own.
    after_flush();
}

void App::apply_effect(detail::NotifyEffect& e)
{
    if (!entity_exists(e.id))
        return;
    // Views are invalidated before the observers run. An entity released since the notification
    // was queued gets neither.
    invalidate_views_of(e.id);
    deliver(detail::SubscriptionKind::Observe, e.id, typeid(void), nullptr);
}

void App::apply_effect(detail::EmitEffect& e)
{
    if (!entity_exists(e.emitter))
        return;
    deliver(detail::SubscriptionKind::Emit, e.emitter, e.type, e.event.get());
}

void App::apply_effect(detail::ReleaseEffect& e)
{
    auto it = m_state->entities.find(e.id);
    if (it == m_state->entities.end() || it->second.released)
        return;
    if (it->second.token.lock()) // upgraded again before the release ran
        return;
    // Set before the observers run, so entity_exists() already says false and subscriptions owned
    // by the dying entity are dropped rather than called. The value is still in its slot and its
    // address is passed to them.
    it->second.released = true;
    if (it->second.box) {
        auto* typed_value = it->second.box->value_address();
        deliver(detail::SubscriptionKind::Release, e.id, typeid(void), typed_value);
    }
    // The emitter's and the owner's subscriptions die with it.
    for (auto sit = m_state->subscriptions.begin(); sit != m_state->subscriptions.end();) {
        // The key is compared only for the kinds that use an entity id as key; for the others it
        // is 0 and says nothing about entities.
        bool dead = sit->second.owner == e.id
                    || (sit->second.key == e.id
                        && (sit->second.kind == detail::SubscriptionKind::Observe
                            || sit->second.kind == detail::SubscriptionKind::Emit
                            || sit->second.kind == detail::SubscriptionKind::Release));
        uint64_t id = sit->first;
        // Steps on before the removal, which may erase the entry the iterator was standing on.
        ++sit;
        if (dead)
            remove_subscription(id);
    }
    // The slot goes before the value is destroyed, so a destructor that looks up this id finds no
    // entity.
    auto box = std::move(it->second.box);
    m_state->entities.erase(e.id);
    box.reset(); // may drop further handles, which queue their own releases
}

void App::apply_effect(detail::GlobalEffect& e) { deliver(detail::SubscriptionKind::Global, 0, e.type, nullptr); }

void App::apply_effect(detail::CreatedEffect& e)
{
    if (!entity_exists(e.id))
        return;
    // The pair lives on this stack frame, so callbacks may use the pointer only during the call.
    std::pair<EntityId, Window*> payload { e.id, e.window };
    deliver(detail::SubscriptionKind::Created, 0, e.type, &payload);
}

void App::apply_effect(detail::DeferEffect& e) { e.fn(*this); }

void App::apply_effect(detail::ActivateEffect& e)
{
    auto it = m_state->subscriptions.find(e.id);
    if (it != m_state->subscriptions.end())
        it->second.active = true;
}


// ---- globals -------------------------------------------------------------------------------------------------

detail::EntityBox* App::global_box(std::type_index type, const char* what)
{
    auto it = m_state->globals.find(type);
    if (it == m_state->globals.end())
        return nullptr;
    if (!it->second) {
        if (what)
            return nullptr;
        fatal("global " + demangle_name(type.name()) + " is being updated");
    }
    return it->second.get();
}

void App::set_global_box(std::type_index type, std::unique_ptr<detail::EntityBox> box, bool notify)
{
    m_state->globals[type] = std::move(box);
    if (notify) {
        // The update pair makes a store outside any update flush at once; inside one, listeners
        // wait for the outer update to end.
        begin_update();
        notify_global(type);
        end_update();
    }
}

std::unique_ptr<detail::EntityBox> App::take_global_box(std::type_index type, bool for_lease)
{
    auto it = m_state->globals.find(type);
    if (it == m_state->globals.end())
        return nullptr;
    if (!it->second)
        fatal("global " + demangle_name(type.name()) + " is already being updated");
    auto box = std::move(it->second);
    // A lease leaves the entry behind with an empty box, which is how global_box() tells a global
    // being updated from one never set. Without a lease the entry is removed altogether.
    if (!for_lease)
        m_state->globals.erase(it);
    return box;
}

void App::restore_global_box(std::type_index type, std::unique_ptr<detail::EntityBox> box)
{
    m_state->globals[type] = std::move(box);
}

void App::notify_global(std::type_index type)
{
    m_state->effects.push_back(detail::GlobalEffect { type });
    // Unlike an entity's notification, this does not single out the views that read the value: all
    // are invalidated right away, while listeners wait for the queued effect.
    invalidate_all_views();
}

// ---- lifecycle -----------------------------------------------------------------------------------------------

Subscription App::on_quit(UniqueFunction<Task<void>(App&)> fn)
{
    // quit() passes a vector as the payload, and each callback appends its task to it. Returning
    // true keeps the subscription.
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Quit, 0, typeid(void), 0,
                                                 [fn = std::move(fn)](App& app, void* tasks) mutable {
                                                     static_cast<std::vector<Task<void>>*>(tasks)->push_back(fn(app));
                                                     return true;
                                                 }));
}

bool App::is_quitting() const { return m_state->quitting; }

Subscription App::on_quit_requested(UniqueFunction<bool(App&)> may_quit)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::QuitRequest, 0, typeid(void), 0,
                                                 [fn = std::move(may_quit)](App& app, void* held) mutable {
                                                     bool& is_held = *static_cast<bool*>(held);
                                                     // Once one handler has refused, the rest are not
                                                     // asked: of three handlers where the second returns
                                                     // false, the third is never called.
                                                     if (!is_held && !fn(app))
                                                         is_held = true;
                                                     return true;
                                                 }));
}

// Forgets an earlier restart() that was held back, so this request ends in a plain quit.
// resume_quit() keeps that flag, so a held restart goes on as a restart.
void App::request_quit()
{
    m_state->restart_asked = false;
    quit_if_allowed();
}

void App::resume_quit() { quit_if_allowed(); }

void App::quit_if_allowed()
{
    if (m_state->quitting)
        return;
    bool held = false;
    deliver(detail::SubscriptionKind::QuitRequest, 0, typeid(void), &held);
    if (held)
        return;
    // The restart is recorded only after no handler has held the quit, so a refused restart leaves
    // no request behind.
    if (m_state->restart_asked)
        m_state->restart_requested = true;
    quit();
}

namespace {
// Takes the tasks and the link by value because the coroutine's frame must own them across
// suspensions. The weak link is tested after the last wait, since the app may be gone by then.
Task<void> finish_quit(std::vector<Task<void>> tasks, std::weak_ptr<detail::AppLink> link)
{
    for (auto& t : tasks)
        co_await t;
    if (auto l = link.lock(); l && l->app && l->app->state().exit_loop)
        l->app->state().exit_loop();
}
} // namespace

// Does not ask the veto handlers; request_quit() and restart() do that first. The flag makes later
// calls do nothing, so the quit callbacks run once.
void App::quit()
{
    if (m_state->quitting)
        return;
    m_state->quitting = true;
    std::vector<Task<void>> tasks;
    deliver(detail::SubscriptionKind::Quit, 0, typeid(void), &tasks);
    // All tasks are started before any is awaited, so they can overlap and the wait is not the sum
    // of their times.
    for (auto& t : tasks)
        t.start_on(dispatcher());
    auto done = finish_quit(std::move(tasks), link());
    done.start_on(dispatcher());
    // Kept in the app's state so that the waiting coroutine is not destroyed when this function
    // returns.
    m_state->quit_tasks.push_back(std::move(done));
}

void App::restart()
{
    m_state->restart_asked = true;
    quit_if_allowed();
}

Platform& App::platform()
{
    if (!m_state->platform)
        fatal("no platform is installed");
    return *m_state->platform;
}

void App::set_platform(std::unique_ptr<Platform> platform)
{
    m_state->platform = std::move(platform);
    // The desktop's light/dark changes reach every open window. The platform is the app's, so `this` outlives it.
    if (m_state->platform)
        m_state->platform->set_appearance_observer([this](Appearance a) {
            for (Window* w : windows())
                w->set_appearance(a);
        });
}

// ---- the window layer's hooks --------------------------------------------------------------------------------

void App::invalidate_views_of(EntityId id)
{
    if (m_state->windows)
        m_state->windows->invalidate_views_of(id);
}

void App::invalidate_all_views()
{
    if (m_state->windows)
        m_state->windows->invalidate_all();
}

void App::after_flush()
{
    if (m_state->windows)
        m_state->windows->after_flush();
}

void App::destroy_windows()
{
    if (m_state->windows)
        m_state->windows->destroy_all();
    m_state->windows.reset();
}

void App::set_restart_path(std::string path) { m_state->restart_path = std::move(path); }
const std::string& App::restart_path() const { return m_state->restart_path; }

} // namespace vh::ui
