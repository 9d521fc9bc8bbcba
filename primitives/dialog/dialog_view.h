// The entity that exists for one opening of a modal dialog: it draws the backdrop, the centred panel around the
// content view, keeps Tab inside, turns Escape and a left click beside the panel into a dismissal, and, once
// dismissed, waits for its exit animation before it reports with `DismissEvent` that it is finished.
#pragma once

#include "primitives/dialog/dialog_overlay.h"
#include "primitives/dialog/dialog_owner.h"
#include "ui/app.h"
#include "ui/task.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <utility>

namespace vh::primitives {

// The presentation hooks and dismiss settings a dialog view is built with; shared with the registration.
struct DialogHooks {
    std::shared_ptr<StyleHook> backdrop_style;
    std::shared_ptr<StyleHook> panel_style;
    std::shared_ptr<StyleHook> container_style;
    std::shared_ptr<ElementHook> panel_decorator;
    std::shared_ptr<ElementHook> backdrop_decorator;
    std::shared_ptr<DismissCallback> on_dismiss;
    bool dismiss_on_escape { true };
    bool dismiss_on_outside_click { true };
    DialogOwnership ownership { DialogOwnership::SetAside };

    // Out of line (dialog_overlay.cpp): the implicit ones would be compiled into every file that opens a dialog.
    DialogHooks();
    DialogHooks(const DialogHooks&);
    DialogHooks(DialogHooks&&) noexcept;
    DialogHooks& operator=(const DialogHooks&);
    DialogHooks& operator=(DialogHooks&&) noexcept;
    ~DialogHooks();
};

// V is a view with `ui::FocusHandle focus_handle() const`, and optionally `bool has_typed_input(ui::App&) const`:
// while that holds, a click beside the panel leaves the dialog open (Escape and Cancel still close it).
template<typename V>
class DialogView {
public:
    DialogView(ui::Entity<V> content, DialogHooks hooks)
        : content(std::move(content)), hooks(std::move(hooks)),
          exit_duration(std::make_shared<ui::Duration>(ui::Duration::zero())),
          focus_handle(ui::FocusHandle::create().tab_stop(false)),
          dismiss_on_escape(this->hooks.dismiss_on_escape), dismiss_on_outside_click(this->hooks.dismiss_on_outside_click)
    {
    }

    // Starts the exit unless it already runs; the handler runs once per view.
    void dismiss(ui::Context<DialogView>& cx)
    {
        if (closing)
            return;
        if (hooks.on_dismiss && *hooks.on_dismiss)
            (*hooks.on_dismiss)(cx.app());
        closing = true;
        cx.notify();
    }
    // Back to open during the exit: the pending wait is dropped, so no DismissEvent follows.
    void reopen(ui::Context<DialogView>& cx)
    {
        if (!closing)
            return;
        closing = false;
        close_task.reset();
        cx.notify();
    }

    ui::AnyElement render(ui::Window& window, ui::Context<DialogView>& cx)
    {
        // Drawn again after a frame without it (its screen was closed, or drawn only for a moment while its owner
        // came back): the screen that came in took the focus, and the dialog takes it back where it was.
        if (!focus_pending && !closing && !window.is_rendered(focus_handle)) {
            focus_pending = true;
            if (!focus_back)
                focus_back = last_focus;
        }
        // Drawn now: a dialog back from being set aside gives the focus back where it was from here, whenever its
        // owner's screen draws it again.
        if (focus_pending) {
            focus_pending = false;
            std::optional<ui::FocusId> back = std::exchange(focus_back, std::nullopt);
            if (back)
                last_focus = back;
            window.defer([weak = cx.weak_entity(), back](ui::Window& w, ui::App& app) {
                auto self = weak.upgrade();
                if (!self)
                    return;
                ui::FocusHandle content_focus = self->read(app).content.read(app).focus_handle();
                content_focus.focus(w);
                if (back)
                    focus_back_in_frames(self->read(app).focus_handle, *back, content_focus, w);
            });
        } else if (focus_handle.contains_focused(window)) {
            last_focus = window.focused();
        }
        *exit_duration = ui::Duration::zero();
        OverlayParts parts;
        parts.info = OverlayInfo { ui::ElementId::focus_handle(focus_handle.id()), exit_duration, nullptr, !closing };
        parts.focus_handle = focus_handle;
        parts.content = ui::view_element(ui::AnyView(content));
        parts.backdrop_style = hooks.backdrop_style;
        parts.panel_style = hooks.panel_style;
        parts.container_style = hooks.container_style;
        parts.panel_decorator = hooks.panel_decorator;
        parts.backdrop_decorator = hooks.backdrop_decorator;
        auto weak = cx.weak_entity();
        auto on_dismiss_request = [weak](ui::App& app) {
            (void)weak.update(app, [](DialogView& v, ui::Context<DialogView>& vcx) { v.dismiss(vcx); });
        };
        // A click beside the panel is easily a slip: it never throws away what the user typed into the content.
        if (dismiss_on_outside_click)
            parts.on_outside_click = [weak](ui::App& app) {
                (void)weak.update(app, [](DialogView& v, ui::Context<DialogView>& vcx) {
                    if constexpr (requires(const V& c, ui::App& a) { c.has_typed_input(a); }) {
                        if (v.content.read(vcx.app()).has_typed_input(vcx.app()))
                            return;
                    }
                    v.dismiss(vcx);
                });
            };
        if (dismiss_on_escape)
            parts.on_escape = on_dismiss_request;
        parts.after_decorators = [this, &cx] {
            if (closing && !close_task)
                close_task = start_close_task(cx.weak_entity(), *exit_duration, cx.app());
        };
        return build_dialog_overlay(std::move(parts), window, cx.app());
    }

    ui::Entity<V> content;
    DialogHooks hooks;
    std::optional<ui::Task<void>> close_task;
    std::shared_ptr<ui::Duration> exit_duration;
    ui::FocusHandle focus_handle;
    bool dismiss_on_escape;
    bool dismiss_on_outside_click;
    bool focus_pending { true };
    std::optional<ui::FocusId> focus_back; // where the focus goes once drawn again after being set aside
    std::optional<ui::FocusId> last_focus; // what had the focus inside when it was last drawn
    bool closing { false };

private:
    // Waits out the exit, then reports the end if the view is still closing.
    static ui::Task<void> start_close_task(ui::WeakEntity<DialogView> weak, ui::Duration wait, ui::App& app)
    {
        std::function<void(ui::App&)> finish = [weak](ui::App& a) {
            (void)weak.update(a, [](DialogView& v, ui::Context<DialogView>& vcx) {
                if (!v.closing)
                    return;
                v.close_task.reset();
                vcx.emit(DismissEvent {});
            });
        };
        return app.spawn([wait, finish = std::move(finish)](ui::AsyncApp async) mutable {
            return dialog_close_wait(wait, std::move(finish), async);
        });
    }
};

} // namespace vh::primitives
