// The tabs of the workspace window: an ordered list whose first `fixed_count` tabs ("Vault" and "SFTP") are never
// closed or moved across, the active tab, the activation history, the tab whose title is being edited, and ids
// handed out once. The workspace shell owns the entity and publishes it as `TabManagerGlobal`; the tab bar, the
// global actions, the tab openers and account switching change it through the operations below, each of which
// notifies the entity when it changes what is shown.
#pragma once

#include "base/result.h"
#include "ui/app.h"
#include "ui/focus.h"
#include "ui/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::app {

using TabId = uint64_t;

struct TabIcon {
    enum class Kind : uint8_t { Named, Host };
    Kind kind { Kind::Named };
    std::string name;

    static TabIcon named(std::string name) { return { Kind::Named, std::move(name) }; }
    static TabIcon host(std::string name) { return { Kind::Host, std::move(name) }; }
    friend bool operator==(const TabIcon&, const TabIcon&) = default;
};

struct Tab {
    TabIcon icon;
    std::optional<ui::FocusHandle> focus; // focused when the tab becomes active; none for the fixed tabs
    std::string title;
    ui::AnyView view;
    TabId id { 0 };
};

// The closable tabs of an account set aside while another account is active.
struct ParkedTabs {
    std::vector<Tab> tabs;
    std::vector<TabId> history;
    size_t active { 0 };
    TabId next_id { 0 };
};

// The terminal grid an SSH tab starts with.
struct GridMetrics {
    float cell_width { 9.0f };
    float line_height { 0 };
    uint16_t columns { 80 };
    uint16_t rows { 24 };
};

// What the terminal component builds for an SSH tab: its content view and the terminal's focus handle.
struct SshTabParts {
    ui::AnyView view;
    std::optional<ui::FocusHandle> focus;
};

// A saved host's tab as the SSH tab opener asks for it. `build` creates the session, the terminal view and the SSH
// view from the grid metrics (it holds the host's credentials, address and known hosts); it may fail.
struct SshTabRequest {
    std::string title; // the host's display name: the tab's title and the key for focusing an existing tab
    TabIcon icon;
    std::shared_ptr<std::optional<TabId>> tab_id_cell = std::make_shared<std::optional<TabId>>();
    std::function<Result<SshTabParts>(const GridMetrics&, ui::App&)> build;
};

// The cell width is the terminal font's advance of "M" at its size (9 px when it cannot be measured); the line
// height 1.2 × the size; 80 × 24 cells.
GridMetrics ssh_grid_metrics(std::string_view font_family, float font_size);

class TabManager {
public:
    // One fixed tab (id 0), active, alone in the history.
    TabManager(std::string title, TabIcon icon, ui::AnyView view);

    const std::vector<Tab>& tabs() const { return m_tabs; }
    size_t fixed_count() const { return m_fixed_count; }
    size_t active_index() const { return m_active; }
    const std::vector<TabId>& history() const { return m_history; }
    std::optional<TabId> renaming() const { return m_renaming; }
    TabId next_id() const { return m_next_id; }
    bool focus_pending() const { return m_focus_pending; }
    std::optional<size_t> index_of(TabId id) const;
    const Tab* active_tab() const { return m_active < m_tabs.size() ? &m_tabs[m_active] : nullptr; }

    // A further fixed tab behind the last fixed one.
    TabId add_tab(std::string title, TabIcon icon, ui::AnyView view, ui::Context<TabManager>& cx);
    // Appends a closable tab and activates it.
    TabId open_tab(std::string title, TabIcon icon, ui::AnyView view, std::optional<ui::FocusHandle> focus,
                   ui::Context<TabManager>& cx);
    // With `focus_existing`, the first tab titled exactly like the request is activated instead. A session that
    // cannot be created opens nothing: the tabs stay as they were and an error toast gives the reason.
    std::optional<TabId> open_ssh_tab(SshTabRequest request, bool focus_existing, ui::Context<TabManager>& cx);

    void activate_tab(TabId id, ui::Context<TabManager>& cx);
    void activate_next_tab(ui::Context<TabManager>& cx);
    void activate_previous_tab(ui::Context<TabManager>& cx);
    void move_tab(size_t from, size_t to, ui::Context<TabManager>& cx);

    void close_tab(TabId id, ui::Context<TabManager>& cx);
    void close_active_tab(ui::Context<TabManager>& cx);
    void close_tabs_to_left(TabId id, ui::Context<TabManager>& cx);
    void close_tabs_to_right(TabId id, ui::Context<TabManager>& cx);
    void close_other_tabs(TabId id, ui::Context<TabManager>& cx);
    void close_all_tabs(ui::Context<TabManager>& cx);

    void start_rename(TabId id, ui::Context<TabManager>& cx);
    // Only for the tab being edited: the trimmed text becomes the title unless it is empty or unchanged.
    void commit_rename(TabId id, std::string_view text, ui::Context<TabManager>& cx);
    void cancel_rename(ui::Context<TabManager>& cx);
    void set_tab_icon(TabId id, TabIcon icon, ui::Context<TabManager>& cx);

    // A parked tab asked to close (its program ended while another account was in front) stays out when the tabs
    // are restored.
    std::optional<ParkedTabs> park_tabs();
    void restore_parked_tabs(ParkedTabs parked, ui::Context<TabManager>& cx);
    // Drops every closable tab (another account's workspace replaces this one).
    void keep_fixed_tabs(ui::Context<TabManager>& cx);

    // The tab in front takes the keyboard now (a layer over the tabs closed); false when it has no focus target.
    bool focus_front_tab(ui::Window& window) const;

    ui::AnyElement render(ui::Window& window, ui::Context<TabManager>& cx);

private:
    void activate_index(size_t index, ui::App& app);
    // The tab in front takes the keyboard focus in the window it is drawn in.
    void take_keyboard(ui::App& app);
    void prune_history();
    void clear_rename_if_gone();
    void reselect_after_close(std::optional<TabId> preferred, size_t fallback, ui::App& app);
    enum class Group : uint8_t { Left, Right, Others, All };
    void close_group(std::optional<TabId> anchor, Group group, ui::Context<TabManager>& cx);

    std::vector<Tab> m_tabs;
    size_t m_fixed_count { 1 };
    size_t m_active { 0 };
    std::vector<TabId> m_history;
    TabId m_next_id { 1 };
    std::optional<TabId> m_renaming;
    // Whether a change of the owner in front already ends this manager's renames (joined at the first one).
    bool m_rename_ends_with_front_owner { false };
    std::vector<TabId> m_parked_ids;        // the tabs set aside by park_tabs, not yet restored
    std::vector<TabId> m_ended_parked_ids;  // of those, the ones whose close was asked while parked
    bool m_focus_pending { false };
    TabId m_keyboard_tab { 0 };             // the tab last given the keyboard
    std::optional<uint64_t> m_window_id;    // the window the tabs are drawn in
    size_t m_drawn_tab_count { 1 }; // what the log last said
};

// The tab manager of the current workspace; the workspace shell installs it.
struct TabManagerGlobal {
    ui::Entity<TabManager> manager;
};

// The installed tab manager, if any.
std::optional<ui::Entity<TabManager>> tab_manager(ui::App& app);

} // namespace vh::app
