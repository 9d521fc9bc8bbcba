// The App's private state: entity slots, globals, the effect queue and the subscription table.
#pragma once

#include "ui/app.h"
#include "ui/keymap.h"

#include <deque>
#include <map>
#include <unordered_map>
#include <variant>

namespace vh::ui::detail {

struct EntitySlot {
    std::unique_ptr<EntityBox> box; // null while leased or under construction
    const std::type_info* type { nullptr };
    std::weak_ptr<EntityToken> token;
    bool leased { false };
    bool released { false };
};

struct NotifyEffect {
    EntityId id;
};
struct EmitEffect {
    EntityId emitter;
    std::type_index type;
    std::shared_ptr<void> event;
};
struct ReleaseEffect {
    EntityId id;
};
struct GlobalEffect {
    std::type_index type;
};
struct CreatedEffect {
    std::type_index type;
    EntityId id;
    Window* window;
};
struct DeferEffect {
    UniqueFunction<void(App&)> fn;
};
struct ActivateEffect {
    uint64_t id;
};
using Effect = std::variant<NotifyEffect, EmitEffect, ReleaseEffect, GlobalEffect, CreatedEffect, DeferEffect,
                            ActivateEffect>;

struct SubscriptionEntry {
    SubscriptionKind kind;
    uint64_t key;
    std::type_index type;
    EntityId owner; // the subscribing entity, 0 for the app
    ErasedCallback callback;
    bool active;
    bool calling { false };
    bool removed { false };
};

// What the window layer does on the App's behalf (installed by the first window).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual void invalidate_views_of(EntityId id) = 0;
    virtual void invalidate_all() = 0;
    virtual void after_flush() = 0;
    virtual void destroy_all() = 0;
};

struct AppState {
    std::unique_ptr<Dispatcher> dispatcher;
    std::shared_ptr<AppLink> link;
    std::shared_ptr<ReleaseQueue> releases;
    std::unique_ptr<Platform> platform;
    std::unordered_map<EntityId, EntitySlot> entities;
    std::unordered_map<std::type_index, std::unique_ptr<EntityBox>> globals;
    std::unordered_map<std::type_index, const std::type_info*> global_types;
    std::deque<Effect> effects;
    std::map<uint64_t, SubscriptionEntry> subscriptions;
    std::map<std::pair<SubscriptionKind, uint64_t>, std::vector<uint64_t>> subscriptions_by_key;
    std::unique_ptr<WindowSystem> windows;
    bool headless_windows { true }; // App::run switches to real windows
    // The window whose frame is being built: every entity read meanwhile is one that frame shows, so a notify of it
    // (a form's state changed by a task) draws that window again, as a notify of one of its views does.
    Window* drawing_window { nullptr };
    EntityId next_entity_id { 0 };
    uint64_t next_subscription_id { 0 };
    int pending_updates { 0 };
    bool flushing { false };
    bool quitting { false };
    bool shutting_down { false };
    std::string restart_path;
    bool restart_requested { false };
    bool restart_asked { false }; // the newest user's quit asked for a restart (see App::resume_quit)
    UniqueFunction<void()> exit_loop; // set while App::run's loop runs
    std::vector<Task<void>> quit_tasks;
    Keymap keymap;
    App::AssetSource assets;
    std::shared_ptr<void> http_client;
    std::type_index http_client_type { typeid(void) };
    App::HttpFetch http_fetch;
    std::vector<Menu> menus;
    // Told of every action dispatched in a window (with it) or globally (null), before any handler: the test
    // harness's action log.
    UniqueFunction<void(const Action&, Window*)> action_observer;
    // App::set_action_gate: whether the global handlers may act on an action now; none lets every action through.
    std::function<bool(const Action&, App&)> action_gate;
};

} // namespace vh::ui::detail
