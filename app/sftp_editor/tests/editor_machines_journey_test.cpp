// An editor window's save reaches only the machine its file was read from. The window opens a file through the
// right pane's session to the sshd fixture; the left pane then connects to the host again, which now reaches
// another machine (the host edited to a second fixture's port, or the first fixture replaced on its own address
// and port by one with another host key) or the same one. The window's own session ends in the save (its SFTP
// server killed with the save's requests unread, or its connection dropped): the save is run again through the
// left pane's session only when that session verified the same machine, also when a newer session of the host
// reaches another. Both fixtures serve this computer's files, so a write through the wrong one would show at the
// file's path.
#include "app/sftp/sftp_view.h"
#include "app/sftp_editor/editor_window.h"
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
#include <fstream>
#include <set>


using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

pid_t parent_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // "pid (name) state ppid ...": the name may hold spaces, so the fields are read after its closing bracket.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2)
        return 0;
    return pid_t(ppid);
}

// The fixture's process serving the connection of `sftp_server`: its ancestor that the listener started.
pid_t connection_of(pid_t sftp_server, pid_t listener)
{
    for (pid_t pid = sftp_server; pid > 1;) {
        pid_t parent = parent_of(pid);
        if (parent == listener)
            return pid;
        pid = parent;
    }
    return 0;
}

pid_t listener_of(const core::testing::SshdServer& sshd)
{
    std::ifstream pid_file(sshd.dir() / "sshd.pid");
    long pid = 0;
    pid_file >> pid;
    return pid_t(pid);
}

enum class Machine {
    AnotherPort,     // the host edited to a second fixture at the same address
    AnotherHostKey,  // the fixture stopped, a second one on its address and port with another host key
    Same,            // the host unchanged: the same fixture
    // The left pane connected to the same fixture; then the host edited as for AnotherPort and the right pane, the
    // file's, connected to it: the newest session reaches the other machine, an older one the file's.
    SameOnTheOtherPane,
};
enum class Ending {
    ServerKilled, // the window's SFTP server killed with the save's requests unread
    LinkDropped,  // the window's connection dropped with the save's requests unread
    EndedBefore,  // the window's session ended before the save (the fixture stopped, the file's pane connected anew)
};

} // namespace

