#include "auto_update/updater/auto_updater.h"
#include "auto_update/updater/config.h"
#include "auto_update/updater/installer_run.h"
#include "auto_update/updater/tests/test_support.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace vh::update {
namespace {

using test::publisher_keys;

struct UpdaterTest : ::testing::Test {
    test::UiQueue ui;
    std::vector<UpdateNotice> notices;
    bool auto_check = false;
    test::TempDir tmp;

    void SetUp() override { setenv("TMPDIR", tmp.path.c_str(), 1); }

    AutoUpdaterConfig mock_config(bool mock_install)
    {
        AutoUpdaterConfig c;
        c.mock_version = "9.9.9";
        c.mock_install = mock_install;
        c.restart_helper_path = "tools/auto_update_helper";
        c.current_version = SemVer::parse("0.1.3").value_or_abort("fixed version");
        c.on_notice = [this](const UpdateNotice& n) { notices.push_back(n); };
        c.auto_check_enabled = [this] { return auto_check; };
        return c;
    }

    std::shared_ptr<AutoUpdater> create(AutoUpdaterConfig config, std::shared_ptr<app::HttpClient> http = {})
    {
        auto updater = AutoUpdater::create(std::move(config), { .http = std::move(http), .post_to_ui = ui.poster() });
        ui.run_pending();
        return updater;
    }

    bool wait_for(const std::shared_ptr<AutoUpdater>& u, size_t status_index)
    {
        // A failure ends the wait at once, so its message shows instead of a time-out.
        return ui.run_until([&] { return u->status().index() == status_index || u->status().index() == 6; })
            && u->status().index() == status_index;
    }
};

constexpr size_t idle = 0, checking = 1, available = 2, downloading = 3, installing = 4, ready = 5, failed = 6;

TEST_F(UpdaterTest, MockCheckAndInstall)
{
    auto config = mock_config(true);
    config.mock_release_url = "https://example.test/notes";
    auto u = create(config);
    EXPECT_EQ(u->status(), UpdateStatus(status::Idle {}));
    EXPECT_EQ(global_auto_updater(), u);

    u->check(true);
    EXPECT_EQ(u->status(), UpdateStatus(status::Checking { true }));
    u->check(true); // a second request while checking does nothing
    u->install();   // nothing pending while checking
    EXPECT_EQ(u->status(), UpdateStatus(status::Checking { true }));
    ASSERT_TRUE(wait_for(u, available));
    EXPECT_EQ(u->status(), UpdateStatus(status::Available { "9.9.9" }));
    ASSERT_TRUE(u->pending());
    EXPECT_TRUE(u->pending()->mock);
    EXPECT_EQ(u->pending()->release_url, "https://example.test/notes");
    ui.run_pending();
    ASSERT_EQ(notices, (std::vector<UpdateNotice> { { notice::UpdateAvailable { "9.9.9" } } }));

    u->check(true);  // known update: announced again, no request
    u->check(false); // silent: nothing
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(u->status().index(), available);

    dispatch_update_action(update_action_from_code(4)); // CheckOrInstall with a pending update installs
    EXPECT_EQ(u->status(), UpdateStatus(status::Downloading { "9.9.9" }));
    EXPECT_EQ(notices.back(), UpdateNotice { notice::InstallStarted {} });
    u->install(); // not twice
    ASSERT_TRUE(wait_for(u, ready));
    EXPECT_EQ(u->status(), UpdateStatus(status::ReadyToRestart { "9.9.9" }));
    EXPECT_FALSE(u->pending());
    EXPECT_EQ(notices.back(), (UpdateNotice { notice::Installed { "9.9.9", "https://example.test/notes" } }));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), UpdateNotice { notice::InstallStarted {} }), 1);
    auto exe = current_executable();
    ASSERT_TRUE(exe);
    EXPECT_EQ(restart_path(), exe->parent_path() / "tools/auto_update_helper");

    u->check(true); // ReadyToRestart is left only by restarting
    EXPECT_EQ(u->status().index(), ready);
}

