// The workspace in one real window with a local shell tab, opened as the local-terminal action opens it (the shell
// of $SHELL on a pseudo-terminal, TERM=xterm-256color), for the real-window test that types commands into it with
// real X input. Every 100 ms it reports on stdout, whenever it changed, the tab's grid ("state rows=R columns=C"
// then "row <n>: <text>" for each row, characters outside printable ASCII shown as '?') and "end". When the file
// VH_TERMINAL_TAB_SHOT_REQUEST names holds a path, the screen is saved there as a PNG and "shot <path>" reported.
// VH_TERMINAL_TAB_THEME "dark" (default) or "light". The program quits when the tab's shell exits and the tab
// closes.
//
// With VH_TERMINAL_TAB_STEPS set it leads a walk of the tab bar's menu instead, played with real X input by the
// script (each step a file "<n>.cmd" in that folder, answered by "<n>.done"): a ctrl-click on ./notes.txt printed
// after `cd sub` opens the file in sub (the URL the system opener got is read from VH_TERMINAL_TAB_OPENED), "Duplicate
// Tab" opens a second local
// tab, `exit` typed in it closes it, and the fixed "Vault" tab's menu opens, closes on a second right-click and
// closes every free tab with "Close Tabs to the Right". It prints "check <name> <ok|bad>" lines, saves the menus as
// VH_TERMINAL_TAB_MENU_SHOT and VH_TERMINAL_TAB_FIXED_MENU_SHOT, and quits.
#include "app/shots/programs.h"
#include "app/tabs/tab_manager.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/terminal_setup.h"
#include "app/testing/shot_setup.h"
#include "app/testing/shot_workspace.h"
#include "app/testing/xvfb_steps.h"
#include "app/workspace/main_shell.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

std::string terminal_tab_report(term_ui::TerminalView& view)
{
    auto content = view.runtime().renderable_content();
    std::vector<std::string> rows(content.screen_lines);
    for (const auto& c : content.cells) {
        if (c.line >= rows.size())
            continue;
        std::string& row = rows[c.line];
        if (row.size() <= c.column)
            row.resize(c.column + 1, ' ');
        const char32_t ch = c.cell.ch;
        row[c.column] = ch == 0 ? ' ' : (ch >= 0x20 && ch < 0x7f) ? char(ch) : '?';
    }
    std::string out = "rows=" + std::to_string(content.screen_lines) + " columns=" + std::to_string(content.columns);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].erase(rows[i].find_last_not_of(' ') + 1);
        out += "\nrow " + std::to_string(i) + ": " + rows[i];
    }
    return out;
}

void save_requested_shot()
{
    const char* request = std::getenv("VH_TERMINAL_TAB_SHOT_REQUEST");
    if (!request)
        return;
    std::ifstream in(request);
    std::string path;
    if (!in || !std::getline(in, path) || path.empty())
        return;
    in.close();
    std::filesystem::remove(request);
    if (ui::save_screen_png(path))
        std::printf("shot %s\n", path.c_str());
    else
        std::fprintf(stderr, "could not save %s\n", path.c_str());
    std::fflush(stdout);
}

// The step lines that type `text` and press Return: a step types one word a line, the spaces are keys.
std::string typed_line(std::string_view text)
{
    std::string lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            lines += "type " + std::string(text.substr(start, end - start)) + "\n";
        if (end < text.size())
            lines += "key space\n";
        start = end + 1;
    }
    return lines + "key Return\n";
}

// Whether the active terminal tab shows its shell's prompt.
bool prompt_shown(ui::App& app)
{
    auto view = active_terminal_view(app);
    if (!view)
        return false;
    return view->update(app, [](term_ui::TerminalView& v, auto&) {
        return terminal_tab_report(v).find("\nrow 0: $") != std::string::npos;
    });
}