TEST(EditorMachinesJourney, ASaveIsRunAgainOnlyThroughASessionToTheSameMachine)
{
    struct Case {
        const char* name;
        Machine machine;
        Ending ending;
        bool file_removed; // the file deleted after it was opened: a write would create it
        bool saves;
    };
    const Case cases[] = {
        { "server killed, the host now at another port", Machine::AnotherPort, Ending::ServerKilled, false, false },
        { "link dropped, the host now at another port, no file there", Machine::AnotherPort, Ending::LinkDropped, true,
          false },
        { "server gone, another host key at its address and port", Machine::AnotherHostKey, Ending::EndedBefore, false,
          false },
        { "server killed, the same machine again", Machine::Same, Ending::ServerKilled, false, true },
        { "link dropped, the same machine again", Machine::Same, Ending::LinkDropped, false, true },
        { "the file's pane connected anew elsewhere, the other pane on the same machine", Machine::SameOnTheOtherPane,
          Ending::EndedBefore, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::testing::TempDir remote_dir;
        const fs::path remote = remote_dir.path() / "docs";
        fs::create_directories(remote);
        const fs::path file = remote / "todo.txt";
        write_file(file, "keep\n");

        HarnessOptions options;
        options.sshd = true;
        options.sshd_sftp_in_home = true;
        AppHarness h(options);
        ASSERT_NO_FATAL_FAILURE(sign_up(h, "machines"));
        core::testing::SshdServer& sshd = *h.sshd();
        FixtureHost fixture = save_fixture_host(h, "fixture");
        ASSERT_NO_FATAL_FAILURE(trust_fixture(h));

        open_sftp_tab(h);
        auto view = sftp_view(h.app());
        ASSERT_TRUE(view);
        ASSERT_TRUE(h.wait_until([&] { return h.app().global<VaultItems>().hosts().size() == 1; }, 20s, "the host listed"));
        view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, fixture.host_id, cx); });
        ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; },
                                 30s, "the right pane connected"));
        view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
        ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "todo.txt"));
        const std::string path = file.string();
        ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), path).has_value(); }, 30s, "the editor window"));
        auto editor = *editor_for(h.app(), path);
        ui::Window& win = *editor.window(h.app());
        h.test_app().simulate_input(win, "new ");
        const std::set<pid_t> windows_servers = fixture_sftp_servers(h);
        ASSERT_EQ(windows_servers.size(), 1u);
        const pid_t listener = listener_of(sshd);
        ASSERT_GT(listener, 0);

        // The other session to the host, made before the save.
        std::unique_ptr<core::testing::SshdServer> other;
        auto start_other = [&](uint16_t port) {
            auto started = core::testing::SshdServer::start(core::testing::SshdOptions { .host_key_types = { "ed25519" }, .extra_config = {}, .sftp_in_home = false, .port = port });
            ASSERT_TRUE(started.has_value()) << started.error().to_string();
            other = std::move(*started);
            ASSERT_TRUE(other->authorize(core::testing::ClientKey { {}, h.sshd_private_key(), h.sshd_public_key() }));
            ASSERT_NE(other->known_hosts().front().fingerprint, sshd.known_hosts().front().fingerprint);
            trust_server(h, *other);
        };
        auto edit_host_to_other = [&] {
            ASSERT_NO_FATAL_FAILURE(start_other(0));
            SshHost edited = fixture.host;
            edited.port = other->port();
            put_item(h, VaultItemKind::SshHost, json::to_value(edited), fixture.host_id);
            ASSERT_TRUE(h.wait_until([&] {
                for (const auto& e : h.app().global<VaultItems>().hosts())
                    if (e.id == fixture.host_id && e.record.port == other->port())
                        return true;
                return false;
            }, 20s, "the host edited"));
        };
        auto connect = [&](PaneIndex pane) {
            view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(pane, fixture.host_id, cx); });
            ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(pane).state.status == SftpPaneStatus::Ready; },
                                     30s, "the pane connected"));
        };
        switch (c.machine) {
        case Machine::AnotherPort:
            ASSERT_NO_FATAL_FAILURE(edit_host_to_other());
            break;
        case Machine::AnotherHostKey:
            sshd.stop();
            ASSERT_NO_FATAL_FAILURE(start_other(sshd.port()));
            break;
        case Machine::Same:
        case Machine::SameOnTheOtherPane:
            break;
        }
        if (c.file_removed)
            fs::remove(file);
        ASSERT_NO_FATAL_FAILURE(connect(0));
        if (c.machine == Machine::SameOnTheOtherPane) {
            // The file's own pane connects anew to the edited host: its session, the window's, ends with that.
            ASSERT_NO_FATAL_FAILURE(edit_host_to_other());
            view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.disconnect_pane(1, cx); });
            ASSERT_NO_FATAL_FAILURE(connect(1));
        }

        // The save, and the window's own session ending in it.
        if (c.ending == Ending::EndedBefore) {
            auto own = editor.root_entity()->read(h.app()).session();
            ASSERT_TRUE(own);
            auto answer = core::sftp_request_blocking(*own, core::sftp::ListDir { "." });
            ASSERT_FALSE(answer.has_value()) << "the window's own session still answers";
            EXPECT_EQ(answer.error().kind(), ErrorKind::Closed) << answer.error().to_string();
            h.test_app().simulate_keystrokes(win, "ctrl-s");
        } else {
            for (pid_t pid : windows_servers)
                ::kill(pid, SIGSTOP);
            h.test_app().simulate_keystrokes(win, "ctrl-s");
            bool sent = h.wait_until([&] {
                for (pid_t pid : windows_servers)
                    if (unread_by(pid) > 0)
                        return true;
                return false;
            }, 20s, "the save's requests at the held server");
            if (c.ending == Ending::LinkDropped)
                for (pid_t pid : windows_servers)
                    if (pid_t connection = connection_of(pid, listener))
                        ::kill(connection, SIGKILL);
            for (pid_t pid : windows_servers)
                ::kill(pid, SIGKILL);
            ASSERT_TRUE(sent);
        }
        ASSERT_TRUE(h.wait_until([&] { auto s = editor_status(h.app(), editor); return s && *s != "Saving\xE2\x80\xA6" && *s != "Unsaved"; },
                                 30s, "the save over"));

        auto label = editor.root_entity()->read(h.app()).status_label(h.app());
        ASSERT_TRUE(label);
        const std::string text = editor.root_entity()->read(h.app()).editor().read(h.app()).text();
        EXPECT_EQ(text, "new keep\n");
        if (c.saves) {
            EXPECT_EQ(label->text, "Saved");
            EXPECT_EQ(read_file(file), "new keep\n");
            EXPECT_FALSE(editor.root_entity()->read(h.app()).is_dirty(h.app()));
            continue;
        }
        // The engine's error, in red; the text stays unsaved in the window; nothing reached the other machine.
        EXPECT_EQ(label->tone, StatusLabel::Tone::Red) << label->text;
        // A session already ended says so; one that ends amid the save gives the engine's text for that.
        if (c.ending == Ending::EndedBefore) {
            EXPECT_EQ(label->text, "SSH session is disconnected");
        } else {
            EXPECT_FALSE(label->text.empty());
        }
        EXPECT_TRUE(editor.root_entity()->read(h.app()).is_dirty(h.app()));
        if (c.file_removed) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(read_file(file), "keep\n");
        }
        // With its connection gone too, still refused on the next try: the window has no session to its machine.
        // (A killed SFTP server leaves the connection, through which the next save reaches the same machine.)
        if (c.ending == Ending::ServerKilled)
            continue;
        h.test_app().simulate_keystrokes(win, "ctrl-s");
        ASSERT_TRUE(h.wait_until([&] { auto s = editor_status(h.app(), editor); return s && *s != "Saving\xE2\x80\xA6"; }, 30s,
                                 "the second save over"));
        EXPECT_EQ(editor.root_entity()->read(h.app()).status_label(h.app())->tone, StatusLabel::Tone::Red);
        if (c.file_removed) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(read_file(file), "keep\n");
        }
    }
}