TEST_F(UpdaterTest, FailedInstallKeepsThePendingUpdateAndRetries)
{
    auto config = mock_config(false);
    config.installer_signer = "Vornhale Test Publisher";
    auto u = create(config);
    dispatch_update_action(UpdateAction::Check);
    ASSERT_TRUE(wait_for(u, available));
    dispatch_update_action(UpdateAction::Install);
    ASSERT_TRUE(wait_for(u, failed));
    // The placeholder file carries no signature.
    EXPECT_EQ(u->status(), UpdateStatus(status::Failed { "WinVerifyTrust rejected installer with status 0x800b0100" }));
    EXPECT_EQ(notices.back(), UpdateNotice { notice::InstallFailed {} });
    ASSERT_TRUE(u->pending());
    dispatch_update_action(UpdateAction::CheckOrInstall);
    EXPECT_EQ(u->status().index(), downloading);
    ASSERT_TRUE(wait_for(u, failed));
}

TEST_F(UpdaterTest, CheckFailuresReportOnlyWhenAsked)
{
    auto config = mock_config(false);
    config.mock_version.reset(); // no address and no key
    auto u = create(config);

    u->check(false);
    ASSERT_TRUE(wait_for(u, idle));
    EXPECT_TRUE(notices.empty());

    u->check(true);
    ASSERT_TRUE(wait_for(u, failed));
    EXPECT_EQ(u->status(), UpdateStatus(status::Failed { "latest release URL is not configured" }));
    EXPECT_EQ(notices, (std::vector<UpdateNotice> { { notice::CheckFailed {} } }));

    // CheckOrInstall without a pending update checks; a silent failure after a reported one goes back to Idle.
    dispatch_update_action(UpdateAction::CheckOrInstall);
    EXPECT_EQ(u->status(), UpdateStatus(status::Checking { true }));
    ASSERT_TRUE(wait_for(u, failed));
    u->check(false);
    ASSERT_TRUE(wait_for(u, idle));
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(UpdaterTest, PeriodicChecksAskTheSettingFirst)
{
    auto config = mock_config(false);
    auto off = AutoUpdater::create(config, { .post_to_ui = ui.poster(), .check_interval = std::chrono::milliseconds(20) });
    ui.run_until([] { return false; }, std::chrono::seconds(0));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ui.run_pending();
    }
    EXPECT_EQ(off->status().index(), idle);
    auto_check = true;
    ASSERT_TRUE(wait_for(off, available)); // the next tick checks silently
    EXPECT_TRUE(notices.empty());
}

TEST_F(UpdaterTest, DispatchWithoutAnUpdater)
{
    std::optional<std::optional<std::filesystem::path>> restarted;
    set_application_restart([&](std::optional<std::filesystem::path> path) { restarted = path; });
    {
        auto u = create(mock_config(false));
    }
    EXPECT_EQ(global_auto_updater(), nullptr);
    dispatch_update_action(UpdateAction::Check); // nothing happens
    dispatch_update_action(UpdateAction::None);
    dispatch_update_action(UpdateAction::Restart); // needs no updater
    EXPECT_TRUE(restarted.has_value());
    set_application_restart({});
}

TEST(UpdaterConfig, EnvironmentAndBuildSettings)
{
    std::map<std::string, std::string> env = { { "VORNHALE_MOCK_UPDATE", "" }, { "VORNHALE_MOCK_INSTALL", "" } };
    EnvironmentReader reader { [&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    } };
    auto c = make_updater_config({ .api_base = "http://127.0.0.1:1" }, reader);
    EXPECT_EQ(c.latest_release_url, "http://127.0.0.1:1/releases/latest");
    EXPECT_EQ(c.mock_version, std::optional<std::string>(""));
    EXPECT_TRUE(c.mock_install);
    EXPECT_EQ(c.mock_release_url, "");
    EXPECT_EQ(c.build_id, "669-1");
    EXPECT_EQ(c.current_version.to_string(), "0.1.3");
    EXPECT_EQ(c.restart_helper_path, "tools/auto_update_helper");
    EXPECT_TRUE(c.public_key_pem.empty()); // a developer build carries no key and refuses real checks

    env.clear();
    auto plain = make_updater_config({ .api_base = "x", .running_version = "not a version" }, reader);
    EXPECT_FALSE(plain.mock_version);
    EXPECT_FALSE(plain.mock_install);
    EXPECT_EQ(plain.current_version.to_string(), "0.0.0");

    auto toast = toast_for_notice({ notice::UpdateAvailable { "" } });
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Version  is ready in Settings or the title bar");
    auto installed = toast_for_notice({ notice::Installed { "0.1.4", std::nullopt } });
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->title, "Updated to version: 0.1.4");
    EXPECT_EQ(installed->buttons, std::vector<ToastButton> { ToastButton::Restart });
    auto with_notes = toast_for_notice({ notice::Installed { "0.1.4", "https://n" } });
    EXPECT_EQ(with_notes->buttons, (std::vector<ToastButton> { ToastButton::Restart, ToastButton::ViewNotes }));
    auto failed_check = toast_for_notice({ notice::CheckFailed {} });
    EXPECT_EQ(failed_check->message, "Could not reach the update server");
    EXPECT_EQ(failed_check->buttons, std::vector<ToastButton> { ToastButton::Retry });
    EXPECT_FALSE(toast_for_notice({ notice::InstallStarted {} }));
}

