// The end-to-end harness: the real set-up step in a real-time TestApp (headless window, FakePlatform), on a fresh
// data folder, against the reference server on a free port, with an sshd and a test key on request. Tests run
// under platform/secret_store/tests/with_keyring.sh, so the real Secret Service is there.
//
//     AppHarness h;                                   // starts the server, runs setup_application
//     h.views().main_shell = ...;                     // (before start: HarnessOptions::views) test views
//     h.click_text("Sign in");  h.type("alice");  h.keys("enter");
//     ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == 2; }, 10s));
//     h.screenshot("workspace-dark");
//     h.restart();                                    // same data folder and keyring, fresh process state
//
// A second device of the same accounts: another harness on the first one's reference server, with a data folder of
// its own (HarnessOptions::server). The device token and signing key in use are process-wide, so the devices take
// turns: quit() the one before starting or restarting the other.
//
//     AppHarness one;                                 // sign up, write items ...
//     one.quit();
//     AppHarness two(HarnessOptions { .server = one.server() });   // sign in: the items arrive
//
// `wait_until` pumps the loop, runs timers and other threads' posts and draws; on time-out it fails the test with
// a screenshot and the texts the window drew. Screenshots go to $VH_TEST_OUTPUT (else <build>/test-output).
#pragma once

#include "app/context/root_views.h"
#include "app/shell/root.h"
#include "app/shell/setup.h"
#include "ui/test/test_app.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::devserver {
class DevServerProcess;
}
namespace vh::core::testing {
class SshdServer;
}

namespace vh::app::testing {

struct SshdWithKey;

struct HarnessOptions {
    bool reference_server { true };
    // Another harness's reference server (not owned; it must outlive this harness): a second device's harness.
    devserver::DevServerProcess* server { nullptr };
    bool sshd { false };
    // Its SFTP sessions are served by sftp-server processes a test can hold (SshdOptions::sftp_in_home).
    bool sshd_sftp_in_home { false };
    ui::Appearance appearance { ui::Appearance::Dark };
    // Views the root shows; empty ones leave their layer empty.
    RootViewConstructors views;
    // Given the desktop's secret store at set-up, returns the one the accounts use.
    SecretStoreWrap secrets;
    // Runs after the set-up step (the window is open), before the first wait.
    std::function<void(ui::App&)> after_setup;
};

class AppHarness {
public:
    explicit AppHarness(HarnessOptions options = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    ui::test::TestApp& test_app() { return *m_test; }
    ui::App& app() { return m_test->app(); }
    ui::Window& window();
    // The root view's state (read it between pumps).
    const Root& root();
    const std::filesystem::path& data_dir() const { return m_data_dir; }
    // "http://127.0.0.1:<port>" of the reference server; empty without one.
    std::string server_url() const;
    devserver::DevServerProcess* server() { return m_server ? m_server.get() : m_options.server; }
    // The sshd fixture (HarnessOptions::sshd): host, port, user and the client's key (its file's text and its
    // authorized_keys line).
    core::testing::SshdServer* sshd();
    const std::string& sshd_private_key() const;
    const std::string& sshd_public_key() const;
    // Stops the sshd fixture (its port then refuses connections); sshd() is null from then on.
    void stop_sshd();

    // --- finding things -----------------------------------------------------------------------------------------
    std::optional<ui::Bounds> find_id(const std::string& element_id);
    std::optional<ui::Bounds> find_text(std::string_view text);
    std::vector<std::string> drawn_texts();

    // --- input (each fails the test when its target is not drawn) -------------------------------------------------
    void click_id(const std::string& element_id);
    void click_text(std::string_view text);
    void click_at(ui::Point point);
    // Moves the pointer there with no button down (hover actions, tooltips).
    void hover_at(ui::Point point);
    // What is drawn on top takes the pointer: before a click on something a toast lies over, the user waits for the
    // toast to go. Moves the pointer off the toasts and waits (up to 30 s, failing the test) until none covers the
    // point; false when one still does.
    bool wait_clear_of_toasts(ui::Point point);
    void type(std::string_view text);
    void keys(std::string_view keystrokes);

    // Pumps until `condition` holds; on time-out fails the test (screenshot and drawn texts) and returns false.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20),
                    std::string_view what = "condition");
    // Pumps for a while without a condition.
    void pump_for(std::chrono::milliseconds duration);

    // Saves the window's current frame as <output>/<name>.png and returns the path.
    std::filesystem::path screenshot(const std::string& name);
    // The desktop switches appearance; the window follows.
    void set_appearance(ui::Appearance appearance);
    // Ends the application (quit hooks run) and starts it again on the same data folder and keyring, as a new
    // process would: every process-wide holder is reset.
    void restart();
    // Ends the application (quit hooks run: the events stream stops, the sync threads are joined) and keeps the data
    // folder; restart() starts it again. Nothing else may be called in between.
    void quit();

private:
    void start_app();
    void stop_app();

    HarnessOptions m_options;
    std::filesystem::path m_data_dir;
    bool m_owns_data_dir { true };
    std::unique_ptr<devserver::DevServerProcess> m_server;
    std::unique_ptr<SshdWithKey> m_sshd;
    std::unique_ptr<ui::test::TestApp> m_test;
};

} // namespace vh::app::testing
