#include "app/terminal/tab_services.h"

#include "app/snippets/snippet_template.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/terminal/tab_openers.h"
#include "terminal_ui/completion/sidecar_service.h"

#include <algorithm>

namespace vh::app {

void open_terminal_tab(ui::App& app, TabId id)
{
    auto manager = tab_manager(app);
    if (!manager)
        return;
    const TabManager& tabs = manager->read(app);
    auto index = tabs.index_of(id);
    if (!index)
        return;
    const ui::AnyView& view = tabs.tabs()[*index].view;
    if (view.downcast<term_ui::TerminalView>()) {
        open_local_terminal_tab(app);
        return;
    }
    auto ssh = view.downcast<SshTerminalView>();
    if (!ssh || !app.has_global<VaultItems>())
        return;
    Uuid host_id = ssh->read(app).host_id();
    for (const auto& entry : app.global<VaultItems>().hosts()) {
        if (entry.id == host_id) {
            SshHost host = entry.record;
            open_ssh_terminal_tab(app, host_id, host, false);
            return;
        }
    }
}

bool send_snippet_to_active_terminal(ui::App& app, std::string_view text, bool run)
{
    auto view = active_terminal_view(app);
    if (!view)
        return false;
    SnippetTemplate parsed = parse_snippet_template(text);
    if (!parsed.fields.empty()) {
        // The fields go to the placeholder filling on the next cycle, once the palette has handed focus back.
        std::vector<term_ui::SnippetPlaceholderSpec> specs;
        specs.reserve(parsed.fields.size());
        for (auto& f : parsed.fields)
            specs.push_back({ std::move(f.value), f.start, f.end });
        app.defer([weak = view->downgrade(), text = std::move(parsed.text), specs = std::move(specs)](ui::App& a) mutable {
            (void)weak.update(a, [&](term_ui::TerminalView& v, ui::Context<term_ui::TerminalView>& cx) {
                v.run_snippet(std::move(text), specs);
                cx.notify();
            });
        });
        return true;
    }
    view->update(app, [&](term_ui::TerminalView& v, ui::Context<term_ui::TerminalView>& cx) {
        const std::string& typed = parsed.text; // the escapes resolved
        if (run) {
            if (!typed.empty())
                v.write_text(typed.ends_with('\n') ? typed : typed + "\n");
        } else {
            v.insert_snippet(typed);
        }
        cx.notify();
    });
    return true;
}

std::vector<std::string> list_completion_spec_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return names;
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code entry_ec;
        // symlink_status: a link is skipped even when it points to a spec.
        auto status = it->symlink_status(entry_ec);
        if (entry_ec || !std::filesystem::is_regular_file(status))
            continue;
        std::string name = it->path().filename().string();
        std::string stem;
        if (name.size() < 3)
            continue;
        if (name.ends_with(".js"))
            stem = name.substr(0, name.size() - 3);
        else if (name.ends_with(".mjs"))
            stem = name.substr(0, name.size() - 4);
        else
            continue;
        if (stem == "sidecar")
            continue;
        names.push_back(std::move(stem));
    }
    std::stable_sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_completion_spec_names()
{
    return list_completion_spec_names(term_ui::resolve_sidecar_paths().specs_dir);
}

} // namespace vh::app
