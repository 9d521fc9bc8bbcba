/*
 * Runs the whole application inside a test, with a data folder of its own and, on request, a
 * reference server and an SSH server. The constructor brings up the folder and the servers first,
 * then the app, because the app's set-up needs their addresses in the environment. Stopping and
 * starting again replaces only the app, so stored data and servers carry over a restart. Lookups
 * and input go through the main window and draw or find what a user would see. Most set-up
 * problems are recorded as test failures, while a missing main window is fatal.
 */
#include "app/testing/app_harness.h"

#include "app/accounts/avatar_cache.h"
#include "app/assets/asset_source.h"
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/shell/setup.h"
#include "app/vault/vault_access.h"
#include "devserver/testing/dev_server_process.h"
#include "primitives/icon/icon_root.h"
#include "ui/test/fake_platform.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vh::app::testing {

// Holds the server together with the client key it accepts. The server pointer can be null, after
// a failed start or once the server is stopped, while the key stays readable.
struct SshdWithKey {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys;
    core::testing::ClientKey key;
};

namespace {

// An empty variable counts as unset. The folder isn't created here; screenshot() does that before
// it writes.
std::filesystem::path output_dir()
{
    if (const char* dir = std::getenv("VH_TEST_OUTPUT"); dir && *dir)
        return dir;
    if (const char* build = std::getenv("VH_BINARY_DIR"); build && *build)
        return std::filesystem::path(build) / "test-output";
    return std::filesystem::temp_directory_path() / "vornhale-test-output";
}

std::filesystem::path fresh_data_dir()
{
    // mkdtemp writes the final name over the X's, so it needs a writable string, and the pointer
    // it returns points into that string. The path must be copied out before the function returns.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornhale-harness-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made)
        ADD_FAILURE() << "could not create a data folder";
    // An empty path stands for failure; the destructor checks for it before removing anything.
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

std::string test_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test when the harness is used outside a running one.
    if (!info)
        return "harness";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would turn a file name into folders:
    // "Sizes/Grid.Fits/0" becomes "Sizes_Grid.Fits_0".
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// What a new process would start with.
void reset_process_state()
{
    // These values belong to the process and outlive the app object. Without the reset, a
    // restarted app would begin with the last one's sync flags, device token and signing key.
    SYNC_RUNNING = false;
    SYNC_RERUN_REQUESTED = false;
    SYNC_EPOCH = 0;
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    reset_avatar_cache();
    set_api_base_url(std::string(default_api_base_url));
    primitives::set_icon_root("icons");
}

} // namespace

AppHarness::AppHarness(HarnessOptions options) : m_options(std::move(options))
{
    m_data_dir = fresh_data_dir();
    // A server passed in by the caller comes first; one is started here only when none was given.
    if (m_options.reference_server && !m_options.server) {
        auto server = devserver::DevServerProcess::start();
        if (server)
            m_server = std::move(*server);
        else
            ADD_FAILURE() << "reference server: " << server.error().to_string();
    }
    if (m_options.sshd) {
        // Made before the server starts, so after a failed start the holder exists with a null
        // server, and sshd() returns null.
        m_sshd = std::make_unique<SshdWithKey>();
        core::testing::SshdOptions sshd_options;
        sshd_options.sftp_in_home = m_options.sshd_sftp_in_home;
        auto server = core::testing::SshdServer::start(sshd_options);
        if (!server) {
            ADD_FAILURE() << "sshd: " << server.error().to_string();
        } else {
            m_sshd->server = std::move(*server);
            auto key = core::testing::make_client_key(m_sshd->keys.path(), "ed25519");
            // The key is stored only once the server has accepted it, so after a failure the key
            // getters return empty strings.
            if (!key)
                ADD_FAILURE() << "client key: " << key.error().to_string();
            else if (auto done = m_sshd->server->authorize(*key); !done)
                ADD_FAILURE() << "authorize: " << done.error().to_string();
            else
                m_sshd->key = std::move(*key);
        }
    }
    start_app();
}

AppHarness::~AppHarness()
{
    // The app goes first, since it may still be using files in the data folder.
    stop_app();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (m_owns_data_dir && !m_data_dir.empty())
        std::filesystem::remove_all(m_data_dir, ec);
    ::unsetenv("VORNHALE_DATA_DIR");
}

void AppHarness::start_app()
{
    // The reset and the environment variables come before the app is built, so that its set-up
    // sees the values of this run.
    reset_process_state();
    ::setenv("VORNHALE_DATA_DIR", m_data_dir.c_str(), 1);
    if (devserver::DevServerProcess* server = this->server())
        ::setenv("VORNHALE_API_BASE", (server->base_url() + "/").c_str(), 1);
    else
        ::unsetenv("VORNHALE_API_BASE");
    // Runs on real time, because the servers it talks to are not driven by a test clock.
    m_test = std::make_unique<ui::test::TestApp>(ui::test::RealTime {});
    // Set before set-up, so the first frame is already drawn in the requested appearance.
    m_test->platform().current_appearance = m_options.appearance;
    ui::App& a = m_test->app();
    a.update([&](ui::App& app) {
        install_app_asset_source(app);
        app.set_global(m_options.views);
        if (m_options.secrets.wrap)
            app.set_global(m_options.secrets);
        setup_application(app);
        // Runs in the same update as the set-up, before the first draw below.
        if (m_options.after_setup)
            m_options.after_setup(app);
    });
    m_test->run_until_parked();
    m_test->draw_dirty();
}

void AppHarness::stop_app()
{
    // Makes a second call do nothing, as when quit() is followed by the destructor.
    if (!m_test)
        return;
    ui::App& a = m_test->app();
    a.quit();
    (void)m_test->wait_until([&] { return a.windows().empty() || a.is_quitting(); }, std::chrono::seconds(10));
    // A last short turn of the loop for work that quitting has queued, before the app is
    // destroyed.
    m_test->pump_for(std::chrono::milliseconds(20));
    m_test.reset();
}

// Keeps the data folder and the servers, so the new app finds what the old one stored.
void AppHarness::restart()
{
    stop_app();
    start_app();
}

// Leaves no app behind: the methods that look, click or wait can't be used again until restart().
void AppHarness::quit() { stop_app(); }

ui::Window& AppHarness::window()
{
    const MainWindowGlobal* main = app().try_global<MainWindowGlobal>();
    ui::Window* w = main ? main->handle.window(app()) : nullptr;
    // A reference has to be returned, so there is no way to record a failure and go on.
    if (!w)
        vh::fatal("the harness has no main window");
    return *w;
}

const Root& AppHarness::root()
{
    const MainWindowGlobal* main = app().try_global<MainWindowGlobal>();
    auto entity = main ? main->handle.root_entity() : std::nullopt;
    if (!entity)
        vh::fatal("the harness has no root view");
    return app().read(*entity);
}

std::string AppHarness::server_url() const
{
    if (m_server)
        return m_server->base_url();
    return m_options.server ? m_options.server->base_url() : std::string();
}

core::testing::SshdServer* AppHarness::sshd() { return m_sshd ? m_sshd->server.get() : nullptr; }

// Only the server goes. The keys remain, so a test can go on using them against a host that no
// longer answers.
void AppHarness::stop_sshd()
{
    if (m_sshd)
        m_sshd->server.reset();
}

const std::string& AppHarness::sshd_private_key() const
{
    // The getter returns a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    return m_sshd ? m_sshd->key.private_key : none;
}

const std::string& AppHarness::sshd_public_key() const
{
    static const std::string none;
    return m_sshd ? m_sshd->key.public_key : none;
}

std::optional<ui::Bounds> AppHarness::find_id(const std::string& element_id)
{
    // Draws pending changes first, so the bounds match the present state and not an older frame.
    m_test->draw_dirty();
    return m_test->bounds_of(window(), element_id);
}

std::optional<ui::Bounds> AppHarness::find_text(std::string_view text)
{
    m_test->draw_dirty();
    return m_test->find_text(window(), text);
}

std::vector<std::string> AppHarness::drawn_texts()
{
    std::vector<std::string> out;
    for (const auto& t : m_test->drawn_texts(window()))
        out.push_back(t.text);
    return out;
}

void AppHarness::click_at(ui::Point point) { m_test->simulate_click(window(), point); }

void AppHarness::hover_at(ui::Point point) { m_test->simulate_mouse_move(window(), point); }

// A click at a covered point would land on a toast. Returns at once when the point is free;
// otherwise it moves the pointer away and waits up to 30 seconds, and running out of time is
// recorded as a failure.
bool AppHarness::wait_clear_of_toasts(ui::Point point)
{
    auto covered = [&] {
        auto stack = window().bounds_of("toast-stack");
        return stack && stack->contains(point);
    };
    if (!covered())
        return true;
    hover_at({ 2, window().viewport_size().height / 2 }); // off the toasts, so their time runs
    return wait_until([&] { return !covered(); }, std::chrono::seconds(30), "the toasts over the point to go");
}

void AppHarness::click_id(const std::string& element_id)
{
    auto b = find_id(element_id);
    // Records the failure and returns without clicking, so the test itself carries on.
    if (!b) {
        ADD_FAILURE() << "no element \"" << element_id << "\" drawn";
        return;
    }
    click_at(b->center());
}

void AppHarness::click_text(std::string_view text)
{
    auto b = find_text(text);
    if (!b) {
        ADD_FAILURE() << "no text \"" << text << "\" drawn";
        return;
    }
    click_at(b->center());
}

void AppHarness::type(std::string_view text) { m_test->simulate_input(window(), text); }

void AppHarness::keys(std::string_view keystrokes) { m_test->simulate_keystrokes(window(), keystrokes); }

bool AppHarness::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                            std::string_view what)
{
    if (m_test->wait_until(condition, limit))
        return true;
    // Taken at the moment of the timeout, so the picture and the texts listed below show what the
    // app displayed instead of what was awaited.
    auto shot = screenshot(test_name() + "-timeout");
    std::ostringstream texts;
    for (const auto& t : drawn_texts())
        texts << "\n  \"" << t << "\"";
    ADD_FAILURE() << "timed out after " << limit.count() << " ms waiting for " << what << "; screenshot " << shot
                  << "; drawn texts:" << texts.str();
    return false;
}

void AppHarness::pump_for(std::chrono::milliseconds duration) { m_test->pump_for(duration); }

std::filesystem::path AppHarness::screenshot(const std::string& name)
{
    std::filesystem::path dir = output_dir();
    std::error_code ec;
    // An error here is not reported by itself; it shows up when saving the picture fails. The path
    // is returned in either case.
    std::filesystem::create_directories(dir, ec);
    std::filesystem::path file = dir / (name + ".png");
    m_test->draw_dirty();
    if (!m_test->capture_frame(window()).save_png(file.string()))
        ADD_FAILURE() << "could not save " << file;
    return file;
}

// Changes the appearance of a running app through the platform, then runs the resulting work and
// draws, so the new look is on screen when this returns.
void AppHarness::set_appearance(ui::Appearance appearance)
{
    m_test->platform().set_appearance(appearance);
    m_test->run_until_parked();
    m_test->draw_dirty();
}

} // namespace vh::app::testing
