// A settings host for the key-binding and settings tests: no vault, no fonts, dark desktop, nothing drawn; its
// vault writes can be made to fail.
#pragma once

#include "app/storage/settings_state.h"

namespace vh::app::test {

class QuietSettingsHost : public SettingsHost {
public:
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override
    {
        if (fail_writes)
            return fail("vault is read-only", ErrorKind::Io);
        return std::optional<PreferencesPayload> {};
    }
    Result<void> write_user_preferences(const json::Value&) override
    {
        if (fail_writes)
            return fail("vault is read-only", ErrorKind::Io);
        return ok();
    }
    WindowAppearance window_appearance() override { return WindowAppearance::Dark; }
    void apply_theme(const AppSettings&, WindowAppearance) override {}
    void refresh_windows() override {}

    bool fail_writes { false }; // every settings save fails (the vault item cannot be read or written)
};

} // namespace vh::app::test
