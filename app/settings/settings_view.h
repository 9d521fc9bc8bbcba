// The settings screen: a sidebar with the search box and the page navigation, and the content of one page (rows
// of the catalogue drawn by the settings controls and custom rows, or the keymap editor). It keeps what outlives
// a render: the search and filter inputs, the selection, the scroll positions, the control states, the dialog
// handles of its rows and the keymap editor's shortcut recording. The workspace shell owns it and draws it in the
// settings overlay (`render_settings_overlay`).
#pragma once

#include "app/components/confirm.h"
#include "app/keybindings/settings_pages.h"
#include "app/settings/settings_search.h"
#include "primitives/text/single_line_input.h"
#include "ui/focus.h"
#include "ui/list.h"
#include "ui/lists.h"
#include "ui/subscription.h"
#include "ui/window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <chrono>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace vh::app {

class PinUnlockDialog;
class PasswordResetDialog;

// What the settings screen needs of the application that it does not own; the set-up step fills it in.
struct SettingsOps {
    // The product web site, no trailing slash ("dashboard" and "docs/autocomplete/ssh" are joined to it).
    std::string web_site_base;
    // The signed-in account the account card shows; nothing without one.
    std::function<std::optional<struct SettingsAccount>(ui::App&)> current_account;
    std::function<void(ui::App&)> lock_or_switch_accounts;
    std::function<Result<void>(ui::App&)> forget_current_account;
    // Whether the overlay showing the view is open; a closed overlay ends any recording (no hook: always open).
    std::function<bool(ui::App&)> overlay_open;
    // Closes the overlay (Escape with nothing recorded).
    std::function<void(ui::Window&, ui::App&)> close_overlay;
};
struct SettingsAccount {
    std::string username;
    std::string created_on; // already formatted for the card
    std::string avatar_color;
    std::optional<std::string> avatar_url;
};
// A creation time as the account card writes it: local date, month and day without leading zeros ("3/7/2025").
std::string settings_created_on_text(std::chrono::system_clock::time_point time);
SettingsOps& settings_ops(ui::App& app);

struct SettingsNavEntry {
    enum class Kind : uint8_t { Page, Child } kind { Kind::Page };
    size_t child_index { 0 }; // heading entry index, or the keymap category index
    std::string label;
    size_t page { 0 };
    bool top_level { true };
    bool expanded { false };
};

struct NavPage {
    size_t page;
    friend bool operator==(const NavPage&, const NavPage&) = default;
};
struct NavSection {
    size_t page;
    size_t heading;
    friend bool operator==(const NavSection&, const NavSection&) = default;
};
struct NavCategory {
    size_t page;
    std::string name;
    friend bool operator==(const NavCategory&, const NavCategory&) = default;
};
using SettingsNavTarget = std::variant<std::monostate, NavPage, NavSection, NavCategory>;

// Keymap list cache: reused while the query and the compact flag stay the same.
struct KeymapListCache {
    ui::ListState list { 0, ui::ListAlignment::Top, 64 };
    std::optional<std::string> query;
    bool compact { false };
};

class SettingsView {
public:
    SettingsView(ui::Window& window, ui::Context<SettingsView>& cx);
    static ui::Entity<SettingsView> create(ui::Window& window, ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<SettingsView>& cx);

    void select_nav_entry(size_t index, ui::Window& window, ui::Context<SettingsView>& cx);
    void select_search_target(SettingsNavTarget target, ui::Window& window, ui::Context<SettingsView>& cx);

    // Recording of a shortcut for the keymap editor: a keystroke interceptor exists exactly while recording.
    void start_shortcut_recording(std::string command_id, ui::Context<SettingsView>& cx);
    void stop_shortcut_recording(ui::App& app);
    const std::optional<std::string>& recording_command() const { return m_recording_command; }
    bool has_key_capture() const { return m_key_capture.has_value(); }

    // The overlay opens afresh: every page collapsed, the first page selected and shown from its top, both search
    // inputs empty (their undo history too), the controls made again from the stored values and any recording
    // ended. What one account typed or left open here is never shown to the next one to open the settings.
    void reset(ui::App& app);

