/*
 * Keeps a list's scroll position and row heights in one state that copies of its handle share, and
 * builds the rows near the viewport from it. Calls made between frames mostly record a wish: a new
 * top, a row to reveal, wheel movement, heights to forget. The next prepaint settles these in a
 * fixed order, because it has the width and the window needed to measure unknown rows, and then
 * places the rows that paint draws. Heights fill in as rows are met, so scrollbar figures are
 * estimates until then.
 */
#include "ui/list.h"

#include "ui/fatal.h"
#include "ui/window.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace vh::ui {

namespace {
// An empty range at the very end passes, which is how rows are appended: with 5 rows {5, 5} is
// fine and {4, 6} is fatal. Callers check before doing iterator arithmetic with the range.
void check_range(ItemRange range, size_t count, const char* what)
{
    if (range.start > range.end || range.end > count)
        fatal(std::string(what) + ": rows " + std::to_string(range.start) + ".." + std::to_string(range.end)
              + " are not within a list of " + std::to_string(count));
}
// A top past the last row moves to the last row's start; an empty list's top is its start.
void clamp_top(ListState::State& st)
{
    if (st.count() == 0)
        st.top = {};
    else if (st.top.item_ix >= st.count())
        st.top = { st.count() - 1, 0 };
}
} // namespace

ListState::ListState(size_t count, ListAlignment alignment, Pixels overdraw) : m_state(std::make_shared<State>())
{
    m_state->alignment = alignment;
    m_state->overdraw = std::max(0.0f, overdraw);
    // Reads the alignment, so it must come after that is set.
    reset(count);
}

void ListState::reset(size_t count)
{
    m_state->heights.assign(count, std::nullopt);
    m_state->top = {};
    m_state->reveal.reset();
    m_state->frozen_content_height.reset();
    // The top is the first row even for Bottom alignment; this flag makes the next prepaint move
    // it to the end.
    m_state->follow_end = m_state->alignment == ListAlignment::Bottom;
}

size_t ListState::item_count() const { return m_state->count(); }

void ListState::splice(ItemRange old_range, size_t count)
{
    auto& st = *m_state;
    check_range(old_range, st.count(), "ListState::splice");
    const bool was_empty = st.count() == 0;
    auto first = st.heights.begin() + static_cast<std::ptrdiff_t>(old_range.start);
    st.heights.erase(first, st.heights.begin() + static_cast<std::ptrdiff_t>(old_range.end));
    st.heights.insert(st.heights.begin() + static_cast<std::ptrdiff_t>(old_range.start), count, std::nullopt);

    // Where a row index from before the splice lands now; rows inside the range collapse onto its start.
    auto moved = [&](size_t index) {
        // Replacing rows 2..5 with one row sends index 7 to 7 - 5 + 2 + 1 = 5. An insertion right
        // at the top row also lands here, so that row stays in view and the new ones go above it.
        if (index >= old_range.end)
            return index - old_range.end + old_range.start + count;
        return std::min(index, old_range.start);
    };
    if (was_empty)
        st.top = {}; // no row to keep in place: the new rows are shown from the first
    else if (st.top.item_ix >= old_range.end)
        st.top.item_ix = moved(st.top.item_ix);
    else if (st.top.item_ix >= old_range.start)
        st.top = { old_range.start, 0 };
    if (st.reveal)
        st.reveal = moved(*st.reveal);
    // Removing the tail can leave the top one past the last row.
    clamp_top(st);
}

void ListState::remeasure_items(ItemRange range)
{
    auto& st = *m_state;
    check_range(range, st.count(), "ListState::remeasure_items");
    std::fill(st.heights.begin() + static_cast<std::ptrdiff_t>(range.start),
              st.heights.begin() + static_cast<std::ptrdiff_t>(range.end), std::nullopt);
}

void ListState::remeasure() { m_state->heights.assign(m_state->count(), std::nullopt); }

