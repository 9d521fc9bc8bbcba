// A Subscription keeps an observer, event listener or global observer registered; dropping it unsubscribes,
// detach() keeps the registration for as long as its parties live.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vh::ui {

class App;

namespace detail {
// Lets handles that outlive the App notice that it is gone.
struct AppLink {
    App* app { nullptr };
};
} // namespace detail

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::AppLink> app, uint64_t id) : m_app(std::move(app)), m_id(id) {}
    Subscription(Subscription&& o) noexcept : m_app(std::move(o.m_app)), m_id(std::exchange(o.m_id, 0)) {}
    Subscription& operator=(Subscription&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_app = std::move(o.m_app);
            m_id = std::exchange(o.m_id, 0);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    void detach() { m_id = 0; }
    void reset();
    bool is_active() const { return m_id != 0; }

private:
    std::weak_ptr<detail::AppLink> m_app;
    uint64_t m_id { 0 };
};

} // namespace vh::ui
