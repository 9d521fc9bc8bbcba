// What every view of the vault list benchmark shares: settings that are only read, and the two series run over a
// view's window.
#pragma once

#include "app/storage/settings_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/test/test_app.h"

#include <functional>
#include <string_view>

namespace vault_lists_bench {

// Settings without fonts or a vault to store them in: the bench only reads them.
class QuietSettingsHost final : public vh::app::SettingsHost {
public:
    vh::Result<void> load_font_family(std::string_view) override { return vh::ok(); }
    vh::Result<std::optional<vh::app::PreferencesPayload>> read_user_preferences() override
    {
        return std::optional<vh::app::PreferencesPayload>();
    }
    vh::Result<void> write_user_preferences(const vh::json::Value&) override { return vh::ok(); }
    vh::app::WindowAppearance window_appearance() override { return vh::app::WindowAppearance::Dark; }
    void apply_theme(const vh::app::AppSettings&, vh::app::WindowAppearance) override {}
    void refresh_windows() override {}
};

// One search keystroke per frame (`word` typed, then deleted; five rounds, one in the smoke run) and one card row of
// wheel scrolling per frame (`row_px` at a time; 300 frames, 20 in the smoke run). Prints the median and worst of each
// series under `name`; true when every frame met the goal.
bool run_series(const char* name, vh::ui::test::TestApp& t, vh::ui::Window& window,
                const vh::ui::Entity<vh::primitives::SingleLineInput>& search, std::string_view word, float row_px,
                bool quick, double goal_ms);

// Runs `series` in an app as the program sets it up for the vault views (its database in a fresh folder, widget
// actions, input bindings, settings, theme, vault globals) and removes the folder after; false when the database
// cannot be opened or the series misses the goal.
bool run_with_vault_app(const char* name, const std::function<bool(vh::ui::test::TestApp&)>& series);

} // namespace vault_lists_bench
