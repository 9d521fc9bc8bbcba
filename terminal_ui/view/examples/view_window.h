// A window around one terminal view, as the view's example and the terminal benchmarks open it: the view focused,
// the application ended by its shell's exit, and a plain list of completion names under the cursor.
#pragma once

#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/window.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vh::term_ui::examples {

// The names under the cursor on a plain card: the program's tabs draw the real list.
inline TerminalViewHooks plain_completion_hooks()
{
    TerminalViewHooks hooks;
    hooks.completion_list = [](const CompletionListProps& props, ui::Window&) {
        std::vector<ui::AnyElement> rows;
        for (size_t i = 0; i < props.items.size() && i < props.max_rows; ++i)
            rows.push_back(ui::AnyElement(ui::div().px(ui::px(4)).child(ui::text(props.items[i].name))));
        return ui::AnyElement(ui::div()
                                  .absolute()
                                  .left(ui::px(props.anchor_x))
                                  .top(ui::px(props.anchor_bottom))
                                  .bg(ui::rgb(0x303040))
                                  .text_color(ui::rgb(0xe0e0e0))
                                  .flex_col()
                                  .children(std::move(rows)));
    };
    return hooks;
}

// The window: its content size, centred on the screen, its title and application id.
struct ViewWindowOptions {
    ui::Size size;
    std::string title;
    std::string app_id; // none: the application's own
};

// Runs the application with `view` focused in a window of `options`; the shell's exit ends the application.
// `ready` runs once the window is open, to add a completion service, another exit callback or a task.
inline int run_view_window(TerminalView view, const ViewWindowOptions& window,
                           std::function<void(ui::App&, ui::WindowHandle<TerminalView>)> ready = {})
{
    std::optional<TerminalView> held(std::move(view));
    return ui::App::run([&](ui::App& app) {
        // Centred once the application knows its screen.
        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered(window.size);
        options.title = window.title;
        options.app_id = window.app_id;
        auto handle = ui::open_window<TerminalView>(app, options, [&](ui::Window&, ui::App& a) {
            return a.new_entity<TerminalView>([&] { return std::move(*held); });
        });
        if (!handle)
            return;
        ui::WindowHandle<TerminalView> h = *handle;
        (void)h.update(app, [](TerminalView& v, ui::Window& w, ui::Context<TerminalView>& cx) {
            v.focus_handle().focus(w);
            v.set_exit_callback([&app = cx.app()] { app.quit(); });
        });
        if (ready)
            ready(app, h);
    });
}

} // namespace vh::term_ui::examples
