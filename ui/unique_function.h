// A move-only callable (std::move_only_function arrives with C++23): jobs and callbacks that own their captures.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vh::ui {

template<typename Signature>
class UniqueFunction;

template<typename R, typename... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}
    // The constraint leaves moves of a UniqueFunction to the move constructor instead of wrapping
    // one in another. It tests F& because the stored callable is invoked as an lvalue.
    template<typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, UniqueFunction> && std::is_invocable_r_v<R, F&, Args...>)
    UniqueFunction(F&& f) : m_impl(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f)))
    {
    }
    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

    // Must not be called when empty: there is no check before `m_impl` is dereferenced, so test
    // with operator bool first.
    R operator()(Args... args) { return m_impl->call(std::forward<Args>(args)...); }
    explicit operator bool() const { return m_impl != nullptr; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual R call(Args... args) = 0;
    };
    template<typename F>
    struct Impl final : Base {
        explicit Impl(F&& f) : fn(std::move(f)) {}
        explicit Impl(const F& f) : fn(f) {}
        R call(Args... args) override { return fn(std::forward<Args>(args)...); }
        F fn;
    };
    // Null when default-constructed, built from nullptr or moved from. Being a unique_ptr, it also
    // makes the class move-only.
    std::unique_ptr<Base> m_impl;
};

} // namespace vh::ui
