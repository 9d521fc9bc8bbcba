/*
 * Handlers and keys are set up apart. install_shell_actions registers what each action does and
 * leaves its subscription detached, while apply_shell_bindings only decides which keys reach those
 * actions, and can run again because it empties the key map before it fills it.
 */
#include "app/shell/shell_bindings.h"

#include "primitives/actions/register_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/app.h"
#include "ui/keymap.h"

namespace vh::app {

void install_shell_actions(ui::App& app)
{
    primitives::register_widget_actions();
    primitives::install_tab_focus(app);
    // Quitting runs the quit hooks (a copied secret is cleared) before the loop ends.
    app.on_action<shell_actions::Quit>([](const shell_actions::Quit&, ui::App& a) { a.quit(); }).detach();
}

void apply_shell_bindings(ui::App& app)
{
    app.clear_key_bindings();
    // The "!Terminal" context keeps the tab-focus keys out of a focused terminal.
    std::vector<ui::KeyBinding> bindings = primitives::tab_focus_key_bindings("!Terminal");
    for (auto* more : { &primitives::single_line_input_key_bindings, &primitives::text_area_key_bindings })
        for (auto& b : more())
            bindings.push_back(std::move(b));
    bindings.push_back(ui::bind<shell_actions::Quit>("secondary-q"));
    app.bind_keys(std::move(bindings));
}

} // namespace vh::app
