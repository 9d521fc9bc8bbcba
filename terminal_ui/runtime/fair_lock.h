// A fair lock: two plain locks, `next` then `data`, so that a thread waiting for the lock is served before the
// holder can take it again (the reader thread would otherwise starve the UI thread under a flood of output).
// The runtime guards the engine's parser and terminal state with one each: parser lock first, terminal second.
#pragma once

#include <mutex>

namespace vh::term_ui {

class FairLock {
public:
    class [[nodiscard]] Guard {
    public:
        explicit Guard(std::mutex& data) : m_lock(data) {}
        void unlock() { m_lock.unlock(); }

    private:
        std::unique_lock<std::mutex> m_lock;
    };

    Guard lock()
    {
        std::lock_guard next(m_next);
        return Guard(m_data);
    }

    // The data lock alone, without queueing behind waiters (the event loop's reading step).
    Guard lock_unfair() { return Guard(m_data); }

private:
    std::mutex m_next;
    std::mutex m_data;
};

} // namespace vh::term_ui