void ListState::scroll_to(ListOffset offset)
{
    // While this flag is set, prepaint would replace the requested top with the end of the list.
    m_state->follow_end = false;
    m_state->top = offset;
    clamp_top(*m_state);
    // Only the lower bound is applied here; the row may not be measured yet, so prepaint limits
    // the offset to its height.
    m_state->top.offset_in_item = std::max(0.0f, m_state->top.offset_in_item);
}

ListOffset ListState::logical_scroll_top() const { return m_state->top; }

// Only remembered: the next prepaint clamps the index and clears the request, and a later call
// before then replaces it.
void ListState::scroll_to_reveal_item(size_t index) { m_state->reveal = index; }

Bounds ListState::viewport_bounds() const { return m_state->viewport; }

Pixels ListState::measured_height() const
{
    Pixels sum = 0;
    for (auto& h : m_state->heights)
        sum += h.value_or(0);
    return sum;
}

Pixels ListState::unmeasured_height() const
{
    Pixels sum = 0;
    size_t n = 0;
    for (auto& h : m_state->heights)
        if (h) {
            sum += *h;
            ++n;
        }
    return n ? sum / static_cast<Pixels>(n) : 20.0f;
}

Pixels ListState::content_height() const
{
    if (m_state->frozen_content_height)
        return *m_state->frozen_content_height;
    // With heights 30, 50 and one unknown, the estimate is 40 and the content 120.
    Pixels estimate = unmeasured_height();
    Pixels sum = 0;
    for (auto& h : m_state->heights)
        sum += h.value_or(estimate);
    return sum;
}

Pixels ListState::scrollbar_offset() const
{
    Pixels estimate = unmeasured_height();
    Pixels y = m_state->top.offset_in_item;
    for (size_t i = 0; i < m_state->top.item_ix && i < m_state->count(); ++i)
        y += m_state->heights[i].value_or(estimate);
    return -y;
}

Pixels ListState::max_scrollbar_offset() const
{
    // Uses the viewport of the last prepaint, and is 0 when the content fits.
    return std::max(0.0f, content_height() - m_state->viewport.size.height);
}

void ListState::set_scrollbar_offset(Pixels offset)
{
    Pixels y = std::clamp(-offset, 0.0f, max_scrollbar_offset());
    Pixels estimate = unmeasured_height();
    auto& heights = m_state->heights;
    ListOffset top;
    // Turns pixels into a row and an offset: with rows of 30, 50 and 40, y = 90 becomes 60, then
    // 10, giving {2, 10}. The loop stops at the last row, which takes whatever remains.
    while (top.item_ix + 1 < heights.size() && y >= heights[top.item_ix].value_or(estimate)) {
        y -= heights[top.item_ix].value_or(estimate);
        ++top.item_ix;
    }
    top.offset_in_item = y;
    scroll_to(top);
}

void ListState::scrollbar_drag_started() { m_state->frozen_content_height = content_height(); }
void ListState::scrollbar_drag_ended() { m_state->frozen_content_height.reset(); }

void ListState::set_scroll_handler(std::function<void(ListOffset)> handler) { m_state->on_scroll = std::move(handler); }

List::List(ListState state, RenderItem render) : m_state(std::move(state)), m_render(std::move(render)) {}

namespace {

// The rows `List::measure` built during the prepaint that is running, laid out at the list's width: the visible ones
// among them are drawn as they are instead of being built a second time. A row's prepaint may run another list's, so
// each prepaint keeps its own and puts the outer one back (UI thread only).
using MeasuredRows = std::unordered_map<size_t, AnyElement>;
MeasuredRows* t_measured = nullptr;

class MeasuredScope {
public:
    explicit MeasuredScope(MeasuredRows& rows) : m_outer(std::exchange(t_measured, &rows)) {}
    // Runs on prepaint's early return too, so the pointer never outlives the map it points to.
    ~MeasuredScope() { t_measured = m_outer; }
    MeasuredScope(const MeasuredScope&) = delete;
    MeasuredScope& operator=(const MeasuredScope&) = delete;

private:
    MeasuredRows* m_outer;
};

} // namespace

