/*
 * Keeps the stack of toasts, counts down their display time and records where each one stood when
 * it was dismissed. A toast enters through show, which arms its countdown in sync_timer; dismiss
 * marks it closing, and it stays in the list until remove erases it. The timers map is keyed by
 * toast id, and a countdown is dropped from it when its toast starts closing. Hover, focus, an
 * open stack, concealment and an owner not in front all stop the countdown, so code that changes
 * one of these has to call sync_timer afterwards. The list runs from oldest to newest, while
 * positions in the stack count from the newest.
 */
#include "primitives/overlay/toast_layer.h"

#include "primitives/overlay/front_owner.h"

#include "base/log.h"
#include "ui/app.h"
#include "ui/window.h"

#include <algorithm>
#include <atomic>

namespace vh::primitives {

namespace {

// Starts at 1 because show_toast uses 0 for "no such toast".
std::atomic<uint64_t> next_toast_id { 1 };
// Only the entry numbers: a toast's key or text may name a file or a host.
constexpr std::string_view toast_log_target = "primitives::toast";

// Waits out a toast's remaining display time, then starts its exit.
ui::Task<void> toast_auto_dismiss_task(ui::WeakEntity<ToastLayer> layer, ToastKey key, uint64_t id,
                                       ui::Duration delay, ui::AsyncApp cx)
{
    // The coroutine takes its parameters by value, so key and id live in its frame across the
    // wait, even if the entry they came from is gone by then.
    co_await cx.timer(delay);
    (void)cx.update([&](ui::App& app) {
        (void)layer.update(app, [&](ToastLayer& l, ui::Context<ToastLayer>& lcx) { l.dismiss(key, id, lcx); });
    });
}

// Another owner's toast, kept unseen until its owner is in front.
bool toast_waits_for_owner(const ToastEntry& t, const std::string& front)
{
    return !t.options.owner.empty() && t.options.owner != front;
}

} // namespace

// Lists the closing toasts, from index from on, that have nothing under their id in tasks. Dismiss
// drops the countdown, so a closing toast found there already has a task for its exit and must not
// get a second one.
std::vector<ToastTaskItem> closing_toasts_without_task(const std::vector<ToastEntry>& entries, size_t from,
                                                       const std::map<uint64_t, ui::Task<void>>& tasks)
{
    std::vector<ToastTaskItem> out;
    for (size_t i = from; i < entries.size(); ++i) {
        const ToastEntry& e = entries[i];
        // The wait is the linger as it stands now; an entry without a linger cell gives zero.
        if (e.closing && !tasks.contains(e.id))
            out.push_back({ e.options.key, e.id, e.linger ? *e.linger : ui::Duration::zero() });
    }
    return out;
}

// remaining reads the member options, as o has been moved from; this relies on options being
// declared before remaining. The cells are held by shared pointer, so they stay where they are
// when the entry itself is moved within the list or out of it.
ToastEntry::ToastEntry(uint64_t id, ToastOptions o)
    : options(std::move(o)), remaining(options.duration.value_or(ui::Duration::zero())),
      measured(std::make_shared<ui::Bounds>()), linger(std::make_shared<ui::Duration>(ui::Duration::zero())),
      hover_cell(std::make_shared<ToastHoverCell>()), id(id)
{
}

// The global holds the layer, while the observer has only a weak handle and so does not keep it
// alive.
ui::Entity<ToastLayer> ToastLayer::install(ui::App& app, std::optional<PresenceAnimation> wrapper)
{
    auto layer = app.new_entity<ToastLayer>([&] { return ToastLayer(std::move(wrapper)); });
    app.set_global(ToastLayerGlobal { layer });
    // Another owner in front draws another set of toasts: the countdowns of those leaving stop, those coming back
    // go on with the time they had left.
    app.observe_global<FrontOwner>([weak = layer.downgrade()](ui::App& a) {
           return weak.update(a, [](ToastLayer& tl, ui::Context<ToastLayer>& cx) {
                          tl.sync_owned_timers(cx);
                          cx.notify();
                      })
               .has_value();
       })
        .detach();
    return layer;
}

size_t ToastLayer::live_count() const
{
    return size_t(std::count_if(toasts.begin(), toasts.end(), [](const ToastEntry& t) { return !t.closing; }));
}

// Fewer than two live toasts are never open, whatever the flags say. With two toasts under the
// pointer, dismissing one closes the stack although hovered is still true.
bool ToastLayer::is_open() const
{
    if (live_count() < 2)
        return false;
    if (expanded || hovered)
        return true;
    return std::any_of(toasts.begin(), toasts.end(), [](const ToastEntry& t) { return !t.closing && t.focused; });
}

// Gives the newest live toasts, oldest first. With ids 4, 5, 6, 7 and a limit of 3 the result is
// 5, 6, 7. A max_visible of 0 counts as 1.
std::vector<uint64_t> ToastLayer::visible_ids() const
{
    std::vector<uint64_t> ids;
    for (const auto& t : toasts)
        if (!t.closing)
            ids.push_back(t.id);
    size_t limit = std::max<size_t>(max_visible, 1);
    if (ids.size() > limit)
        ids.erase(ids.begin(), ids.end() - ptrdiff_t(limit));
    return ids;
}

// A toast with the same key is updated in place: it keeps its id and its place in the list, and
// one already closing comes back to life. Otherwise a new entry goes to the end, and the oldest
// ones over the limit are sent away.
void ToastLayer::show(ToastOptions options, ui::Window* window, ui::Context<ToastLayer>& cx)
{
    for (size_t i = toasts.size(); i-- > 0;) {
        ToastEntry& e = toasts[i];
        if (!(e.options.key == options.key))
            continue;
        // Both flags are read before the lines below change their sources: options is moved from,
        // and closing is cleared. A height above 0 means the toast has been measured.
        bool shown = !e.closing && e.measured->size.height > 0;
        bool mark = options.mark_update;
        e.options = std::move(options);
        e.closing = false;
        e.remaining = e.options.duration.value_or(ui::Duration::zero());
        e.armed_at.reset();
        if (!mark)
            e.updated_at.reset();
        else if (shown)
            e.updated_at = cx.app().now();
        sync_timer(i, cx);
        cx.notify();
        return;
    }
    // Taken before the new toast counts. If the pointer is on a stack of one, the second toast
    // opens it, and the first one's countdown has to stop.
    bool was_open = is_open();
    toasts.emplace_back(next_toast_id.fetch_add(1), std::move(options));
    log::debug(toast_log_target, "toast {} shown", toasts.back().id);
    sync_timer(toasts.size() - 1, cx);
    enforce_max_visible(window, cx);
    sync_timers_if_opened(was_open, cx);
    cx.notify();
}

// Position 0 is the newest, at offset 0 and full size. Position 2 sits two steps away at scale
// 0.9, and from position 6 on the scale stays at 0.7.
ToastPlacement collapsed_toast_placement(uint32_t position)
{
    return { toast_collapsed_step * float(position), position == 0 ? 1.0f : std::max(1 - 0.05f * float(position), 0.7f) };
}

// Starts the exit and freezes the toast's place, so it can leave from where it stood while the
// others move up. Both id and key must match, and a second call on a closing toast does nothing.
void ToastLayer::dismiss(const ToastKey& key, uint64_t id, ui::Context<ToastLayer>& cx)
{
    auto it = std::find_if(toasts.begin(), toasts.end(),
                           [&](const ToastEntry& t) { return t.id == id && t.options.key == key; });
    if (it == toasts.end() || it->closing)
        return;
    // Not drawn (another owner is in front): no exit would ever run, and it would be drawn again on its return.
    if (!it->options.owner.empty() && it->options.owner != front_owner(cx.app())) {
        remove(key, id);
        cx.notify();
        return;
    }
    // Has to be read before closing is set below, or this toast would no longer be in the list.
    // Searching from the back gives the distance from the newest: with 5, 6, 7 visible, dismissing
    // 5 gives position 2.
    auto visible = visible_ids();
    uint32_t pos = 0;
    auto found = std::find(visible.rbegin(), visible.rend(), id);
    if (found != visible.rend())
        pos = uint32_t(found - visible.rbegin());
    ToastPlacement place;
    if (is_open()) {
        float sum = 0;
        for (uint32_t k = 0; k < pos; ++k) {
            uint64_t newer = visible[visible.size() - 1 - k];
            auto e = std::find_if(toasts.begin(), toasts.end(), [&](const ToastEntry& t) { return t.id == newer; });
            sum += e == toasts.end() ? toast_default_height : e->height();
        }
        // For position 2 the offset is the heights of the two newer toasts plus two gaps.
        place = { sum + gap * float(pos), 1 };
    } else {
        place = collapsed_toast_placement(pos);
    }
    bool was_open = is_open();
    it->closing = true;
    it->hovered = false;
    it->armed_at.reset();
    it->dismiss_position = pos;
    it->dismiss_offset = place.offset;
    it->dismiss_scale = place.scale;
    timers.erase(id);
    // The last but one leaving closes an open stack: the one left goes on with its time.
    sync_timers_if_opened(was_open, cx);
    cx.notify();
}

// Drops the toast at once, with no exit. It does not notify, so that is left to the caller.
void ToastLayer::remove(const ToastKey& key, uint64_t id)
{
    timers.erase(id);
    auto it = std::find_if(toasts.begin(), toasts.end(),
                           [&](const ToastEntry& t) { return t.id == id && t.options.key == key; });
    if (it != toasts.end()) {
        log::debug(toast_log_target, "toast {} gone", id);
        toasts.erase(it);
    }
}

ui::AnyElement ToastLayer::render(ui::Window& window, ui::Context<ToastLayer>& cx)
{
    // Another owner's toasts step out while the stack is drawn (callbacks find toasts by id, not by place) and
    // come back after, in their places.
    std::vector<std::pair<size_t, ToastEntry>> waiting;
    const std::string front = front_owner(cx.app());
    // One whose exit had not begun to be drawn when its owner left is gone: it was dismissed.
    std::erase_if(toasts, [&](const ToastEntry& t) {
        return t.closing && toast_waits_for_owner(t, front) && !timers.contains(t.id);
    });
    for (size_t i = 0; i < toasts.size(); ++i)
        if (toast_waits_for_owner(toasts[i], front)) {
            // Not drawn: neither under the pointer nor focused until it is drawn again.
            toasts[i].hovered = toasts[i].focused = false;
            *toasts[i].hover_cell = {};
            waiting.emplace_back(i, std::move(toasts[i]));
        }
    if (waiting.empty())
        return render_stack(window, cx);
    // Moving an entry out leaves its numeric id readable, so the emptied slots can still be found
    // by it.
    std::erase_if(toasts, [&](const ToastEntry& t) {
        return std::any_of(waiting.begin(), waiting.end(), [&](const auto& w) { return w.second.id == t.id; });
    });
    ui::AnyElement drawn = render_stack(window, cx);
    // The indices are those of the full list in rising order, so inserting in that order restores
    // it. From A B C D with B and D waiting, A C is drawn; B goes back at 1, then D at 3. The min
    // covers a list that got shorter during the drawing.
    for (auto& [index, entry] : waiting)
        toasts.insert(toasts.begin() + ptrdiff_t(std::min(index, toasts.size())), std::move(entry));
    return drawn;
}

void ToastLayer::enforce_max_visible(ui::Window* window, ui::Context<ToastLayer>& cx)
{
    // Only the toasts drawn now count: another owner's, waiting unseen, keep their place for its return.
    const std::string front = front_owner(cx.app());
    auto drawn_live = [&](const ToastEntry& t) { return !t.closing && !toast_waits_for_owner(t, front); };
    size_t limit = std::max<size_t>(max_visible, 1);
    size_t live = size_t(std::count_if(toasts.begin(), toasts.end(), drawn_live));
    if (live <= limit)
        return;
    // Collected first, because remove erases from the list being walked. The oldest come first:
    // with 5 live and a limit of 3, the first two go. With a window they get their exit, without
    // one they vanish at once.
    std::vector<std::pair<ToastKey, uint64_t>> overflow;
    for (const auto& t : toasts)
        if (drawn_live(t) && overflow.size() < live - limit)
            overflow.emplace_back(t.options.key, t.id);
    for (auto& [key, id] : overflow) {
        if (window)
            dismiss(key, id, cx);
        else
            remove(key, id);
    }
}

// The one place where a countdown is started or stopped. It decides from the current state, so
// callers change the flags first and then call it.
void ToastLayer::sync_timer(size_t index, ui::Context<ToastLayer>& cx)
{
    if (index >= toasts.size() || toasts[index].closing)
        return;
    ToastEntry& e = toasts[index];
    // Dropped before anything is decided: a toast updated to one without auto-dismiss loses its
    // old countdown, and one revived while closing loses its exit task.
    timers.erase(e.id);
    if (!e.auto_dismiss()) {
        e.armed_at.reset();
        return;
    }
    ui::Instant now = cx.app().now();
    // Undrawn while another owner is in front, or while the application holds its owner's toasts, a toast's time
    // waits for its owner.
    const bool waiting = !e.options.owner.empty() && (owned_held || e.options.owner != front_owner(cx.app()));
    if (concealed || waiting || e.hovered || e.focused || is_open()) {
        if (e.armed_at) {
            // A toast with 5 s left, armed at 10 s and paused at 12 s, keeps 3 s. Clearing
            // armed_at means a further call during the pause takes nothing more off.
            ui::Duration spent = std::max(now - *e.armed_at, ui::Duration::zero());
            e.remaining = std::max(e.remaining - spent, ui::Duration::zero());
            e.armed_at.reset();
        }
        return;
    }
    if (e.remaining > ui::Duration::zero()) {
        e.armed_at = now;
        timers[e.id] = start_toast_timer(cx, e.options.key, e.id, e.remaining);
    } else {
        // Copied because dismiss takes the key by reference and may erase the entry that holds it.
        // After the call e must not be used.
        ToastKey key = e.options.key;
        dismiss(key, e.id, cx);
    }
}

// Being open affects the countdown of every toast, so a change either way goes through the whole
// list. The caller passes the value from before its change.
void ToastLayer::sync_timers_if_opened(bool was_open, ui::Context<ToastLayer>& cx)
{
    if (was_open == is_open())
        return;
    for (size_t i = 0; i < toasts.size(); ++i)
        sync_timer(i, cx);
}

void ToastLayer::set_toast_hovered(uint64_t id, bool state, ui::Context<ToastLayer>& cx)
{
    for (size_t i = 0; i < toasts.size(); ++i) {
        if (toasts[i].id != id)
            continue;
        // Hovering cannot begin on a closing toast or while concealed, but leaving is accepted
        // even when concealed.
        if (!toasts[i].closing && toasts[i].hovered != state && !(state && concealed)) {
            toasts[i].hovered = state;
            sync_timer(i, cx);
            cx.notify();
        }
        return;
    }
}

void ToastLayer::set_stack_hovered(bool state, ui::Context<ToastLayer>& cx)
{
    if (hovered == state || (state && concealed))
        return;
    hovered = state;
    for (size_t i = 0; i < toasts.size(); ++i)
        sync_timer(i, cx);
    cx.notify();
}

void ToastLayer::set_concealed(bool state, ui::Context<ToastLayer>& cx)
{
    if (concealed == state)
        return;
    concealed = state;
    // Nothing the pointer or the keys could reach is drawn: no hover-out or blur ever comes for what was on it.
    if (state) {
        hovered = false;
        *stack_hover_cell = {};
        for (auto& t : toasts) {
            t.hovered = t.focused = false;
            *t.hover_cell = {};
        }
    }
    // Runs after the flags are cleared. Concealing stops the countdowns and keeps the time left;
    // showing again starts them with that time.
    for (size_t i = 0; i < toasts.size(); ++i)
        sync_timer(i, cx);
    cx.notify();
}

ui::Task<void> start_toast_timer(ui::Context<ToastLayer>& cx, ToastKey key, uint64_t id, ui::Duration remaining)
{
    return cx.spawn([key = std::move(key), id, remaining](ui::WeakEntity<ToastLayer> self, ui::AsyncApp async) {
        return toast_auto_dismiss_task(std::move(self), key, id, remaining, async);
    });
}

// Still works after the toast was updated, since an update keeps its id. Once it is gone, a new
// toast with the same key has another id, and this handle leaves it alone.
void ToastHandle::dismiss(ui::App& app) const
{
    (void)layer.update(app, [&](ToastLayer& l, ui::Context<ToastLayer>& cx) { l.dismiss(key, id, cx); });
}

// Toasts without an owner are left out: neither the front owner nor the hold affects them.
void ToastLayer::sync_owned_timers(ui::Context<ToastLayer>& cx)
{
    for (size_t i = 0; i < toasts.size(); ++i)
        if (!toasts[i].options.owner.empty())
            sync_timer(i, cx);
}

void hold_owned_toasts(bool held, ui::App& app)
{
    auto* g = app.try_global<ToastLayerGlobal>();
    if (!g)
        return;
    ui::Entity<ToastLayer> layer = g->layer;
    layer.update(app, [held](ToastLayer& l, ui::Context<ToastLayer>& cx) {
        if (l.owned_held == held)
            return;
        l.owned_held = held;
        l.sync_owned_timers(cx);
    });
}

// Empties the stack at once with no exits. Concealment and the hold on owned toasts stay as they
// were.
void clear_toasts(ui::App& app)
{
    auto* g = app.try_global<ToastLayerGlobal>();
    if (!g)
        return;
    ui::Entity<ToastLayer> layer = g->layer;
    layer.update(app, [](ToastLayer& l, ui::Context<ToastLayer>& cx) {
        l.timers.clear();
        l.toasts.clear();
        l.expanded = false;
        l.hovered = false;
        cx.notify();
    });
}

ToastHandle show_toast(ui::App& app, ToastOptions options, ui::Window* window)
{
    auto* g = app.try_global<ToastLayerGlobal>();
    if (!g)
        return {};
    ui::Entity<ToastLayer> layer = g->layer;
    // Copied before options is moved into show, as the lookup below needs it.
    ToastKey key = options.key;
    uint64_t id = layer.update(app, [&](ToastLayer& l, ui::Context<ToastLayer>& cx) {
        l.show(std::move(options), window, cx);
        // Show may have updated an old toast or made a new one, so the id is looked up by key
        // afterwards, newest first.
        for (auto it = l.toasts.rbegin(); it != l.toasts.rend(); ++it)
            if (it->options.key == key)
                return it->id;
        return uint64_t(0);
    });
    return { key, layer.downgrade(), id };
}

} // namespace vh::primitives
