// Upload… on a pane of a saved host (the sshd fixture) in a window: the picked paths go up through the session of
// the host the prompt was opened for; a pane that lost that session while the system's picker was open sends
// nothing and says so, rather than copying the paths on this computer into a folder named after the remote one.
#include "app/sftp/sftp_view.h"
#include "app/sftp/tests/file_helpers.h"
#include "app/sftp/tests/view_window.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace vh::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The right pane on the fixture's host, in a folder of the server's home; a local file to pick.
struct UploadWindow {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys, local;
    fs::path folder, picked;
    Uuid host_id = Uuid::new_v4();
    ui::test::TestApp t { ui::test::RealTime {} }; // the session and the transfers run on their own threads
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    void start()
    {
        auto started = core::testing::SshdServer::start();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        auto key = core::testing::make_client_key(keys.path(), "ed25519");
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        ASSERT_TRUE(server->authorize(*key).has_value());
        folder = server->home() / "uploads";
        fs::create_directories(folder);
        test::put(folder / "remote.txt", "remote\n");
        picked = local.path() / "report.txt";
        test::put(picked, "report\n");

        VaultItems items;
        Uuid key_id = Uuid::new_v4();
        SshKey record;
        record.name = "fixture key";
        record.private_key = SecretString(std::string_view(key->private_key));
        record.public_key = key->public_key;
        items.put_record(key_id, record);
        SshHost host;
        host.name = "fixture";
        host.hostname = server->host();
        host.port = server->port();
        host.auth.value = SshHostAuth::Key { key_id, server->user() };
        items.put_record(host_id, host);
        for (const auto& entry : server->known_hosts())
            items.put_record(Uuid::new_v4(), SshKnownHost { server->host(), server->port(), entry.key_type, entry.fingerprint });

        auto w = test::open_sftp_view(t, { 1100, 640 }, std::move(items), true);
        view = w.view;
        window = w.window;
        update([&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
        ASSERT_TRUE(until([&] { return connection().state.status == SftpPaneStatus::Ready; }, 30s)) << connection().state.failure;
        update([&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, folder.string(), cx); });
        ASSERT_TRUE(until([&] { return !pane().model.pending_folder() && pane().model.folder() == folder.string(); }, 10s));
    }
    template<typename F>
    void update(F f)
    {
        view->update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { f(v, cx); });
    }
    const SftpPane& pane() { return view->read(t.app()).pane(1); }
    const SftpPaneConnection& connection() { return view->read(t.app()).connection(1); }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        return t.wait_until(
            [&] {
                t.draw(*window);
                return done();
            },
            limit);
    }
    bool drawn(const char* text) { return t.find_text(*window, text).has_value(); }
    size_t toasts()
    {
        auto* layer = t.app().try_global<primitives::ToastLayerGlobal>();
        return layer ? layer->layer.read(t.app()).live_count() : 0;
    }
    // The transfer was refused as the session is gone, and `target` never appears.
    void expect_refused(const fs::path& target)
    {
        ASSERT_TRUE(until([&] { return drawn("Could not transfer"); }));
        EXPECT_TRUE(drawn("The remote session is disconnected."));
        t.pump_for(500ms);
        EXPECT_FALSE(fs::exists(target));
    }
};

TEST(SftpUploadPrompt, PickedPathsGoUpOnlyThroughTheSessionThePromptWasOpenedFor)
{
    struct Case {
        const char* name;
        // What happens to the pane while the picker is open; none: nothing.
        std::function<void(SftpView&, ui::Context<SftpView>&, const Uuid&)> meanwhile;
        bool uploads;
    } cases[] = {
        { "the pane stays", {}, true },
        // The host picker over the pane leaves its session: the folder is still that host's.
        { "the host picker opened", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid&) { v.toggle_host_picker(1, cx); },
          true },
        { "disconnected", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid&) { v.disconnect_pane(1, cx); }, false },
        { "turned to this computer", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid&) { v.use_this_computer(1, cx); },
          false },
        // The same host again, through a session of its own.
        { "reconnected", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid& id) {
             v.disconnect_pane(1, cx);
             v.connect_pane(1, id, cx);
         },
          false },
    };
    // Each case on a server and window of its own; one that fails does not hide the others.
    auto run = [](const Case& c) {
        UploadWindow w;
        ASSERT_NO_FATAL_FAILURE(w.start());
        w.t.platform().scripted_prompt_answers.push_back(std::vector<std::string> { w.picked.string() });
        // The picker answers once the command has returned: whatever the pane does meanwhile happens while it is open.
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.pick_upload_files(1, *w.window, cx);
            if (c.meanwhile)
                c.meanwhile(v, cx, w.host_id);
        });
        ASSERT_TRUE(w.until([&] { return !w.t.platform().prompts.empty(); }));
        EXPECT_EQ(w.t.platform().prompts.back().prompt, "Upload");
        fs::path uploaded = w.folder / "report.txt";
        if (c.uploads) {
            ASSERT_TRUE(w.until([&] { return w.drawn("Uploaded"); }, 20s));
            EXPECT_EQ(test::slurp(uploaded), "report\n");
        } else {
            ASSERT_NO_FATAL_FAILURE(w.expect_refused(uploaded));
            EXPECT_FALSE(w.drawn("Copied"));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_FATAL_FAILURE(run(c));
    }
}