List list(ListState state, RenderItem render) { return List(std::move(state), std::move(render)); }

LayoutId List::request_layout(Window& window, App&)
{
    // No children are passed: the rows are laid out as roots of their own in prepaint, once the
    // list's bounds are known.
    return window.request_layout(m_style.resolve(), {});
}

// Returns the kept height, or builds the row to find it. Needs an index below the count and a
// measured_width already set for this frame; prepaint sees to both.
Pixels List::measure(size_t index, Window& window, App& app)
{
    auto& st = *m_state.state();
    if (!st.heights[index]) {
        AnyElement item = m_render(index, window, app);
        // Heights below zero would break the walks in prepaint, which expect each row to move them
        // forward or not at all.
        st.heights[index] = std::max(0.0f, item.layout_as_root({ st.measured_width, 1e6f }, window, app).height);
        if (t_measured)
            t_measured->insert_or_assign(index, std::move(item));
    }
    return *st.heights[index];
}

// The order matters: the width check comes before any measuring, reveal and following the end pick
// a top, wheel movement shifts it, and the gap check corrects the result before rows are placed.
void List::prepaint(Bounds bounds, Window& window, App& app)
{
    auto& st = *m_state.state();
    st.viewport = bounds;
    m_items.clear();
    m_hitbox = window.insert_hitbox(bounds, false);
    MeasuredRows measured;
    MeasuredScope keep(measured);
    if (st.measured_width != bounds.size.width) {
        // Rows wrap differently at another width; the logical top stays.
        st.heights.assign(st.count(), std::nullopt);
        st.measured_width = bounds.size.width;
    }
    if (st.count() == 0)
        return;
    const Pixels view = bounds.size.height;
    st.top.item_ix = std::min(st.top.item_ix, st.count() - 1);

    // The top that puts the end of item `end - 1` at the viewport's bottom.
    auto top_ending_at = [&](size_t end) {
        // With a view of 100 and rows of 40, end 5 leaves 60 after row 4 and 20 after row 3, and
        // row 2 covers the rest, giving {2, 20}. If the rows run out first, the top is the list's
        // start.
        Pixels remaining = view;
        for (size_t j = end; j > 0; --j) {
            Pixels h = measure(j - 1, window, app);
            if (h >= remaining)
                return ListOffset { j - 1, h - remaining };
            remaining -= h;
        }
        return ListOffset {};
    };

    if (st.reveal) {
        size_t i = std::min(*st.reveal, st.count() - 1);
        st.reveal.reset();
        // The row starts above the viewport, wholly or partly, so its start goes to the top edge.
        // Otherwise it moves only if its end lies below the bottom edge.
        if (i < st.top.item_ix || (i == st.top.item_ix && st.top.offset_in_item > 0)) {
            st.top = { i, 0 };
            st.follow_end = false;
        } else {
            // Negative at first because part of the top row is already scrolled past. The loop
            // measures every row up to the target, so a far jump builds all unmeasured rows
            // between.
            Pixels bottom = -st.top.offset_in_item;
            for (size_t j = st.top.item_ix; j <= i; ++j)
                bottom += measure(j, window, app);
            if (bottom > view)
                st.top = top_ending_at(i + 1);
        }
    }
    // Worked out anew each frame, so appended or growing rows stay in view. Upward wheel movement
    // skips this and starts from the current top.
    if (st.follow_end && st.pending_scroll >= 0)
        st.top = top_ending_at(st.count());
    if (Pixels d = std::exchange(st.pending_scroll, 0.0f); d != 0) {
        ListOffset before = st.top;
        st.top.offset_in_item += d;
        // From {3, 10} with d = -50 the offset is -40; row 2 of height 30 makes it -10 and row 1
        // of height 25 makes it 15, giving {1, 15}. An offset still negative at row 0 becomes 0.
        while (st.top.offset_in_item < 0 && st.top.item_ix > 0) {
            --st.top.item_ix;
            st.top.offset_in_item += measure(st.top.item_ix, window, app);
        }
        st.top.offset_in_item = std::max(0.0f, st.top.offset_in_item);
        while (st.top.item_ix + 1 < st.count() && st.top.offset_in_item >= measure(st.top.item_ix, window, app)) {
            st.top.offset_in_item -= measure(st.top.item_ix, window, app);
            ++st.top.item_ix;
        }
        if (d < 0)
            st.follow_end = false;
        if (st.top != before && st.on_scroll) {
            st.on_scroll(st.top);
            measured.clear(); // the handler may have changed the rows
        }
    }

    // Never leave empty space below the last row while there is content above.
    st.top.offset_in_item = std::min(st.top.offset_in_item, measure(st.top.item_ix, window, app));
    // Where the content ends, measured from the viewport's top; summing stops once the view is
    // filled, so later rows stay unmeasured.
    Pixels below = -st.top.offset_in_item;
    for (size_t j = st.top.item_ix; j < st.count() && below < view; ++j)
        below += measure(j, window, app);
    if (below < view) {
        st.top = top_ending_at(st.count());
        // Scrolling back to the end and past it resumes following, as does content too short to
        // fill the view.
        if (st.alignment == ListAlignment::Bottom)
            st.follow_end = true;
    }

    // Build the rows from a little above the top to a little below the bottom.
    size_t first = st.top.item_ix;
    Pixels first_y = bounds.top() - st.top.offset_in_item;
    // The hidden part of the top row counts towards the overdraw: with overdraw 50 and offset 20,
    // one row of 40 above reaches 60 and is enough.
    while (first > 0 && bounds.top() - first_y < st.overdraw) {
        --first;
        first_y -= measure(first, window, app);
    }
    window.with_content_mask(bounds, [&] {
        Pixels y = first_y;
        for (size_t i = first; i < st.count() && y < bounds.bottom() + st.overdraw; ++i) {
            AnyElement item;
            Pixels height = 0;
            // Measured this frame at this width: the same row, already laid out.
            if (auto kept = measured.find(i); kept != measured.end()) {
                // Moving out is fine because the loop visits each index once.
                item = std::move(kept->second);
                height = *st.heights[i];
            } else {
                // A kept height does not keep the element, so such a row is built again every
                // frame and its height refreshed.
                item = m_render(i, window, app);
                height = item.layout_as_root({ bounds.size.width, 1e6f }, window, app).height;
                st.heights[i] = height;
            }
            item.prepaint_at({ bounds.left(), y }, window, app);
            y += height;
            m_items.push_back(std::move(item));
        }
    });
}