// A release published on the reference server is found, downloaded, checked, installed over a temporary install
// folder, and the restart starts the helper, which starts the new program once the old one has exited.
TEST_F(UpdaterTest, EndToEndInstallAndRestart)
{
    auto server = devserver::DevServerProcess::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    auto signer = publisher_keys().make_signer("Vornhale Test Publisher");
    ASSERT_TRUE(signer.has_value());

    const char* binary_dir = std::getenv("VH_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    std::ifstream helper_file(std::filesystem::path(binary_dir) / "app/tools/auto_update_helper", std::ios::binary);
    ASSERT_TRUE(helper_file);
    std::string helper((std::istreambuf_iterator<char>(helper_file)), std::istreambuf_iterator<char>());

    auto install = tmp.path / "Vornhale";
    std::filesystem::create_directories(install / "tools");
    std::ofstream(install / "vornhale") << "#!/bin/sh\necho old\n";
    std::ofstream(install / "kept.txt") << "user file";

    auto published = testing::write_release(
        (*server)->data_dir() / "releases", publisher_keys(), *signer,
        { .version = "0.1.4",
          .build_id = "700-1",
          .platform_key = std::string(platform_key()),
          .base_url = (*server)->base_url(),
          .files = { { "vornhale", "#!/bin/sh\necho \"$VORNHALE_RESTART_PID\" > \"$(dirname \"$0\")/restarted\"\n" },
                     { "tools/auto_update_helper", helper } } });
    ASSERT_TRUE(published.has_value()) << published.error().to_string();

    auto config = mock_config(false);
    config.mock_version.reset();
    config.latest_release_url = (*server)->base_url() + "/releases/latest";
    // Stored with escaped line ends, as the application keeps it.
    std::string escaped;
    for (char ch : publisher_keys().public_key_pem)
        escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    config.public_key_pem = escaped;
    config.build_id = "669-1";
    config.installer_signer = "Vornhale Test Publisher";
    config.installer_trust_anchor = publisher_keys().ca_cert.string();
    config.install_dir = install.string();
    auto http = app::AppHttpClient::create();
    ASSERT_TRUE(http.has_value());
    auto u = create(config, *http);

    dispatch_update_action(UpdateAction::CheckOrInstall);
    ASSERT_TRUE(wait_for(u, available)) << (u->status().index() == failed ? std::get<status::Failed>(u->status()).message : "");
    EXPECT_EQ(notices.back(), UpdateNotice { notice::UpdateAvailable { "0.1.4" } });
    dispatch_update_action(UpdateAction::CheckOrInstall);
    std::vector<size_t> seen;
    u->observe([&] { seen.push_back(u->status().index()); });
    ASSERT_TRUE(wait_for(u, ready)) << (u->status().index() == failed ? std::get<status::Failed>(u->status()).message : "");
    EXPECT_EQ(seen, (std::vector<size_t> { installing, ready }));
    EXPECT_EQ(notices.back(), (UpdateNotice { notice::Installed { "0.1.4", (*server)->base_url() + "/notes/0.1.4" } }));

    std::ifstream program(install / "vornhale");
    std::string text((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("restarted"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(install / "kept.txt"));
    // The verified installer was removed with its folder.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path))
        EXPECT_FALSE(e.path().filename().string().starts_with("vornhale-update-")) << e.path();

    // The restart: the program (here a short-lived child) exits, and the helper then starts the new program.
    pid_t old_program = fork();
    if (old_program == 0) {
        usleep(300 * 1000);
        _exit(0);
    }
    ASSERT_TRUE(start_after_exit(install / "tools/auto_update_helper", old_program).has_value());
    auto marker = install / "restarted";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(marker)); // not while the old program runs
    int status = 0;
    waitpid(old_program, &status, 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::ifstream marker_file(marker);
    std::string pid_seen;
    std::getline(marker_file, pid_seen);
    EXPECT_EQ(pid_seen, ""); // the new program starts without the helper's hand-over variable
}

} // namespace
} // namespace vh::update
