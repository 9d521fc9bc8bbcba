/*
 * Connects the terminal tab functions to callback slots held in app globals, so the palette, the
 * tab bar and the global actions can reach them through those globals. The palette targets and tab
 * openers are created when absent, whereas the global action targets are only filled if they
 * already exist.
 */
#include "app/terminal/terminal_setup.h"

#include "app/keybindings/global_actions.h"
#include "app/palette/palette_item.h"
#include "app/tabs/tab_bar.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/tab_services.h"

namespace vh::app {

void install_terminal_tabs(ui::App& app)
{
    // Created first because the reference taken below needs an existing global.
    if (!app.has_global<PaletteTargets>())
        app.set_global(PaletteTargets {});
    PaletteTargets& targets = app.global<PaletteTargets>();
    if (!targets.open_ssh_host)
        targets.open_ssh_host = [](ui::Window&, ui::App& a, const Uuid& id, const SshHost& host, bool focus_existing) {
            open_ssh_terminal_tab(a, id, host, focus_existing);
        };
    if (!targets.insert_snippet)
        targets.insert_snippet = [](ui::Window&, ui::App& a, const std::string& text, bool run) {
            (void)send_snippet_to_active_terminal(a, text, run);
        };
    if (!targets.has_active_terminal)
        targets.has_active_terminal = [](ui::App& a) { return active_terminal_view(a).has_value(); };
    if (!app.has_global<TabOpeners>())
        app.set_global(TabOpeners {});
    if (TabOpeners& openers = app.global<TabOpeners>(); !openers.duplicate_tab)
        openers.duplicate_tab = [](TabId id, ui::App& a) { open_terminal_tab(a, id); };
    // Targets registered after this call do not get the local-terminal action from here.
    if (auto* actions = app.try_global<GlobalActionTargets>(); actions && !actions->open_local_terminal)
        actions->open_local_terminal = [](ui::App& a) { open_local_terminal_tab(a); };
}

} // namespace vh::app
