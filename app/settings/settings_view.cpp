/*
 * Draws the settings overlay and turns clicks and keystrokes into changes of the view's state. A
 * render reads the search text, computes the matches once, lets them correct the selection, and
 * then builds the sidebar and the content from that same result. Clicks in the sidebar draw
 * nothing themselves: they set the selected page, the search target and a pending jump, then ask
 * for a repaint, and the next render carries the jump out. Shortcut recording lives in a command
 * id and a keystroke interceptor that are set and dropped together. The hooks to the surrounding
 * application sit in one global, made on first use, and each may be empty.
 */
#include "app/settings/settings_view.h"
#include "app/vault_lists/list_page.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/keybindings/keybinding_service.h"
#include "app/settings/settings_controls.h"
#include "app/settings/settings_dialogs.h"
#include "auto_update/updater/auto_updater.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "ui/app.h"
#include "ui/text.h"

namespace vh::app {

namespace {

// Shared by the sidebar and the content, so both halves say the same when a search finds nothing.
constexpr std::string_view no_match_text = "No settings match that search yet.";
constexpr float sidebar_width_rem = 14;

// A wrapper type of its own, because app globals are looked up by their type.
struct SettingsOpsGlobal {
    SettingsOps ops;
};

// Gathers the distinct command categories in the order they are first met: commands in A, B, A
// give [A, B]. The order matters, since a category's position becomes the child index of its
// sidebar row and later the position the keymap editor is asked to reveal. That is why duplicates
// are dropped by a linear search and not by a sorted set.
std::vector<std::string> keymap_categories_of(ui::App& app)
{
    std::vector<std::string> out;
    auto add = [&](std::string_view category) {
        if (std::find(out.begin(), out.end(), category) == out.end())
            out.emplace_back(category);
    };
    // The service's id list gives the order and its map the commands; an id without an entry in
    // the map is skipped. Without a service the static registry is walked instead, so the sidebar
    // has categories either way.
    if (auto* service = app.try_global<KeybindingService>()) {
        for (auto id : service->command_ids)
            if (auto it = service->commands.find(id); it != service->commands.end())
                add(it->second->category);
    } else {
        for (const auto& c : command_registry())
            add(c.category);
    }
    return out;
}

// A missing hook has to count as open: were it closed, both the next render and the first captured
// keystroke would end a recording that had just begun.
bool overlay_is_open(ui::App& app)
{
    const auto& open = settings_ops(app).overlay_open;
    return !open || open(app);
}

} // namespace

// Makes the global on the first call, so the set-up step and the readers may come in any order.
// The reference is writable, which is how the hooks get filled in; until then they are empty
// functions, and callers test them before calling.
SettingsOps& settings_ops(ui::App& app)
{
    if (!app.has_global<SettingsOpsGlobal>())
        app.set_global(SettingsOpsGlobal {});
    return app.global<SettingsOpsGlobal>().ops;
}

// The steps build on each other: the pages come first, then the keymap page's index and the
// categories, and the navigation entries are made from all three.
SettingsView::SettingsView(ui::Window&, ui::Context<SettingsView>& cx)
    : m_focus(ui::FocusHandle::create().tab_stop(false)), m_self(cx.weak_entity())
{
    ui::App& app = cx.app();
    m_pages = build_settings_pages();
    // The catalogue's keymap entry gets its search hook here. The pairs it returns reach the
    // sidebar as the extras of a page match, where a click turns the name into a category target.
    for (auto& page : m_pages)
        for (auto& item : page.items)
            if (auto* custom = std::get_if<CustomSetting>(&item.item); custom && custom->id == "keymap-editor")
                custom->search = [](std::string_view query, ui::App&) { return keymap_search_categories(query); };
    // Found by its exact title; the index stays 0 when no page has that title.
    for (size_t p = 0; p < m_pages.size(); ++p)
        if (m_pages[p].title == "Keymap Editor") {
            m_keymap_page = p;
            break;
        }
    m_keymap_categories = keymap_categories_of(app);
    // Builds one flat list, a page row followed by a row for each heading on it, and one scroll
    // handle per page, so m_page_scroll and m_pages share their indexes. Two pages with two
    // headings and none give page 0, child, child, page 1.
    for (size_t p = 0; p < m_pages.size(); ++p) {
        m_page_scroll.emplace_back();
        m_nav_entries.push_back({ SettingsNavEntry::Kind::Page, 0, m_pages[p].title, p, true, false });
        // The child index is the heading's position among all entries of the page, not its number
        // among the headings: a heading at items[3] is stored as 3. render_content compares the
        // pending section with that same index.
        for (size_t i = 0; i < m_pages[p].items.size(); ++i)
            if (const auto* h = std::get_if<SettingsHeader>(&m_pages[p].items[i].item))
                m_nav_entries.push_back({ SettingsNavEntry::Kind::Child, i, h->title, p, false, false });
    }
    // The categories come after all the pages in the list, not next to their own page row. The
    // sidebar finds children by page number, so they still appear under it. Here the child index
    // is a category position and not an entry index.
    for (size_t c = 0; c < m_keymap_categories.size(); ++c)
        m_nav_entries.push_back({ SettingsNavEntry::Kind::Child, c, m_keymap_categories[c], m_keymap_page, false, false });

    m_search_input = new_single_line_input<input::settings_search>(app, cx.entity_id());
    m_keymap_filter = new_single_line_input<input::keymap_filter>(app, cx.entity_id());
    install_settings_dialogs(*this);
    // Repaints the view whenever the updater reports a change. The global is looked up just this
    // once, so an updater registered after the view was made is not observed.
    if (auto* updater = app.try_global<update::GlobalAutoUpdater>())
        m_updater_subscription = cx.observe(updater->updater, [](SettingsView&, ui::Entity<update::AutoUpdater>,
                                                                 ui::Context<SettingsView>& c) { c.notify(); });
}

ui::Entity<SettingsView> SettingsView::create(ui::Window& window, ui::App& app)
{
    return app.new_entity<SettingsView>([&](ui::Context<SettingsView>& cx) { return SettingsView(window, cx); });
}

// Begins a recording, or moves a running one to another command. In the second case the
// interceptor stays and just the id changes: after starting for one command and then another, the
// next shortcut is bound to the second.
void SettingsView::start_shortcut_recording(std::string command_id, ui::Context<SettingsView>& cx)
{
    m_recording_command = std::move(command_id);
    if (!m_key_capture) {
        // The callback holds a weak handle because the view itself stores the subscription; a
        // strong one would have the view keep itself alive.
        m_key_capture = cx.app().intercept_keystrokes(
            [weak = m_self](const ui::KeyDownEvent& event, ui::Window& window, ui::App& app) {
                return capture_shortcut_keystroke(weak, event, window, app);
            });
    }
    cx.notify();
}

// Does no harm when nothing is recorded: both resets are then empty steps and the view is merely
// repainted. reset, the close button and the keystroke handler can therefore call it without
// asking first. The released check keeps it from notifying an entity that is gone.
void SettingsView::stop_shortcut_recording(ui::App& app)
{
    m_recording_command.reset();
    m_key_capture.reset();
    if (!m_self.is_released())
        app.notify(m_self.id());
}

void SettingsView::reset(ui::App& app)
{
    for (auto& e : m_nav_entries)
        e.expanded = false;
    m_selected_page = 0;
    m_nav_target = std::monostate {};
    // A jump still waiting from the last time would otherwise be carried out at the next render,
    // scrolling away from the top that was just restored.
    m_pending_section.reset();
    pending_reveal_position.reset();
    pending_reveal_name.reset();
    for (auto& scroll : m_page_scroll)
        scroll.set_offset({});
    m_sidebar_scroll.set_offset({});
    // The new cache has no query at all, which differs even from an empty one, so the old list
    // cannot be taken as current for any filter text.
    keymap_list = KeymapListCache {};
    // The controls are made again from the stored values of the account in front; kept, a field would go on
    // showing what the account before it stored or typed.
    m_control_states.clear();
    // Set even when empty: an emptied input still holds what was typed in its undo steps.
    for (const auto& input : { m_search_input, m_keymap_filter })
        input.update(app, [](primitives::SingleLineInput& in, ui::Context<primitives::SingleLineInput>& cx) {
            in.set_text({}, cx);
        });
    // Comes last and also runs without a recording, because it is what asks for the repaint after
    // all the changes above.
    stop_shortcut_recording(app);
}

// Decides in a fixed order: no view or no recording lets the keystroke pass, a closed overlay ends
// the recording and lets it pass, and Escape cancels. What is left is tried as a shortcut. With
// the overlay tested before Escape, an Escape pressed after the overlay went away still reaches
// the rest of the application.
bool capture_shortcut_keystroke(const ui::WeakEntity<SettingsView>& weak, const ui::KeyDownEvent& event,
                                ui::Window& window, ui::App& app)
{
    // The strong handle keeps the view alive for the whole call, even though stopping the
    // recording drops the interceptor this call came through.
    auto view = weak.upgrade();
    if (!view)
        return true;
    // A copy, not a reference into the view, so the id stays good while set_binding works on the
    // app.
    std::optional<std::string> command = view->read(app).recording_command();
    if (!command)
        return true;
    // The overlay went away without the close button (the command again, a lock, an account switch): the recording
    // ends and the keystroke goes on as usual.
    if (!overlay_is_open(app)) {
        view->update(app, [&](SettingsView& v, ui::Context<SettingsView>&) { v.stop_shortcut_recording(app); });
        return true;
    }
    const ui::Keystroke& keystroke = event.keystroke;
    // Looks at the key alone, so Escape with modifiers cancels too and cannot be recorded. It must
    // be stopped here: the recording is already cleared, so the view's own Escape handler would no
    // longer see one and would close the overlay.
    if (keystroke.key == "escape") {
        view->update(app, [&](SettingsView& v, ui::Context<SettingsView>&) { v.stop_shortcut_recording(app); });
        return false;
    }
    auto text = keystroke_to_shortcut(keystroke);
    if (!text.has_value())
        return false; // a modifier pressed on its own: still recording
    // The new binding is a list holding just this one shortcut. Success ends the recording; a
    // refusal is reported and leaves it running, so another combination can be pressed at once.
    auto r = KeybindingService::set_binding(app, *command, { std::move(text).value() });
    if (r.has_value())
        view->update(app, [&](SettingsView& v, ui::Context<SettingsView>&) { v.stop_shortcut_recording(app); });
    else {
        report_keybinding_update_error(app, &window, r.error());
        app.notify(view->id());
    }
    return false;
}

// Tells whether the target picked last is still among the matches. No target counts as no match,
// which makes sync_selection_with_search go to the best page.
bool SettingsView::target_has_matches(const SettingsSearchResult& result) const
{
    return std::visit(
        [&](const auto& t) -> bool {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return false;
            else {
                auto page = result.pages.find(t.page);
                if (page == result.pages.end())
                    return false;
                if constexpr (std::is_same_v<T, NavPage>)
                    return page->second.has_matches();
                else if constexpr (std::is_same_v<T, NavSection>) {
                    auto s = page->second.sections.find(t.heading);
                    return s != page->second.sections.end() && s->second.has_matches();
                } else {
                    // Compared by name and not by label, since the name is what a category target
                    // carries.
                    for (const auto& [label, name] : page->second.extras)
                        if (name == t.name)
                            return true;
                    return false;
                }
            }
        },
        m_nav_target);
}

// Keeps the user's pick while it still matches and otherwise moves to the best page. If a section
// of page 2 is picked and further typing leaves matches on page 4 alone, page 4 opens with the
// page itself as target. With no match at all the selection stays put.
void SettingsView::sync_selection_with_search(const SettingsSearchResult& result, bool search_on)
{
    if (!search_on) {
        // Clearing the target makes the next search start at its best page, even if the open page
        // matches as well. The selected page is left alone, so emptying the search box keeps the
        // page it led to.
        m_nav_target = std::monostate {};
        pending_reveal_name.reset();
        return;
    }
    bool selected_has = result.pages.contains(m_selected_page);
    if (std::holds_alternative<std::monostate>(m_nav_target) || !target_has_matches(result) || !selected_has) {
        if (result.best_page) {
            m_selected_page = *result.best_page;
            m_nav_target = NavPage { *result.best_page };
            // The name belonged to the target just given up; kept, it would still ask the keymap
            // editor for that category.
            pending_reveal_name.reset();
        }
    }
}

// Handles a click in the sidebar when no search is on; the index counts through the flat entry
// list, children included. A click on a page row selects the page and toggles it, so a second
// click folds it but leaves it selected. A click on a child leaves its page unfolded.
void SettingsView::select_nav_entry(size_t index, ui::Window&, ui::Context<SettingsView>& cx)
{
    if (index >= m_nav_entries.size())
        return;
    const SettingsNavEntry entry = m_nav_entries[index];
    // An empty argument toggles and a given one is set. The test is for the presence of a value,
    // so passing false would fold the page and not toggle it.
    auto expand_page = [&](size_t page, std::optional<bool> to) {
        for (auto& e : m_nav_entries)
            if (e.top_level && e.page == page)
                e.expanded = to ? *to : !e.expanded;
    };
    if (entry.top_level) {
        m_selected_page = entry.page;
        m_nav_target = NavPage { entry.page };
        expand_page(entry.page, std::nullopt);
    } else if (entry.page == m_keymap_page && m_pages[entry.page].custom_page) {
        // The keymap page is drawn by its own editor and not section by section, so the jump
        // travels as a category position in the field the editor reads, not as a pending section.
        m_selected_page = m_keymap_page;
        pending_reveal_position = entry.child_index;
        expand_page(entry.page, true);
    } else {
        m_selected_page = entry.page;
        m_nav_target = NavPage { entry.page };
        // Used up by the next render_content, which scrolls the page to this heading.
        m_pending_section = entry.child_index;
        expand_page(entry.page, true);
    }
    cx.notify();
}

// Handles a click on a search result. A section target also leaves a pending scroll, a category
// target leaves a name for the keymap editor, and an unset target changes nothing but
// m_nav_target.
void SettingsView::select_search_target(SettingsNavTarget target, ui::Window&, ui::Context<SettingsView>& cx)
{
    std::optional<size_t> page;
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (!std::is_same_v<T, std::monostate>)
                page = t.page;
            if constexpr (std::is_same_v<T, NavSection>)
                m_pending_section = t.heading;
            if constexpr (std::is_same_v<T, NavCategory>)
                pending_reveal_name = t.name;
        },
        target);
    // Moved only now, since the visit above still had to read it.
    m_nav_target = std::move(target);
    if (page) {
        m_selected_page = *page;
        // The search sidebar does not look at this flag. It takes effect once the search is
        // emptied, when the chosen page is then listed with its children showing.
        for (auto& e : m_nav_entries)
            if (e.top_level && e.page == *page)
                e.expanded = true;
    }
    cx.notify();
}

