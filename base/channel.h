// The program's one channel type between threads: multi-producer, single-consumer, typed and move-only messages.
// A receiver learns that every sender is gone (recv gives nothing), a sender that the receiver is gone (send fails).
// A waker, if set, runs on the sending thread after each message so a poll loop or the UI thread can wake up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vh {

namespace detail {

// Shared by the senders and the receiver of one channel, which live on different threads.
template<typename T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable readable;
    std::condition_variable writable;
    std::deque<T> queue;
    size_t capacity { std::numeric_limits<size_t>::max() };
    size_t senders { 0 };
    bool receiver_alive { true };
    std::function<void()> waker;
};

} // namespace detail

template<typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) { attach(); }
    Sender(const Sender& other) : m_state(other.m_state) { attach(); }
    Sender(Sender&& other) noexcept : m_state(std::move(other.m_state)) {}
    Sender& operator=(Sender other) noexcept
    {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the message, blocking while a bounded channel is full. False when the receiver is gone.
    bool send(T message)
    {
        if (!m_state)
            return false;
        std::function<void()> waker;
        {
            std::unique_lock lock(m_state->mutex);
            m_state->writable.wait(lock, [&] {
                return !m_state->receiver_alive || m_state->queue.size() < m_state->capacity;
            });
            if (!m_state->receiver_alive)
                return false;
            m_state->queue.push_back(std::move(message));
            waker = m_state->waker;
        }
        m_state->readable.notify_one();
        if (waker)
            waker();
        return true;
    }

    // Like send, but never blocks: false when full or when the receiver is gone.
    bool try_send(T message)
    {
        if (!m_state)
            return false;
        std::function<void()> waker;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->receiver_alive || m_state->queue.size() >= m_state->capacity)
                return false;
            m_state->queue.push_back(std::move(message));
            waker = m_state->waker;
        }
        m_state->readable.notify_one();
        if (waker)
            waker();
        return true;
    }

    bool is_closed() const
    {
        if (!m_state)
            return true;
        std::lock_guard lock(m_state->mutex);
        return !m_state->receiver_alive;
    }

    explicit operator bool() const { return m_state != nullptr; }

private:
    void attach()
    {
        if (!m_state)
            return;
        std::lock_guard lock(m_state->mutex);
        ++m_state->senders;
    }
    void detach()
    {
        if (!m_state)
            return;
        std::function<void()> waker;
        {
            std::lock_guard lock(m_state->mutex);
            if (--m_state->senders == 0)
                waker = m_state->waker;
        }
        m_state->readable.notify_all();
        if (waker)
            waker();
        m_state.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept
    {
        close();
        m_state = std::move(other.m_state);
        return *this;
    }
    ~Receiver() { close(); }

    // Waits for a message; nothing when the channel is empty and every sender is gone.
    std::optional<T> recv()
    {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        m_state->readable.wait(lock, [&] { return !m_state->queue.empty() || m_state->senders == 0; });
        return pop(lock);
    }

    // Waits at most `timeout`; nothing on time-out or when disconnected (tell them apart with is_disconnected).
    template<typename Rep, typename Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout)
    {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        m_state->readable.wait_for(lock, timeout, [&] { return !m_state->queue.empty() || m_state->senders == 0; });
        return pop(lock);
    }

    std::optional<T> try_recv()
    {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        return pop(lock);
    }

    // True when the queue is empty and no sender is left: nothing will ever arrive.
    bool is_disconnected() const
    {
        if (!m_state)
            return true;
        std::lock_guard lock(m_state->mutex);
        return m_state->queue.empty() && m_state->senders == 0;
    }

    // Runs on the sending thread after every message and when the last sender goes away.
    void set_waker(std::function<void()> waker)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waker = std::move(waker);
    }

    void close()
    {
        if (!m_state)
            return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->receiver_alive = false;
            m_state->waker = nullptr;
            m_state->queue.clear();
        }
        m_state->writable.notify_all();
        m_state.reset();
    }

    explicit operator bool() const { return m_state != nullptr; }

private:
    std::optional<T> pop(std::unique_lock<std::mutex>& lock)
    {
        if (m_state->queue.empty())
            return std::nullopt;
        T message = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        lock.unlock();
        m_state->writable.notify_one();
        return message;
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
struct ChannelPair {
    Sender<T> sender;
    Receiver<T> receiver;
};

// `auto [tx, rx] = channel<Message>();` Unbounded unless a capacity is given.
template<typename T>
ChannelPair<T> channel(size_t capacity = std::numeric_limits<size_t>::max())
{
    auto state = std::make_shared<detail::ChannelState<T>>();
    state->capacity = capacity == 0 ? 1 : capacity;
    return { Sender<T>(state), Receiver<T>(std::move(state)) };
}

// A channel that carries exactly one reply (request-reply commands).
template<typename T>
ChannelPair<T> oneshot() { return channel<T>(1); }

} // namespace vh