void List::paint(Bounds bounds, Window& window, App& app)
{
    if (m_hitbox) {
        // The handler captures the hitbox id and the shared state by value, not this element, so
        // it does not depend on the element's lifetime.
        HitboxId hitbox = m_hitbox->id;
        auto state = m_state.state();
        window.on_mouse_event<ScrollWheelEvent>([hitbox, state](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
            if (phase != DispatchPhase::Bubble || !w.is_hovered(hitbox) || state->count() == 0)
                return;
            auto& st = *state;
            // Positive: move the content up (towards later rows). Applied at the next layout, where unmeasured
            // rows can be measured.
            Pixels d = -e.delta.pixel_delta(20).y;
            // Positive pending movement means the list will leave its start, so an upward turn
            // must still count: 30 pending and -20 leave 10.
            if (d == 0 || (d < 0 && st.top == ListOffset {} && st.pending_scroll <= 0))
                return; // nothing above: let an outer scroller have it
            // Events arriving before the next prepaint add up and are applied together.
            st.pending_scroll += d;
            w.refresh();
            w.stop_propagation();
        });
    }
    // Overdrawn rows reach past the bounds, so painting is masked to them.
    window.with_content_mask(bounds, [&] {
        for (auto& item : m_items)
            item.paint(window, app);
    });
}

} // namespace vh::ui
