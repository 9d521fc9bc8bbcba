// The SSH tab end to end: the real set-up in the harness against the reference server and the sshd fixture. A
// saved host opened from the hosts list asks about its key; rejecting fails closed, Reconnect asks again, accepting
// and saving connects; typed commands reach the remote shell; exit shows the closed card; the host's next tab asks
// nothing.
#include "app/accounts/session_manager.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/testing/journey.h"
#include "app/testing/ssh_tab.h"
#include "app/vault/vault_items.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

void both_themes(AppHarness& h, const std::string& name)
{
    h.screenshot(name + "-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot(name + "-light");
    h.set_appearance(ui::Appearance::Dark);
    h.pump_for(300ms);
}

TEST(SshJourney, OpenRejectReconnectAcceptTypeExitAndReopen)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "sshuser"));
    ASSERT_NE(h.sshd(), nullptr);
    save_fixture_host(h, "journey-host");

    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "journey-host"); }, 20s, "the host's card"));
    const size_t before = tab_count(h);
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "journey-host"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Verify Host Fingerprint"); }, 30s, "the host-key question"));
    EXPECT_TRUE(drawn(h, "Establishing Connection"));

    // Rejecting fails closed at the host's verification.
    h.click_text("Reject");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Failed>(h) && drawn(h, "Connection Failed"); }, 30s,
                             "the failed card"));
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Verify Host Fingerprint"); }, 10s, "the dialog to go"));
    h.pump_for(300ms);
    EXPECT_TRUE(drawn(h, "Close"));
    both_themes(h, "ssh-journey-failed");

    // Reconnect replaces the tab with a new one that asks again; accepting and saving connects.
    h.click_text("Reconnect");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Accept & Save"); }, 30s, "the question again"));
    EXPECT_EQ(tab_count(h), before + 1);
    h.click_text("Accept & Save");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected"));
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Establishing Connection"); }, 10s, "the overlay to fade"));
    ASSERT_EQ(h.app().global<VaultItems>().known_hosts().size(), 1u);

    h.type("echo hel''lo-journey\n");
    ASSERT_TRUE(h.wait_until([&] { return screen_contains(h, "hello-journey"); }, 20s, "the echo"));
    both_themes(h, "ssh-journey-connected");

    // The detected system is stored on the host, and the tab's icon follows it.
    auto detected = [&]() -> std::optional<SshHost> {
        for (const auto& e : h.app().global<VaultItems>().hosts())
            if (e.record.name == "journey-host" && e.record.os && e.record.icon)
                return e.record;
        return std::nullopt;
    };
    ASSERT_TRUE(h.wait_until([&] { return detected().has_value(); }, 30s, "the detected system"));
    auto manager = tab_manager(h.app());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->read(h.app()).active_tab()->icon, TabIcon::host(*detected()->icon));

    // The remote shell ending shows the closed card; Close closes the tab.
    h.type("exit\n");
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Failed>(h) && drawn(h, "Connection Failed"); }, 30s,
                             "the closed card"));
    EXPECT_TRUE(drawn(h, "SSH connection closed."));
    h.pump_for(300ms);
    h.click_text("Close");
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == before; }, 10s, "the tab to close"));

    // The saved key: the host's next tab connects without a question.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "journey-host"); }, 10s, "the hosts list again"));
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "journey-host"));
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected again"));
    EXPECT_FALSE(drawn(h, "Verify Host Fingerprint"));
}

} // namespace

namespace {

// Forgetting the account closes its SSH tab and the tab's connection; signing in again shows none of its tabs.
TEST(SshJourney, ForgettingTheAccountClosesItsTabsAndSessions)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "forgetful"));
    save_fixture_host(h, "forgotten-host");
    trust_fixture(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "forgotten-host"); }, 20s, "the host's card"));
    const size_t fixed = tab_count(h);
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "forgotten-host"));
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected"));
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));
    EXPECT_EQ(h.sshd()->connections(), 1);

    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == fixed; }, 10s, "the account's tab to close"));
    ASSERT_TRUE(h.wait_until([&] { return h.sshd()->connections() == 0; }, 10s, "the tab's connection to end"));

    ASSERT_NO_FATAL_FAILURE(sign_in(h, "forgetful"));
    h.pump_for(500ms);
    EXPECT_EQ(tab_count(h), fixed) << "a tab of the forgotten account came back";
    EXPECT_EQ(h.sshd()->connections(), 0);
}

} // namespace