ui::AnyElement SettingsView::nav_row(ui::ElementId id, std::string label, bool selected, bool accent,
                                     std::optional<std::string_view> chevron, size_t depth,
                                     std::function<void(ui::Window&, ui::App&)> on_click, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div row = ui::div()
                      .id(std::move(id))
                      .flex()
                      .flex_row()
                      .items_center()
                      .w_full()
                      .h(ui::rems(2))
                      .rounded(8)
                      .px(ui::rems(0.625f))
                      .gap(ui::rems(0.5f))
                      .text_size(ui::rems(0.875f));
    // The cast is there for the call; the builder changes row in place, which is why the results
    // can be dropped and row used again below.
    if (depth > 0)
        std::move(row).ml(ui::rems(0.75f));
    if (selected)
        std::move(row).bg(to_hsla(c.surface_strong));
    // The accent wins over the muted colour, and muted is left for unselected child rows. A
    // top-level row, or a selected one without accent, keeps the colour it inherits.
    if (accent)
        std::move(row).text_color(to_hsla(c.accent));
    else if (!selected && depth > 0)
        std::move(row).text_color(to_hsla(c.muted_foreground));
    std::move(row).hover([hover = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(hover); });
    std::move(row).child(ui::div().flex_1().truncate().child(ui::text(std::move(label))));
    if (chevron)
        std::move(row).child(primitives::icon(*chevron, ui::rems(0.875f), to_hsla(c.muted_foreground)));
    std::move(row).on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        on_click(w, a);
    });
    return with_pointer_cursor(std::move(row), app);
}

