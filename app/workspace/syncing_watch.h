// The syncing screen's watch over the first sync of a session: once the sync status says the run ended (synced,
// conflicts or failed) the application moves to the workspace alone, but never before the screen has been up for
// 1.5 seconds, so a fast sync does not make it flash. An unreachable server keeps the screen waiting. The screen
// holds one watch; dropping it cancels the move.
#pragma once

#include "ui/app.h"
#include "ui/time.h"

#include <chrono>
#include <memory>

namespace vh::app {

inline constexpr ui::Duration syncing_screen_min_display = std::chrono::milliseconds(1500);

class SyncingWatch {
public:
    // Starts now and looks at the status once right away, so a sync that already ended is noticed.
    explicit SyncingWatch(ui::App& app);

    void on_sync_status_changed(ui::App& app);
    bool finished() const { return m_state->finished; }

    struct State {
        ui::Instant shown_at;
        bool finished { false };
    };

private:
    static void check(State& state, std::weak_ptr<State> weak, ui::App& app);

    std::shared_ptr<State> m_state;
    ui::Subscription m_status_subscription;
};

} // namespace vh::app
