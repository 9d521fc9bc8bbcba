// A settings view in a headless window over a real SQLite file: the settings and privacy globals, one active
// account, the key-binding service with the application's apply function, a toast layer and a log capture.
#pragma once

#include "app/actions/action_types.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/settings/settings_view.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "base/log.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/toast_layer.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vh::app::test {

// No clock, timers or clipboard unless `clock` lends them (the application's host on the virtual clock); a lock
// is counted and leaves no account unlocked.
class NullPrivacyHost : public PrivacyHost {
public:
    Clock::time_point now() override { return clock ? clock->now() : Clock::time_point {}; }
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration delay, std::function<void()> fire) override
    {
        return clock ? clock->start_timer(delay, std::move(fire)) : nullptr;
    }
    void write_clipboard_text(const std::string& text) override
    {
        if (clock)
            clock->write_clipboard_text(text);
    }
    std::optional<std::string> read_clipboard_text() override { return clock ? clock->read_clipboard_text() : std::nullopt; }
    std::optional<Uuid> active_account_id() override { return active; }
    std::vector<Uuid> unlocked_account_ids() override
    {
        return active && locks == 0 ? std::vector<Uuid> { *active } : std::vector<Uuid> {};
    }
    void lock_all_accounts() override { ++locks; }
    void refresh_windows() override {}
    std::optional<Uuid> active;
    PrivacyHost* clock = nullptr;
    size_t locks = 0;
};

struct LogRecord {
    log::Level level;
    std::string target;
    std::string message;
};

class SettingsFixture : public ::testing::Test {
protected:
    explicit SettingsFixture(ui::Size size = { 1000, 700 })
    {
        register_app_actions();
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        t->set_global(db.database());
        init_app_settings(t.app(), settings_host);
        privacy_host.active = account;
        init_device_privacy(t.app(), privacy_host);
        load_privacy_for_account(t.app());
        KeybindingService::install(t.app(), &apply_keybindings_and_menus);
        apply_keybindings_and_menus(t.app());
        primitives::ToastLayer::install(t.app(), std::nullopt);
        primitives::install_tab_focus(t.app());
        log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
            logs.push_back({ level, std::string(target), std::string(message) });
        });
        handle = t.open_window<SettingsView>(size, [](ui::Window& w, ui::App& a) { return SettingsView::create(w, a); });
    }
    ~SettingsFixture() override { log::set_sink({}); }

    ui::Window& window() { return *handle.window(t.app()); }
    ui::Entity<SettingsView> view() { return *handle.root_entity(); }
    const SettingsView& read() { return view().read(t.app()); }
    void click_id(const std::string& id)
    {
        t.draw(window());
        auto b = t.bounds_of(window(), id);
        ASSERT_TRUE(b.has_value()) << "no element " << id;
        t.simulate_click(window(), b->center());
    }
    // A toggle's bounds once the page has scrolled it wholly into the window (a click outside the window is lost).
    std::optional<ui::Bounds> visible_bounds(const std::string& id)
    {
        t.draw(window());
        float height = window().viewport_size().height;
        for (int i = 0; i < 20; ++i) {
            auto b = t.bounds_of(window(), id);
            if (!b || (b->origin.y >= 0 && b->origin.y + b->size.height <= height))
                return b;
            float dy = b->origin.y < 0 ? -b->origin.y + 40 : height - 40 - (b->origin.y + b->size.height);
            t.simulate_scroll(window(), { b->center().x, std::clamp(b->center().y, 10.0f, height - 10) }, { 0, dy });
            t.draw(window());
        }
        return t.bounds_of(window(), id);
    }
    // Clicks a toggle at a point of its width (0 left edge, 1 right edge), at its middle height.
    void click_toggle(const std::string& id, float at = 0.5f)
    {
        // Leave whatever hover (a tooltip) the last click left behind.
        t.simulate_mouse_move(window(), { 1, 1 });
        auto b = visible_bounds(id);
        ASSERT_TRUE(b.has_value()) << "no toggle " << id;
        t.simulate_click(window(), { b->origin.x + b->size.width * at, b->center().y });
    }
    // Replaces an input's text as typing would end, and redraws the view that reads it.
    void type_into(const ui::Entity<primitives::SingleLineInput>& input, std::string text)
    {
        input.update(t.app(), [&](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& cx) {
            i.set_text(text, cx);
        });
        t->notify(view().id());
        t.run_until_parked();
        t.draw(window());
    }
    // Runs an input's change handler with a text, as an edit would.
    void edit(const ui::Entity<primitives::SingleLineInput>& input, const std::string& text)
    {
        auto on_change = input.read(t.app()).on_change;
        ASSERT_TRUE(on_change);
        on_change(text, window(), t.app());
        t.run_until_parked();
    }
    void click_text(std::string_view text)
    {
        t.draw(window());
        auto b = t.find_text(window(), text);
        ASSERT_TRUE(b.has_value()) << "no text " << text;
        t.simulate_click(window(), b->center());
    }
    bool shows(std::string_view text)
    {
        t.draw(window());
        return t.find_text(window(), text).has_value();
    }
    size_t toast_count() { return t->global<primitives::ToastLayerGlobal>().layer.read(t.app()).toasts.size(); }
    size_t errors_with(std::string_view target, std::string_view prefix)
    {
        size_t n = 0;
        for (const auto& r : logs)
            if (r.level == log::Level::Error && r.target == target && r.message.starts_with(prefix))
                ++n;
        return n;
    }

    app::testing::TestDatabase db;
    Uuid account = db.add_account();
    QuietSettingsHost settings_host;
    NullPrivacyHost privacy_host;
    std::vector<LogRecord> logs;
    ui::test::TestApp t;
    ui::WindowHandle<SettingsView> handle;
};

} // namespace vh::app::test
