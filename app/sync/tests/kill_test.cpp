// A sync process killed at random points of push and pull loses nothing: after a clean run the server and the local
// database hold the same items, every local write reached the server, and nothing waits as a conflict.
#include "app/sync/tests/sync_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace vh::app::testing {
namespace {

TEST(SyncKill, KilledRunsLoseNoLocalEdit)
{
    auto server = start_sync_server();
    ASSERT_TRUE(server.has_value());
    auto session = register_account(**AppHttpClient::create(), unique_name("killer"));
    ASSERT_TRUE(session.has_value()) << session.error().to_string();
    session->activate();
    ASSERT_TRUE((*server)->admin_post("/admin/sync-settings", json::Value { { "page_size", 3 } }).has_value());

    TempDir temp;
    const std::filesystem::path& dir = temp.path();
    std::mt19937 random(1234);
    int written = 0;
    for (int round = 0; round < 6; ++round) {
        {
            auto device = LocalDevice::open(dir / "a", session->vault_id);
            ASSERT_TRUE(device.has_value());
            for (int i = 0; i < 20; ++i, ++written) {
                std::vector<VaultItemWrite> batch;
                auto content = json::parse(std::string(R"({"name":"h)") + std::to_string(written) +
                                           R"(","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
                batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt, *content } });
                ASSERT_TRUE(write_vault_item(*(*device)->context, batch).has_value());
            }
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto device = LocalDevice::open(dir / "a", session->vault_id);
            auto client = std::make_shared<DeviceSigningHttpClient>(*AppHttpClient::create());
            SyncEngine engine(*(*device)->context, client, SyncHooks {});
            engine.run_vault_sync(session->vault_id, SYNC_EPOCH.load());
            std::_Exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    // A clean run on the killed device, then a new device pulls what the server holds.
    auto a = LocalDevice::open(dir / "a", session->vault_id);
    ASSERT_TRUE(a.has_value());
    auto client = std::make_shared<DeviceSigningHttpClient>(*AppHttpClient::create());
    SyncEngine engine_a(*(*a)->context, client, SyncHooks {});
    engine_a.run_vault_sync(session->vault_id, SYNC_EPOCH.load());
    auto b = LocalDevice::open(dir / "b", session->vault_id);
    ASSERT_TRUE(b.has_value());
    SyncEngine engine_b(*(*b)->context, client, SyncHooks {});
    engine_b.run_vault_sync(session->vault_id, SYNC_EPOCH.load());

    auto names = [](LocalDevice& device) {
        std::set<std::string> out;
        for (const auto& host : device.context->items().hosts())
            out.insert(host.record.name);
        return out;
    };
    EXPECT_EQ(names(**a).size(), static_cast<size_t>(written));
    EXPECT_EQ(names(**a), names(**b));
    auto db = (*a)->database->lock();
    EXPECT_FALSE(outbox_count(*db, session->vault_id));
    // A push the server applied whose answer was lost is answered as applied: nothing comes back to review.
    EXPECT_TRUE((*a)->context->conflicts->entries.empty());
    auto conflicts = db->prepare("SELECT COUNT(*) FROM sync_conflicts");
    ASSERT_TRUE(conflicts.has_value());
    ASSERT_TRUE(conflicts->step().value_or(false));
    EXPECT_EQ(conflicts->column_int(0), 0);
}

} // namespace
} // namespace vh::app::testing
