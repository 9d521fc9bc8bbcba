// The platform dispatcher: foreground work is posted to the Qt event loop, timers are QTimers, background work runs
// on an elastic thread pool.
#include "ui/dispatcher.h"
#include "ui/private/elastic_pool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace vh::ui {

namespace {

// Registered once for the process, so Receiver can tell its own events from Qt's by type alone.
const QEvent::Type run_event_type = static_cast<QEvent::Type>(QEvent::registerEventType());

class RunEvent final : public QEvent {
public:
    explicit RunEvent(Runnable job) : QEvent(run_event_type), job(std::move(job)) {}
    Runnable job;
};

class Receiver final : public QObject {
public:
    // Runs the job on the thread the receiver lives in; other events keep QObject's handling.
    bool event(QEvent* e) override
    {
        if (e->type() == run_event_type) {
            static_cast<RunEvent*>(e)->job();
            return true;
        }
        return QObject::event(e);
    }
};

class QtDispatcher final : public Dispatcher {
public:
    // Must be constructed on the UI thread: that thread is remembered, and m_receiver gets its
    // affinity from it.
    QtDispatcher() : m_ui_thread(QThread::currentThread()) {}

    bool is_ui_thread() const override { return QThread::currentThread() == m_ui_thread; }

    void dispatch_foreground(Runnable job) override
    {
        // postEvent may be called from any thread and takes ownership of the event, deleting it
        // after delivery, hence the plain new.
        QCoreApplication::postEvent(&m_receiver, new RunEvent(std::move(job)));
    }

    void dispatch_background(Runnable job) override { m_pool.submit(std::move(job)); }

    void dispatch_after(Duration delay, Runnable job) override
    {
        // Rounded up so a job is not due early: 1.2 ms becomes 2 ms. Negative delays become 0
        // below.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
        // QTimer wants a copyable functor.
        auto shared = std::make_shared<Runnable>(std::move(job));
        QTimer::singleShot(std::chrono::milliseconds(ms < 0 ? 0 : ms), Qt::PreciseTimer, &m_receiver,
                           [shared] { (*shared)(); });
    }

    Instant now() const override { return std::chrono::steady_clock::now(); }

private:
    QThread* m_ui_thread;
    // As the timers' context object, it also cancels pending ones when destroyed.
    Receiver m_receiver;
    ElasticPool m_pool;
};

} // namespace

std::unique_ptr<Dispatcher> make_platform_dispatcher() { return std::make_unique<QtDispatcher>(); }

} // namespace vh::ui
