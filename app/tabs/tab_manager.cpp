#include "app/tabs/tab_manager.h"

#include "app/components/toast_card.h"
#include "app/storage/settings_state.h"
#include "base/log.h"
#include "primitives/overlay/front_owner_edits.h"
#include "ui/div.h"
#include "ui/text_system.h"
#include "ui/unicode.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::components::tabs";

// Unicode white space at both ends.
std::string trim_white_space(std::string_view text)
{
    auto is_space_at = [&](size_t start, size_t len) {
        uint32_t c = 0;
        unsigned char b = static_cast<unsigned char>(text[start]);
        if (len == 1)
            c = b;
        else {
            c = b & (0x7f >> len);
            for (size_t k = 1; k < len; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[start + k]) & 0x3f);
        }
        return ui::unicode::is_white_space(c);
    };
    auto char_len = [&](size_t i) -> size_t {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        return i + len > text.size() ? 1 : len;
    };
    // Character starts, so the end can be trimmed backwards.
    std::vector<std::pair<size_t, size_t>> chars;
    for (size_t i = 0; i < text.size();) {
        size_t len = char_len(i);
        chars.emplace_back(i, len);
        i += len;
    }
    size_t first = 0;
    while (first < chars.size() && is_space_at(chars[first].first, chars[first].second))
        ++first;
    size_t last = chars.size();
    while (last > first && is_space_at(chars[last - 1].first, chars[last - 1].second))
        --last;
    if (first == last)
        return {};
    size_t begin = chars[first].first;
    size_t end = chars[last - 1].first + chars[last - 1].second;
    return std::string(text.substr(begin, end - begin));
}

} // namespace

GridMetrics ssh_grid_metrics(std::string_view font_family, float font_size)
{
    GridMetrics m;
    auto& text = ui::TextSystem::instance();
    ui::Font font;
    font.family = std::string(font_family);
    float advance = text.metrics(text.resolve_font(font), font_size).advance_m;
    m.cell_width = advance > 0 ? advance : 9.0f;
    m.line_height = font_size * 1.2f;
    return m;
}

TabManager::TabManager(std::string title, TabIcon icon, ui::AnyView view)
{
    m_tabs.push_back(Tab { std::move(icon), std::nullopt, std::move(title), std::move(view), 0 });
    m_history = { 0 };
}

std::optional<size_t> TabManager::index_of(TabId id) const
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].id == id)
            return i;
    return std::nullopt;
}

void TabManager::activate_index(size_t index, ui::App& app)
{
    m_active = index;
    TabId id = m_tabs[index].id;
    std::erase(m_history, id);
    m_history.push_back(id);
    if (id != m_keyboard_tab)
        take_keyboard(app);
}

void TabManager::take_keyboard(ui::App& app)
{
    const Tab* tab = active_tab();
    if (!tab)
        return;
    m_keyboard_tab = tab->id;
    m_focus_pending = true;
    // At once, as well as once the tab is drawn: keys typed before its first frame (a command typed as the tab
    // opens, the next keys after the tab in front closes) are the new tab's, not the element's that had the focus.
    if (ui::Window* window = m_window_id ? app.window_by_id(*m_window_id) : nullptr; window && tab->focus)
        tab->focus->focus(*window);
}

bool TabManager::focus_front_tab(ui::Window& window) const
{
    const Tab* tab = active_tab();
    if (!tab || !tab->focus)
        return false;
    tab->focus->focus(window);
    return true;
}

void TabManager::prune_history()
{
    std::erase_if(m_history, [&](TabId id) { return !index_of(id); });
}

void TabManager::clear_rename_if_gone()
{
    if (m_renaming && !index_of(*m_renaming))
        m_renaming.reset();
}

TabId TabManager::add_tab(std::string title, TabIcon icon, ui::AnyView view, ui::Context<TabManager>& cx)
{
    TabId id = m_next_id++;
    m_tabs.insert(m_tabs.begin() + ptrdiff_t(m_fixed_count),
                  Tab { std::move(icon), std::nullopt, std::move(title), std::move(view), id });
    if (m_active >= m_fixed_count)
        ++m_active;
    ++m_fixed_count;
    cx.notify();
    return id;
}

