/*
 * Answers actions at application level by passing them to whatever can carry them out: a slot of
 * `GlobalActionTargets`, the tab manager, the platform or the active window. Targets are looked up
 * when an action arrives, so handlers can be registered before the screens exist, and a missing
 * target makes the action do nothing. The Edit menu's actions take a second trip, sent again as a
 * text area's, terminal's or editor's own action. A gate decides which actions may act while no
 * account is open.
 */
#include "app/keybindings/global_actions.h"

#include "app/actions/action_types.h"
#include "app/context/app_phase.h"
#include "app/tabs/tab_manager.h"
#include "auto_update/updater/auto_updater.h"
#include "base/log.h"
#include "platform/paths/paths.h"
#include "primitives/actions/editor_actions.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/textarea_actions.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/platform.h"
#include "ui/window.h"

#include <algorithm>
#include <iterator>
#include <typeindex>

namespace vh::app {

namespace {

template<typename A>
void on_global(ui::App& app, std::function<void(ui::App&)> fn)
{
    // The returned subscription is a temporary; detaching it leaves the handler registered after
    // this statement. The action's own value is dropped, so this suits actions that carry no data.
    app.on_action<A>([fn = std::move(fn)](const A&, ui::App& a) { fn(a); }).detach();
}

// A slot of GlobalActionTargets, read when the action arrives (the screens fill them later).
template<typename A>
void on_target(ui::App& app, std::function<void(ui::App&)> GlobalActionTargets::*slot)
{
    // `slot` is a pointer to member, not a copy of the function, so a slot filled or replaced
    // after registration counts from the next action on.
    on_global<A>(app, [slot](ui::App& a) {
        if (auto* targets = a.try_global<GlobalActionTargets>(); targets && targets->*slot)
            (targets->*slot)(a);
    });
}

template<typename F>
void with_tab_manager(ui::App& app, F fn)
{
    if (auto manager = tab_manager(app))
        manager->update(app, [&](TabManager& m, ui::Context<TabManager>& cx) { fn(m, cx); });
}

template<typename Fallback, typename... Targets>
void register_fallback(ui::App& app)
{
    // The fold sends the targets from left to right and does not stop at one that is handled:
    // SingleLineCopy sends the terminal's Copy, then the editor's.
    on_global<Fallback>(app, [](ui::App& a) { (redispatch_to_active_window(a, Targets {}), ...); });
}

} // namespace

void reveal_logs_action(ui::App& app)
{
    auto dir = platform::logs_dir();
    if (!dir) {
        log::error("vornhale::services::keybindings", "failed to resolve logs directory: {}", dir.error().to_string());
        return;
    }
    app.platform().open_folder(dir->string());
}

void open_settings_action(ui::App& app)
{
    if (auto* targets = app.try_global<GlobalActionTargets>(); targets && targets->open_settings)
        targets->open_settings(app);
}

void open_snippets_picker_action(ui::App& app)
{
    auto* targets = app.try_global<GlobalActionTargets>();
    // The slots are tested before the calls because calling an empty std::function throws; a
    // missing `has_active_terminal` counts as no terminal.
    if (!targets || !targets->open_snippets_picker || !targets->has_active_terminal || !targets->has_active_terminal(app))
        return;
    targets->open_snippets_picker(app);
}

void redispatch_to_active_window(ui::App& app, const ui::Action& action)
{
    ui::Window* window = app.active_window();
    if (!window)
        return;
    // The caller's action may be a temporary, as in `register_fallback`, and gone when the
    // deferred call runs, so a clone travels with it. The window goes by id for a like reason: it
    // may close in between.
    std::shared_ptr<const ui::Action> copy(action.clone());
    app.defer([id = window->id(), copy](ui::App& a) {
        if (ui::Window* w = a.window_by_id(id))
            w->dispatch_action(*copy);
    });
}

void init_keybinding_service(ui::App& app, ApplyKeybindingsFn apply)
{
    register_app_actions();
    KeybindingService::install(app, apply);
    using namespace actions;
    on_global<OpenSettings>(app, &open_settings_action);
    on_target<LockAccount>(app, &GlobalActionTargets::lock_all_accounts);
    on_global<CloseTab>(app, [](ui::App& a) {
        with_tab_manager(a, [](TabManager& m, ui::Context<TabManager>& cx) { m.close_active_tab(cx); });
    });
    on_global<NextTab>(app, [](ui::App& a) {
        with_tab_manager(a, [](TabManager& m, ui::Context<TabManager>& cx) { m.activate_next_tab(cx); });
    });
    on_global<PrevTab>(app, [](ui::App& a) {
        with_tab_manager(a, [](TabManager& m, ui::Context<TabManager>& cx) { m.activate_previous_tab(cx); });
    });
    on_target<OpenThemeSelector>(app, &GlobalActionTargets::open_theme_selector);
    on_target<OpenLocalTerminal>(app, &GlobalActionTargets::open_local_terminal);
    on_target<OpenHostsCmdk>(app, &GlobalActionTargets::open_hosts_picker);
    on_global<OpenSnippetsCmdk>(app, &open_snippets_picker_action);
    on_global<RevealLogs>(app, &reveal_logs_action);
    on_global<JoinDiscord>(app, [](ui::App& a) { a.platform().open_url(std::string(community_invite_url)); });
}

void register_window_actions(ui::App& app)
{
    register_app_actions();
    using namespace actions;
    on_global<Quit>(app, [](ui::App& a) { a.request_quit(); });
    on_global<WindowMinimize>(app, [](ui::App& a) {
        if (ui::Window* w = a.active_window())
            w->minimize();
    });
    on_global<WindowZoom>(app, [](ui::App& a) {
        if (ui::Window* w = a.active_window())
            w->zoom();
    });
}

void register_text_edit_fallbacks(ui::App& app)
{
    using namespace primitives;
    namespace term = term_ui::view_action;
    // Cut is sent to the editor alone, undo and redo to the text area as well, and copy, paste and
    // select-all to the terminal and the editor.
    register_fallback<SingleLineCut, editor::Cut>(app);
    register_fallback<SingleLineUndo, TextAreaUndo, editor::Undo>(app);
    register_fallback<SingleLineRedo, TextAreaRedo, editor::Redo>(app);
    register_fallback<SingleLineCopy, term::Copy, editor::Copy>(app);
    register_fallback<SingleLinePaste, term::Paste, editor::Paste>(app);
    register_fallback<SingleLineSelectAll, term::SelectAll, editor::SelectAll>(app);
}

bool acts_while_locked(const ui::Action& action)
{
    using namespace actions;
    using namespace primitives;
    // The Edit menu's fallbacks reach only a focused element, and nothing under a lock keeps the focus.
    static const std::type_index allowed[] = {
        typeid(Quit),           typeid(WindowMinimize), typeid(WindowZoom),         typeid(LockAccount),
        typeid(RevealLogs),     typeid(JoinDiscord),    typeid(update::CheckForUpdates), typeid(SingleLineUndo),
        typeid(SingleLineRedo), typeid(SingleLineCut),  typeid(SingleLineCopy),     typeid(SingleLinePaste),
        typeid(SingleLineSelectAll),
    };
    // Types must match exactly, and one missing from the list is held back, so a new action that
    // has to work while locked must be added above.
    return std::ranges::find(allowed, action.type()) != std::end(allowed);
}

void install_locked_action_gate(ui::App& app)
{
    app.set_action_gate([](const ui::Action& action, ui::App& a) {
        // True lets the action through. The phase is read afresh for each action, so locking takes
        // effect without installing the gate again.
        return app_phase(a) == phase_ready || acts_while_locked(action);
    });
}

} // namespace vh::app
