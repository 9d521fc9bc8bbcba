// Steps the workspace and settings journeys share in the end-to-end harness beyond the common journey steps: a PIN
// set in the settings, and an updater that trusts a test publisher and asks the reference server for its releases.
//
//     TestPublisher publisher;                        // keys, signer and an installed "old" program
//     publisher.publish(h);                           // release 0.1.4 on the harness's reference server
//     use_test_updater(h, publisher);                 // then shows the workspace
#pragma once

#include "app/context/app_phase.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "auto_update/testing/release_fixture.h"
#include "auto_update/updater/auto_updater.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app::harness_steps {

using namespace std::chrono_literals;

// Opens the settings (ctrl-,) at "Privacy" and sets `pin` through the dialog of "PIN unlock"; the settings stay open.
inline void set_pin_in_settings(testing::AppHarness& h, std::string_view pin)
{
    using testing::drawn;
    h.pump_for(300ms);
    h.keys("ctrl-,");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Privacy"); }, 10s, "settings overlay"));
    h.click_text("Privacy");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("PIN unlock").has_value(); }, 10s, "the PIN unlock row"));
    h.click_id("PIN unlock");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Set a PIN"); }, 10s, "the PIN dialog"));
    h.pump_for(500ms); // the caret is in the PIN field once the dialog has opened
    h.type(pin);
    h.keys("tab");
    h.type(pin);
    h.click_id("dialog-primary");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Set a PIN"); }, 60s, "the dialog closed after saving"));
}

inline std::string file_text(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A temporary folder with a test publisher's keys and signer, and an installed program that prints "old".
struct TestPublisher {
    std::filesystem::path dir;
    std::optional<update::testing::PublisherKeys> keys;
    std::filesystem::path install;

    TestPublisher()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-publisher-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        auto made = update::testing::PublisherKeys::create(dir);
        EXPECT_TRUE(made.has_value()) << made.error().to_string();
        if (made)
            keys = std::move(*made);
        install = dir / "Vornhale";
        std::filesystem::create_directories(install / "tools");
        std::ofstream(install / "vornhale") << "#!/bin/sh\necho old\n";
    }
    ~TestPublisher()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TestPublisher(const TestPublisher&) = delete;
    TestPublisher& operator=(const TestPublisher&) = delete;

    std::filesystem::path releases(testing::AppHarness& h) const { return h.server()->data_dir() / "releases"; }

    // Signs release 0.1.4 (a program that prints "new") into the server's releases; returns its manifest's text.
    std::string publish(testing::AppHarness& h) const
    {
        if (!keys) {
            ADD_FAILURE() << "no publisher keys";
            return {};
        }
        auto signer = keys->make_signer("Vornhale Test Publisher");
        EXPECT_TRUE(signer.has_value()) << signer.error().to_string();
        if (!signer)
            return {};
        auto published = update::testing::write_release(releases(h), *keys, *signer,
                                                        { .version = "0.1.4",
                                                          .build_id = "700-1",
                                                          .platform_key = std::string(update::platform_key()),
                                                          .base_url = h.server_url(),
                                                          .files = { { "vornhale", "#!/bin/sh\necho new\n" } } });
        EXPECT_TRUE(published.has_value()) << published.error().to_string();
        return published ? *published : std::string();
    }
};

// Replaces the program's updater with one that trusts the test publisher and asks the reference server, then shows
// the workspace (the shell observes the updater it finds when it is built).
inline void use_test_updater(testing::AppHarness& h, const TestPublisher& publisher)
{
    ASSERT_TRUE(publisher.keys.has_value());
    auto existing = h.app().global<update::GlobalAutoUpdater>().updater;
    update::AutoUpdaterConfig config = h.app().read(existing).config();
    config.mock_version.reset();
    config.mock_install = false;
    config.latest_release_url = h.server_url() + "/releases/latest";
    std::string escaped;
    for (char ch : publisher.keys->public_key_pem)
        escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    config.public_key_pem = escaped;
    config.installer_signer = "Vornhale Test Publisher";
    config.installer_trust_anchor = publisher.keys->ca_cert.string();
    config.install_dir = publisher.install.string();
    config.auto_check_enabled = [](ui::App&) { return false; };
    h.app().update([&](ui::App& app) { (void)update::AutoUpdater::create(app, config); });
    set_app_phase(h.app(), phase_ready);
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("workspace-titlebar").has_value(); }, 20s, "the workspace"));
}

} // namespace vh::app::harness_steps