TabId TabManager::open_tab(std::string title, TabIcon icon, ui::AnyView view, std::optional<ui::FocusHandle> focus,
                           ui::Context<TabManager>& cx)
{
    TabId id = m_next_id++;
    m_tabs.push_back(Tab { std::move(icon), std::move(focus), std::move(title), std::move(view), id });
    activate_index(m_tabs.size() - 1, cx.app());
    cx.notify();
    return id;
}

std::optional<TabId> TabManager::open_ssh_tab(SshTabRequest request, bool focus_existing, ui::Context<TabManager>& cx)
{
    if (focus_existing) {
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            if (m_tabs[i].title == request.title) {
                activate_index(i, cx.app());
                cx.notify();
                return m_tabs[i].id;
            }
        }
    }
    std::string family(default_terminal_font_family);
    float size = default_terminal_font_size;
    if (cx.app().has_global<AppSettingsState>()) {
        const auto& terminal = app_settings(cx.app()).terminal;
        family = terminal.font_family;
        size = terminal.font_size;
    }
    GridMetrics metrics = ssh_grid_metrics(family, size);
    Result<SshTabParts> parts = request.build ? request.build(metrics, cx.app())
                                              : Result<SshTabParts>(fail("no terminal component for SSH tabs"));
    if (!parts.has_value()) {
        // The program goes on: the tabs stay as they were and the user is told why.
        log::error(log_target, "failed to open SSH tab for '{}': {}", request.title, parts.error().to_string());
        AppToast toast;
        toast.kind = ToastKind::Error;
        toast.title = "Could not open " + request.title;
        toast.message = parts.error().to_string();
        toast.key = primitives::ToastKey("tab-error");
        (void)show_app_toast(cx.app(), std::move(toast), cx.app().active_window());
        return std::nullopt;
    }
    TabId id = open_tab(request.title, request.icon, std::move(parts->view), std::move(parts->focus), cx);
    if (request.tab_id_cell)
        *request.tab_id_cell = id;
    return id;
}

void TabManager::activate_tab(TabId id, ui::Context<TabManager>& cx)
{
    auto index = index_of(id);
    if (!index)
        return;
    activate_index(*index, cx.app());
    cx.notify();
}

void TabManager::activate_next_tab(ui::Context<TabManager>& cx)
{
    if (m_tabs.empty())
        return;
    activate_index((m_active + 1) % m_tabs.size(), cx.app());
    cx.notify();
}

void TabManager::activate_previous_tab(ui::Context<TabManager>& cx)
{
    if (m_tabs.empty())
        return;
    activate_index((m_active + m_tabs.size() - 1) % m_tabs.size(), cx.app());
    cx.notify();
}

void TabManager::move_tab(size_t from, size_t to, ui::Context<TabManager>& cx)
{
    size_t count = m_tabs.size();
    if (from >= count || to >= count || from == to || ((from < m_fixed_count) != (to < m_fixed_count)))
        return;
    Tab tab = std::move(m_tabs[from]);
    m_tabs.erase(m_tabs.begin() + ptrdiff_t(from));
    m_tabs.insert(m_tabs.begin() + ptrdiff_t(to), std::move(tab));
    size_t a = m_active;
    if (a == from)
        m_active = to;
    else if (from < a && a <= to)
        m_active = a - 1;
    else if (to <= a && a < from)
        m_active = a + 1;
    cx.notify();
}

void TabManager::reselect_after_close(std::optional<TabId> preferred, size_t fallback, ui::App& app)
{
    prune_history();
    if (m_tabs.empty()) {
        m_active = 0;
        return;
    }
    std::optional<size_t> index;
    if (preferred)
        index = index_of(*preferred);
    if (!index && !m_history.empty())
        index = index_of(m_history.back());
    if (!index)
        index = std::min(fallback, m_tabs.size() - 1);
    activate_index(*index, app);
}

void TabManager::close_tab(TabId id, ui::Context<TabManager>& cx)
{
    auto found = index_of(id);
    if (!found && std::ranges::find(m_parked_ids, id) != m_parked_ids.end()
        && std::ranges::find(m_ended_parked_ids, id) == m_ended_parked_ids.end()) {
        log::debug(log_target, "tab {}: its program ended while parked", id);
        m_ended_parked_ids.push_back(id);
    }
    if (!found || *found < m_fixed_count)
        return;
    size_t i = *found;
    m_tabs.erase(m_tabs.begin() + ptrdiff_t(i));
    if (i == m_active) {
        reselect_after_close(std::nullopt, i == 0 ? 0 : i - 1, cx.app());
    } else {
        if (m_active > i)
            --m_active;
        prune_history();
    }
    clear_rename_if_gone();
    cx.notify();
}

