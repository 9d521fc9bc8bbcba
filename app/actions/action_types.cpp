#include "app/actions/action_types.h"

#include <mutex>

namespace vh::app {

void register_app_actions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = ui::ActionRegistry::instance();
        using namespace actions;
        r.register_action<Quit>();
        r.register_action<OpenSettings>();
        r.register_action<LockAccount>();
        r.register_action<CloseTab>();
        r.register_action<NextTab>();
        r.register_action<PrevTab>();
        r.register_action<OpenThemeSelector>();
        r.register_action<OpenLocalTerminal>();
        r.register_action<OpenHostsCmdk>();
        r.register_action<OpenSnippetsCmdk>();
        r.register_action<RevealLogs>();
        r.register_action<JoinDiscord>();
        r.register_action<WindowMinimize>();
        r.register_action<WindowZoom>();
        r.register_action<SaveFile>();
        r.register_action<CollapseEntry>();
    });
}

} // namespace vh::app
