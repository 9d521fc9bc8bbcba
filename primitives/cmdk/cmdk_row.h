// The command palette's row element: a container with the id (name, index) — "cmd-item" for items, "cmd-custom"
// for a custom entry — a state cell shared by its listeners, click listeners and one handler (the palette's
// confirm), run after the listeners.
#pragma once

#include "ui/div.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vh::primitives {

struct CmdkRowState {
    bool hovered { false };
    bool clicked { false };
};

struct CmdkRow {
    ui::Div container;
    std::shared_ptr<CmdkRowState> state;
    std::vector<std::function<void(const ui::ClickEvent&, CmdkRowState&, ui::Window&, ui::App&)>> listeners;
    std::function<void(ui::Window&, ui::App&)> handler;

    // The container with the listeners and the handler attached.
    ui::AnyElement render(ui::Window&, ui::App&) &&;
};

CmdkRow cmdk_row_new(std::string name, int64_t index);
CmdkRow cmdk_row_add_listener(CmdkRow row,
                              std::function<void(const ui::ClickEvent&, CmdkRowState&, ui::Window&, ui::App&)> listener);
CmdkRow cmdk_row_set_handler(CmdkRow row, std::function<void(ui::Window&, ui::App&)> handler);

} // namespace vh::primitives
