// Task<T>: a C++20 coroutine on the UI thread. The Task owns its coroutine: dropping it destroys the coroutine at the
// point where it waits, so nothing after that await runs; detach() lets it run to its end. Storing a new Task in
// the same member therefore cancels the old one (blink, tooltip and toast timers rely on this).
#pragma once

#include "ui/dispatcher.h"
#include "ui/fatal.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vh::ui {

template<typename T = void>
class Task;

namespace detail {

struct PromiseBase {
    // Wakers hold a weak copy; a destroyed coroutine is never resumed.
    std::shared_ptr<int> alive { std::make_shared<int>(0) };
    std::coroutine_handle<> self;
    std::coroutine_handle<> continuation;
    PromiseBase* parent { nullptr };
    int running { 0 };
    bool started { false };
    bool finished { false };
    bool detached { false };
    bool dropped { false }; // the Task went away while its chain was running

    PromiseBase* root()
    {
        PromiseBase* p = this;
        while (p->parent)
            p = p->parent;
        return p;
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

void register_detached(PromiseBase* promise);
void unregister_detached(PromiseBase* promise);
// Destroys every detached coroutine that never finished (at app shutdown).
void destroy_detached_tasks();

// Resumes `handle` (whose promise is `leaf`) unless it was destroyed meanwhile; afterwards a root whose Task was
// dropped while it ran is destroyed.
void resume_guarded(const std::weak_ptr<int>& alive, PromiseBase* leaf, std::coroutine_handle<> handle);

// A waker for the coroutine that awaits: safe to call after the coroutine is gone.
template<typename P>
Runnable make_waker(std::coroutine_handle<P> h)
{
    PromiseBase* leaf = &h.promise();
    return [alive = std::weak_ptr<int>(leaf->alive), leaf, h]() { resume_guarded(alive, leaf, h); };
}

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template<typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept
    {
        PromiseBase& p = h.promise();
        p.finished = true;
        if (p.continuation)
            return p.continuation;
        if (p.detached) {
            unregister_detached(&p);
            h.destroy();
        }
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

template<typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    FinalAwaiter final_suspend() noexcept { return {}; }
    template<typename U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template<>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
};

} // namespace detail

template<typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using value_type = T;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : m_handle(h) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    // Cancels the coroutine (if any) at its current await.
    void reset()
    {
        auto h = std::exchange(m_handle, {});
        if (!h)
            return;
        detail::PromiseBase& p = h.promise();
        if (p.root()->running > 0 && !p.finished) {
            // Dropped from inside its own chain: it goes at its next await, or frees itself when it ends.
            p.dropped = true;
            p.detached = true;
            detail::register_detached(&p);
            return;
        }
        h.destroy();
    }

    // Lets the coroutine run to its end without an owner.
    void detach()
    {
        auto h = std::exchange(m_handle, {});
        if (!h)
            return;
        if (h.promise().finished) {
            h.destroy();
            return;
        }
        h.promise().detached = true;
        detail::register_detached(&h.promise());
    }

    bool is_valid() const { return bool(m_handle); }
    bool is_ready() const { return m_handle && m_handle.promise().finished; }

    // The finished task's value (tests and polling callers).
    template<typename U = T>
        requires(!std::is_void_v<U>)
    U take_result()
    {
        if (!is_ready())
            fatal("take_result() on a task that has not finished");
        return std::move(*m_handle.promise().value);
    }

    // Starts the coroutine now, on the calling (UI) thread, until its first await.
    void start()
    {
        if (m_handle && !m_handle.promise().started) {
            m_handle.promise().started = true;
            detail::resume_guarded(m_handle.promise().alive, &m_handle.promise(), m_handle);
        }
    }
    // Queues the first step for the next loop turn (what spawn does).
    void start_on(Dispatcher& dispatcher)
    {
        if (!m_handle || m_handle.promise().started)
            return;
        m_handle.promise().started = true;
        dispatcher.dispatch_foreground(detail::make_waker(m_handle));
    }

