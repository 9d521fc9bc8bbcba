/*
 * Hands a step from another thread to the UI thread as a job and blocks the caller until the step
 * has run or been given up. Callers, posted closures, pauses and the quit handler meet in one
 * shared state under its mutex, and each change a waiter looks for is followed by a notify. A
 * pause cancels nothing itself: each waiter wakes, sees the count and abandons its own job.
 */
#include "app/shell/ui_invoker.h"

#include "ui/app.h"

#include <condition_variable>
#include <mutex>

namespace vh::app {

namespace {

ui::Task<void> nothing_to_wait_for() { co_return; }

// Changes only under the state's mutex: Pending to Running to Done, or Pending to Abandoned.
enum class JobState : uint8_t { Pending, Running, Done, Abandoned };

struct Job {
    const std::function<void()>* step;
    JobState state { JobState::Pending };
};

} // namespace

struct UiThreadInvoker::State {
    std::mutex mutex;
    std::condition_variable changed;
    // A count, so pauses can nest: steps run again only when the outermost one ends.
    int paused { 0 };
    bool closed { false };
    uint64_t skipped { 0 };
    ui::App* app { nullptr };
    std::function<void()> make_up;
};

UiThreadInvoker::UiThreadInvoker(ui::App& app) : m_state(std::make_shared<State>())
{
    m_state->app = &app;
    // Once quitting starts the UI thread may never turn again: close for good.
    app.on_quit([state = m_state](ui::App&) {
           {
               std::lock_guard lock(state->mutex);
               state->closed = true;
           }
           state->changed.notify_all();
           return nothing_to_wait_for();
       })
        .detach();
}

std::function<void(const std::function<void()>&)> UiThreadInvoker::invoker() const
{
    return [state = m_state](const std::function<void()>& step) {
        std::unique_lock lock(state->mutex);
        if (state->closed || state->paused) {
            ++state->skipped;
            return;
        }
        ui::App& app = *state->app;
        if (app.dispatcher().is_ui_thread()) {
            // The mutex is not recursive, and the step may itself call the invoker or start a
            // pause.
            lock.unlock();
            step();
            return;
        }
        // Shared with the posted closure, which may run after the caller has left and must still
        // find the job's state.
        auto job = std::make_shared<Job>(Job { &step });
        app.post_to_ui([state, job] {
            {
                std::lock_guard guard(state->mutex);
                if (job->state != JobState::Pending)
                    return;
                job->state = JobState::Running;
            }
            (*job->step)();
            {
                std::lock_guard guard(state->mutex);
                job->state = JobState::Done;
            }
            state->changed.notify_all();
        });
        // Waiting releases the mutex, so the UI thread can take the job. A Running step is waited
        // out even during a pause, since it is using this thread's stack.
        state->changed.wait(lock, [&] {
            return job->state == JobState::Done
                   || (job->state == JobState::Pending && (state->paused || state->closed));
        });
        if (job->state != JobState::Done) {
            // The step's captures live on this thread's stack: it must never run once we return.
            job->state = JobState::Abandoned;
            ++state->skipped;
        }
    };
}

void UiThreadInvoker::paused(const std::function<void()>& fn)
{
    uint64_t skipped_before = 0;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->paused;
        skipped_before = m_state->skipped;
    }
    m_state->changed.notify_all();
    fn();
    bool given_up = false;
    {
        // Every step given up during the pause was counted under this lock before the pause ends here.
        std::lock_guard lock(m_state->mutex);
        --m_state->paused;
        // With `skipped` at 4 on entry and 6 here, a make-up is due. An inner pause leaves the
        // count above 0 and so leaves this to the outer one.
        given_up = m_state->paused == 0 && !m_state->closed && m_state->skipped != skipped_before;
    }
    // Called without the lock, so the make-up may use the invoker or pause again.
    if (given_up && m_state->make_up)
        m_state->make_up();
}

void UiThreadInvoker::on_given_up(std::function<void()> make_up) { m_state->make_up = std::move(make_up); }

uint64_t UiThreadInvoker::skipped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->skipped;
}

namespace {
struct AppUiInvoker {
    std::shared_ptr<UiThreadInvoker> invoker;
};
} // namespace

UiThreadInvoker& app_ui_invoker(ui::App& app)
{
    if (!app.has_global<AppUiInvoker>())
        app.set_global(AppUiInvoker { std::make_shared<UiThreadInvoker>(app) });
    return *app.global<AppUiInvoker>().invoker;
}

} // namespace vh::app
