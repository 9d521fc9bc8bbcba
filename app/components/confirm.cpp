/*
 * Asks a yes-or-no question in a dialog and delivers the answer through a callback that is
 * consumed when used. open_confirm packs the question into a fresh request, places it in the
 * shared asking slot and opens the dialog; the anchor rendered by Confirm then builds a panel
 * around that request. Buttons, Enter and dismissal all take the callback from the same request,
 * so whichever comes first gives the answer. The anchor must be rendered with the same state that
 * open_confirm receives.
 */
#include "app/components/confirm.h"

#include "app/components/app_button.h"
#include "app/components/dialog_header.h"
#include "app/components/theme_access.h"
#include "app/theme/app_theme.h"
#include "primitives/dialog/dialog_overlay.h"
#include "primitives/theme/widget_theme.h"
#include "ui/text.h"
#include "ui/window.h"

namespace vh::app {

namespace {

// The panel is drawn above everything, after the screen that asked: it lays out, prepaints and paints under the
// theme and widget theme that were on screen where it was asked (a sign-in screen's own theme over a workspace in
// another one), not under the application's.
class AskedThemeScope final : public ui::Element {
public:
    // Holds its own copies of the themes, because the panel is drawn after the place that supplied
    // them has finished rendering.
    AskedThemeScope(ui::AnyElement child, std::optional<AppTheme> theme, primitives::WidgetTheme widgets)
        : m_child(std::move(child)), m_theme(std::move(theme)), m_widgets(std::move(widgets))
    {
    }
    // Runs one phase with the overrides nested, application theme outside and widget theme inside,
    // and hands back whatever the phase returns.
    template<typename F>
    decltype(auto) scoped(ui::App& app, F&& fn) // the child's phase under the asked themes
    {
        auto with_widgets = [&] {
            return app.with_global_override<primitives::WidgetThemeGlobal>(primitives::WidgetThemeGlobal { m_widgets }, fn);
        };
        // No application theme was set where the question was asked, so just the widget theme is
        // overridden.
        if (!m_theme)
            return with_widgets();
        return app.with_global_override<AppTheme>(*m_theme, with_widgets);
    }

    // The overrides last for a single call, so each of the three phases wraps itself; an unwrapped
    // one would read the application's themes. Returning the child's own layout id means the
    // wrapper adds no box to the layout.
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override
    {
        return scoped(app, [&] { return m_child.request_layout(window, app); });
    }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        scoped(app, [&] { m_child.prepaint(window, app); });
    }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        scoped(app, [&] { m_child.paint(window, app); });
    }

private:
    ui::AnyElement m_child;
    std::optional<AppTheme> m_theme;
    primitives::WidgetTheme m_widgets;
};

} // namespace

std::optional<ConfirmCallback> ConfirmContent::take_callback()
{
    std::optional<ConfirmCallback> taken = std::move(callback);
    // A moved-from optional still counts as holding a value, so without the reset a second caller
    // would receive an emptied callback.
    callback.reset();
    return taken;
}

// The asking slot starts out holding a null request, which the content builder treats as nothing
// to show until open_confirm fills it.
ConfirmState confirm_state_new()
{
    ConfirmState state { {}, std::make_shared<ConfirmContent>(), std::make_shared<std::shared_ptr<ConfirmContent>>(), nullptr };
    // A separately owned copy of the dialog handle. Confirm keeps a weak pointer to it, so its
    // content builder can tell when the state is gone and does not keep it alive.
    state.anchor_link = std::make_shared<const primitives::DialogHandle<ConfirmationPanel>>(state.dialog);
    return state;
}

// Dismissal counts as a "no". After a button or Enter the callback has already been taken, so this
// does nothing and the asker is not answered twice.
void confirm_dismiss_hook(const std::shared_ptr<ConfirmContent>& content, ui::App& app)
{
    if (auto callback = content->take_callback())
        (*callback)(false, app);
}