// Lists all pages with foldable children when no search is on, and otherwise the matching pages
// with their matching sections and categories, unfolded.
ui::AnyElement SettingsView::render_sidebar(const SettingsSearchResult& result, bool search_on, ui::Window&,
                                            ui::Context<SettingsView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    ui::Div column = ui::div()
                         .id("settings-sidebar")
                         .flex()
                         .flex_col()
                         .w(ui::rems(sidebar_width_rem))
                         .flex_none()
                         .h_full()
                         .p(ui::rems(0.75f))
                         .gap(ui::rems(0.75f))
                         .border_r(1)
                         .border_color(to_hsla(c.border))
                         .overflow_y_scroll()
                         .track_scroll(m_sidebar_scroll);
    std::move(column).child(search_field_with_icon("settings-search", m_search_input, app));
    auto weak = m_self;
    ui::Div lines = ui::div().flex().flex_col().gap(ui::rems(0.125f));
    if (!search_on) {
        for (size_t j = 0; j < m_nav_entries.size(); ++j) {
            const auto& e = m_nav_entries[j];
            if (!e.top_level)
                continue;
            // Capturing the index is enough because the entry list is filled in the constructor
            // and afterwards changes nothing but its expanded flags.
            auto click = [weak, j](ui::Window& w, ui::App& a) {
                (void)weak.update(a, [&](SettingsView& v, ui::Context<SettingsView>& vcx) { v.select_nav_entry(j, w, vcx); });
            };
            // The id comes from the entry's place in the whole list, so it is unique across pages
            // and children and stays the same when another page is folded or unfolded.
            std::move(lines).child(nav_row(ui::ElementId(std::string("settings-nav"), int64_t(j)), e.label,
                                                   e.page == m_selected_page, false,
                                                   e.expanded ? "chevron-down" : "chevron-right", 0, click, app));
            if (!e.expanded)
                continue;
            ui::Div children = ui::div().flex().flex_col().ml(ui::rems(0.5f)).border_l(1).border_color(to_hsla(c.border));
            // Walks the whole list again and picks by page number, since children need not follow
            // their page row directly.
            for (size_t k = 0; k < m_nav_entries.size(); ++k) {
                const auto& child = m_nav_entries[k];
                if (child.top_level || child.page != e.page)
                    continue;
                auto child_click = [weak, k](ui::Window& w, ui::App& a) {
                    (void)weak.update(a, [&](SettingsView& v, ui::Context<SettingsView>& vcx) { v.select_nav_entry(k, w, vcx); });
                };
                std::move(children).child(nav_row(ui::ElementId(std::string("settings-nav"), int64_t(k)), child.label,
                                                             false, false, std::nullopt, 1, child_click, app));
            }
            std::move(lines).child(std::move(children));
        }
    } else if (result.pages.empty()) {
        std::move(lines).child(ui::div()
                                           .p(ui::rems(0.625f))
                                           .text_size(ui::rems(0.875f))
                                           .text_color(to_hsla(c.muted_foreground))
                                           .child(ui::text(std::string(no_match_text))));
    } else {
        // One counter runs through pages, sections and categories, so no two result rows of a
        // render share an id.
        size_t position = 0;
        // The map runs in page order, not by score; the best page shows itself through the
        // selection alone.
        for (const auto& [p, match] : result.pages) {
            // Makes a click handler with its own copy of the target, as the loop variables are
            // gone by the time of the click.
            auto target_click = [weak](SettingsNavTarget target) {
                return [weak, target](ui::Window& w, ui::App& a) {
                    (void)weak.update(a, [&](SettingsView& v, ui::Context<SettingsView>& vcx) {
                        v.select_search_target(target, w, vcx);
                    });
                };
            };
            std::move(lines).child(nav_row(ui::ElementId(std::string("settings-search-nav"), int64_t(position++)),
                                                   m_pages[p].title, p == m_selected_page, false, "chevron-down", 0,
                                                   target_click(NavPage { p }), app));
            for (const auto& [heading, section] : match.sections) {
                const auto* h = std::get_if<SettingsHeader>(&m_pages[p].items[heading].item);
                // Held as the variant so it can be compared with m_nav_target, where a different
                // kind is unequal even on the same page. When the search itself chose the page,
                // the page row is therefore highlighted and no section row is.
                SettingsNavTarget t = NavSection { p, heading };
                std::move(lines).child(nav_row(ui::ElementId(std::string("settings-search-nav"), int64_t(position++)),
                                                       h ? h->title : std::string(), t == m_nav_target, true,
                                                       std::nullopt, 1, target_click(t), app));
            }
            for (const auto& [label, name] : match.extras) {
                SettingsNavTarget t = NavCategory { p, name };
                std::move(lines).child(nav_row(ui::ElementId(std::string("settings-search-nav"), int64_t(position++)), label,
                                                       t == m_nav_target, true, std::nullopt, 1, target_click(t), app));
            }
        }
    }
    return std::move(column).child(std::move(lines));
}