ui::Task<void> tab_menu_walk(ui::AsyncApp cx, ui::WindowHandle<MainShell> win,
                             std::shared_ptr<app::testing::XvfbSteps> steps, int* status)
{
    using app::testing::centre_of;
    using app::testing::play_step;
    using app::testing::wait_for;
    auto check = [&](const char* name, bool good) { app::testing::print_check(name, good, *status); };
    auto tabs = [](ui::App& a) -> const TabManager& { return tab_manager(a)->read(a); };
    auto count = [&](size_t n) { return [&tabs, n](ui::App& a) { return tabs(a).tabs().size() == n; }; };
    auto settled = [&](const std::string& id) { return app::testing::settled_bounds(cx, win, id); };
    auto tab_element = [&](size_t index) {
        auto id = cx.update([&](ui::App& a) { return tabs(a).tabs().at(index).id; });
        return "tab#" + std::to_string(id ? *id : 0);
    };
    auto save = [](const char* variable) {
        std::string path = app::testing::env_or(variable, "");
        if (!path.empty() && !ui::save_screen_png(path))
            std::fprintf(stderr, "could not save %s\n", path.c_str());
    };
    auto quit = [&] { (void)cx.update([](ui::App& a) { a.quit(); }); };

    check("prompt", co_await wait_for(cx, prompt_shown, 300));

    // A relative path printed after `cd` is the file beside the shell: ctrl-click opens sub/notes.txt, not the
    // notes.txt of the folder the tab started in (the shell reports its folder before each prompt).
    (void)co_await play_step(cx, steps.get(),
                             typed_line("mkdir -p sub && echo top > notes.txt && echo sub > sub/notes.txt && cd sub && "
                                        "clear && echo ./notes.txt"));
    bool printed = co_await wait_for(cx, [](ui::App& a) {
        auto view = active_terminal_view(a);
        return view && view->update(a, [](term_ui::TerminalView& v, auto&) {
                   return terminal_tab_report(v).find("\nrow 0: ./notes.txt\n") != std::string::npos &&
                          v.working_directory() && v.working_directory()->ends_with("/sub");
               });
    }, 200);
    auto cell = cx.update([](ui::App& a) -> std::optional<ui::Point> {
        auto view = active_terminal_view(a);
        ui::Window* w = a.active_window();
        auto terminal = w ? w->bounds_of("terminal") : std::nullopt;
        if (!view || !terminal)
            return std::nullopt;
        auto size = view->read(a).grid_size();
        // The tabs' terminal has 8 px of padding at the left and none at the top.
        return ui::Point { terminal->origin.x + 8 + size.cell_width * 3.5f, terminal->origin.y + size.cell_height * 0.5f };
    });
    if (printed && cell && *cell)
        (void)co_await play_step(cx, steps.get(),
                                 "move " + std::to_string(int((*cell)->x)) + " " + std::to_string(int((*cell)->y)) +
                                     "\nctrlclick\n");
    const std::string opened = app::testing::env_or("VH_TERMINAL_TAB_OPENED", "");
    const std::string home = app::testing::env_or("HOME", "");
    bool sub_opened = co_await wait_for(cx, [&](ui::App&) {
        std::ifstream in(opened);
        std::string line;
        return std::getline(in, line) && line == "file://" + home + "/sub/notes.txt";
    }, 150);
    if (!sub_opened) {
        std::ifstream in(opened);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto seen = cx.update([](ui::App& a) {
            auto view = active_terminal_view(a);
            return view ? view->update(a, [](term_ui::TerminalView& v, auto&) {
                return terminal_tab_report(v).substr(0, 200) + " cwd=" + v.working_directory().value_or("none");
            }) : std::string("no view");
        });
        std::fprintf(stderr, "relative link: printed %d, cell %d, opened [%s], screen %s\n", int(printed),
                     int(cell && *cell), got.c_str(), seen ? seen->c_str() : "");
    }
    check("relative-link-after-cd", printed && sub_opened);

    // "Duplicate Tab" on the terminal's tab opens another local shell tab in front.
    auto tab = co_await settled(tab_element(2));
    if (!tab) {
        check("terminal-tab", false);
        quit();
        co_return;
    }
    (void)co_await play_step(cx, steps.get(), centre_of(*tab) + "rclick\n");
    auto duplicate = co_await settled("context-menu-entry#6");
    check("tab-menu", duplicate.has_value());
    save("VH_TERMINAL_TAB_MENU_SHOT");
    if (duplicate)
        (void)co_await play_step(cx, steps.get(), centre_of(*duplicate) + "click\n");
    bool duplicated = co_await wait_for(cx, [&](ui::App& a) {
        const Tab* active = tabs(a).active_tab();
        return tabs(a).tabs().size() == 4 && active && active->id == tabs(a).tabs()[3].id &&
               active->view.downcast<term_ui::TerminalView>().has_value();
    });
    check("duplicate-tab-opens-a-local-tab", duplicated);

    // `exit` in the new tab ends its shell, and the tab closes; the first terminal tab stays.
    check("duplicate-prompt", duplicated && co_await wait_for(cx, prompt_shown, 300));
    (void)co_await play_step(cx, steps.get(), typed_line("exit"));
    bool closed = co_await wait_for(cx, count(3), 200);
    auto left = cx.update([&](ui::App& a) { return tabs(a).tabs().back().view.downcast<term_ui::TerminalView>().has_value(); });
    check("exit-closes-the-tab", closed && left && *left);

    // The fixed "Vault" tab has no menu: a right-click on it opens nothing and closes nothing.
    auto vault = co_await settled(tab_element(0));
    if (vault)
        (void)co_await play_step(cx, steps.get(), centre_of(*vault) + "rclick\n");
    co_await cx.timer(std::chrono::milliseconds(500));
    save("VH_TERMINAL_TAB_FIXED_MENU_SHOT");
    auto no_menu = cx.update([&](ui::App& a) {
        ui::Window* w = a.window_by_id(win.id());
        return w && !w->bounds_of("context-menu-entry#0");
    });
    check("fixed-tab-has-no-menu", vault && no_menu && *no_menu);
    auto kept = cx.update([&](ui::App& a) { return tabs(a).tabs().size() == 3; });
    check("fixed-tab-right-click-closes-nothing", kept && *kept);

    // A free tab's menu: a second right-click closes it.
    auto first = co_await settled(tab_element(2));
    if (first)
        (void)co_await play_step(cx, steps.get(), centre_of(*first) + "rclick\n");
    auto entry = co_await settled("context-menu-entry#2");
    if (first && entry)
        (void)co_await play_step(cx, steps.get(), centre_of(*first) + "rclick\n");
    bool gone = entry && co_await wait_for(cx, [&](ui::App& a) {
        ui::Window* w = a.window_by_id(win.id());
        return w && !w->bounds_of("context-menu-entry#2");
    });
    check("second-right-click-closes-the-menu", gone);
    quit();
}

} // namespace