// Download… likewise: the entries selected when the folder prompt opened come down only through the connection they
// were listed by.
TEST(SftpDownloadPrompt, SelectedEntriesComeDownOnlyThroughTheSessionThePromptWasOpenedFor)
{
    struct Case {
        const char* name;
        std::function<void(SftpView&, ui::Context<SftpView>&, const Uuid&)> meanwhile;
        bool downloads;
    } cases[] = {
        { "the pane stays", {}, true },
        { "disconnected", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid&) { v.disconnect_pane(1, cx); }, false },
        { "reconnected", [](SftpView& v, ui::Context<SftpView>& cx, const Uuid& id) {
             v.disconnect_pane(1, cx);
             v.connect_pane(1, id, cx);
         },
          false },
    };
    auto run = [](const Case& c) {
        UploadWindow w;
        ASSERT_NO_FATAL_FAILURE(w.start());
        fs::path target = w.local.path() / "down";
        fs::create_directories(target);
        w.t.platform().scripted_prompt_answers.push_back(std::vector<std::string> { target.string() });
        ASSERT_TRUE(w.until([&] { return w.drawn("remote.txt"); }));
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.select_all(1, cx);
            v.pick_download_folder(1, *w.window, cx);
            if (c.meanwhile)
                c.meanwhile(v, cx, w.host_id);
        });
        ASSERT_TRUE(w.until([&] { return !w.t.platform().prompts.empty(); }));
        EXPECT_EQ(w.t.platform().prompts.back().prompt, "Download");
        fs::path downloaded = target / "remote.txt";
        if (c.downloads) {
            ASSERT_TRUE(w.until([&] { return w.drawn("Downloaded"); }, 20s));
            EXPECT_EQ(test::slurp(downloaded), "remote\n");
        } else {
            ASSERT_NO_FATAL_FAILURE(w.expect_refused(downloaded));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_FATAL_FAILURE(run(c));
    }
}

// The system's picker often closes with no window of the program active (the desktop hands the focus back a little
// later): the picked paths still go, in the pane's own window. A window closed meanwhile takes them nowhere, and a
// toast says so.
TEST(SftpPickPrompts, PicksGoOnInThePanesWindowAndAreNeverDroppedWithoutAWord)
{
    enum class Then { Goes, Lost };
    struct Case {
        const char* name;
        bool upload;
        std::function<void(UploadWindow&)> meanwhile;
        Then then;
    } cases[] = {
        { "upload, no window active", true, [](UploadWindow& w) { w.window->set_active(false); }, Then::Goes },
        { "download, no window active", false, [](UploadWindow& w) { w.window->set_active(false); }, Then::Goes },
        { "upload, the window closed", true, [](UploadWindow& w) { w.t.simulate_close_request(*w.window); }, Then::Lost },
        { "download, the window closed", false, [](UploadWindow& w) { w.t.simulate_close_request(*w.window); }, Then::Lost },
    };
    auto run = [](const Case& c) {
        UploadWindow w;
        ASSERT_NO_FATAL_FAILURE(w.start());
        fs::path target = w.local.path() / "down";
        fs::create_directories(target);
        w.t.platform().scripted_prompt_answers.push_back(
            std::vector<std::string> { c.upload ? w.picked.string() : target.string() });
        ASSERT_TRUE(w.until([&] { return w.drawn("remote.txt"); }));
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            if (c.upload) {
                v.pick_upload_files(1, *w.window, cx);
            } else {
                v.select_all(1, cx);
                v.pick_download_folder(1, *w.window, cx);
            }
        });
        c.meanwhile(w);
        fs::path arrived = c.upload ? w.folder / "report.txt" : target / "remote.txt";
        const char* content = c.upload ? "report\n" : "remote\n";
        if (c.then == Then::Goes) {
            ASSERT_TRUE(w.until([&] { return fs::exists(arrived) && test::slurp(arrived) == content; }, 20s));
            EXPECT_TRUE(w.until([&] { return w.drawn(c.upload ? "Uploaded" : "Downloaded"); }, 20s));
        } else {
            ASSERT_TRUE(w.t.wait_until([&] { return !w.t.platform().prompts.empty() && w.toasts() > 0; }, 10s));
            w.t.pump_for(500ms);
            EXPECT_FALSE(fs::exists(arrived));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_FATAL_FAILURE(run(c));
    }
}

} // namespace
} // namespace vh::app
