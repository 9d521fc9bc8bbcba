/*
 * Decides when the syncing screen gives way to the workspace. The constructor and each status
 * change run the same check, which finishes at once or starts a timer for the rest of the minimum
 * display time. Both paths end in finish, which acts once per watch.
 */
#include "app/workspace/syncing_watch.h"

#include "app/context/app_phase.h"
#include "app/vault/vault_context.h"
#include "base/log.h"

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::screens::app::syncing";

bool ends_first_sync(const SyncStatus* status)
{
    if (!status)
        return false;
    switch (status->state) {
    case SyncStatus::State::Synced:
    case SyncStatus::State::Conflicts:
    case SyncStatus::State::Error: return true;
    case SyncStatus::State::Syncing:
    // Neither counts as an end, so the watch goes on waiting for a later status.
    case SyncStatus::State::Unreachable: return false;
    }
    return false;
}

void finish(SyncingWatch::State& state, ui::App& app)
{
    // Several status changes during the minimum time can each start a timer; the first to fire
    // finishes and the others return here.
    if (state.finished)
        return;
    state.finished = true;
    log::debug(log_target, "first sync ended; showing the workspace");
    if (app_phase(app) != phase_ready)
        set_app_phase(app, phase_ready);
}

} // namespace

SyncingWatch::SyncingWatch(ui::App& app) : m_state(std::make_shared<State>(State { app.now(), false }))
{
    // Weak, so neither the observer nor a waiting timer keeps the state alive after the watch is
    // dropped.
    std::weak_ptr<State> weak = m_state;
    m_status_subscription = app.observe_global<SyncStatus>([this_state = weak](ui::App& a) {
        auto state = this_state.lock();
        if (!state)
            return false;
        SyncingWatch::check(*state, this_state, a);
        return true;
    });
    on_sync_status_changed(app);
}

void SyncingWatch::on_sync_status_changed(ui::App& app)
{
    check(*m_state, m_state, app);
}

void SyncingWatch::check(State& state, std::weak_ptr<State> weak, ui::App& app)
{
    if (state.finished || !ends_first_sync(app.try_global<SyncStatus>()))
        return;
    ui::Instant now = app.now();
    // A clock reading not later than the start counts as zero elapsed, never as negative.
    ui::Duration elapsed = now > state.shown_at ? ui::Duration(now - state.shown_at) : ui::Duration::zero();
    if (elapsed >= syncing_screen_min_display) {
        finish(state, app);
        return;
    }
    // A sync that ends after 400 ms leaves 1100 ms to wait. The status is not read again when the
    // timer fires.
    ui::Duration remaining = syncing_screen_min_display - elapsed;
    app.spawn([weak, remaining](ui::AsyncApp cx) -> ui::Task<void> {
           co_await cx.timer(remaining);
           (void)cx.update([&](ui::App& a) {
               auto state = weak.lock();
               if (!state) {
                   log::error(log_target, "failed to transition from syncing screen: the syncing screen is gone");
                   return;
               }
               finish(*state, a);
           });
       })
        .detach();
}

} // namespace vh::app
