// A list page of the shared pieces in a real window, saved as a PNG: hosts and groups as cards with a conflict
// marker, the search row, a header dropdown and the sort select, and a dialog footer below the page.
// VH_LIST_THEME=dark|light, VH_LIST_SHOT=out.png (without it the window stays open).
#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/select_options.h"
#include "app/vault_lists/sorting.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vh;
using namespace vh::app;

namespace {

struct Page {
    ui::Entity<primitives::SingleLineInput> search;
    ui::Entity<primitives::SelectState<SortMode>> sort;
    std::vector<VaultEntry<SshHostGroup>> groups;
    std::vector<VaultEntry<SshHost>> hosts;
    VaultConflicts conflicts;
    ui::ScrollHandle scroll;

    ui::AnyElement render(ui::Window& window, ui::Context<Page>& cx)
    {
        ui::App& app = cx.app();
        const ThemeColors& theme = theme_colors(app);
        SortMode mode = sort.read(app).selected.value_or(SortMode::AlphabeticalAsc);
        auto host_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHost);
        auto listed = conflicted_items<SshHost>(hosts, host_conflicts);
        sort_by_mode(listed, mode);
        std::unordered_map<Uuid, uint64_t> counts;
        for (const auto& h : hosts)
            if (h.record.group_id)
                ++counts[*h.record.group_id];
        auto cards = group_card_data(groups, counts, {}, theme);
        sort_by_mode(cards, mode);

        ListRowContext context;
        context.columns = card_grid_columns(window.viewport_size().width - 32);
        context.first_count = cards.size();
        context.second_count = listed.size();
        context.plan.push_back({ VaultListRow::Kind::Heading, "Groups", 0, 0 });
        for (size_t s = 0; s < cards.size(); s += context.columns)
            context.plan.push_back({ VaultListRow::Kind::FirstSectionCards, {}, s, std::min(s + context.columns, cards.size()) });
        context.plan.push_back({ VaultListRow::Kind::Heading, "Hosts", 0, 0 });
        for (size_t s = 0; s < listed.size(); s += context.columns)
            context.plan.push_back({ VaultListRow::Kind::SecondSectionCards, {}, s, std::min(s + context.columns, listed.size()) });
        context.first_card = [&](size_t i, ui::Window& w, ui::App& a) {
            const GroupCardData& g = cards[i];
            ui::Hsla fill = to_hsla(g.colours.colour);
            fill.a = g.colours.factor;
            VaultCard card = list_row_leading(
                list_row_trailing(VaultCard("group-" + g.id.to_string()),
                                  ui::AnyElement(ui::div().flex().flex_col().child(ui::AnyElement(g.name)).child(
                                      ui::div().text_size(ui::rems(0.75f)).text_color(to_hsla(theme.muted_foreground)).child(
                                          ui::AnyElement(g.count_label))))),
                ui::AnyElement(ui::div().size(ui::rems(2)).rounded(8).bg(fill)));
            return std::move(card).render(w, a);
        };
        context.second_card = [&](size_t i, ui::Window& w, ui::App& a) {
            const auto& h = listed[i];
            bool conflicted = host_conflicts.contains(h.id);
            ui::Div title = ui::div().flex().flex_row().items_center().gap(ui::rems(0.25f)).child(ui::AnyElement(h.record.name));
            if (conflicted)
                std::move(title).child(conflict_marker_icon(a));
            VaultCard card = list_row_trailing(
                VaultCard("host-" + h.id.to_string()),
                ui::AnyElement(ui::div().flex().flex_col().child(std::move(title)).child(
                    ui::div().text_size(ui::rems(0.75f)).text_color(to_hsla(theme.muted_foreground)).child(
                        ui::AnyElement(h.record.hostname)))));
            return std::move(card).render(w, a);
        };
        ui::Div rows = ui::div().flex().flex_col().w_full();
        for (size_t i = 0; i < context.plan.size(); ++i)
            std::move(rows).child(build_list_row(context, i, window, app));

        ListPageOptions options(search, sort);
        options = set_empty_state(std::move(options), "server", "No hosts yet", "Create a host to get started.");
        options = set_header(std::move(options),
                             list_header_dropdown(list_header_trigger(to_hsla(theme.muted_foreground)),
                                                  [](ui::App&) { return std::vector<primitives::ContextMenuEntry> {}; }, app));
        options = set_body(std::move(options), std::move(rows));
        ui::Div footer = dialog_footer(app)
                             .child(ui::div().px(ui::rems(0.75f)).py(ui::rems(0.375f)).rounded(8).border(1)
                                        .border_color(to_hsla(theme.border)).child(ui::AnyElement("Cancel")))
                             .child(ui::div().px(ui::rems(0.75f)).py(ui::rems(0.375f)).rounded(8)
                                        .bg(to_hsla(theme.blue)).child(ui::AnyElement("Save")));
        return ui::div()
            .size_full()
            .flex()
            .flex_col()
            .bg(to_hsla(theme.background))
            .text_color(to_hsla(theme.foreground))
            .child(ui::div().flex_1().min_h(ui::px(0)).child(list_page_layout(std::move(options), scroll, window, app)))
            .child(std::move(footer));
    }
};

} // namespace

int list_page_shot_main(int, char**)
{
    bool light = std::strcmp(testing::env_or("VH_LIST_THEME", "dark"), "light") == 0;
    std::string shot = testing::env_or("VH_LIST_SHOT", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        primitives::install_tab_focus(app);
        primitives::single_line_input_bindings(app);

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 1100, 700 });
        options.title = "Vornhale list page";
        options.app_id = "vornhale-list-page-shot";
        auto handle = ui::open_window<Page>(app, options, [](ui::Window&, ui::App& a) {
            return a.new_entity<Page>([&] {
                Page p { a.new_entity<primitives::SingleLineInput>([&] { return primitives::SingleLineInput(a); }),
                         new_sort_select_state(a, SortMode::AlphabeticalAsc, std::nullopt), {}, {}, {}, {} };
                const char* names[] = { "production", "staging", "lab" };
                for (int i = 0; i < 3; ++i)
                    p.groups.push_back({ Uuid::new_v7_at(10 + i), { names[i], HostGroupColor(i * 2) } });
                const char* hosts[] = { "web-1", "web-2", "db-primary", "cache", "bastion", "build-agent", "mail" };
                for (int i = 0; i < 7; ++i) {
                    SshHost h;
                    h.name = hosts[i];
                    h.hostname = std::string(hosts[i]) + ".example.com";
                    h.port = 22;
                    h.group_id = p.groups[i % 3].id;
                    h.auth.value = SshHostAuth::Password { "deploy", SecretString("x") };
                    p.hosts.push_back({ Uuid::new_v7_at(100 + i), std::move(h) });
                }
                p.conflicts.entries.push_back({ p.hosts[2].id, VaultItemKind::SshHost, to_json(p.hosts[2].record),
                                                std::nullopt, true, 4 });
                p.conflicts.entries.push_back({ Uuid::new_v7_at(999), VaultItemKind::SshHost, std::nullopt, std::nullopt,
                                                true, 5 });
                return p;
            });
        });
        if (!handle || shot.empty())
            return;
        app.spawn([shot](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(1200));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