namespace {

// Which rows of a section a search keeps: all, or the matching rows and children.
struct SectionFilter {
    const SectionMatch* match { nullptr };
};

ui::AnyElement section_title(const std::string& text, const ThemeColors& c)
{
    return ui::div()
        .pt(ui::rems(1.5f))
        .pb(ui::rems(0.5f))
        .border_b(1)
        .border_color(to_hsla(c.border))
        .font_weight(500)
        .child(ui::text(text));
}

} // namespace

// Draws the selected page, cut down to the matches while a search is on. The filter works in
// steps: sections without a match are left out, then rows, then the children of a conditional row.
ui::AnyElement SettingsView::render_content(const SettingsSearchResult& result, bool search_on, ui::Window& window,
                                            ui::Context<SettingsView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    if (m_selected_page >= m_pages.size())
        m_selected_page = 0;
    const SettingsPage& page = m_pages[m_selected_page];
    // A custom page returns here, past the section filter and the page's scroll root; its editor
    // draws the whole area.
    if (page.custom_page)
        return ui::div().flex_1().h_full().min_w(ui::px(0)).child(render_keymap_editor(*this, window, cx));

    // Null both without a search and when the page has no match, so the test below has to ask for
    // search_on as well.
    const PageMatch* page_match = nullptr;
    if (search_on) {
        auto it = result.pages.find(m_selected_page);
        if (it != result.pages.end())
            page_match = &it->second;
    }
    ui::Div content = ui::div().flex().flex_col().w_full();
    auto block = [] { return ui::div().w_full().max_w(ui::rems(48)).px(ui::rems(2)); };
    if (search_on && !page_match) {
        std::move(content).child(ui::div()
                                               .flex()
                                               .items_center()
                                               .justify_center()
                                               .h(ui::rems(8))
                                               .px(ui::rems(2))
                                               .text_size(ui::rems(0.875f))
                                               .text_color(to_hsla(c.muted_foreground))
                                               .child(ui::text(std::string(no_match_text))));
    } else {
        std::move(content).child(block()
                                               .pt(ui::rems(1.5f))
                                               .pb(ui::rems(0.75f))
                                               .text_size(ui::rems(1.25f))
                                               .font_weight(600)
                                               .child(ui::text(page.title)));
        // Sections: each heading opens one.
        std::vector<std::pair<size_t, std::vector<size_t>>> sections;
        // Groups entries under the heading before them, and entries ahead of the first heading are
        // not drawn. Items row, heading, row, row, heading, row give section 1 with entries 2 and
        // 3, and section 4 with entry 5.
        for (size_t i = 0; i < page.items.size(); ++i) {
            if (std::holds_alternative<SettingsHeader>(page.items[i].item))
                sections.push_back({ i, {} });
            else if (!sections.empty())
                sections.back().second.push_back(i);
        }
        // Taken and cleared in one step so the jump happens once; left set, it would pull the page
        // back to the heading at each later render.
        std::optional<size_t> pending = std::exchange(m_pending_section, std::nullopt);
        // Counts the sections really drawn, because the scroll handle counts child elements. If
        // the second of three sections is filtered out, the third is element 2 and not 3.
        size_t element_index = 1; // the page header is child 0
        std::optional<size_t> scroll_to;
        for (const auto& [heading, entries] : sections) {
            const SectionMatch* match = nullptr;
            if (page_match) {
                auto s = page_match->sections.find(heading);
                if (s == page_match->sections.end() || !s->second.has_matches())
                    continue;
                match = &s->second;
            }
            // A matched heading shows its whole section.
            bool all = !match || match->heading_matched;
            // Where match is null, all is true, and the tests below ask for all first, so match is
            // not dereferenced in that case.
            std::vector<size_t> shown;
            for (size_t i : entries) {
                if (all || match->rows.contains(i) || match->children.contains(i))
                    shown.push_back(i);
            }
            ui::Div section = block().flex().flex_col();
            std::move(section).child(section_title(std::get<SettingsHeader>(page.items[heading].item).title, c));
            for (size_t n = 0; n < shown.size(); ++n) {
                size_t i = shown[n];
                // Judged among the rows the search kept, not among all entries of the section.
                bool last = n + 1 == shown.size();
                const auto& item = page.items[i].item;
                if (const auto* d = std::get_if<SettingDef>(&item)) {
                    std::move(section).child(settings_row(d->title, d->description, std::nullopt,
                                                                    render_setting_control(*this, *d, window, app),
                                                                    false, !last, window, app));
                } else if (const auto* w = std::get_if<SettingWithChildren>(&item)) {
                    // Without a hook the first branch counts as chosen. A choice past the end of
                    // the list has no children: with one child list and choice 1, just the parent
                    // row is drawn.
                    size_t branch = w->current_choice ? w->current_choice(app) : 0;
                    std::vector<const SettingDef*> children;
                    if (branch < w->children.size()) {
                        const auto& list = w->children[branch];
                        for (size_t k = 0; k < list.size(); ++k) {
                            // If the parent matched but none of its children did, all children are
                            // shown as its context. Once some matched, just those stay, even when
                            // the parent matched too: matches {2} among four children leave the
                            // third.
                            bool keep = all || !match->children.contains(i) || match->children.at(i).contains(k);
                            if (keep)
                                children.push_back(&list[k]);
                        }
                    }
                    // The parent is not the end of the section while a child follows it. For a
                    // last row with two children the flag is true for the parent, true for the
                    // first child and false for the second.
                    std::move(section).child(
                        settings_row(w->setting.title, w->setting.description, std::nullopt,
                                     render_setting_control(*this, w->setting, window, app), false,
                                     !last || !children.empty(), window, app));
                    for (size_t k = 0; k < children.size(); ++k)
                        std::move(section).child(settings_row(children[k]->title, children[k]->description,
                                                                        std::nullopt,
                                                                        render_setting_control(*this, *children[k], window, app),
                                                                        true, !last || k + 1 < children.size(), window, app));
                } else if (const auto* custom = std::get_if<CustomSetting>(&item)) {
                    if (auto row = render_custom_row(custom->id, *this, last, window, app))
                        std::move(section).child(std::move(*row));
                }
            }
            if (pending && *pending == heading)
                scroll_to = element_index;
            std::move(content).child(std::move(section));
            ++element_index;
        }
        std::move(content).child(ui::div().h(ui::rems(1.5f)));
        if (scroll_to)
            m_page_scroll[m_selected_page].scroll_to_top_of_item(*scroll_to);
    }
    // Each page keeps its own scroll root (and bar) under its index.
    return ui::div()
        .id("page-scroll")
        .flex()
        .flex_col()
        .flex_1()
        .h_full()
        .min_w(ui::px(0))
        .min_h(ui::px(0))
        .child(vertical_scroll_root(ui::ElementId("page-scrollbar", int64_t(m_selected_page)),
                                    std::move(content).size_full(), m_page_scroll[m_selected_page],
                                    window, app));
}

