// The snippet dialog's Package select in one real window over a fresh vault holding the package "deploy kit",
// driven with real X input, in VH_SNIPPET_PACKAGE_THEME "dark" (default) or "light". Twice a new snippet is made
// outside any open package: once its package is chosen with the pointer, on the list's row that lies over the
// Content editor; once with the keys alone (Tab onto the select, Space, Down twice, Return, Tab onto the content, the
// command typed, Tab indenting it). Each is saved and must be in the package. Screenshots of the open list go to the folder VH_SNIPPET_PACKAGE_SHOTS.
//
// The program leads the walk: each step is a file "<n>.cmd" in VH_SNIPPET_PACKAGE_STEPS with input lines in window
// coordinates; the script plays it with xdotool and answers with "<n>.done". It prints "check <name> <ok|bad>" lines
// and quits.
#include "app/shots/programs.h"
#include "app/snippets/snippet_dialog.h"
#include "app/snippets/snippets_view.h"
#include "app/storage/database.h"
#include "app/testing/shot_workspace.h"
#include "app/testing/xvfb_steps.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/vault_view.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/text/text_area.h"
#include "primitives/text/text_bindings.h"
#include "ui/drawn_texts.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace snippet_package_shot {

namespace fs = std::filesystem;

std::optional<ui::Entity<SnippetsView>> snippets_of(const MainShell& shell, ui::App& a)
{
    return shell.vault_view().read(a).section_view().downcast<SnippetsView>();
}
std::optional<ui::Entity<SnippetsView>> snippets_of(ui::WindowHandle<MainShell> win, ui::App& a)
{
    auto shell = win.root_entity();
    if (!shell)
        return std::nullopt;
    return snippets_of(shell->read(a), a);
}

// The last drawn line that reads `text` (the topmost: lines are recorded in paint order).
std::optional<ui::Bounds> drawn_text(ui::AsyncApp& cx, ui::WindowHandle<MainShell> win, const std::string& text)
{
    auto r = cx.update_window(win, [&](MainShell&, ui::Window& w, ui::Context<MainShell>&) {
        std::optional<ui::Bounds> found;
        for (const ui::DrawnText& d : ui::drawn_texts(w))
            if (d.text == text)
                found = d.bounds;
        return found;
    });
    return r ? *r : std::nullopt;
}

std::string point(ui::Point p) { return "move " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + "\n"; }

} // namespace snippet_package_shot

