/*
 * Checks the connection progress logic without a window or a real clock: each test passes its own
 * instants, counted from a default t0, so the time limits can be probed to the millisecond. The
 * cases cover the mapping from updates to steps, the paced display and fade, the handling of an
 * ended stream, the status texts, the look of each row and the filtering of detected host
 * metadata. The tables run under SCOPED_TRACE, so a failure names its case.
 */
#include "app/ssh_view/connection_progress.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

using namespace std::chrono_literals;
using namespace ssh_state;

TEST(ConnectionProgress, StepOfEachUpdate)
{
    // The expected step index without remote autocomplete (four steps) and with it (five steps).
    struct Case {
        const char* name;
        SshConnectionState state;
        uint8_t four, five;
    };
    // The companion step takes index 3 in the longer list, which moves Connected from 3 to 4;
    // without it, companion updates stay at step 2. Failures are placed by their text, regardless
    // of case, and the authentication rule comes first: "passphrase and host key" gives 2, not 1.
    // Text that matches no rule gives 0.
    const Case cases[] = {
        { "connecting", Connecting {}, 0, 0 },
        { "host key", HostKeyPrompt {}, 1, 1 },
        { "authenticated", Authenticated {}, 2, 2 },
        { "offer", CompanionInstallOffer { "0.1.3" }, 2, 3 },
        { "install failed", CompanionInstallFailed { "e", "0.1.3" }, 2, 3 },
        { "checking", AutocompleteChecking {}, 2, 3 },
        { "unavailable", AutocompleteUnavailable {}, 2, 3 },
        { "metadata", HostMetadataDetected {}, 0, 0 },
        { "connected", Connected {}, 3, 4 },
        { "plain failure", Failed { "connection refused" }, 0, 0 },
        { "AUTH in capitals", Failed { "AUTHENTICATION FAILED for u@h" }, 2, 2 },
        { "passphrase", Failed { "SSH key passphrase is required" }, 2, 2 },
        { "fingerprint", Failed { "the server fingerprint differs" }, 1, 1 },
        { "host key", Failed { "the host key of 127.0.0.1:22 was not accepted" }, 1, 1 },
        { "first rule wins", Failed { "passphrase and host key" }, 2, 2 },
        { "closed", Failed { "SSH connection closed." }, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ssh_connect_step(c.state, false), c.four);
        EXPECT_EQ(ssh_connect_step(c.state, true), c.five);
    }
}