void TabManager::close_active_tab(ui::Context<TabManager>& cx)
{
    if (m_active >= m_fixed_count && m_active < m_tabs.size())
        close_tab(m_tabs[m_active].id, cx);
}

void TabManager::close_group(std::optional<TabId> anchor, Group group, ui::Context<TabManager>& cx)
{
    size_t a = 0;
    if (group != Group::All) {
        if (m_tabs.empty() || !anchor)
            return;
        auto found = index_of(*anchor);
        if (!found)
            return;
        a = *found;
    }
    std::vector<Tab> kept;
    size_t removed = 0;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        bool keep = i < m_fixed_count;
        if (!keep) {
            switch (group) {
            case Group::Left: keep = i >= a; break;
            case Group::Right: keep = i <= a; break;
            case Group::Others: keep = i == a; break;
            case Group::All: keep = false; break;
            }
        }
        if (keep)
            kept.push_back(std::move(m_tabs[i]));
        else
            ++removed;
    }
    if (removed == 0) {
        // Nothing moved out of m_tabs's slots that is not put back.
        m_tabs = std::move(kept);
        return;
    }
    size_t old_active = m_active;
    m_tabs = std::move(kept);
    reselect_after_close(group == Group::All ? std::nullopt : anchor, old_active, cx.app());
    clear_rename_if_gone();
    cx.notify();
}

void TabManager::close_tabs_to_left(TabId id, ui::Context<TabManager>& cx) { close_group(id, Group::Left, cx); }
void TabManager::close_tabs_to_right(TabId id, ui::Context<TabManager>& cx) { close_group(id, Group::Right, cx); }
void TabManager::close_other_tabs(TabId id, ui::Context<TabManager>& cx) { close_group(id, Group::Others, cx); }
void TabManager::close_all_tabs(ui::Context<TabManager>& cx) { close_group(std::nullopt, Group::All, cx); }

void TabManager::start_rename(TabId id, ui::Context<TabManager>& cx)
{
    auto index = index_of(id);
    if (!index || *index < m_fixed_count || m_renaming == id)
        return;
    // A lock, a switch or an account leaving ends the edit as Escape does, before the field loses the focus.
    if (!m_rename_ends_with_front_owner) {
        m_rename_ends_with_front_owner = true;
        primitives::end_edits_with_front_owner(cx, [](TabManager& m, ui::Context<TabManager>& c) { m.cancel_rename(c); });
    }
    // The rename field keeps the keyboard.
    m_keyboard_tab = id;
    activate_index(*index, cx.app());
    m_focus_pending = false;
    m_renaming = id;
    cx.notify();
}

void TabManager::commit_rename(TabId id, std::string_view text, ui::Context<TabManager>& cx)
{
    if (m_renaming != id)
        return;
    m_renaming.reset();
    if (auto index = index_of(id)) {
        std::string title = trim_white_space(text);
        // Which way the edit ended, in the log (never the title): what a check from outside the program waits on.
        if (!title.empty() && title != m_tabs[*index].title) {
            m_tabs[*index].title = std::move(title);
            log::debug(log_target, "tab {}: renamed", id);
        } else {
            log::debug(log_target, "tab {}: rename ended, title kept", id);
        }
    }
    take_keyboard(cx.app());
    cx.notify();
}

void TabManager::cancel_rename(ui::Context<TabManager>& cx)
{
    bool was = m_renaming.has_value();
    if (was)
        log::debug(log_target, "tab {}: rename cancelled", *m_renaming);
    m_renaming.reset();
    if (was) {
        take_keyboard(cx.app());
        cx.notify();
    }
}

void TabManager::set_tab_icon(TabId id, TabIcon icon, ui::Context<TabManager>& cx)
{
    auto index = index_of(id);
    if (!index || m_tabs[*index].icon == icon)
        return;
    m_tabs[*index].icon = std::move(icon);
    cx.notify();
}

