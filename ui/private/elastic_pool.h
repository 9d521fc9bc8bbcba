// The background pool of the platform dispatcher: grows whenever every thread is busy, so blocking jobs (a KDF, a
// slow transfer) never starve short ones; idle threads above the minimum leave after a while, and the next job
// (or the pool's end) joins what they left behind.
#pragma once

#include "ui/dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vh::ui {

class ElasticPool {
public:
    static constexpr size_t min_threads = 4;

    explicit ElasticPool(std::chrono::milliseconds idle_exit = std::chrono::seconds(30)) : m_idle_exit(idle_exit) {}
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    ~ElasticPool()
    {
        std::map<uint64_t, std::thread> live;
        std::vector<std::thread> exited;
        {
            // Once stopping is set no thread leaves by the idle way, so the threads are all in these two.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            live = std::move(m_threads);
            exited = std::move(m_exited);
        }
        m_ready.notify_all();
        for (auto& [id, t] : live)
            t.join();
        join_all(exited);
    }

    void submit(Runnable job)
    {
        std::vector<std::thread> exited;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            exited = std::move(m_exited);
            m_exited.clear();
            // Each queued job needs an idle thread of its own: one woken for an earlier job is not free yet.
            if (m_jobs.size() > m_idle) {
                const uint64_t id = m_next_id++;
                m_threads.emplace(id, std::thread([this, id] { work(id); }));
            } else {
                m_ready.notify_one();
            }
        }
        join_all(exited);
    }

    // Threads that may still run jobs, and those that left and wait to be joined.
    size_t live_threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    size_t unjoined_threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_exited.size();
    }

private:
    static void join_all(std::vector<std::thread>& threads)
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }

    void work(uint64_t id)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            bool woke = m_ready.wait_for(lock, m_idle_exit, [&] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_stopping && m_jobs.empty())
                return;
            if (!woke) {
                if (m_threads.size() > min_threads) {
                    // Handed over for joining; this thread touches nothing of the pool after the lock is let go.
                    auto self = m_threads.find(id);
                    m_exited.push_back(std::move(self->second));
                    m_threads.erase(self);
                    return;
                }
                continue;
            }
            Runnable job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::chrono::milliseconds m_idle_exit;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Runnable> m_jobs;
    std::map<uint64_t, std::thread> m_threads;
    std::vector<std::thread> m_exited;
    uint64_t m_next_id { 0 };
    size_t m_idle { 0 };
    bool m_stopping { false };
};

} // namespace vh::ui
