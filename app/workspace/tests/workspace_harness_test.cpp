// The workspace in the real program against the reference server: the update chip following a signed release
// from the check to "Restart to update" (with the updater's toasts), and a missing release ending in
// "Update check failed" with "Retry".
#include "app/palette/palette_item.h"
#include "app/shell/app_phase.h"
#include "app/testing/app_harness.h"
#include "app/workspace/update_chip.h"
#include "auto_update/testing/release_fixture.h"
#include "auto_update/updater/auto_updater.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vh-workspace-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Replaces the program's updater with one that trusts the test publisher and asks the reference server, then
// shows the workspace (the shell observes the updater it finds when it is built).
void use_test_updater(AppHarness& h, const update::testing::PublisherKeys& keys, const std::filesystem::path& install)
{
    auto existing = h.app().global<update::GlobalAutoUpdater>().updater;
    update::AutoUpdaterConfig config = h.app().read(existing).config();
    config.mock_version.reset();
    config.mock_install = false;
    config.latest_release_url = h.server_url() + "/releases/latest";
    std::string escaped;
    for (char ch : keys.public_key_pem)
        escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    config.public_key_pem = escaped;
    config.installer_signer = "Vornhale Test Publisher";
    config.installer_trust_anchor = keys.ca_cert.string();
    config.install_dir = install.string();
    config.auto_check_enabled = [](ui::App&) { return false; };
    h.app().update([&](ui::App& app) { (void)update::AutoUpdater::create(app, config); });
    set_app_phase(h.app(), phase_ready);
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("workspace-titlebar").has_value(); }, 20s, "the workspace"));
}

void check_for_updates_from_the_palette(AppHarness& h)
{
    // The palette's "Check for Updates..." command.
    auto& targets = h.app().global<PaletteTargets>();
    ASSERT_TRUE(targets.check_for_updates);
    targets.check_for_updates(h.app());
}

bool shows(AppHarness& h, std::string_view text) { return h.find_text(text).has_value(); }

} // namespace

TEST(WorkspaceJourney, UpdateChipFollowsASignedReleaseToRestart)
{
    AppHarness h;
    TempDir tmp;
    auto keys = update::testing::PublisherKeys::create(tmp.path);
    ASSERT_TRUE(keys.has_value()) << keys.error().to_string();
    auto signer = keys->make_signer("Vornhale Test Publisher");
    ASSERT_TRUE(signer.has_value()) << signer.error().to_string();
    auto install = tmp.path / "Vornhale";
    std::filesystem::create_directories(install / "tools");
    std::ofstream(install / "vornhale") << "#!/bin/sh\necho old\n";
    auto published = update::testing::write_release(
        h.server()->data_dir() / "releases", *keys, *signer,
        { .version = "0.1.4",
          .build_id = "700-1",
          .platform_key = std::string(update::platform_key()),
          .base_url = h.server_url(),
          .files = { { "vornhale", "#!/bin/sh\necho new\n" } } });
    ASSERT_TRUE(published.has_value()) << published.error().to_string();
    use_test_updater(h, *keys, install);
    EXPECT_FALSE(h.find_id(std::string(update_chip_id)).has_value()); // idle: no chip

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return shows(h, "Update available") && h.find_id(std::string(update_chip_id)); }, 30s,
                             "the chip offering the release"));
    EXPECT_TRUE(h.wait_until([&] { return shows(h, "Version 0.1.4 is ready"); }, 10s,
                             "the update toast"));
    h.screenshot("workspace-update-available");

    h.click_id(std::string(update_chip_id));
    ASSERT_TRUE(h.wait_until([&] { return shows(h, "Restart to update"); }, 60s, "the installed update"));
    EXPECT_TRUE(h.wait_until([&] { return shows(h, "Updated to version: 0.1.4") && shows(h, "Restart"); }, 10s,
                             "the installed toast"));
    EXPECT_TRUE(shows(h, "View Notes"));
    std::ifstream program(install / "vornhale");
    std::string text((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("new"), std::string::npos);
    h.screenshot("workspace-restart-to-update");
}

TEST(WorkspaceJourney, AMissingReleaseEndsInUpdateCheckFailedWithRetry)
{
    AppHarness h;
    TempDir tmp;
    auto keys = update::testing::PublisherKeys::create(tmp.path);
    ASSERT_TRUE(keys.has_value()) << keys.error().to_string();
    std::filesystem::remove_all(h.server()->data_dir() / "releases");
    use_test_updater(h, *keys, tmp.path / "Vornhale");

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return shows(h, "Update failed"); }, 30s, "the failed chip"));
    EXPECT_TRUE(h.wait_until([&] { return shows(h, "Update check failed") && shows(h, "Retry"); }, 10s,
                             "the failure toast"));
    EXPECT_TRUE(shows(h, "Could not reach the update server"));
    h.screenshot("workspace-update-failed");
    // "Retry" checks again: still nothing there, so the same failure comes back.
    h.click_text("Retry");
    EXPECT_TRUE(h.wait_until([&] { return shows(h, "Update check failed"); }, 30s, "the retried check"));
}

TEST(WorkspaceJourney, ATamperedManifestEndsInUpdateFailedAndInstallsNothing)
{
    AppHarness h;
    TempDir tmp;
    auto keys = update::testing::PublisherKeys::create(tmp.path);
    ASSERT_TRUE(keys.has_value()) << keys.error().to_string();
    auto signer = keys->make_signer("Vornhale Test Publisher");
    ASSERT_TRUE(signer.has_value()) << signer.error().to_string();
    auto install = tmp.path / "Vornhale";
    std::filesystem::create_directories(install / "tools");
    std::ofstream(install / "vornhale") << "#!/bin/sh\necho old\n";
    auto releases = h.server()->data_dir() / "releases";
    auto published = update::testing::write_release(
        releases, *keys, *signer,
        { .version = "0.1.4",
          .build_id = "700-1",
          .platform_key = std::string(update::platform_key()),
          .base_url = h.server_url(),
          .files = { { "vornhale", "#!/bin/sh\necho new\n" } } });
    ASSERT_TRUE(published.has_value()) << published.error().to_string();
    // The manifest changes after signing: its signature no longer matches.
    std::string manifest = *published;
    size_t at = manifest.find("0.1.4");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, 5, "0.1.5");
    std::ofstream(releases / "update-manifest.json", std::ios::trunc) << manifest;
    use_test_updater(h, *keys, install);

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return shows(h, "Update failed"); }, 30s, "the failed chip"));
    EXPECT_FALSE(shows(h, "Update available"));
    h.screenshot("workspace-update-tampered");
    std::ifstream program(install / "vornhale");
    std::string text((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("old"), std::string::npos);
}
