// Result<T>: a value or an Error, for every operation that can fail. Errors are returned explicitly; dropping one
// takes a named call (value_or_abort) so it can be found by grep.
#pragma once

#include "base/check.h"
#include "base/error.h"

#include <optional>
#include <utility>
#include <variant>

namespace vh {

// Marks an error return: `return fail(Error(...))` or `return fail("text")`.
struct Failure {
    // Carries no value type, so one fail() call converts to Result<T> for whatever T the enclosing
    // function returns.
    Error error;
};
inline Failure fail(Error error) { return Failure { std::move(error) }; }
inline Failure fail(std::string message, ErrorKind kind = ErrorKind::Other, int64_t native_code = 0)
{
    return Failure { Error(std::move(message), kind, native_code) };
}

// Holds exactly one of the two alternatives, chosen at construction. There is no default
// constructor, so a function must return a value or an error explicitly.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_data(std::in_place_index<1>, std::move(failure.error)) {}
    Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}
    // Lets a return statement convert in one step, such as a string literal into
    // Result<std::string>, which would otherwise need two user-defined conversions. Explicit
    // constructors of T count too. T, Error and Failure are excluded so that they reach their own
    // constructors.
    template<typename U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T>
                 && !std::is_same_v<std::remove_cvref_t<U>, Error> && !std::is_same_v<std::remove_cvref_t<U>, Failure>)
    Result(U&& value) : m_data(std::in_place_index<0>, T(std::forward<U>(value))) {}

    // Moving the value or error out does not change the index, so the state reads the same
    // afterwards.
    bool has_value() const { return m_data.index() == 0; }
    bool is_error() const { return m_data.index() == 1; }
    // Tests for success, not for the value: a Result<bool> holding false is still true here, so
    // callers need a second test on *result.
    explicit operator bool() const { return has_value(); }

    T& value() & { check(has_value(), "value() on an error Result"); return std::get<0>(m_data); }
    const T& value() const& { check(has_value(), "value() on an error Result"); return std::get<0>(m_data); }
    // The reference points into this Result, so move from it before a temporary Result ends.
    T&& value() && { check(has_value(), "value() on an error Result"); return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // There is no rvalue overload: *std::move(r) picks the const one and copies. Write
    // std::move(*r) to move the value out.
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    Error& error() & { check(is_error(), "error() on a value Result"); return std::get<1>(m_data); }
    const Error& error() const& { check(is_error(), "error() on a value Result"); return std::get<1>(m_data); }
    Error&& error() && { check(is_error(), "error() on a value Result"); return std::get<1>(std::move(m_data)); }

    // Discards the error, if there is one. The fallback is built by the caller even when it is not
    // used.
    T value_or(T fallback) && { return has_value() ? std::get<0>(std::move(m_data)) : std::move(fallback); }

    // For the few places where an error is impossible by construction; `why` says why.
    T value_or_abort(const char* why, SourceLocation loc = SourceLocation::current()) &&
    {
        // The message is `why`, a colon and the error's own text.
        if (is_error())
            fatal(std::string(why) + ": " + error().to_string(), loc);
        return std::get<0>(std::move(m_data));
    }

    // Adds context to the error, if any, and passes the result on.
    Result with_context(std::string outer) &&
    {
        if (is_error())
            std::get<1>(m_data).with_context(std::move(outer));
        // Returns a new Result by value, so the call can be chained on a temporary without leaving
        // a dangling reference.
        return std::move(*this);
    }

private:
    // Index 0 is the value and index 1 the error; the constructors and accessors all rely on this
    // order.
    std::variant<T, Error> m_data;
};

// A variant cannot hold void, so success is the absence of an error, and a default-constructed
// Result<void> means success.
template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_error(std::move(failure.error)) {}
    Result(Error error) : m_error(std::move(error)) {}

    bool has_value() const { return !m_error.has_value(); }
    bool is_error() const { return m_error.has_value(); }
    explicit operator bool() const { return has_value(); }

    Error& error() & { check(is_error(), "error() on a value Result"); return *m_error; }
    const Error& error() const& { check(is_error(), "error() on a value Result"); return *m_error; }
    Error&& error() && { check(is_error(), "error() on a value Result"); return std::move(*m_error); }

    // Has no value to move out, so it is const and works on a named result without std::move.
    void value_or_abort(const char* why, SourceLocation loc = SourceLocation::current()) const
    {
        if (is_error())
            fatal(std::string(why) + ": " + m_error->to_string(), loc);
    }

    Result with_context(std::string outer) &&
    {
        if (m_error)
            m_error->with_context(std::move(outer));
        return std::move(*this);
    }

private:
    // Stays engaged after error() has moved from it, so is_error() remains true.
    std::optional<Error> m_error;
};

// The success value of Result<void>.
inline Result<void> ok() { return {}; }

} // namespace vh
