// The owner's handle of one modal dialog: opens it (a fresh DialogView around a content view made on demand),
// closes it, reports the live view, switches Escape and outside-click dismissal, and holds the dismiss handler.
// Clones share one state; the handle made first (the owner's own, usually a member of the owning view) also owns
// the live dialog: when it goes, the dialog goes with it. The content's copy keeps the state but not the dialog, or
// the view, its content and that copy would hold one another until exit. The DialogAnchor in the owner's element tree registers itself here on every layout;
// until then the handle does nothing.
// A copy made while an opening builds its content (the content's own, and the copies made from it) addresses that
// opening, drawn or set aside: what the content does when its work ends reaches its own dialog, never the one
// another owner has drawn in its place. The owner's copies address the one drawn.
#pragma once

#include "primitives/dialog/dialog_focus_chain.h"
#include "primitives/dialog/dialog_owner.h"
#include "primitives/dialog/dialog_view.h"
#include "ui/app.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vh::primitives {

// The cell that holds the live dialog views, per owner (dialog_owner.h); the handle keeps it (see
// DialogHandle::cell).
template<typename V>
struct DialogElementCell final : DialogCellCore {
    // The one drawn: the front owner's, or one of no owner.
    std::optional<ui::Entity<DialogView<V>>> view() const
    {
        if (!shown)
            return std::nullopt;
        return ui::Entity<DialogView<V>>(shown->view.token());
    }
    void clear()
    {
        shown.reset();
        aside.clear();
    }
    void cancel_view(const ui::AnyEntity& v, ui::App& app) override
    {
        ui::Entity<DialogView<V>>(v.token()).update(app, [](DialogView<V>& d, ui::Context<DialogView<V>>& cx) { d.dismiss(cx); });
    }
    bool view_closing(const ui::AnyEntity& v, ui::App& app) const override
    {
        return ui::Entity<DialogView<V>>(v.token()).read(app).closing;
    }
    void view_back(const ui::AnyEntity& v, std::optional<ui::FocusId> target, ui::App& app) override
    {
        ui::Entity<DialogView<V>>(v.token()).update(app, [&](DialogView<V>& d, ui::Context<DialogView<V>>& cx) {
            d.focus_pending = true;
            d.focus_back = target;
            cx.notify();
        });
    }
};
template<typename V>
using DialogElementState = std::shared_ptr<DialogElementCell<V>>;

template<typename V>
using ContentBuilder = std::function<std::optional<ui::Entity<V>>(ui::Window&, ui::App&)>;

template<typename V>
struct DialogRegistration {
    DialogHooks hooks; // presentation hooks, the handler copied at that layout, and the two flags
    std::shared_ptr<ContentBuilder<V>> content_builder;
    DialogElementState<V> element_state;
};

// What the dismiss subscription does when a dialog view reports that it has finished. It acts only while the cell
// still holds that very view: a view that was replaced but is still held elsewhere may report late, and must then
// neither close its successor nor move the focus. Returns whether the subscription stays.
template<typename V>
bool handle_dialog_dismiss(const ui::Entity<DialogView<V>>& emitter, uint64_t window_id,
                           const DialogElementState<V>& cell, std::optional<ui::FocusId> previous_focus,
                           ui::App& app)
{
    ui::Window* window = app.window_by_id(window_id);
    forget_dialog_focus_target(emitter.read(app).focus_handle.id(), app);
    if (!window)
        return false;
    if (!cell->shown || cell->shown->view.id() != emitter.id())
        return false;
    const ui::FocusHandle& dialog_focus = emitter.read(app).focus_handle;
    if (previous_focus && dialog_focus.contains_focused(*window))
        window->focus_id(*previous_focus);
    cell->shown.reset();
    window->refresh();
    return false;
}

template<typename V>
class DialogHandle {
public:
    struct State {
        std::shared_ptr<DismissCallback> on_dismiss;
        std::optional<DialogRegistration<V>> registration;
        // The live dialog belongs to the handle that opened it, wherever and whenever its anchor is drawn.
        DialogElementState<V> cell = std::make_shared<DialogElementCell<V>>();
        uint64_t openings { 0 };
        uint64_t building { 0 }; // the opening whose content is being made now
    };

    DialogHandle() : m_state(std::make_shared<State>()), m_owner(std::make_unique<Owner>(m_state)) {}
    // A copy shares the state, not the ownership; a move carries it.
    DialogHandle(const DialogHandle& o) : m_state(o.m_state), m_opening(o.opening_of_copy()) {}
    DialogHandle(DialogHandle&&) noexcept = default;
    DialogHandle& operator=(const DialogHandle& o)
    {
        if (this != &o) {
            m_opening = o.opening_of_copy();
            m_state = o.m_state;
            m_owner.reset();
        }
        return *this;
    }
    DialogHandle& operator=(DialogHandle&&) noexcept = default;
    ~DialogHandle() = default;

