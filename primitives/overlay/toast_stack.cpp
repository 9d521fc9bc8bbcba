// The toast stack's render: the newest toast in front, older ones peeking out behind it, fanned out while the
// stack is open; positions, scales and the expansion ease over 220 ms.
#include "primitives/overlay/toast_layer.h"

#include "ui/animation.h"
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/transition.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace vh::primitives {

namespace {

constexpr ui::Duration stack_transition = std::chrono::milliseconds(220);
// Pulse progress runs from 0 to 1 over this time; after it the toast is drawn at its plain scale.
constexpr double pulse_seconds = 0.16;

float toast_ease_out(float t) { return ui::easing::ease_out_quint(t); }

// Draws nothing over its parent's bounds. It tells whether the pointer is on the parent now, as the window knows it
// from the hitbox the probe put there in the frame before, and whether the window draws it concealed: a hover
// listener hears only of the pointer's moves, never of a toast gliding away under a still pointer (the stack opening)
// nor of a lock screen drawn over it. A toast's probe also hands the body's bounds to its measure cell, and redraws
// the layer when the height changed.
class ToastProbe final : public ui::Element {
public:
    using Report = std::function<void(ToastLayer&, bool over, bool concealed, ui::Context<ToastLayer>&)>;
    // Either cell may be null. Without a hover cell the probe reports the pointer as away and
    // tells only of concealment; without a measure cell it asks for no redraw on a height change.
    ToastProbe(std::shared_ptr<ToastHoverCell> hover, std::shared_ptr<ui::Bounds> measure,
               ui::WeakEntity<ToastLayer> layer, Report report)
        : m_hover(std::move(hover)), m_measure(std::move(measure)), m_layer(std::move(layer)), m_report(std::move(report))
    {
    }
    // Absolute with zero insets: it covers its parent and adds nothing to the parent's size, so
    // measuring a toast does not change its height.
    ui::LayoutId request_layout(ui::Window& window, ui::App&) override
    {
        ui::Style s;
        s.position = ui::Position::Absolute;
        s.inset = { ui::px(0), ui::px(0), ui::px(0), ui::px(0) };
        return window.request_layout(s, {});
    }
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override
    {
        bool over = false;
        ui::Hitbox h;
        if (m_hover) {
            // Asks about the hitbox of the frame before, so it has to run before the cell is
            // overwritten below. An emptied cell counts as not hovered.
            over = m_hover->hitbox && window.is_hovered(*m_hover->hitbox);
            h = window.insert_hitbox(bounds, false);
            // Moved, shown or hidden: the next frame learns whether the pointer is on it where it is now.
            if (!m_hover->hitbox || m_hover->bounds != h.bounds || m_hover->inert != h.inert)
                window.request_animation_frame();
            *m_hover = { h.id, h.bounds, h.inert };
        } else {
            h = window.insert_hitbox({ bounds.origin, {} }, false); // where nothing is ever under the pointer
        }
        // Compared before the cell is overwritten. A cell still at zero height differs at the
        // first layout, so the layer is drawn again with the real height in place of
        // `toast_default_height`. A change of width or position alone is stored without a redraw.
        bool resized = m_measure && bounds.size.height != m_measure->size.height;
        if (m_measure)
            *m_measure = bounds;
        (void)m_layer.update(app, [&](ToastLayer& l, ui::Context<ToastLayer>& cx) {
            m_report(l, over && !h.inert, h.inert, cx);
            if (resized)
                cx.notify();
        });
    }
    void paint(ui::Bounds, ui::Window&, ui::App&) override {}

private:
    // Shared with the toast's entry or the layer: a new probe is built at each render, so what
    // must last from one frame to the next lives in the cells.
    std::shared_ptr<ToastHoverCell> m_hover;
    std::shared_ptr<ui::Bounds> m_measure;
    ui::WeakEntity<ToastLayer> m_layer;
    Report m_report;
};

// One toast's place in this frame. All records are worked out before any row is built, so that
// they can be sorted by depth; `offset` counts from the window edge the stack hangs on.
struct StackedToast {
    uint64_t depth;
    size_t index;
    float offset;
    float scale;
    bool closing;
    bool clipped_behind;
};

ui::Corner anchor_corner(uint8_t corner)
{
    switch (corner) {
    case 0: return ui::Corner::TopLeft;
    case 1: return ui::Corner::TopRight;
    case 2: return ui::Corner::BottomLeft;
    default: return ui::Corner::BottomRight;
    }
}

} // namespace

// Focus is brought up to date first, then the sizes and places of the drawn toasts are worked out,
// then the rows are built. Removals start last, because building a row is what lets the wrapper
// set the toast's linger.
ui::AnyElement ToastLayer::render_stack(ui::Window& window, ui::Context<ToastLayer>& cx)
{
    // Whether the window draws the layer concealed, told every frame, toasts or none: one shown behind the lock
    // screen waits from the start.
    auto concealment = ToastProbe(nullptr, nullptr, cx.weak_entity(),
                                  [](ToastLayer& l, bool, bool concealed_now, ui::Context<ToastLayer>& lcx) {
                                      l.set_concealed(concealed_now, lcx);
                                  });
    // With no toasts the stack's own probe is not drawn and cannot report the pointer leaving, so
    // the flag and the cell are cleared here. Left set, they would spread the next two toasts with
    // no pointer on them.
    if (toasts.empty()) {
        hovered = false;
        *stack_hover_cell = {};
        return ui::div().child(std::move(concealment));
    }
    ui::App& app = cx.app();
    auto weak = cx.weak_entity();

    // Focus of each toast, kept as element state so it survives re-rendering.
    std::unordered_map<uint64_t, ui::FocusHandle> focus;
    // Done before the layout below, so a focus gained since the last frame already opens the stack
    // in this one. Leaving toasts keep their old flag but still get a handle, since the row loop
    // looks one up for them too.
    for (size_t i = 0; i < toasts.size(); ++i) {
        uint64_t id = toasts[i].id;
        auto holder = window.use_keyed_state<ui::FocusHandle>(ui::ElementId("toast-focus", int64_t(id)),
                                                              [] { return ui::FocusHandle::create(); });
        ui::FocusHandle handle = holder.read(app);
        focus.emplace(id, handle);
        bool focused_now = !concealed && handle.contains_focused(window);
        if (!toasts[i].closing && toasts[i].focused != focused_now) {
            toasts[i].focused = focused_now;
            sync_timer(i, cx);
            cx.notify();
        }
    }

    auto visible = visible_ids();
    size_t open_count = live_count();
    bool any_focused = std::any_of(toasts.begin(), toasts.end(), [](const ToastEntry& t) { return !t.closing && t.focused; });
    // A single toast has nothing to spread, so it stays collapsed even when hovered or focused.
    float expand_target = open_count >= 2 && (expanded || hovered || any_focused) ? 1.0f : 0.0f;
    // How far the stack is open, 0 collapsed to 1 spread. Heights, scales and offsets below are
    // blended by it; the clamp keeps them between the two layouts.
    float r = std::clamp(ui::use_transition_f32(window, "toast-stack-expand", stack_transition, toast_ease_out,
                                                expand_target, expand_target),
                         0.0f, 1.0f);

    // Indexes into `toasts`, oldest first, so the last one is the newest, which stands in front.
    std::vector<size_t> drawn;
    for (size_t i = 0; i < toasts.size(); ++i)
        if (!toasts[i].closing && std::find(visible.begin(), visible.end(), toasts[i].id) != visible.end())
            drawn.push_back(i);
    size_t n = drawn.size();
    float front = n ? toasts[drawn.back()].height() : toast_default_height;
    float total = 0;
    for (size_t i : drawn)
        total += toasts[i].height();
    // With heights 48, 60 and 50, oldest first, the collapsed stack is 14 * 2 + 50 = 78 high and
    // the open one, at a gap of 14, 14 * 2 + 158 = 186; half open gives 132. The test on n keeps
    // the unsigned n - 1 from wrapping when only leaving toasts remain.
    float collapsed = toast_collapsed_step * float(n ? n - 1 : 0) + front;
    float open = gap * float(n ? n - 1 : 0) + total;
    float stack_height = collapsed + r * (open - collapsed);
    // A leaving toast keeps its frozen offset while the others close up, so the stack stays tall
    // enough to hold it: offset 128 and height 48 need at least 176.
    for (const auto& t : toasts)
        if (t.closing)
            stack_height = std::max(stack_height, t.dismiss_offset + t.height());

    std::vector<StackedToast> records;
    ui::Instant now = app.now();
    for (size_t k = 0; k < n; ++k) {
        const ToastEntry& t = toasts[drawn[k]];
        // Depth 0 is the newest. `ahead` sums the heights of the newer toasts, which this one has
        // to clear when the stack is open.
        uint64_t d = n - 1 - k;
        float ahead = 0;
        for (size_t j = k + 1; j < n; ++j)
            ahead += toasts[drawn[j]].height();
        double p = 1;
        if (t.updated_at) {
            // Frames are requested only until the pulse ends. Halfway, 0.08 s after the update, p
            // is 0.5 and the toast is drawn 1.06 times its size.
            p = std::chrono::duration<double>(now - *t.updated_at).count() / pulse_seconds;
            if (p >= 1)
                p = 1;
            else
                window.request_animation_frame();
        }
        // Collapsed, each step back takes off 0.05, down to 0.7 from depth 6 on. Opening brings
        // every toast to full size: depth 2 goes from 0.9 through 0.95 at half open to 1.
        float s = d == 0 ? 1.0f : std::max(1 - 0.05f * float(d), 0.7f);
        s = s + r * (1 - s);
        // Keyed by the toast's id, not its depth, so a toast eases from its own last scale when a
        // newer one pushes it back.
        float scale = ui::use_transition_f32(window, ui::ElementId("toast-stack-scale", int64_t(t.id)), stack_transition,
                                             toast_ease_out, s, s);
        float pulse = (p == 0 || p == 1) ? 1.0f : float(1 + 0.06 * std::sin(std::numbers::pi * p));
        // For the oldest of heights 48, 60 and 50 with a gap of 14: collapsed 14 * 2 = 28, open 14
        // * 2 + 110 = 138, half open 83.
        float off_target = toast_collapsed_step * float(d) + r * ((gap * float(d) + ahead) - toast_collapsed_step * float(d));
        float off = ui::use_transition_f32(window, ui::ElementId("toast-stack-offset", int64_t(t.id)), stack_transition,
                                           toast_ease_out, off_target, off_target);
        // The pulse multiplies the scale after its transition, which would otherwise smooth it
        // away. Toasts behind the front one are cut to its height until the stack is almost fully
        // open, so a taller one does not stick out.
        records.push_back({ d, drawn[k], off, scale * pulse, false, d != 0 && r < 0.99f });
    }
    // Leaving toasts use the place frozen when they were dismissed, with no transition, and add
    // nothing to the offsets of the live ones.
    for (size_t i = 0; i < toasts.size(); ++i)
        if (toasts[i].closing)
            records.push_back({ toasts[i].dismiss_position, i, toasts[i].dismiss_offset, toasts[i].dismiss_scale, true, false });
    // One not drawn now has no place the pointer could be on.
    for (size_t i = 0; i < toasts.size(); ++i)
        if (std::none_of(records.begin(), records.end(), [i](const StackedToast& r) { return r.index == i; }))
            *toasts[i].hover_cell = {};
    // Deepest first, so the newest is added last and lies on top. At equal depth the leaving toast
    // comes after the live one that took its place, and so fades out over it.
    std::stable_sort(records.begin(), records.end(), [](const StackedToast& a, const StackedToast& b) {
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return !a.closing && b.closing;
    });

    // For corners 0 to 3 this agrees with `anchor_corner`: 0 and 1 are at the top, 0 and 2 on the
    // left.
    bool top = corner < 2;
    bool left = corner % 2 == 0;
    std::vector<ui::AnyElement> children;
    for (const auto& rec : records) {
        const ToastEntry& t = toasts[rec.index];
        uint64_t id = t.id;
        const ui::FocusHandle& handle = focus.at(id);
        ToastRenderContext rcx { t.options.key, weak, id, handle, t.hovered, t.focused, t.closing };
        ui::AnyElement content = t.options.content ? t.options.content(rcx, window, app) : ui::AnyElement(ui::div());
        // The probe sits in the body, inside the shell that may be clipped, so that it measures
        // the toast's own height and not the height it is cut to.
        ui::Div body = ui::div()
                           .w_full()
                           .relative()
                           .child(ToastProbe(t.hover_cell, t.measured, weak,
                                             [id](ToastLayer& l, bool over, bool, ui::Context<ToastLayer>& lcx) {
                                                 l.set_toast_hovered(id, over, lcx);
                                             }))
                           .child(std::move(content));
        ui::Transformation transform;
        transform.scale = rec.scale;
        // Scales about the edge the offset is measured from, so that edge stays where the offset
        // put it.
        transform.origin_fraction = { 0.5f, top ? 0.0f : 1.0f };
        ui::Div shell = ui::div()
                            .id(ui::ElementId("toast-shell", int64_t(id)))
                            .track_focus(handle)
                            .transform(transform)
                            .when(rec.clipped_behind, [&](ui::Div&& d) -> ui::Div&& { return std::move(d).h(ui::px(front)).overflow_hidden(); })
                            .child(std::move(body));
        ui::AnyElement row = ui::div().w_full().child(std::move(shell));
        // The linger is reset before every wrapper call, so the removal below reads what this
        // frame's wrapper left there; one that leaves it alone means no wait.
        if (wrapper) {
            *t.linger = ui::Duration::zero();
            row = (*wrapper)(std::move(row), Presence { ui::ElementId("toast", int64_t(id)), t.linger, !t.closing },
                             window, app);
        }
        float at = rec.offset;
        children.push_back(ui::div()
                               .absolute()
                               .w_full()
                               .when(top, [at](ui::Div&& d) -> ui::Div&& { return std::move(d).top(ui::px(at)); })
                               .when(!top, [at](ui::Div&& d) -> ui::Div&& { return std::move(d).bottom(ui::px(at)); })
                               .when(left, [](ui::Div&& d) -> ui::Div&& { return std::move(d).left(ui::px(0)); })
                               .when(!left, [](ui::Div&& d) -> ui::Div&& { return std::move(d).right(ui::px(0)); })
                               .child(std::move(row)));
    }

    // Leaving toasts are taken out once their exit has run.
    for (auto& item : closing_toasts_without_task(toasts, 0, timers)) {
        // Stored under the entry number in the map the countdowns also use: while a task is held
        // there, later frames start no second removal. The task holds the layer weakly, so waiting
        // does not keep it alive.
        timers[item.entry_number] = cx.spawn([key = std::move(item.key), id = item.entry_number,
                                              delay = item.linger](ui::WeakEntity<ToastLayer> self,
                                                                   ui::AsyncApp async) -> ui::Task<void> {
            if (delay > ui::Duration::zero())
                co_await async.timer(delay);
            (void)async.update([&](ui::App& a) {
                (void)self.update(a, [&](ToastLayer& l, ui::Context<ToastLayer>& lcx) {
                    l.remove(key, id);
                    lcx.notify();
                });
            });
        });
    }

    // The rows are absolute and give the stack no height, so it is set outright; `relative` makes
    // the rows and the probe place themselves against it.
    ui::Div stack = ui::div()
                        .id("toast-stack")
                        .relative()
                        .h(ui::px(stack_height))
                        .child(ToastProbe(stack_hover_cell, nullptr, weak,
                                          [](ToastLayer& l, bool over, bool, ui::Context<ToastLayer>& lcx) {
                                              l.set_stack_hovered(over, lcx);
                                          }))
                        .children(std::move(children))
                        .when(width.has_value(), [this](ui::Div&& d) -> ui::Div&& {
                            return std::move(d).w(ui::px(*width)).max_w(ui::px(*width));
                        });

    ui::Size size = window.viewport_size();
    // The stack's own corner is put on this point: in a 1200 by 800 window with offset 16, corner
    // 3 gives (1184, 784).
    ui::Point anchor { left ? offset : size.width - offset, top ? offset : size.height - offset };
    return ui::div().child(std::move(concealment)).child(
        ui::deferred(ui::anchored().position(anchor).anchor(anchor_corner(corner)).child(std::move(stack))).priority(2));
}

} // namespace vh::primitives