int terminal_tab_shot_main(int, char**)
{
    WindowAppearance appearance = app::testing::appearance_from_env("VH_TERMINAL_TAB_THEME");
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vh-terminal-tab-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Uuid vault_id = Uuid::new_v7();
    auto opened = app::testing::open_shot_database(folder, vault_id);
    if (!opened)
        return 1;
    AppDatabase database = std::move(*opened);
    test::QuietSettingsHost settings_host;
    int status = 0;

    ui::App::run([&](ui::App& app) {
        (void)app::testing::install_shot_workspace(app, database, settings_host, vault_id, appearance);
        install_terminal_tabs(app);
        auto handle = app::testing::open_shot_workspace(app, { 1000, 640 }, "Vornhale terminal tab",
                                                        "vornhale-terminal-tab-shot");
        if (!handle) {
            status = 1;
            return;
        }
        // The tab closes when its shell ends, and the program with it.
        open_local_terminal_tab(app);
        if (const char* steps = std::getenv("VH_TERMINAL_TAB_STEPS")) {
            auto walk = std::make_shared<app::testing::XvfbSteps>(app::testing::XvfbSteps { steps });
            app.spawn([win = *handle, walk, &status](ui::AsyncApp cx) { return tab_menu_walk(cx, win, walk, &status); })
                .detach();
            return;
        }
        app.spawn([&status](ui::AsyncApp cx) -> ui::Task<void> {
               std::string last;
               bool seen = false;
               for (;;) {
                   co_await cx.timer(100ms);
                   auto report = cx.update([](ui::App& a) -> std::optional<std::string> {
                       auto view = active_terminal_view(a);
                       if (!view)
                           return std::nullopt;
                       return view->update(a, [](term_ui::TerminalView& v, auto&) { return terminal_tab_report(v); });
                   });
                   if (!report.has_value())
                       co_return;
                   if (!report->has_value()) {
                       // No terminal tab: none opened, or its shell exited and the tab closed.
                       if (!seen)
                           status = 1;
                       (void)cx.update([](ui::App& a) { a.quit(); });
                       co_return;
                   }
                   seen = true;
                   save_requested_shot();
                   if (**report != last) {
                       last = **report;
                       std::printf("state %s\nend\n", last.c_str());
                       std::fflush(stdout);
                   }
               }
           }).detach();
    });
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
