#include "auto_update/updater/auto_updater.h"
#include "auto_update/updater/config.h"
#include "auto_update/updater/installer_run.h"
#include "auto_update/updater/tests/raw_server.h"
#include "auto_update/updater/tests/test_support.h"
#include "base/log.h"
#include "base/log_filter.h"
#include "devserver/testing/dev_server_process.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace vh::update {
namespace {

using test::publisher_keys;

// The updater as an entity of a test application on virtual time: its tasks run when the test lets the
// application run, background work included, and its periodic checks wait on the virtual clock.
struct UpdaterTest : ::testing::Test {
    ui::test::TestApp t;
    std::vector<UpdateNotice> notices;
    std::vector<size_t> seen; // the status after each notification of the entity's observers
    bool auto_check = false;
    test::TempDir tmp;
    ui::Subscription observer;

    void SetUp() override { setenv("TMPDIR", tmp.path.c_str(), 1); }

    AutoUpdaterConfig mock_config(bool mock_install)
    {
        AutoUpdaterConfig c;
        c.mock_version = "9.9.9";
        c.mock_install = mock_install;
        c.restart_helper_path = "tools/auto_update_helper";
        c.current_version = SemVer::parse("0.1.3").value_or_abort("fixed version");
        c.on_notice = [this](const UpdateNotice& n, ui::App&) { notices.push_back(n); };
        c.auto_check_enabled = [this](ui::App&) { return auto_check; };
        return c;
    }

    ui::Entity<AutoUpdater> create(AutoUpdaterConfig config, std::shared_ptr<app::HttpClient> http = {})
    {
        if (http)
            t->set_http_client(std::move(http));
        auto updater = AutoUpdater::create(t.app(), std::move(config));
        observer = t->observe(updater, [this](ui::Entity<AutoUpdater> u, ui::App& app) {
            seen.push_back(u.read(app).status().index());
        });
        t.run_until_parked();
        return updater;
    }

    const UpdateStatus& status(const ui::Entity<AutoUpdater>& u) { return u.read(t.app()).status(); }
    const std::optional<PendingUpdate>& pending(const ui::Entity<AutoUpdater>& u) { return u.read(t.app()).pending(); }
    void check(const ui::Entity<AutoUpdater>& u, bool notify)
    {
        u.update(t.app(), [&](AutoUpdater& a, ui::Context<AutoUpdater>& cx) { a.check(notify, cx); });
    }
    void install(const ui::Entity<AutoUpdater>& u)
    {
        u.update(t.app(), [](AutoUpdater& a, ui::Context<AutoUpdater>& cx) { a.install(cx); });
    }
    void dispatch(UpdateAction action) { dispatch_update_action(action, t.app()); }
    // Lets the tasks run to their end (background work runs in turn on the test's thread).
    size_t settle(const ui::Entity<AutoUpdater>& u)
    {
        t.run_until_parked();
        return status(u).index();
    }
};

constexpr size_t idle = 0, checking = 1, available = 2, downloading = 3, installing = 4, ready = 5, failed = 6;

TEST_F(UpdaterTest, MockCheckAndInstall)
{
    auto config = mock_config(true);
    config.mock_release_url = "https://example.test/notes";
    int installed = 0;
    auto sub = t->observe_global<GlobalAutoUpdater>([&](ui::App&) { ++installed; });
    auto u = create(config);
    EXPECT_EQ(status(u), UpdateStatus(status::Idle {}));
    ASSERT_TRUE(t->has_global<GlobalAutoUpdater>());
    EXPECT_EQ(t->global<GlobalAutoUpdater>().updater.id(), u.id());
    EXPECT_EQ(installed, 1);

    check(u, true);
    EXPECT_EQ(status(u), UpdateStatus(status::Checking { true }));
    check(u, true); // a second request while checking does nothing
    install(u);     // nothing pending while checking
    EXPECT_EQ(status(u), UpdateStatus(status::Checking { true }));
    ASSERT_EQ(settle(u), available);
    EXPECT_EQ(status(u), UpdateStatus(status::Available { "9.9.9" }));
    ASSERT_TRUE(pending(u));
    EXPECT_TRUE(pending(u)->mock);
    EXPECT_EQ(pending(u)->release_url, "https://example.test/notes");
    ASSERT_EQ(notices, (std::vector<UpdateNotice> { { notice::UpdateAvailable { "9.9.9" } } }));

    check(u, true);  // known update: announced again, no request
    check(u, false); // silent: nothing
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(status(u).index(), available);

    std::vector<std::string> lines;
    log::set_filter(log::Filter::parse("auto_update=info,off").value_or_abort("a valid filter"));
    log::set_sink([&](log::Level, std::string_view, std::string_view message) { lines.emplace_back(message); });
    dispatch(update_action_from_code(4)); // CheckOrInstall with a pending update installs
    EXPECT_EQ(status(u), UpdateStatus(status::Downloading { "9.9.9" }));
    EXPECT_EQ(notices.back(), UpdateNotice { notice::InstallStarted {} });
    install(u); // not twice
    ASSERT_EQ(settle(u), ready);
    log::set_sink({});
    log::set_filter(log::Filter());
    // The install record names the downloaded installer.
    auto installing_line = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.starts_with("installing v9.9.9 from /"); });
    ASSERT_NE(installing_line, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(installing_line->ends_with("/update-mock.bin")) << *installing_line;
    EXPECT_EQ(status(u), UpdateStatus(status::ReadyToRestart { "9.9.9" }));
    EXPECT_FALSE(pending(u));
    EXPECT_EQ(notices.back(), (UpdateNotice { notice::Installed { "9.9.9", "https://example.test/notes" } }));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), UpdateNotice { notice::InstallStarted {} }), 1);
    auto exe = current_executable();
    ASSERT_TRUE(exe);
    EXPECT_EQ(t->restart_path(), (exe->parent_path() / "tools/auto_update_helper").string());
    // Every status change told the entity's observers once.
    EXPECT_EQ(seen, (std::vector<size_t> { checking, available, downloading, installing, ready }));

    check(u, true); // ReadyToRestart is left only by restarting
    EXPECT_EQ(status(u).index(), ready);
    EXPECT_EQ(installed, 1);
}

