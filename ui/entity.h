// Entities: values owned by the App and reached through handles. Entity<T> is strong (the value lives while one
// exists), WeakEntity<T> is not. When the last strong handle goes, the release is queued and happens at the end of
// the current effect cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace vh::ui {

class App;
using EntityId = uint64_t;

namespace detail {

// Ids of entities whose last strong handle went away; drained by the App's effect cycle. Shared with the handles so
// a handle that outlives its App stays harmless.
struct ReleaseQueue {
    std::vector<EntityId> dropped;
    bool app_alive { true };
};

struct EntityToken {
    EntityId id;
    const std::type_info* type;
    std::shared_ptr<ReleaseQueue> queue;
    ~EntityToken()
    {
        if (queue->app_alive)
            queue->dropped.push_back(id);
    }
};

struct EntityBox {
    virtual ~EntityBox() = default;
    virtual void* value_address() = 0;
};

template<typename T>
struct TypedBox final : EntityBox {
    std::optional<T> value;
    void* value_address() override { return value ? &*value : nullptr; }
};

} // namespace detail

template<typename T>
class WeakEntity;

// A strong handle of any type.
class AnyEntity {
public:
    AnyEntity() = default;
    explicit AnyEntity(std::shared_ptr<detail::EntityToken> token) : m_token(std::move(token)) {}
    EntityId id() const { return m_token ? m_token->id : 0; }
    const std::type_info* type() const { return m_token ? m_token->type : nullptr; }
    explicit operator bool() const { return bool(m_token); }
    bool operator==(const AnyEntity& o) const { return id() == o.id(); }
    const std::shared_ptr<detail::EntityToken>& token() const { return m_token; }

protected:
    std::shared_ptr<detail::EntityToken> m_token;
};

template<typename T>
class Entity : public AnyEntity {
public:
    Entity() = default;
    explicit Entity(std::shared_ptr<detail::EntityToken> token) : AnyEntity(std::move(token)) {}

    WeakEntity<T> downgrade() const;

    // Defined in app.h.
    const T& read(App& app) const;
    template<typename F>
    auto update(App& app, F&& fn) const;
};

template<typename T>
class WeakEntity {
public:
    WeakEntity() = default;
    explicit WeakEntity(const std::shared_ptr<detail::EntityToken>& token)
        : m_token(token), m_id(token ? token->id : 0)
    {
    }

    std::optional<Entity<T>> upgrade() const
    {
        if (auto t = m_token.lock())
            return Entity<T>(std::move(t));
        return std::nullopt;
    }
    EntityId id() const { return m_id; }
    bool is_released() const { return m_token.expired(); }
    bool operator==(const WeakEntity& o) const { return m_id == o.m_id; }

    // Defined in app.h: Expected<R, EntityReleased>.
    template<typename F>
    auto update(App& app, F&& fn) const;
    template<typename F>
    auto read_with(App& app, F&& fn) const;

private:
    std::weak_ptr<detail::EntityToken> m_token;
    EntityId m_id { 0 };
};

template<typename T>
WeakEntity<T> Entity<T>::downgrade() const
{
    return WeakEntity<T>(m_token);
}

} // namespace vh::ui
