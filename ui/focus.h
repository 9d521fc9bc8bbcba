// Focus handles: an element that tracks a handle can hold the keyboard focus. Handles carry their id, whether they
// are a tab stop and their tab index.
#pragma once

#include <cstdint>
#include <memory>

namespace vh::ui {

class Action;
class App;
class Window;

using FocusId = uint64_t;

class WeakFocusHandle;

class FocusHandle {
public:
    // A new handle with a fresh id.
    static FocusHandle create();

    FocusId id() const { return m_state->id; }
    FocusHandle tab_stop(bool stop) const
    {
        m_state->tab_stop = stop;
        return *this;
    }
    FocusHandle tab_index(int index) const
    {
        m_state->tab_index = index;
        return *this;
    }
    bool is_tab_stop() const { return m_state->tab_stop; }
    int tab_index_value() const { return m_state->tab_index; }

    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // True when this handle or an element inside its element has the focus.
    bool contains_focused(const Window& window) const;
    void dispatch_action(const Action& action, Window& window) const;
    WeakFocusHandle downgrade() const;
    bool operator==(const FocusHandle& o) const { return id() == o.id(); }

    struct State {
        FocusId id;
        bool tab_stop { false };
        int tab_index { 0 };
    };
    explicit FocusHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

class WeakFocusHandle {
public:
    WeakFocusHandle() = default;
    explicit WeakFocusHandle(std::weak_ptr<FocusHandle::State> s) : m_state(std::move(s)) {}
    std::shared_ptr<FocusHandle> upgrade() const
    {
        if (auto s = m_state.lock())
            return std::make_shared<FocusHandle>(s);
        return nullptr;
    }

private:
    std::weak_ptr<FocusHandle::State> m_state;
};

} // namespace vh::ui
