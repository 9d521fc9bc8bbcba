/*
 * Supplies the default keys of a file listing. The first call registers the action types with the
 * process-wide registry, and each call then builds a fresh vector of bindings. All of them carry
 * the same key context, so the keys match just where an element around the focus declares it.
 */
#include "app/keybindings/sftp_keys.h"

#include <mutex>

namespace vh::app::sftp {

std::vector<ui::KeyBinding> key_bindings()
{
    static std::once_flag once;
    // Later calls skip straight to the bindings, and a concurrent caller waits here until the
    // first registration has finished, so nobody gets bindings for half-registered actions.
    std::call_once(once, [] {
        register_app_actions(); // sftp::CollapseEntry lives with the application's actions
        auto& r = ui::ActionRegistry::instance();
        r.register_action<SelectPrev>();
        r.register_action<SelectNext>();
        r.register_action<ExpandEntry>();
        r.register_action<OpenEntry>();
        r.register_action<RenameEntry>();
        r.register_action<DeleteEntry>();
        r.register_action<SelectAll>();
        r.register_action<Cancel>();
    });
    std::vector<ui::KeyBinding> b;
    // Shift with the arrows reaches the same actions: the handler reads the modifiers to extend the selection.
    b.push_back(ui::bind<SelectPrev>("up", key_context));
    b.push_back(ui::bind<SelectNext>("down", key_context));
    b.push_back(ui::bind<SelectPrev>("shift-up", key_context));
    b.push_back(ui::bind<SelectNext>("shift-down", key_context));
    b.push_back(ui::bind<CollapseEntry>("left", key_context));
    b.push_back(ui::bind<ExpandEntry>("right", key_context));
    b.push_back(ui::bind<OpenEntry>("enter", key_context));
    b.push_back(ui::bind<RenameEntry>("f2", key_context));
    b.push_back(ui::bind<DeleteEntry>("delete", key_context));
    b.push_back(ui::bind<DeleteEntry>("backspace", key_context));
    b.push_back(ui::bind<SelectAll>("secondary-a", key_context));
    b.push_back(ui::bind<Cancel>("escape", key_context));
    return b;
}

} // namespace vh::app::sftp
