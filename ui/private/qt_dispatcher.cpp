// The platform dispatcher: foreground work is posted to the Qt event loop, timers are QTimers, background work runs
// on an elastic thread pool.
#include "ui/dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vh::ui {

namespace {

const QEvent::Type run_event_type = static_cast<QEvent::Type>(QEvent::registerEventType());

class RunEvent final : public QEvent {
public:
    explicit RunEvent(Runnable job) : QEvent(run_event_type), job(std::move(job)) {}
    Runnable job;
};

class Receiver final : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == run_event_type) {
            static_cast<RunEvent*>(e)->job();
            return true;
        }
        return QObject::event(e);
    }
};

// Grows whenever every thread is busy, so blocking jobs (a KDF, a slow transfer) never starve short ones; idle
// threads above the minimum leave after a while.
class ElasticPool {
public:
    static constexpr size_t min_threads = 4;
    static constexpr auto idle_exit = std::chrono::seconds(30);

    ~ElasticPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }

    void submit(Runnable job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle == 0) {
            ++m_live;
            m_threads.emplace_back([this] { work(); });
        }
        else
            m_ready.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            bool woke = m_ready.wait_for(lock, idle_exit, [&] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_stopping && m_jobs.empty())
                return;
            if (!woke) {
                if (m_live > min_threads) {
                    --m_live;
                    return; // the thread object is joined at shutdown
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

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Runnable> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle { 0 };
    size_t m_live { 0 };
    bool m_stopping { false };
};

class QtDispatcher final : public Dispatcher {
public:
    QtDispatcher() : m_ui_thread(QThread::currentThread()) {}

    bool is_ui_thread() const override { return QThread::currentThread() == m_ui_thread; }

    void dispatch_foreground(Runnable job) override
    {
        QCoreApplication::postEvent(&m_receiver, new RunEvent(std::move(job)));
    }

    void dispatch_background(Runnable job) override { m_pool.submit(std::move(job)); }

    void dispatch_after(Duration delay, Runnable job) override
    {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
        // QTimer wants a copyable functor.
        auto shared = std::make_shared<Runnable>(std::move(job));
        QTimer::singleShot(std::chrono::milliseconds(ms < 0 ? 0 : ms), Qt::PreciseTimer, &m_receiver,
                           [shared] { (*shared)(); });
    }

    Instant now() const override { return std::chrono::steady_clock::now(); }

private:
    QThread* m_ui_thread;
    Receiver m_receiver;
    ElasticPool m_pool;
};

} // namespace

std::unique_ptr<Dispatcher> make_platform_dispatcher() { return std::make_unique<QtDispatcher>(); }

} // namespace vh::ui
