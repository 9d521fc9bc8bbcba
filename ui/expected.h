// A value or one of the framework's typed refusals (EntityReleased, AppGone, WindowNotFound): the result of every
// update through a weak handle, which the caller must look at.
#pragma once

#include "base/check.h"

#include <variant>

namespace vh::ui {

struct EntityReleased {
    bool operator==(const EntityReleased&) const = default;
};
struct AppGone {
    bool operator==(const AppGone&) const = default;
};
struct WindowNotFound {
    bool operator==(const WindowNotFound&) const = default;
};
// An update of a window from a task: the app may be gone, or only the window.
using WindowRefusal = std::variant<AppGone, WindowNotFound>;

template<typename T, typename E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : m_data(std::in_place_index<1>, std::move(error)) {}
    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { vh::check(has_value(), "value() of a refused update"); return std::get<0>(m_data); }
    T&& value() && { vh::check(has_value(), "value() of a refused update"); return std::get<0>(std::move(m_data)); }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }
    const E& error() const { vh::check(!has_value(), "error() of a successful update"); return std::get<1>(m_data); }

private:
    std::variant<T, E> m_data;
};

template<typename E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(E error) : m_failed(true), m_error(std::move(error)) {}
    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { vh::check(m_failed, "error() of a successful update"); return m_error; }

private:
    bool m_failed { false };
    E m_error {};
};

} // namespace vh::ui