ui::AnyElement SettingsView::render(ui::Window& window, ui::Context<SettingsView>& cx)
{
    ui::App& app = cx.app();
    // A recording does not outlive the overlay, however it was closed.
    if (m_recording_command && !overlay_is_open(app)) {
        // Cleared by hand and not through stop_shortcut_recording, which would ask for another
        // repaint in the middle of this one.
        m_recording_command.reset();
        m_key_capture.reset();
    }
    std::string search_text = m_search_input.read(app).text.str();
    // Judged on the trimmed query, so a box holding nothing but spaces counts as no search.
    bool search_on = !settings_search_query(search_text).empty();
    SettingsSearchResult result = search_settings(m_pages, search_text, app);
    // Has to run before the sidebar and the content are built, as both read the page and target it
    // may change.
    sync_selection_with_search(result, search_on);
    // How long a new query is and how many pages it finds, never the query (the real-window walks read it).
    if (std::string query = settings_search_query(search_text); query != m_logged_query) {
        // Remembered so that repeated renders of one query write one line, and changes in case or
        // outer spaces write none. An emptied search is remembered without a line, so typing the
        // same text again is logged again.
        m_logged_query = std::move(query);
        if (!m_logged_query.empty())
            log::debug("vornhale::screens::settings", "search of {} bytes, matching pages: {}", m_logged_query.size(),
                       result.pages.size());
    }
    const ThemeColors& c = theme_colors(app);
    auto weak = m_self;
    ui::Div root = ui::div()
                       .id("settings-view")
                       .key_context("SettingsView")
                       .track_focus(m_focus)
                       .flex()
                       .flex_row()
                       .size_full()
                       .bg(to_hsla(c.background))
                       .text_color(to_hsla(c.foreground))
                       .on_key_down([weak](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
                           if (e.keystroke.key != "escape")
                               return;
                           auto view = weak.upgrade();
                           // While a shortcut is recorded, Escape belongs to the recording and
                           // must not close the overlay as well.
                           if (!view || view->read(a).recording_command())
                               return;
                           w.stop_propagation();
                           if (const auto& close = settings_ops(a).close_overlay)
                               close(w, a);
                       })
                       .child(render_sidebar(result, search_on, window, cx))
                       .child(render_content(result, search_on, window, cx));
    // Drawn here and not in render_content, so an open dialog shows on every page, the keymap
    // editor included.
    for (const auto& anchor : dialog_anchors)
        std::move(root).child(anchor(window, app));
    return root;
}