TEST_F(UpdaterTest, FailedInstallKeepsThePendingUpdateAndRetries)
{
    auto config = mock_config(false);
    config.installer_signer = "Vornhale Test Publisher";
    auto u = create(config);
    dispatch(UpdateAction::Check);
    ASSERT_EQ(settle(u), available);
    dispatch(UpdateAction::Install);
    ASSERT_EQ(settle(u), failed);
    // The placeholder file carries no signature.
    EXPECT_EQ(status(u), UpdateStatus(status::Failed { "WinVerifyTrust rejected installer with status 0x800b0100" }));
    EXPECT_EQ(notices.back(),
              UpdateNotice { notice::InstallFailed { "WinVerifyTrust rejected installer with status 0x800b0100" } });
    // Every retry's toast says why, as the log does.
    auto toast = toast_for_notice(notices.back());
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->title, "Update install failed");
    EXPECT_EQ(toast->message, "Could not install the update: WinVerifyTrust rejected installer with status 0x800b0100");
    ASSERT_TRUE(pending(u));
    dispatch(UpdateAction::CheckOrInstall);
    EXPECT_EQ(status(u).index(), downloading);
    ASSERT_EQ(settle(u), failed);
}

// A build that names no signer cannot install: the toast says so on every try.
TEST_F(UpdaterTest, AnInstallThatCannotWorkSaysWhyOnEveryTry)
{
    auto unsigned_config = mock_config(false);
    unsigned_config.installer_signer.clear();
    auto v = create(unsigned_config);
    dispatch(UpdateAction::Check);
    ASSERT_EQ(settle(v), available);
    for (int attempt = 0; attempt < 2; ++attempt) {
        dispatch(UpdateAction::CheckOrInstall);
        ASSERT_EQ(settle(v), failed);
        auto t = toast_for_notice(notices.back());
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->message, "Could not install the update: this build does not embed a Windows signer name");
    }
}