    // Opens the dialog. With `fresh` false a live dialog is kept (and called back if it was closing); with `fresh`
    // true a live dialog is replaced by a new one.
    void set_open(bool fresh, ui::Window& window, ui::App& app) const
    {
        // One effect cycle: a replaced view's report arrives only after the cell holds its successor.
        app.update([&](ui::App&) { open_now(fresh, window, app); });
    }

private:
    void open_now(bool fresh, ui::Window& window, ui::App& app) const
    {
        if (!m_state->registration)
            return;
        DialogRegistration<V> reg = *m_state->registration;
        std::optional<ui::Entity<DialogView<V>>> live = reg.element_state->view();
        if (live && !fresh) {
            live->update(app, [](DialogView<V>& v, ui::Context<DialogView<V>>& cx) { v.reopen(cx); });
            window.refresh();
            return;
        }
        if (fresh && live)
            live->update(app, [](DialogView<V>&, ui::Context<DialogView<V>>& cx) { cx.emit(DismissEvent {}); });
        std::optional<ui::FocusId> previous_focus = dialog_focus_target(window, app);
        const uint64_t opening = ++m_state->openings;
        std::optional<ui::Entity<V>> content;
        if (reg.content_builder) {
            const uint64_t outer = std::exchange(m_state->building, opening);
            content = (*reg.content_builder)(window, app);
            m_state->building = outer;
        }
        if (!content)
            return;
        ui::Entity<DialogView<V>> view = app.new_entity<DialogView<V>>([&] { return DialogView<V>(*content, reg.hooks); });
        remember_dialog_focus_target(view.read(app).focus_handle, previous_focus, app);
        app.subscribe<DismissEvent>(view, [window_id = window.id(), cell = reg.element_state, previous_focus](
                                              ui::Entity<DialogView<V>> emitter, const DismissEvent&, ui::App& a) {
               return handle_dialog_dismiss<V>(emitter, window_id, cell, previous_focus, a);
           }).detach();
        ui::FocusHandle content_focus = content->read(app).focus_handle();
        // Two frames later: the content's elements exist by then. A field inside that took the focus on its first
        // frame keeps it, or what the user types at once would be lost.
        window.on_next_frame([content_focus](ui::Window& w, ui::App&) {
            w.on_next_frame([content_focus](ui::Window& w2, ui::App&) {
                if (!content_focus.contains_focused(w2))
                    content_focus.focus(w2);
            });
        });
        // Stamped with the owner in front now: it acts for that owner or for nothing.
        place_dialog(reg.element_state,
                     DialogCellCore::Slot { dialog_owner_now(reg.hooks.ownership, app), reg.hooks.ownership, view,
                                            view.read(app).focus_handle, window.id(), opening },
                     app);
        window.refresh();
    }

public:
    // Starts the exit of the dialog this handle addresses; the handler it was built with runs once. The content's
    // own dialog, set aside, has nothing drawn to leave: it goes at once.
    void close(ui::App& app) const
    {
        if (m_opening && end_set_aside(m_state->cell, m_opening, app))
            return;
        if (auto v = view())
            v->update(app, [](DialogView<V>& d, ui::Context<DialogView<V>>& cx) { d.dismiss(cx); });
    }

    // The content's copy: its own dialog, drawn or set aside. Any other: the one drawn.
    std::optional<ui::Entity<DialogView<V>>> view() const
    {
        if (!m_state->registration)
            return std::nullopt;
        if (!m_opening)
            return m_state->registration->element_state->view();
        const DialogCellCore::Slot* own = m_state->cell->find_opening(m_opening);
        if (!own)
            return std::nullopt;
        return ui::Entity<DialogView<V>>(own->view.token());
    }

    // Without a registration the flags are kept nowhere.
    void set_dismissable(bool on_escape, bool on_outside_click, ui::App& app) const
    {
        if (!m_state->registration)
            return;
        m_state->registration->hooks.dismiss_on_escape = on_escape;
        m_state->registration->hooks.dismiss_on_outside_click = on_outside_click;
        if (auto v = view()) {
            v->update(app, [&](DialogView<V>& d, ui::Context<DialogView<V>>& cx) {
                d.dismiss_on_escape = on_escape;
                d.dismiss_on_outside_click = on_outside_click;
                cx.notify();
            });
        }
    }

    void set_handler(DismissCallback handler) const
    {
        m_state->on_dismiss = std::make_shared<DismissCallback>(std::move(handler));
        if (m_state->registration)
            m_state->registration->hooks.on_dismiss = m_state->on_dismiss;
    }

    // Written by the anchor at every layout.
    void register_anchor(DialogRegistration<V> registration) const
    {
        registration.hooks.on_dismiss = m_state->on_dismiss;
        m_state->registration = std::move(registration);
    }
    bool is_registered() const { return m_state->registration.has_value(); }
    // The cell the anchor draws from: this handle's own, so an owner drawn again after a while (a parked list
    // view) finds its dialog as it was, and another owner laid out in the same place never takes it over.
    const DialogElementState<V>& cell() const { return m_state->cell; }
    // Lets go of the live dialogs at once, without their exit (their owner is gone); no app needed.
    void release_view() const { m_state->cell->clear(); }
    bool operator==(const DialogHandle& o) const { return m_state == o.m_state; }

private:
    // Lets go of the live dialog when the owning handle goes (its owner was dropped), and of the content builder,
    // which may hold a copy of the handle. An anchor still drawn from a copy registers again at its next layout.
    struct Owner {
        explicit Owner(const std::shared_ptr<State>& s) : state(s) {}
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        ~Owner()
        {
            if (std::shared_ptr<State> s = state.lock()) {
                s->cell->clear();
                s->registration.reset();
            }
        }
        std::weak_ptr<State> state;
    };

    uint64_t opening_of_copy() const { return m_opening || !m_state ? m_opening : m_state->building; }

    std::shared_ptr<State> m_state;
    std::unique_ptr<Owner> m_owner;
    uint64_t m_opening { 0 }; // the opening whose content holds this copy; 0: the owner's
};

} // namespace vh::primitives