    const std::vector<SettingsPage>& pages() const { return m_pages; }
    const std::vector<SettingsNavEntry>& nav_entries() const { return m_nav_entries; }
    const std::vector<std::string>& keymap_categories() const { return m_keymap_categories; }
    size_t keymap_page() const { return m_keymap_page; }
    size_t selected_page() const { return m_selected_page; }
    const SettingsNavTarget& nav_target() const { return m_nav_target; }
    const ui::Entity<primitives::SingleLineInput>& search_input() const { return m_search_input; }
    const ui::Entity<primitives::SingleLineInput>& keymap_filter_input() const { return m_keymap_filter; }
    const ui::FocusHandle& focus_handle() const { return m_focus; }
    // The scroll state of a page's content (header, then one child per drawn section, then a spacer).
    ui::ScrollHandle page_scroll(size_t page) const { return m_page_scroll.at(page); }

    // A state entity per (setting id, state type), made on first use and kept until the overlay opens again.
    template<typename S, typename Make>
    ui::Entity<S> control_state(const std::string& id, Make&& make)
    {
        auto key = std::make_pair(id, std::type_index(typeid(S)));
        if (auto it = m_control_states.find(key); it != m_control_states.end())
            return *std::static_pointer_cast<ui::Entity<S>>(it->second);
        auto entity = std::make_shared<ui::Entity<S>>(make());
        m_control_states.emplace(key, entity);
        return *entity;
    }

    // Read and changed by the keymap editor during its render.
    std::optional<size_t> pending_reveal_position;
    std::optional<std::string> pending_reveal_name;
    KeymapListCache keymap_list;
    // The PIN set-up and password reset dialogs of the custom rows (opened by them, drawn by the view).
    std::function<void(ui::Window&, ui::App&)> open_pin_dialog;
    std::function<void(ui::Window&, ui::App&)> open_password_reset_dialog;
    std::vector<std::function<ui::AnyElement(ui::Window&, ui::App&)>> dialog_anchors;
    // The yes-or-no question of the rows (forgetting the account), drawn with the dialog anchors.
    ConfirmState confirm;
    bool biometric_pending { false };
    const ui::WeakEntity<SettingsView>& weak_self() const { return m_self; }

private:
    void sync_selection_with_search(const SettingsSearchResult& result, bool search_on);
    ui::AnyElement render_sidebar(const SettingsSearchResult& result, bool search_on, ui::Window& window,
                                  ui::Context<SettingsView>& cx);
    ui::AnyElement render_content(const SettingsSearchResult& result, bool search_on, ui::Window& window,
                                  ui::Context<SettingsView>& cx);
    ui::AnyElement nav_row(ui::ElementId id, std::string label, bool selected, bool accent,
                           std::optional<std::string_view> chevron, size_t depth,
                           std::function<void(ui::Window&, ui::App&)> on_click, ui::App& app);
    bool target_has_matches(const SettingsSearchResult& result) const;

    std::vector<SettingsPage> m_pages;
    std::vector<SettingsNavEntry> m_nav_entries;
    std::vector<std::string> m_keymap_categories;
    size_t m_keymap_page { 0 };
    size_t m_selected_page { 0 };
    SettingsNavTarget m_nav_target;
    std::optional<size_t> m_pending_section;
    ui::Entity<primitives::SingleLineInput> m_search_input;
    ui::Entity<primitives::SingleLineInput> m_keymap_filter;
    std::vector<ui::ScrollHandle> m_page_scroll;
    ui::ScrollHandle m_sidebar_scroll;
    ui::FocusHandle m_focus;
    std::optional<std::string> m_recording_command;
    std::optional<ui::Subscription> m_key_capture;
    std::map<std::pair<std::string, std::type_index>, std::shared_ptr<void>> m_control_states;
    ui::Subscription m_updater_subscription;
    ui::WeakEntity<SettingsView> m_self;
    std::string m_logged_query; // the search the log last told about
};

// The overlay layer the shell draws over the workspace, at any visibility it is given: the panel with the view and
// the close button, whose click stops any recording and then closes the overlay.
ui::AnyElement render_settings_overlay(const ui::Entity<SettingsView>& view, float visibility, ui::Window& window,
                                       ui::App& app);

// Handles a keystroke while a shortcut is recorded; false stops it (it reaches no binding and no input).
bool capture_shortcut_keystroke(const ui::WeakEntity<SettingsView>& view, const ui::KeyDownEvent& event,
                                ui::Window& window, ui::App& app);

// The keymap editor page (the catalogue's "keymap-editor" row).
ui::AnyElement render_keymap_editor(SettingsView& view, ui::Window& window, ui::Context<SettingsView>& cx);

} // namespace vh::app
