// The caret blink state of a text field: shown and hidden for one interval each while the field is focused, and
// solid for a full interval after every edit or caret move.
#pragma once

#include "ui/time.h"

namespace vh::primitives {

struct CursorBlink {
    static constexpr ui::Duration default_interval = std::chrono::milliseconds(500);

    ui::Instant next_toggle {};
    ui::Duration interval { default_interval };
    bool visible { true };
    bool task_running { false }; // a blink task is alive for the field

    // Shows the caret and pushes the next toggle one interval away. True when the caret had been hidden.
    bool restart(ui::Instant now)
    {
        next_toggle = now + interval;
        bool was_hidden = !visible;
        visible = true;
        return was_hidden;
    }
};

} // namespace vh::primitives
