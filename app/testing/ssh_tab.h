// The SSH tab a journey watches: the active tab's SSH view, whether its connection is in a given state, and what its
// terminal shows.
//
//     ASSERT_TRUE(h.wait_until([&] { return in_state<SshConnectionState::Connected>(h); }, 30s, "connected"));
#pragma once

#include "app/ssh_view/ssh_terminal_view.h"
#include "app/tabs/tab_manager.h"
#include "app/terminal/tab_openers.h"
#include "app/testing/app_harness.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/view/terminal_view.h"

#include <optional>
#include <string>
#include <string_view>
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

// Whether the active tab's terminal shows `text` on some row (any output for an empty text).
inline bool screen_contains(AppHarness& h, std::string_view text)
{
    auto view = active_terminal_view(h.app());
    if (!view)
        return false;
    auto& runtime = const_cast<term_ui::TerminalView&>(view->read(h.app())).runtime();
    for (uint64_t row = 0; row < runtime.size().rows; ++row) {
        std::string line = term_ui::grid_row_text(runtime.shared(), row);
        if (text.empty() ? line.find_first_not_of(' ') != std::string::npos : line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace vh::app::testing
