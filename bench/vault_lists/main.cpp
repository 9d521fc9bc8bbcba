// vault_lists: a 1920×1080 headless window (six card columns) showing a list page built from the shared pieces
// over 10,000 hosts, 200 groups and 50 conflicts (half of them for hosts the list no longer holds). Every frame
// draws the page and its visible card rows. As in the views, the conflicted items and their lower-cased search
// texts are kept per vault version; the filter and sort rerun when the query or the sort changed.
// Two series: one search keystroke per frame (typing six characters, then deleting them), and one card row of
// wheel scrolling per frame. Prints the median and the worst frame of each; goal ≤ 16 ms. With VH_BENCH_SMOKE set
// it runs a small list once (CI's smoke run).
#include "bench/programs.h"
#include "bench/vault_lists/keychain_bench.h"
#include "bench/vault_lists/sections_bench.h"
#include "bench/vault_lists/view_series.h"

#include "app/components/scroll_lists.h"
#include "app/ssh/search_score.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/select_options.h"
#include "app/vault_lists/sorting.h"
#include "base/utf8.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/list.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vault_lists_bench {

using namespace vh;
using namespace vh::app;

struct Library {
    std::vector<VaultEntry<SshHost>> hosts;
    std::vector<VaultEntry<SshHostGroup>> groups;
    VaultConflicts conflicts;
};

Library make_library(size_t hosts, size_t groups, size_t conflicts)
{
    Library lib;
    const char* words[] = { "web", "db", "cache", "edge", "build", "mail", "proxy", "queue" };
    for (size_t i = 0; i < groups; ++i)
        lib.groups.push_back({ Uuid::new_v7_at(1000 + i), { "group " + std::to_string(i), HostGroupColor(i % 6) } });
    for (size_t i = 0; i < hosts; ++i) {
        SshHost h;
        h.name = std::string(words[i % 8]) + "-" + std::to_string(i);
        h.hostname = h.name + ".prod.example.com";
        h.port = 22;
        h.group_id = i % 3 == 0 ? std::optional<Uuid>(lib.groups[i % groups].id) : std::nullopt;
        h.auth.value = SshHostAuth::Password { "deploy", SecretString("x") };
        lib.hosts.push_back({ Uuid::new_v7_at(100000 + i), std::move(h) });
    }
    for (size_t i = 0; i < conflicts; ++i) {
        VaultConflictEntry e;
        e.kind = VaultItemKind::SshHost;
        if (i % 2 == 0) {
            e.item_id = lib.hosts[i * 7].id; // listed: its row shows the marker
            e.local = to_json(lib.hosts[i * 7].record);
        } else {
            e.item_id = Uuid::new_v7_at(900000 + i); // held only by the conflict
            e.remote = to_json(lib.hosts[i].record);
        }
        lib.conflicts.entries.push_back(std::move(e));
    }
    return lib;
}

struct HostRow {
    const VaultEntry<SshHost>* entry;
    uint32_t score;
    bool conflict;
    std::string_view name() const { return entry->record.name; }
};

class ListBench {
public:
    ListBench(Library lib, ui::App& app)
        : m_lib(std::move(lib)),
          m_search(app.new_entity<primitives::SingleLineInput>([&] { return primitives::SingleLineInput(app); })),
          m_sort(new_sort_select_state(app, SortMode::AlphabeticalAsc, std::nullopt)),
          m_list(0, ui::ListAlignment::Top, 400)
    {
    }

    ui::Entity<primitives::SingleLineInput> search() const { return m_search; }

    ui::AnyElement render(ui::Window& window, ui::Context<ListBench>& cx)
    {
        ui::App& app = cx.app();
        std::string query = lower_unicode(m_search.read(app).text.view());
        SortMode mode = m_sort.read(app).selected.value_or(SortMode::NewToOld);

        // The list step, only when what it reads changed, as the views run it.
        if (!m_step_key || m_step_key->first != query || m_step_key->second != mode) {
            list_step(query, mode);
            m_step_key = { query, mode };
        }
        return page(window, app, query);
    }