void open_confirm(const ConfirmState& state, ConfirmOptions options, ui::Window& window, ui::App& app,
                  ConfirmCallback on_result)
{
    ConfirmContent& c = *state.content;
    // The content object is reused between questions, so each text field is rewritten, with a
    // default where the option is missing. A request with just a message gets "Are you sure?",
    // "Confirm" and "Cancel", and nothing carries over from the previous question.
    c.title = options.title.value_or("Are you sure?");
    c.message = options.message.value_or("");
    c.confirm_label = options.confirm_label.value_or("Confirm");
    c.cancel_label = "Cancel";
    c.destructive = options.destructive;
    // An earlier request still pending in front is dropped unanswered (its view is replaced).
    auto request = std::make_shared<ConfirmContent>(c);
    // The callback goes on the request's own copy, not on the shared content, so a panel built for
    // an earlier request cannot take this one's answer.
    request->callback = std::move(on_result);
    *state.asking = request;
    // The handler and the asking slot are filled before the dialog opens, so that building the
    // panel or dismissing it finds this request.
    state.dialog.set_handler([request](ui::App& a) { confirm_dismiss_hook(request, a); });
    state.dialog.set_open(true, window, app);
}

// A dialog on its way out counts as closed even though its view still exists.
bool confirm_is_open(const ConfirmState& state, ui::App& app)
{
    auto view = state.dialog.view();
    return view && !view->read(app).closing;
}

// Lets the panel itself hold focus and receive keys without being a stop when the user tabs
// between the buttons.
ui::FocusHandle dialog_focus_handle(ui::App&) { return ui::FocusHandle::create().tab_stop(false); }

ui::AnyElement ConfirmationPanel::render(ui::Window& window, ui::Context<ConfirmationPanel>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    const ConfirmContent& c = *m_content;
    std::string_view icon = c.destructive ? "alert-circle" : "question-circle";
    Rgba badge = c.destructive ? with_alpha(colours.red, 0.15f) : colours.surface;
    Rgba icon_colour = c.destructive ? colours.red : colours.muted_foreground;

    // The order matters. The callback is taken before closing, so the dismissal hook finds none
    // and cannot report false for a confirmed question. It is called last, once the dialog has
    // been told to close, so it may open another question. The request is captured by shared
    // pointer and outlives the panel if needed.
    auto respond = [dialog = m_dialog, content = m_content](bool confirmed, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        std::optional<ConfirmCallback> callback = content->take_callback();
        dialog.close(a);
        if (callback)
            (*callback)(confirmed, a);
    };
    // Fixes the answer for one button and adapts respond to the click handler's signature.
    auto answer = [respond](bool confirmed) {
        return [respond, confirmed](const ui::ClickEvent&, ui::Window& w, ui::App& a) { respond(confirmed, w, a); };
    };
    auto button = [&](const char* id, const std::string& label, ButtonVariant variant, bool confirmed) {
        auto look = small_button_look()
                        .gap(ui::rems(0.5f))
                        .on_click(answer(confirmed))
                        .child(ui::text(label));
        return app_button(with_pointer_cursor(std::move(look), app), id, variant, app).render(window, app);
    };
    if (m_accept_focus_pending) {
        // Cleared on the first render, so later redraws do not pull focus back from Cancel after
        // the user has moved there.
        m_accept_focus_pending = false;
        // After the dialog has given the panel its focus, which it does once this frame is drawn.
        window.defer([accept = primitives::button_focus_handle(ui::ElementId("confirm-accept"), window)](
                         ui::Window& w, ui::App&) { accept.focus(w); });
    }
    // Enter answers with the focused button: Cancel when the user moved there, Confirm otherwise.
    auto on_enter = [respond, cancel = primitives::button_focus_handle(ui::ElementId("confirm-cancel"), window)](
                        const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        const auto& m = e.keystroke.modifiers;
        // A held key is no answer: its repeats may come from the press that asked the question.
        if (e.keystroke.key != "enter" || e.is_held || m.shift || m.control || m.alt || m.platform)
            return;
        // Focus is checked when the key arrives, not when the panel is drawn. The cancel handle is
        // looked up by the id given to the button below, so the two strings must stay equal.
        respond(!cancel.is_focused(w), w, a);
    };
    // Focus tracking and the key handler sit on the same root element, so Enter works while the
    // panel itself has focus.
    return ui::div()
        .id("confirm-panel")
        .track_focus(m_focus)
        .on_key_down(std::move(on_enter))
        .flex()
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header(icon, badge, icon_colour, c.title, c.message, app).items_start())
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .justify_end()
                   .pl(ui::rems(1))
                   .pr(ui::rems(1))
                   .pb(ui::rems(1))
                   .gap(ui::rems(0.5f))
                   .child(button("confirm-cancel", c.cancel_label, ButtonVariant::Outline, false))
                   .child(button("confirm-accept", c.confirm_label,
                                 c.destructive ? ButtonVariant::Destructive : ButtonVariant::Primary, true)));
}

