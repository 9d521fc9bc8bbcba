// The events stream of a signed-in program left alone: with the reference server's own keep-alive (three bytes every
// 15 s) and the program's own stall limit (45 s without a byte), one connection lasts through three idle minutes and
// hears every event sent meanwhile.
#include "app/sync/event_stream.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/account_menu.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

std::string shown_username(AppHarness& h)
{
    auto accounts = workspace_account_ops(h.app()).accounts(h.app());
    for (const auto& account : accounts.value_or(std::vector<WorkspaceAccount> {}))
        if (account.current)
            return account.profile.username;
    return {};
}

uint64_t stream_connections(AppHarness& h)
{
    if (!h.app().has_global<SseSubscription>())
        return 0;
    const auto& stream = h.app().global<SseSubscription>().stream;
    return stream ? stream->connections() : 0;
}

void rename_on_the_server(AppHarness& h, std::string_view from, std::string_view to)
{
    auto renamed = h.server()->admin_post("/admin/profile", json::Value { { "identifier", from }, { "username", to } });
    ASSERT_TRUE(renamed.has_value()) << renamed.error().to_string();
}

} // namespace

TEST(IdleStreamJourney, OneStreamLastsThroughThreeIdleMinutesAndHearsEveryEvent)
{
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "idler"));
    ASSERT_TRUE(h.wait_until([&] { return stream_connections(h) == 1; }, 30s, "the events stream"));
    h.pump_for(1s); // the subscription is registered once the stream's first wait begins

    // Half-way through the idle time an event arrives on the same connection.
    h.pump_for(90s);
    ASSERT_NO_FATAL_FAILURE(rename_on_the_server(h, "idler", "idler-2"));
    ASSERT_TRUE(h.wait_until([&] { return shown_username(h) == "idler-2"; }, 30s, "the first rename"));

    h.pump_for(90s);
    EXPECT_EQ(stream_connections(h), 1u);
    ASSERT_NO_FATAL_FAILURE(rename_on_the_server(h, "idler-2", "idler-3"));
    ASSERT_TRUE(h.wait_until([&] { return shown_username(h) == "idler-3"; }, 30s, "the second rename"));
    EXPECT_EQ(stream_connections(h), 1u);
}
