// A settings host for the key-binding tests: no vault, no fonts, dark desktop, nothing drawn.
#pragma once

#include "app/storage/settings_state.h"

namespace vh::app::test {

class QuietSettingsHost : public SettingsHost {
public:
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override { return std::optional<PreferencesPayload> {}; }
    Result<void> write_user_preferences(const json::Value&) override { return ok(); }
    WindowAppearance window_appearance() override { return WindowAppearance::Dark; }
    void apply_theme(const AppSettings&, WindowAppearance) override {}
    void refresh_windows() override {}
};

} // namespace vh::app::test