int snippet_package_shot_main(int, char**)
{
    using namespace snippet_package_shot;
    WindowAppearance appearance = app::testing::appearance_from_env("VH_SNIPPET_PACKAGE_THEME");
    const std::string shots = app::testing::env_or("VH_SNIPPET_PACKAGE_SHOTS", "");
    auto steps = std::make_shared<app::testing::XvfbSteps>(
        app::testing::XvfbSteps { app::testing::env_or("VH_SNIPPET_PACKAGE_STEPS", "") });
    fs::path folder = fs::temp_directory_path() / ("vh-snippet-package-shot-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Uuid vault_id = Uuid::new_v7();
    auto opened = app::testing::open_shot_database(folder, vault_id);
    if (!opened)
        return 1;
    AppDatabase database = std::move(*opened);
    test::QuietSettingsHost settings_host;
    int status = 0;

    ui::App::run([&](ui::App& app) {
        VaultContext& vault = app::testing::install_shot_workspace(app, database, settings_host, vault_id, appearance);
        Uuid package_id = app::testing::put_shot_item(vault, VaultItemKind::SnippetPackage,
                                                      json::to_value(SnippetPackage { "deploy kit", HostGroupColor::Cyan }));
        app.bind_keys(primitives::tab_focus_key_bindings("!Terminal"));
        app.bind_keys(primitives::single_line_input_key_bindings());
        app.bind_keys(primitives::text_area_key_bindings());
        app.bind_keys(primitives::editor_key_bindings());
        install_snippets_view(app);
        auto handle = app::testing::open_shot_workspace(app, { 800, 630 }, "Vornhale snippet package",
                                                        "vornhale-snippet-package-shot");
        if (!handle) {
            status = 1;
            return;
        }
        ui::WindowHandle<MainShell> win = *handle;
        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto check = [&](const char* name, bool good) { app::testing::print_check(name, good, status); };
               auto settled = [&](const std::string& id) { return app::testing::settled_bounds(cx, win, id, 60); };
               auto step = [&](std::string lines) -> ui::Task<bool> {
                   co_return co_await app::testing::play_step(cx, steps.get(), std::move(lines));
               };
               auto save = [&](const std::string& name) -> ui::Task<void> {
                   co_await cx.timer(350ms);
                   if (!shots.empty() && !ui::save_screen_png(shots + "/" + name + ".png"))
                       std::fprintf(stderr, "could not save %s\n", name.c_str());
               };
               auto dialog = [&](ui::App& a) -> std::optional<ui::Entity<SnippetDialog>> {
                   auto snippets = snippets_of(win, a);
                   auto view = snippets ? snippets->read(a).snippet_dialog().view() : std::nullopt;
                   if (!view || view->read(a).closing)
                       return std::nullopt;
                   return view->read(a).content;
               };
               auto saved_in_package = [&](const std::string& name) {
                   return [&, name](ui::App& a) {
                       for (const auto& s : app_vault_context(a).items().snippets())
                           if (s.record.name == name)
                               return s.record.package_id == package_id;
                       return false;
                   };
               };
               auto open_new_snippet = [&] {
                   bool found = false;
                   (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                       if (auto view = snippets_of(s, c.app())) {
                           found = true;
                           view->update(c.app(), [&](SnippetsView& v, ui::Context<SnippetsView>& vc) { v.open_new_snippet(w, vc.app()); });
                       }
                   });
                   if (!found)
                       std::fprintf(stderr, "no snippets section\n");
               };
               (void)cx.update_window(win, [](MainShell&, ui::Window& w, ui::Context<MainShell>&) { ui::set_records_drawn_texts(w, true); });
               co_await cx.timer(400ms);
               (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                   s.vault_view().update(c.app(), [&](VaultView& v, ui::Context<VaultView>& vc) { v.select_section(3, w, vc); });
               });
               co_await cx.timer(400ms);

               // The pointer: a name, the select opened, its "deploy kit" row (over the Content editor) clicked.
               open_new_snippet();
               auto name = co_await settled("form-field-Name");
               if (name)
                   (void)co_await step(point({ name->center().x, name->top() + 36 }) + "click\ntype by-pointer\n");
               auto package = co_await settled("form-field-Package");
               if (package)
                   (void)co_await step(point({ package->center().x, package->top() + 36 }) + "click\n");
               co_await cx.timer(500ms);
               auto row = drawn_text(cx, win, "deploy kit");
               auto content = app::testing::drawn_bounds(cx, win, "snippet-content-box");
               check("the-list-row-lies-over-the-content-editor", row && content && content->contains(row->center()));
               if (row)
                   (void)co_await step(point(row->center()));
               co_await save("package-list-pointer");
               (void)co_await step("click\n");
               bool chosen = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto d = dialog(a);
                   return d && d->read(a).form().read(a).values.package == package_id.to_string();
               }, 30);
               check("a-click-on-the-row-chooses-the-package", chosen);
               auto text = co_await settled("snippet-content-box");
               if (text)
                   (void)co_await step(app::testing::centre_of(*text) + "click\ntype uptime\n");
               auto save_button = co_await settled("snippet-dialog-save");
               if (save_button)
                   (void)co_await step(app::testing::centre_of(*save_button) + "click\n");
               check("the-pointer's-snippet-is-saved-in-the-package",
                     co_await app::testing::wait_for(cx, saved_in_package("by-pointer"), 50));
               co_await cx.timer(600ms);

               // The keys alone after the name: Tab onto the select, Space opens it, Down and Return choose.
               open_new_snippet();
               name = co_await settled("form-field-Name");
               if (name)
                   (void)co_await step(point({ name->center().x, name->top() + 36 }) + "click\ntype by-keys\nkey Tab\n");
               co_await cx.timer(300ms);
               (void)co_await step("key space\n");
               co_await cx.timer(600ms);
               co_await save("package-list-keys");
               // Down from no highlight goes to the first row, "No package"; once more to "deploy kit".
               (void)co_await step("key Down\nkey Down\n");
               co_await cx.timer(300ms);
               co_await save("package-list-keys-highlight");
               (void)co_await step("key Return\n");
               chosen = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto d = dialog(a);
                   return d && d->read(a).form().read(a).values.package == package_id.to_string();
               }, 30);
               check("space-down-return-choose-the-package", chosen);
               co_await cx.timer(500ms);
               // Tab from the select reaches the content, which takes typed keys; a Tab inside it indents the line.
               (void)co_await step("key Tab\n");
               bool content_focused = false;
               for (int i = 0; i < 30 && !content_focused; ++i) {
                   auto r = cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                       // The shell is in this update: its snippets view is read through it, not through the window.
                       auto snippets = snippets_of(s, c.app());
                       auto view = snippets ? snippets->read(c.app()).snippet_dialog().view() : std::nullopt;
                       return view && view->read(c.app()).content.read(c.app()).content_editor().read(c.app())
                                          .focus_handle.is_focused(w);
                   });
                   content_focused = r && *r;
                   if (!content_focused)
                       co_await cx.timer(100ms);
               }
               check("tab-from-the-package-reaches-the-content", content_focused);
               (void)co_await step("type df\nkey Home\nkey Tab\n"); // a step types one word
               co_await cx.timer(400ms);
               co_await save("content-by-keys");
               bool typed = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto d = dialog(a);
                   return d && d->read(a).content_editor().read(a).text() == "    df";
               }, 30);
               check("the-content-is-typed-and-tab-indents-it", typed);
               save_button = co_await settled("snippet-dialog-save");
               if (save_button)
                   (void)co_await step(app::testing::centre_of(*save_button) + "click\n");
               check("the-keys'-snippet-is-saved-in-the-package",
                     co_await app::testing::wait_for(cx, saved_in_package("by-keys"), 50));
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
