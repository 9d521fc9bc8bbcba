// The blink task of a focused text field. It holds the field weakly and ends quietly when the field is gone.
// Included by the field implementations only.
#pragma once

#include "primitives/text/cursor_blink.h"
#include "ui/app.h"
#include "ui/task.h"

#include <optional>

namespace vh::primitives {

// V embeds a TextInputCore (blink, focused). Sleeps until the next toggle, toggles when due, and ends once the
// field has lost focus (showing the caret again).
template<typename V>
ui::Task<void> cursor_blink_task(ui::WeakEntity<V> weak, ui::AsyncApp app)
{
    for (;;) {
        std::optional<ui::Duration> wait;
        auto first = app.update([&](ui::App& a) {
            return weak.update(a, [&](V& v, ui::Context<V>& cx) {
                if (!v.focused) {
                    v.blink.visible = true;
                    v.blink.task_running = false;
                    return;
                }
                ui::Instant now = cx.now();
                wait = v.blink.next_toggle > now ? v.blink.next_toggle - now : ui::Duration::zero();
            }).has_value();
        });
        if (!first.has_value() || !*first || !wait)
            co_return;
        co_await app.timer(*wait);
        bool go_on = false;
        auto second = app.update([&](ui::App& a) {
            return weak.update(a, [&](V& v, ui::Context<V>& cx) {
                if (!v.focused) {
                    bool was_hidden = !v.blink.visible;
                    v.blink.visible = true;
                    v.blink.task_running = false;
                    if (was_hidden)
                        cx.notify();
                    return;
                }
                ui::Instant now = cx.now();
                if (now >= v.blink.next_toggle) {
                    v.blink.visible = !v.blink.visible;
                    v.blink.next_toggle = now + v.blink.interval;
                    cx.notify();
                }
                go_on = true;
            }).has_value();
        });
        if (!second.has_value() || !*second || !go_on)
            co_return;
    }
}

// Ensures a focused field has a blink task; a no-op while one runs or without focus.
template<typename V>
void start_cursor_blink(V& field, ui::Context<V>& cx)
{
    if (field.blink.task_running || !field.focused)
        return;
    field.blink.task_running = true;
    cx.spawn([](ui::WeakEntity<V> weak, ui::AsyncApp app) { return cursor_blink_task<V>(std::move(weak), app); }).detach();
}

} // namespace vh::primitives
