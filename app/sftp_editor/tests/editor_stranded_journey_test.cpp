// An editor window's save that leaves its temporary behind records it for the server the window's own session
// wrote through, not for whatever the browser connected to for the host since (the host edited to point elsewhere).
#include "app/sftp/sftp_view.h"
#include "app/sftp_editor/editor_window.h"
#include "app/storage/database.h"
#include "app/storage/stranded_temporaries.h"
#include "app/testing/app_harness.h"
#include "app/testing/file_editor.h"
#include "app/testing/journey.h"
#include "app/testing/sftp_tab.h"
#include "app/vault/vault_items.h"
#include "primitives/editor/editor.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>


using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The window opens a file through the right pane's session to 127.0.0.1. The host is then edited to "localhost"
// (the same machine under another name) and the left pane connects to it, so the browser's newest server for the
// host is another. The window saves through its own session while that session's SFTP server is held, and the
// server dies with the save's requests unread: the temporary the save may have made is recorded for 127.0.0.1, the
// server the window's session connected to and verified.
TEST(EditorStrandedJourney, ASavesTemporaryIsRecordedForTheServerItsSessionWroteThrough)
{
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "strandededitor"));
    core::testing::SshdServer& sshd = *h.sshd();
    const fs::path remote = sshd.home() / "docs";
    fs::create_directories(remote);
    // Long enough that writing it takes the server a while once the temporary is made.
    std::string text;
    while (text.size() < (size_t { 4 } << 20))
        text += std::string(99, 'k') + "\n";
    write_file(remote / "todo.txt", text);
    FixtureHost fixture = save_fixture_host(h, "fixture");
    ASSERT_NO_FATAL_FAILURE(trust_fixture(h));
    for (const auto& entry : sshd.known_hosts())
        put_item(h, VaultItemKind::SshKnownHost,
                 json::to_value(SshKnownHost { "localhost", sshd.port(), entry.key_type, entry.fingerprint }));
    const auto key = sshd.known_hosts().front();

    open_sftp_tab(h);
    auto view = sftp_view(h.app());
    ASSERT_TRUE(view);
    ASSERT_TRUE(h.wait_until([&] { return h.app().global<VaultItems>().hosts().size() == 1; }, 20s, "the host listed"));
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, fixture.host_id, cx); });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; }, 30s,
                             "the right pane connected"));
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
    ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "todo.txt"));
    const std::string path = (remote / "todo.txt").string();
    ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), path).has_value(); }, 30s, "the editor window"));
    auto editor = *editor_for(h.app(), path);
    const std::set<pid_t> windows_servers = fixture_sftp_servers(h);
    ASSERT_FALSE(windows_servers.empty());

    // The host now names the machine otherwise; the left pane's session goes there.
    SshHost edited = fixture.host;
    edited.hostname = "localhost";
    put_item(h, VaultItemKind::SshHost, json::to_value(edited), fixture.host_id);
    ASSERT_TRUE(h.wait_until([&] {
        for (const auto& e : h.app().global<VaultItems>().hosts())
            if (e.id == fixture.host_id && e.record.hostname == "localhost")
                return true;
        return false;
    }, 20s, "the host edited"));
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(0, fixture.host_id, cx); });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(0).state.status == SftpPaneStatus::Ready; }, 30s,
                             "the left pane connected to localhost"));

    // The window's session's SFTP servers held; the save's requests reach one, which then dies.
    for (pid_t pid : windows_servers)
        ::kill(pid, SIGSTOP);
    ui::Window& win = *editor.window(h.app());
    h.test_app().simulate_input(win, "new ");
    h.test_app().simulate_keystrokes(win, "ctrl-s");
    bool sent = h.wait_until([&] {
        for (pid_t pid : windows_servers)
            if (unread_by(pid) > 0)
                return true;
        return false;
    }, 20s, "the save's requests at the held server");
    // Let go until the save's temporary is made, then the server dies amid its writes.
    auto temporary_made = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(remote, ec))
            if (entry.path().filename().string().starts_with(".todo.txt."))
                return true;
        return false;
    };
    bool made = false;
    if (sent) {
        for (pid_t pid : windows_servers)
            ::kill(pid, SIGCONT);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!(made = temporary_made()) && std::chrono::steady_clock::now() < until) {
        }
    }
    for (pid_t pid : windows_servers)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(made);

    const AppDatabase& database = h.app().global<AppDatabase>();
    std::vector<StrandedTemporary> records;
    ASSERT_TRUE(h.wait_until([&] {
        auto listed = stranded_temporaries_of(database, fixture.host_id.to_string());
        records = listed.has_value() ? *listed : std::vector<StrandedTemporary> {};
        return !records.empty();
    }, 30s, "the save's temporary recorded"));
    for (const auto& record : records) {
        SCOPED_TRACE(record.path);
        EXPECT_EQ(fs::path(record.path).parent_path(), remote);
        ASSERT_TRUE(record.server);
        EXPECT_EQ(record.server->address, sshd.host());
        EXPECT_EQ(record.server->port, sshd.port());
        EXPECT_EQ(record.server->user, sshd.user());
        EXPECT_EQ(record.server->host_key, key.key_type + " " + key.fingerprint);
    }
}