std::optional<ParkedTabs> TabManager::park_tabs()
{
    if (m_tabs.size() <= m_fixed_count)
        return std::nullopt;
    ParkedTabs parked;
    parked.history = m_history;
    parked.active = m_active;
    parked.next_id = m_next_id;
    for (size_t i = m_fixed_count; i < m_tabs.size(); ++i) {
        m_parked_ids.push_back(m_tabs[i].id);
        parked.tabs.push_back(std::move(m_tabs[i]));
    }
    m_tabs.resize(m_fixed_count);
    m_active = 0;
    m_renaming.reset();
    prune_history();
    return parked;
}

void TabManager::restore_parked_tabs(ParkedTabs parked, ui::Context<TabManager>& cx)
{
    m_next_id = std::max(m_next_id, parked.next_id);
    // The tab that was in front, by id: tabs that ended while parked no longer count in the indices.
    std::optional<TabId> active;
    if (parked.active < m_fixed_count && parked.active < m_tabs.size())
        active = m_tabs[parked.active].id;
    else if (parked.active >= m_fixed_count && parked.active - m_fixed_count < parked.tabs.size())
        active = parked.tabs[parked.active - m_fixed_count].id;
    for (auto& tab : parked.tabs) {
        std::erase(m_parked_ids, tab.id);
        bool ended = std::erase(m_ended_parked_ids, tab.id) > 0;
        if (ended)
            log::debug(log_target, "tab {}: not restored, its program has ended", tab.id);
        else
            m_tabs.push_back(std::move(tab));
    }
    m_history = std::move(parked.history);
    prune_history();
    if (auto index = active ? index_of(*active) : std::nullopt)
        activate_index(*index, cx.app());
    else if (!m_history.empty())
        reselect_after_close(std::nullopt, 0, cx.app());
    cx.notify();
}

void TabManager::keep_fixed_tabs(ui::Context<TabManager>& cx)
{
    if (m_tabs.size() <= m_fixed_count)
        return;
    size_t old_active = m_active;
    m_tabs.resize(m_fixed_count);
    reselect_after_close(std::nullopt, old_active, cx.app());
    clear_rename_if_gone();
    cx.notify();
}

ui::AnyElement TabManager::render(ui::Window& window, ui::Context<TabManager>& cx)
{
    m_window_id = window.id();
    // The tab in front takes the keyboard whenever nothing holds it: no focus (after an unlock, a press on the
    // background) or a focus on nothing drawn (given back to an element that went, such as a closed tab's terminal).
    // Asked once this frame is drawn, so that a field that took the focus before its first frame is drawn by then;
    // a focus refused (the workspace under the lock screen) asks again only with the next frame.
    if (const Tab* tab = active_tab(); tab && tab->focus && !m_focus_pending && !tab->focus->is_focused(window)) {
        window.defer([focus = *tab->focus, weak = cx.weak_entity()](ui::Window& w, ui::App&) {
            auto held = w.focused();
            if (weak.upgrade() && (!held || !w.is_rendered(*held)))
                focus.focus(w);
        });
    }
    if (m_focus_pending) {
        m_focus_pending = false;
        if (const Tab* tab = active_tab(); tab && tab->focus) {
            ui::FocusHandle focus = *tab->focus;
            // A tab manager released before the step runs moves no focus.
            window.defer([focus, weak = cx.weak_entity()](ui::Window& w, ui::App&) {
                if (weak.upgrade())
                    focus.focus(w);
            });
        }
    }
    // The log tells a session's tabs apart from a forgotten account's (the real-window journeys read it).
    if (m_tabs.size() != m_drawn_tab_count) {
        m_drawn_tab_count = m_tabs.size();
        log::debug(log_target, "tabs: {} open besides the fixed ones", m_tabs.size() - m_fixed_count);
    }
    auto container = ui::div().id("tab-content").size_full();
    if (const Tab* tab = active_tab(); tab && tab->view)
        return std::move(container).child(ui::view_element(tab->view));
    return container;
}

std::optional<ui::Entity<TabManager>> tab_manager(ui::App& app)
{
    if (auto* g = app.try_global<TabManagerGlobal>())
        return g->manager;
    return std::nullopt;
}

} // namespace vh::app
