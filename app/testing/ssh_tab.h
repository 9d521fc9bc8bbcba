// The SSH tab a journey watches: the active tab's SSH view, and whether its connection is in a given state.
//
//     ASSERT_TRUE(h.wait_until([&] { return in_state<SshConnectionState::Connected>(h); }, 30s, "connected"));
#pragma once

#include "app/ssh_view/ssh_terminal_view.h"
#include "app/tabs/tab_manager.h"
#include "app/testing/app_harness.h"

#include <optional>
#include <variant>

namespace vh::app::testing {

inline std::optional<ui::Entity<SshTerminalView>> ssh_view(AppHarness& h)
{
    auto manager = tab_manager(h.app());
    const Tab* tab = manager ? manager->read(h.app()).active_tab() : nullptr;
    return tab ? tab->view.downcast<SshTerminalView>() : std::nullopt;
}

template<typename S> bool in_state(AppHarness& h)
{
    auto view = ssh_view(h);
    return view && std::holds_alternative<S>(view->read(h.app()).progress().connection_state);
}

} // namespace vh::app::testing