ui::AnyElement render_settings_overlay(const ui::Entity<SettingsView>& view, float visibility, ui::Window&,
                                       ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    // Without a close hook the click still ends the recording. The weak handle keeps the button
    // from holding the view alive.
    auto close = [weak = view.downgrade()](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        (void)weak.update(a, [&](SettingsView& v, ui::Context<SettingsView>&) { v.stop_shortcut_recording(a); });
        if (const auto& hook = settings_ops(a).close_overlay)
            hook(w, a);
    };
    // Placed against the relative panel below and added after the view, so it lies over the view's
    // top right corner.
    ui::Div button = ui::div()
                         .id("settings-close")
                         .absolute()
                         .top(ui::rems(0.75f))
                         .right(ui::rems(0.75f))
                         .p(ui::rems(0.5f))
                         .rounded(8)
                         .hover([hover = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(hover); })
                         .on_click(close)
                         .child(primitives::icon("xmark", ui::rems(1), to_hsla(c.muted_foreground)));
    return ui::div()
        .id("settings-overlay-layer")
        .size_full()
        .opacity(visibility)
        .child(ui::div()
                   .relative()
                   .size_full()
                   .bg(to_hsla(c.background))
                   .child(ui::view_element(ui::AnyView(view)))
                   .child(with_pointer_cursor(std::move(button), app)));
}

} // namespace vh::app
