// The SFTP tab end to end: the real set-up in the harness against the reference server and the sshd fixture. The
// right pane picks the saved host (answering its host-key question), and files go up, come down, are renamed,
// created and deleted through the toolbar, the keys and the delete question; failures show their toasts.
#include "app/sftp/sftp_view.h"
#include "app/shell/app_hosts.h"
#include "app/shell/app_phase.h"
#include "app/testing/app_harness.h"
#include "app/vault/vault_store.h"
#include "app/workspace/main_shell.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool drawn(AppHarness& h, std::string_view text) { return h.find_text(text).has_value(); }

void write_file(const fs::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Uuid write(ui::App& app, VaultItemKind kind, json::Value content)
{
    auto& context = *app.global<AppVaultContext>().context;
    std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
    auto written = write_vault_item(context, batch);
    EXPECT_TRUE(written.has_value()) << written.error().to_string();
    return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
}

std::optional<ui::Entity<SftpView>> sftp_view(ui::App& app)
{
    auto* global = app.try_global<MainShellGlobal>();
    auto shell = global ? global->shell.upgrade() : std::nullopt;
    if (!shell)
        return std::nullopt;
    return shell->read(app).sftp_view().downcast<SftpView>();
}

class SftpJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("sftp-journey-" + Uuid::new_v4().to_string());
        local = root / "local";
        remote = root / "remote";
        fs::create_directories(local);
        fs::create_directories(remote);
        write_file(local / "notes.txt", "local notes\n");
        write_file(remote / "remote.log", "remote log\n");
        // The local pane starts in the home folder.
        const char* home = std::getenv("HOME");
        if (home)
            saved_home = home;
        setenv("HOME", local.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_home)
            setenv("HOME", saved_home->c_str(), 1);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root, local, remote;
    std::optional<std::string> saved_home;
};

// Signs up; the first sync ends the syncing screen.
void reach_workspace(AppHarness& h)
{
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    h.click_text("Create one");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create your account"); }, 10s, "sign-up screen"));
    h.pump_for(300ms);
    h.type("sftpuser");
    h.keys("tab");
    h.type("sftp@example.test");
    h.keys("tab");
    h.type("correct horse");
    h.keys("tab");
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace"));
}

TEST_F(SftpJourney, BrowseUploadDownloadRenameCreateAndDeleteOnTheSavedHost)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(reach_workspace(h));
    ASSERT_NE(h.sshd(), nullptr);

    SshKey key;
    key.name = "fixture key";
    key.private_key = h.sshd_private_key();
    Uuid key_id = write(h.app(), VaultItemKind::SshKey, json::to_value(key));
    SshHost host;
    host.name = "fixture";
    host.hostname = h.sshd()->host();
    host.port = h.sshd()->port();
    host.auth.value = SshHostAuth::Key { key_id, h.sshd()->user() };
    write(h.app(), VaultItemKind::SshHost, json::to_value(host));

    h.click_text("SFTP");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "notes.txt") && drawn(h, "fixture"); }, 20s, "both panes"));
    h.screenshot("sftp-host-picker-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-host-picker-light");
    h.set_appearance(ui::Appearance::Dark);

    // Choosing the host asks about its key; the answer goes to this pane's session.
    h.click_text("fixture");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Accept & Save"); }, 30s, "host-key question"));
    h.click_text("Accept & Save");
    auto view = sftp_view(h.app());
    ASSERT_TRUE(view);
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == PaneStatus::Ready; }, 30s,
                             "remote home listed"));

    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "remote.log"); }, 20s, "remote folder"));
    h.screenshot("sftp-two-panes-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-two-panes-light");
    h.set_appearance(ui::Appearance::Dark);

    // Upload: the selected local file goes to the remote folder, under its own name only once complete.
    h.click_text("notes.txt");
    h.click_id("sftp-left-send");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Uploaded") || drawn(h, "Uploading"); }, 20s, "transfer toast"));
    h.screenshot("sftp-transfer-toast-dark");
    ASSERT_TRUE(h.wait_until([&] { return read_file(remote / "notes.txt") == "local notes\n"; }, 30s, "uploaded file"));

    // Download.
    h.click_text("remote.log");
    h.click_id("sftp-right-send");
    ASSERT_TRUE(h.wait_until([&] { return read_file(local / "remote.log") == "remote log\n"; }, 30s, "downloaded file"));

    // New folder, renamed inline by the keys.
    h.click_id("sftp-right-new-folder");
    ASSERT_TRUE(h.wait_until([&] { return fs::is_directory(remote / "New Folder") && drawn(h, "New Folder"); }, 20s,
                             "new folder"));
    h.click_text("New Folder");
    h.keys("f2");
    h.pump_for(200ms);
    h.keys("ctrl-a");
    h.type("docs");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return fs::is_directory(remote / "docs") && drawn(h, "docs"); }, 20s, "renamed folder"));

    // A rename onto a taken name leaves both entries as they were and says why.
    h.click_text("docs");
    h.keys("f2");
    h.pump_for(200ms);
    h.keys("ctrl-a");
    h.type("remote.log");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Could not rename"); }, 20s, "rename refused"));
    EXPECT_TRUE(fs::is_directory(remote / "docs"));
    EXPECT_EQ(read_file(remote / "remote.log"), "remote log\n");

    // Delete asks first.
    h.click_text("docs");
    h.click_id("sftp-right-delete");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Delete folder?"); }, 20s, "delete question"));
    h.screenshot("sftp-delete-question-dark");
    h.click_text("Delete");
    ASSERT_TRUE(h.wait_until([&] { return !fs::exists(remote / "docs"); }, 20s, "deleted folder"));
}

} // namespace