TEST_F(UpdaterTest, CheckFailuresReportOnlyWhenAsked)
{
    auto config = mock_config(false);
    config.mock_version.reset(); // no address and no key
    auto u = create(config);

    check(u, false);
    ASSERT_EQ(settle(u), idle);
    EXPECT_TRUE(notices.empty());

    check(u, true);
    ASSERT_EQ(settle(u), failed);
    // The build cannot check at all: the toast says so, and no chip offers a retry that cannot help.
    EXPECT_EQ(status(u), UpdateStatus(status::Failed { "latest release URL is not configured", true }));
    EXPECT_EQ(notices, (std::vector<UpdateNotice> { { notice::CheckFailed { "Latest release URL is not configured" } } }));
    auto toast = toast_for_notice(notices.back());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Latest release URL is not configured");
    EXPECT_TRUE(toast->buttons.empty());

    // CheckOrInstall without a pending update checks; a silent failure after a reported one goes back to Idle.
    dispatch(UpdateAction::CheckOrInstall);
    EXPECT_EQ(status(u), UpdateStatus(status::Checking { true }));
    ASSERT_EQ(settle(u), failed);
    check(u, false);
    ASSERT_EQ(settle(u), idle);
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(UpdaterTest, PeriodicChecksAskTheSettingFirst)
{
    auto u = create(mock_config(false)); // the first tick ran at once and found the setting off
    for (int i = 0; i < 3; ++i)
        t.advance_clock(periodic_check_interval);
    EXPECT_EQ(settle(u), idle);
    auto_check = true;
    t.advance_clock(periodic_check_interval - std::chrono::seconds(1));
    EXPECT_EQ(settle(u), idle); // not before the hour is up
    t.advance_clock(std::chrono::seconds(1));
    ASSERT_EQ(settle(u), available); // the next tick checks silently
    EXPECT_TRUE(notices.empty());
}

TEST_F(UpdaterTest, ActionsAndRequestsWithAndWithoutAnUpdater)
{
    // Without the global every request but Restart does nothing.
    dispatch(UpdateAction::Check);
    dispatch(UpdateAction::None);
    t.run_until_parked();
    EXPECT_TRUE(notices.empty());

    // The updater's action reaches it through the application's global handler.
    auto u = create(mock_config(false));
    EXPECT_TRUE(t->dispatch_global_action(CheckForUpdates {}));
    EXPECT_EQ(status(u), UpdateStatus(status::Checking { true }));
    ASSERT_EQ(settle(u), available);
    EXPECT_EQ(notices, (std::vector<UpdateNotice> { { notice::UpdateAvailable { "9.9.9" } } }));
    EXPECT_TRUE(ui::ActionRegistry::instance().is_registered("auto_update::CheckForUpdates"));

    // Creating another replaces the global; the first entity, held by no one, is released with its handler.
    u = create(mock_config(false));
    t.run_until_parked();
    EXPECT_EQ(t->global<GlobalAutoUpdater>().updater.id(), u.id());
    EXPECT_TRUE(t->dispatch_global_action(CheckForUpdates {}));
    ASSERT_EQ(settle(u), available);
    EXPECT_EQ(notices.size(), 2u); // one handler answered

    // Restart needs no updater: the application quits to restart.
    ASSERT_TRUE(t->remove_global<GlobalAutoUpdater>().has_value());
    dispatch(UpdateAction::Restart);
    EXPECT_TRUE(t->is_quitting());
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

// An installer whose server redirects in a loop ends the download as a failure with its reason, and Retry is offered.
TEST_F(UpdaterTest, ADownloadRedirectedWithoutEndFailsAndOffersRetry)
{
    auto server = devserver::DevServerProcess::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    test::RawServer loop([](int fd, const std::atomic<bool>&) {
        test::send_text(fd, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    auto signer = publisher_keys().make_signer("Vornhale Test Publisher");
    ASSERT_TRUE(signer.has_value());
    auto published = testing::write_release((*server)->data_dir() / "releases", publisher_keys(), *signer,
                                            { .version = "0.1.4",
                                              .build_id = "700-1",
                                              .platform_key = std::string(platform_key()),
                                              .base_url = loop.base_url(),
                                              .files = { { "vornhale", "#!/bin/sh\n" } } });
    ASSERT_TRUE(published.has_value()) << published.error().to_string();

    auto config = mock_config(false);
    config.mock_version.reset();
    config.latest_release_url = (*server)->base_url() + "/releases/latest";
    for (char ch : publisher_keys().public_key_pem)
        config.public_key_pem += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    config.build_id = "669-1";
    auto http = app::AppHttpClient::create();
    ASSERT_TRUE(http.has_value());
    auto u = create(config, std::shared_ptr<app::HttpClient>(*http));
    dispatch(UpdateAction::CheckOrInstall);
    ASSERT_EQ(settle(u), available);
    dispatch(UpdateAction::CheckOrInstall);
    ASSERT_EQ(settle(u), failed);
    EXPECT_EQ(std::get<status::Failed>(status(u)).message,
              "more than 10 redirects for " + loop.base_url() + "/releases/download/"
                  + testing::ReleaseSpec {}.installer_name);
    EXPECT_EQ(notices.back(), UpdateNotice { notice::DownloadFailed {} });
    auto toast = toast_for_notice(notices.back());
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->buttons, std::vector<ToastButton> { ToastButton::Retry });
    EXPECT_TRUE(pending(u)); // Retry downloads the same update again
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
    auto u = create(config, std::shared_ptr<app::HttpClient>(*http));
    auto failure = [&] { return status(u).index() == failed ? std::get<status::Failed>(status(u)).message : ""; };

    dispatch(UpdateAction::CheckOrInstall);
    ASSERT_EQ(settle(u), available) << failure();
    EXPECT_EQ(notices.back(), UpdateNotice { notice::UpdateAvailable { "0.1.4" } });
    seen.clear();
    dispatch(UpdateAction::CheckOrInstall);
    ASSERT_EQ(settle(u), ready) << failure();
    EXPECT_EQ(seen, (std::vector<size_t> { downloading, installing, ready }));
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
