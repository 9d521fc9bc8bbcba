// The workspace in one real window with a local shell tab, opened as the local-terminal action opens it (the shell
// of $SHELL on a pseudo-terminal, TERM=xterm-256color), for the real-window test that types commands into it with
// real X input. Every 100 ms it reports on stdout, whenever it changed, the tab's grid ("state rows=R columns=C"
// then "row <n>: <text>" for each row, characters outside printable ASCII shown as '?') and "end". When the file
// VH_TERMINAL_TAB_SHOT_REQUEST names holds a path, the screen is saved there as a PNG and "shot <path>" reported.
// VH_TERMINAL_TAB_THEME "dark" (default) or "light". The program quits when the tab's shell exits and the tab
// closes.
#include "app/shots/programs.h"
#include "app/tabs/tab_manager.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/terminal_setup.h"
#include "app/testing/shot_workspace.h"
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