ui::AnyElement Confirm::render(ui::Window&, ui::App& app) &&
{
    // The themes on screen here, where the question is asked.
    std::optional<AppTheme> asked_theme;
    // Copied by value because the closures below run later, when the global may hold another
    // theme.
    if (const auto* t = app.try_global<AppTheme>())
        asked_theme = *t;
    primitives::WidgetTheme asked_widgets = primitives::widget_theme(app);
    auto dialog = state.dialog;
    // The content builder holds the state weakly, since a strong pointer would keep the request
    // and the dialog handle alive for as long as the anchor's closure exists.
    std::weak_ptr<const primitives::DialogHandle<ConfirmationPanel>> link = state.anchor_link;
    std::weak_ptr<std::shared_ptr<ConfirmContent>> weak_asking = state.asking;
    return primitives::DialogAnchor<ConfirmationPanel>("confirm-dialog")
        .handle(dialog)
        .ownership(ownership)
        .dismiss_on_escape(true)
        .dismiss_on_outside_click(true)
        .panel_style([previous = primitives::themed_panel_style(), asked_widgets](ui::StyleRefinement r, ui::App& a) {
            // The themed panel style may be missing or empty. When present, it runs under the
            // widget theme captured above, so the frame matches its contents.
            if (previous && *previous)
                r = a.with_global_override<primitives::WidgetThemeGlobal>(
                    primitives::WidgetThemeGlobal { asked_widgets }, [&] { return (*previous)(std::move(r), a); });
            // Set after the themed style, so this width replaces any width it chose.
            r.width = ui::px(375);
            return r;
        })
        .panel_decorator(std::make_shared<primitives::ElementHook>(
            [transition = primitives::panel_transition(), asked_theme, asked_widgets](
                ui::AnyElement panel, primitives::OverlayInfo info, ui::Window& w, ui::App& a) {
                // The scope goes around the panel before the transition does, so the overrides
                // cover the panel's contents and not the transition itself.
                ui::AnyElement scoped(AskedThemeScope(std::move(panel), asked_theme, asked_widgets));
                return transition && *transition ? (*transition)(std::move(scoped), info, w, a) : std::move(scoped);
            }))
        .content([link, weak_asking](ui::Window&, ui::App& a) -> std::optional<ui::Entity<ConfirmationPanel>> {
            auto handle = link.lock();
            auto asking = weak_asking.lock();
            // No panel is built when the state has been dropped or nothing has been asked yet.
            if (!handle || !asking || !*asking)
                return std::nullopt;
            // Takes a share in the current request, so the panel keeps its question and callback
            // even if the slot is later pointed at a new one.
            std::shared_ptr<ConfirmContent> content = *asking;
            return a.new_entity<ConfirmationPanel>([&] { return ConfirmationPanel(*handle, content, dialog_focus_handle(a)); });
        })
        .child([](bool, primitives::DialogHandle<ConfirmationPanel>) -> ui::AnyElement { return ui::div(); });
}

} // namespace vh::app
