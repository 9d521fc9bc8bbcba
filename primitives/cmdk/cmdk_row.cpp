/*
 * Builds a palette row by value: cmdk_row_new starts it, the two setters take it, change it and
 * hand it back, and render consumes it, folding its listeners and handler into one click callback.
 */
#include "primitives/cmdk/cmdk_row.h"

namespace vh::primitives {

CmdkRow cmdk_row_new(std::string name, int64_t index)
{
    return CmdkRow { ui::div().id(ui::ElementId(std::move(name), index)), std::make_shared<CmdkRowState>(), {}, {} };
}

CmdkRow cmdk_row_add_listener(CmdkRow row,
                              std::function<void(const ui::ClickEvent&, CmdkRowState&, ui::Window&, ui::App&)> listener)
{
    row.listeners.push_back(std::move(listener));
    return row;
}

CmdkRow cmdk_row_set_handler(CmdkRow row, std::function<void(ui::Window&, ui::App&)> handler)
{
    row.handler = std::move(handler);
    return row;
}

ui::AnyElement CmdkRow::render(ui::Window&, ui::App&) &&
{
    // Taken before the members are moved out below; a row with neither gets no click callback.
    bool any = !listeners.empty() || bool(handler);
    return std::move(container).when(any, [&](ui::Div&& d) -> ui::Div&& {
        // Copies the shared pointer, so the state cell outlives the row.
        return std::move(d).on_click([state = state, listeners = std::move(listeners), handler = std::move(handler)](
                                         const ui::ClickEvent& e, ui::Window& w, ui::App& a) {
            for (const auto& l : listeners)
                l(e, *state, w, a);
            if (handler)
                handler(w, a);
        });
    });
}

} // namespace vh::primitives