    ui::ListState list() const { return m_list; }

private:
    // What the views keep per vault version: the conflicted items, their lower-cased search texts and conflict
    // marks, and the group cards. The bench's vault never changes, so it is made once.
    struct Catalogue {
        std::vector<VaultEntry<SshHost>> hosts;
        std::vector<std::array<std::string, 2>> lowered; // name, hostname
        std::vector<bool> conflicted;
        std::vector<GroupCardData> group_cards;
    };

    static Catalogue make_catalogue(const Library& lib)
    {
        Catalogue c;
        ConflictsByKind host_conflicts = conflicts_of_kind(lib.conflicts, VaultItemKind::SshHost);
        c.hosts = conflicted_items<SshHost>(lib.hosts, host_conflicts);
        c.lowered.reserve(c.hosts.size());
        c.conflicted.reserve(c.hosts.size());
        for (const auto& e : c.hosts) {
            c.lowered.push_back({ lower_unicode(e.record.name), lower_unicode(e.record.hostname) });
            c.conflicted.push_back(host_conflicts.contains(e.id));
        }
        c.group_cards = group_card_data(lib.groups, {}, conflicts_of_kind(lib.conflicts, VaultItemKind::SshHostGroup),
                                        default_theme_ref(WindowAppearance::Dark)->colors);
        return c;
    }