// Connected arrives at t0 and sets the target to step 3 at once, while the display follows at one
// step per 150 ms.
TEST(ConnectionProgress, StepsAdvanceOnePer150msAndFadeAfter400)
{
    ui::Instant t0 {};
    ConnectionProgress p(false, t0);
    p.apply(Connected {}, t0);
    struct Case {
        int ms;
        uint8_t shown;
        bool animating, settled;
        float overlay;
    };
    // The limits are tested from both sides. The display goes 0 at 149 ms, 1 at 150, 2 at 300 and
    // 3 at 450, where the animation ends. Settling starts at 200 ms and the overlay target drops
    // after 400, so at 401 ms the fade has begun although the display is still at step 2.
    const Case cases[] = {
        { 0, 0, true, false, 1 },   { 149, 0, true, false, 1 }, { 150, 1, true, false, 1 },
        { 199, 1, true, false, 1 }, { 200, 1, true, true, 1 },  { 300, 2, true, true, 1 },
        { 400, 2, true, true, 1 },  { 401, 2, true, true, 0 },  { 449, 2, true, true, 0 },
        { 450, 3, false, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ui::Instant now = t0 + std::chrono::milliseconds(c.ms);
        auto d = p.displayed_step(now);
        EXPECT_EQ(d.step, c.shown);
        EXPECT_EQ(d.connect_step, 3);
        EXPECT_EQ(d.animating, c.animating);
        EXPECT_EQ(p.connection_settled(now), c.settled);
        EXPECT_EQ(p.overlay_target(now), c.overlay);
    }
    // Exactly 400 ms is still fully shown; just after, the fade starts.
    EXPECT_EQ(p.overlay_target(t0 + 400ms), 1.0f);
    EXPECT_EQ(p.overlay_target(t0 + 400ms + 1ns), 0.0f);
}

TEST(ConnectionProgress, StepsJumpBackAndStreamEnds)
{
    ui::Instant t0 {};
    ConnectionProgress p(true, t0);
    // From step 2 the failure text maps to step 0, and the display follows in the same instant:
    // only forward moves are paced.
    p.apply(Authenticated {}, t0);
    p.apply(Failed { "connection refused" }, t0 + 1s);
    EXPECT_EQ(p.connect_step, 0);
    EXPECT_EQ(p.displayed_step(t0 + 1s).step, 0);

    // The stream ended before Connected arrived: Connected turns into the closed state.
    ConnectionProgress q(false, t0);
    // False means nothing visible changed yet, but the end is remembered and applied when
    // Connected comes.
    EXPECT_FALSE(q.on_stream_closed(t0));
    auto effects = q.apply(Connected {}, t0 + 1s);
    EXPECT_TRUE(effects.closed);
    ASSERT_TRUE(q.failed());
    EXPECT_EQ(std::get<Failed>(q.connection_state).text, "SSH connection closed.");
    EXPECT_FALSE(q.connected_at);
    EXPECT_EQ(q.connect_step, 0);

    // A connected tab whose stream ends gets the closed state.
    ConnectionProgress r(false, t0);
    // Here Connected came first, so the end of the stream takes effect at once and brings the
    // overlay back to full.
    r.apply(Connected {}, t0);
    EXPECT_TRUE(r.on_stream_closed(t0 + 2s));
    EXPECT_EQ(r.status_line(t0 + 2s), "SSH connection closed.");
    EXPECT_EQ(r.overlay_target(t0 + 2s), 1.0f);
}

TEST(ConnectionProgress, StatusLinesAndPromptRequests)
{
    ui::Instant t0 {};
    ConnectionProgress p(true, t0);
    EXPECT_EQ(p.status_line(t0), "Establishing secure connection");
    auto effects = p.apply(CompanionInstallOffer { "0.1.3" }, t0);
    EXPECT_TRUE(effects.open_companion_prompt);
    EXPECT_EQ(p.autocomplete_status, 1);
    // The offer sits at step 3 and the display needs three times 150 ms to get there, so 450 ms is
    // the first instant at which the status line can speak of the companion.
    EXPECT_EQ(p.status_line(t0 + 450ms), "Waiting for install decision");
    // Clearing the status shows the general text used when the companion step has no status of its
    // own.
    p.autocomplete_status.reset();
    EXPECT_EQ(p.status_line(t0 + 450ms), "Preparing remote autocomplete");
    EXPECT_TRUE(p.apply(HostKeyPrompt {}, t0).open_host_key_prompt);
    p.apply(AutocompleteReady {}, t0);
    EXPECT_EQ(p.autocomplete_status, 4);
    p.apply(Connected {}, t0);
    EXPECT_EQ(p.autocomplete_status, 4); // other updates leave it

    // Status values 0 to 5 each have a text; 6 is the first one out of range and gives none.
    for (uint8_t s = 0; s <= 5; ++s)
        EXPECT_TRUE(companion_status_text(s).has_value());
    EXPECT_FALSE(companion_status_text(6));
    EXPECT_EQ(*companion_status_text(5), "Remote autocomplete unavailable");
    EXPECT_EQ(connect_steps(false).size(), 4u);
    EXPECT_EQ(connect_steps(false)[3].title, "Session Ready");
    EXPECT_EQ(connect_steps(true)[3].title, "Shell Companion");
    EXPECT_EQ(connect_steps(true)[4].title, "Session Ready");
}

TEST(ConnectionProgress, StepLooks)
{
    using L = ConnectStepLook;
    struct Case {
        const char* name;
        StepLookInputs in;
        std::vector<L> looks;
    };
    // The first two numbers are the displayed step and the step reached. While the display lags
    // behind, a failure is held back: with 1 and 2, row 1 still looks active, and only with 2 and
    // 2 does row 2 look failed. The last row stays active until the connection has settled.
    const Case cases[] = {
        { "connecting", { 0, 0, 3, false, false, false, {} }, { L::Active, L::Upcoming, L::Upcoming, L::Upcoming } },
        { "catching up", { 1, 3, 3, false, false, false, {} }, { L::Complete, L::Active, L::Upcoming, L::Upcoming } },
        { "failed at auth", { 2, 2, 3, true, false, false, {} }, { L::Complete, L::Complete, L::StepFailed, L::Upcoming } },
        { "failure while D < T", { 1, 2, 3, true, false, false, {} }, { L::Complete, L::Active, L::Upcoming, L::Upcoming } },
        { "last before settle", { 3, 3, 3, false, false, false, {} }, { L::Complete, L::Complete, L::Complete, L::Active } },
        { "last settled", { 3, 3, 3, false, true, false, {} }, { L::Complete, L::Complete, L::Complete, L::Complete } },
        { "companion unavailable", { 1, 1, 4, false, false, true, 5 },
          { L::Complete, L::Active, L::Upcoming, L::Unavailable, L::Upcoming } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t i = 0; i < c.looks.size(); ++i)
            EXPECT_EQ(connect_step_look(i, c.in), c.looks[i]) << "step " << int(i);
    }
}

TEST(ConnectionProgress, DetectedMetadataIsBoundedBeforeStorage)
{
    // The escape byte and the newline are dropped, but the printable rest of the colour sequence,
    // "[31m", stays.
    EXPECT_EQ(stored_os_name(std::string("Debian GNU/Linux 12\x1b[31m (bookworm)\n")),
              "Debian GNU/Linux 12[31m (bookworm)");
    // 300 characters are cut to 128, and a name made of nothing but control characters yields no
    // value instead of an empty one.
    EXPECT_EQ(stored_os_name(std::string(300, 'x'))->size(), 128u);
    EXPECT_FALSE(stored_os_name(std::string("\x01\x02")));
    EXPECT_FALSE(stored_os_name(std::nullopt));
    EXPECT_EQ(stored_os_icon(std::string("os/debian")), "os/debian");
    // The icon comes from the remote side, so a path-like value is refused; plain "server" is
    // refused as well, and the view supplies that name itself as the tab's fallback.
    EXPECT_FALSE(stored_os_icon(std::string("../../etc/passwd")));
    EXPECT_FALSE(stored_os_icon(std::string("server")));
}

} // namespace
} // namespace vh::app
