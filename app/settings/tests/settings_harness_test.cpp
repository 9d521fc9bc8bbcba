// The settings screen in the real set-up: the workspace's overlay slot holds it, and the key-binding changes go
// through the real settings store.
#include "app/keybindings/keybinding_service.h"
#include "app/settings/settings_view.h"
#include "app/storage/settings_state.h"
#include "app/testing/app_harness.h"
#include "app/workspace/workspace_views.h"
#include "ui/app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> bound_keys(ui::App& app, std::string_view action)
{
    std::vector<std::string> out;
    for (const auto& b : app.keymap().bindings())
        if (b.action->name() == action && !b.predicate)
            out.push_back(b.keystroke.to_string());
    return out;
}

} // namespace

TEST(SettingsHarness, TheWorkspaceHoldsTheScreenAndASignedOutStoreChangesNoBinding)
{
    app::testing::HarnessOptions options;
    options.reference_server = false;
    app::testing::AppHarness h(std::move(options));
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.create));
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.render_overlay));
    EXPECT_TRUE(static_cast<bool>(settings_ops(h.app()).close_overlay));
    // Signed out there is no vault for the synchronised settings: the change is refused with the store's text and
    // the bindings stay as they were, also after a restart.
    h.app().update([](ui::App& app) {
        auto r = KeybindingService::set_binding(app, "app.terminal.open_local", { "ctrl-alt-t" });
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, KeybindingError::Kind::Failed);
        EXPECT_NE(r.error().message().find("no vault is open"), std::string::npos) << r.error().message();
    });
    EXPECT_EQ(bound_keys(h.app(), "app::OpenLocalTerminal"), (std::vector<std::string> { "ctrl-t" }));
    h.restart();
    EXPECT_TRUE(static_cast<bool>(workspace_view_constructors(h.app()).settings.create));
    EXPECT_EQ(KeybindingService::bindings_for_command(h.app(), "app.terminal.open_local"),
              (std::vector<std::string> { "secondary-t" }));
    EXPECT_EQ(bound_keys(h.app(), "app::OpenLocalTerminal"), (std::vector<std::string> { "ctrl-t" }));
}