    // co_await task: starts it inline when it has not started, else waits for its end.
    struct Awaiter {
        Handle h;
        bool await_ready() { return !h || h.promise().finished; }
        template<typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting)
        {
            h.promise().continuation = awaiting;
            h.promise().parent = &awaiting.promise();
            if (!h.promise().started) {
                h.promise().started = true;
                return h;
            }
            return std::noop_coroutine();
        }
        T await_resume()
        {
            if (!h)
                fatal("awaiting an empty Task");
            if constexpr (!std::is_void_v<T>)
                return std::move(*h.promise().value);
        }
    };
    Awaiter operator co_await() & { return Awaiter { m_handle }; }
    Awaiter operator co_await() && { return Awaiter { m_handle }; }

private:
    Handle m_handle;
};

namespace detail {
template<typename T>
Task<T> Promise<T>::get_return_object()
{
    auto h = std::coroutine_handle<Promise<T>>::from_promise(*this);
    self = h;
    return Task<T>(h);
}
inline Task<void> Promise<void>::get_return_object()
{
    auto h = std::coroutine_handle<Promise<void>>::from_promise(*this);
    self = h;
    return Task<void>(h);
}

// Destroys a coroutine whose Task was dropped while it ran, at this await.
template<typename P>
bool cancel_if_dropped(std::coroutine_handle<P> h)
{
    PromiseBase* root = h.promise().root();
    if (!root->dropped)
        return false;
    // The chain's root owns every child frame; it is destroyed once the running chain returns.
    return true;
}
} // namespace detail

// co_await timer(dispatcher, d): resumes on the UI thread once `d` has passed.
struct TimerAwaiter {
    Dispatcher* dispatcher;
    Duration delay;
    bool await_ready() { return false; }
    template<typename P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        if (detail::cancel_if_dropped(h))
            return;
        dispatcher->dispatch_after(delay, detail::make_waker(h));
    }
    void await_resume() {}
};

// co_await yield_now(dispatcher): continues on the next loop turn.
struct YieldAwaiter {
    Dispatcher* dispatcher;
    bool await_ready() { return false; }
    template<typename P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        if (detail::cancel_if_dropped(h))
            return;
        dispatcher->dispatch_foreground(detail::make_waker(h));
    }
    void await_resume() {}
};

namespace detail {
template<typename R>
struct BackgroundState {
    UniqueFunction<R()> job;
    std::optional<std::conditional_t<std::is_void_v<R>, char, R>> result;
};

template<typename R>
struct BackgroundAwaiter {
    Dispatcher* dispatcher;
    // Shared between the pool thread that runs the job and the UI thread that reads the result.
    std::shared_ptr<BackgroundState<R>> state;
    bool await_ready() { return false; }
    template<typename P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        Dispatcher* d = dispatcher;
        d->dispatch_background([d, st = state, waker = make_waker(h)]() mutable {
            if constexpr (std::is_void_v<R>) {
                st->job();
                st->result.emplace('\0');
            } else {
                st->result.emplace(st->job());
            }
            d->dispatch_foreground(std::move(waker));
        });
    }
    R await_resume()
    {
        if constexpr (!std::is_void_v<R>)
            return std::move(*state->result);
    }
};

// Named locals rather than temporaries inside co_await: GCC 12 destroys some co_await temporaries twice.
template<typename R>
Task<R> run_in_background(Dispatcher* d, std::shared_ptr<BackgroundState<R>> state)
{
    BackgroundAwaiter<R> awaiter { d, std::move(state) };
    if constexpr (std::is_void_v<R>) {
        co_await awaiter;
    } else {
        R result = co_await awaiter;
        co_return result;
    }
}
} // namespace detail

// Runs a blocking job on the background pool; the Task finishes on the UI thread. Dropping the Task does not stop
// the job (it cannot be interrupted) but its result is thrown away.
template<typename F>
auto background_spawn(Dispatcher& dispatcher, F job) -> Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::BackgroundState<R>>();
    state->job = std::move(job);
    Task<R> task = detail::run_in_background<R>(&dispatcher, std::move(state));
    task.start();
    return task;
}

} // namespace vh::ui