    // Per keystroke or sort change: only the filter over the kept texts and the sort.
    void list_step(const std::string& query, SortMode mode)
    {
        if (!m_catalogue)
            m_catalogue = make_catalogue(m_lib);
        const Catalogue& c = *m_catalogue;
        struct Keyed {
            HostRow row;
            Uuid id;
            std::string_view name;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(c.hosts.size());
        for (size_t i = 0; i < c.hosts.size(); ++i) {
            uint32_t score = 0;
            if (!query.empty()) {
                SearchField fields[] = { { c.lowered[i][0], 2 }, { c.lowered[i][1], 1 } };
                score = lowered_match_score(query, fields);
                if (score == 0)
                    continue;
            }
            const VaultEntry<SshHost>& e = c.hosts[i];
            keyed.push_back({ { &e, score, c.conflicted[i] }, e.id, e.record.name });
        }
        sort_by_mode(keyed, mode, query, [](const Keyed& k) { return k.row.score; });
        m_rows.clear();
        m_rows.reserve(keyed.size());
        for (const auto& k : keyed)
            m_rows.push_back(k.row);
        m_group_cards = c.group_cards;
        sort_by_mode(m_group_cards, mode);
    }

    ui::AnyElement page(ui::Window& window, ui::App& app, const std::string& query)
    {
        uint16_t columns = card_grid_columns(window.viewport_size().width);
        auto context = std::make_shared<ListRowContext>();
        context->columns = columns;
        context->first_count = query.empty() ? m_group_cards.size() : 0;
        context->second_count = m_rows.size();
        if (context->first_count) {
            context->plan.push_back({ VaultListRow::Kind::Heading, "Groups", 0, 0 });
            for (size_t s = 0; s < context->first_count; s += columns)
                context->plan.push_back({ VaultListRow::Kind::FirstSectionCards, {}, s, std::min(s + columns, context->first_count) });
        }
        context->plan.push_back({ VaultListRow::Kind::Heading, "Hosts", 0, 0 });
        for (size_t s = 0; s < m_rows.size(); s += columns)
            context->plan.push_back({ VaultListRow::Kind::SecondSectionCards, {}, s, std::min(s + columns, m_rows.size()) });
        context->first_card = [this](size_t i, ui::Window& w, ui::App& a) {
            const GroupCardData& g = m_group_cards[i];
            VaultCard card = list_row_trailing(VaultCard("group-" + g.id.to_string()),
                                               ui::AnyElement(ui::div().flex().flex_col()
                                                                  .child(ui::AnyElement(g.name))
                                                                  .child(ui::AnyElement(g.count_label))));
            return std::move(card).render(w, a);
        };
        context->second_card = [this](size_t i, ui::Window& w, ui::App& a) {
            const HostRow& r = m_rows[i];
            VaultCard card("host-" + r.entry->id.to_string());
            ui::Div title = ui::div().flex().flex_row().items_center().gap(ui::rems(0.25f)).child(ui::AnyElement(r.entry->record.name));
            if (r.conflict)
                std::move(title).child(conflict_marker_icon(a));
            card.content = ui::AnyElement(ui::div().flex().flex_col()
                                              .child(std::move(title))
                                              .child(ui::AnyElement(r.entry->record.hostname)));
            if (m_hovered == r.entry->id)
                return row_menu_items(row_menu_delete_item(std::move(card), {}, a), {}, a).render(w, a);
            return std::move(card).render(w, a);
        };
        size_t plan_length = context->plan.size();
        ui::AnyElement body = scrollable_list(plan_length, m_list, app,
                                              [context](size_t index, ui::Window& w, ui::App& a) {
                                                  return build_list_row(*context, index, w, a);
                                              });

        ListPageOptions options(m_search, m_sort);
        options = set_empty_state(std::move(options), "server", "No hosts yet", "Create a host to get started.");
        options = set_no_match_state(std::move(options), "No matching hosts", "Try another search.");
        options.is_empty = m_rows.empty() && context->first_count == 0;
        options.is_searching = !query.empty();
        options.body_scrolls_itself = true;
        options = set_header(std::move(options), list_header_dropdown(list_header_trigger(ui::Hsla { 0, 0, 0.7f, 1 }),
                                                                      [](ui::App&) { return std::vector<primitives::ContextMenuEntry> {}; },
                                                                      app));
        options = set_body(std::move(options), std::move(body));
        return list_page_layout(std::move(options), m_scroll, window, app);
    }

    Library m_lib;
    ui::Entity<primitives::SingleLineInput> m_search;
    ui::Entity<primitives::SelectState<SortMode>> m_sort;
    ui::ListState m_list;
    ui::ScrollHandle m_scroll;
    std::optional<Catalogue> m_catalogue;
    std::vector<HostRow> m_rows;
    std::vector<GroupCardData> m_group_cards;
    std::optional<Uuid> m_hovered;
    std::optional<std::pair<std::string, SortMode>> m_step_key;
};

int run()
{
    bool quick = std::getenv("VH_BENCH_SMOKE") != nullptr;
    constexpr double goal_ms = 16;
    bool keychain_met = run_keychain_bench(quick, goal_ms); // its own application, ended before this one starts
    bool sections_met = run_sections_bench(quick, goal_ms); // the same for the hosts, known hosts and snippets views
    ui::test::TestApp t;
    primitives::register_widget_actions();
    primitives::single_line_input_bindings(t.app());
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    Library lib = quick ? make_library(500, 20, 10) : make_library(10000, 200, 50);
    std::optional<ui::Entity<ListBench>> view;
    auto h = t.open_window<ListBench>({ 1920, 1080 }, [&](ui::Window&, ui::App& app) {
        view = app.new_entity<ListBench>([&] { return ListBench(std::move(lib), app); });
        return *view;
    });
    ui::Window& w = *h.window(t.app());
    w.set_active(true);
    t.draw(w);
    auto search = view->read(t.app()).search();

    // Six characters typed, then deleted one by one; a card and its gap (about 80 px) of scrolling per frame.
    bool met = run_series("vault_lists", t, w, search, "web-12", 80, quick, goal_ms);
    return quick || (met && keychain_met && sections_met) ? 0 : 1;
}

} // namespace vault_lists_bench

int vault_lists_main(int, char**)
{
    return vault_lists_bench::run();
}
