// Server answers the reference server never gives: the mends for a misbehaving server, the first-pull compaction,
// and the running and rerun flags.
#include "app/sync/tests/sync_fixture.h"

#include "base/log.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vh::app::testing {
namespace {

class ScriptedClient final : public HttpClient {
public:
    std::function<HttpResponse(const HttpRequest&)> answer;
    std::vector<std::string> requests;

    std::string user_agent() const override { return "test"; }
    std::future<Result<HttpResponse>> send(HttpRequest request) override
    {
        requests.push_back(request.method + " " + request.url.substr(request.url.find("/", 8) + 1));
        std::promise<Result<HttpResponse>> reply;
        reply.set_value(answer(request));
        return reply.get_future();
    }
    Result<void> stream_get(HttpRequest, const ChunkHandler&, StreamOptions) override
    {
        return fail("no streams here", ErrorKind::Unsupported);
    }
};

HttpResponse json_reply(uint16_t status, std::string_view body)
{
    return HttpResponse { status, {}, std::vector<uint8_t>(body.begin(), body.end()) };
}

class ScriptedSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYNC_RUNNING = false;
        SYNC_RERUN_REQUESTED = false;
        set_api_base_url("http://127.0.0.1:9");
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-sync-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir = pattern;
        auto local = LocalDevice::open(dir, vault_id);
        ASSERT_TRUE(local.has_value()) << local.error().to_string();
        device = std::move(*local);
        client = std::make_shared<ScriptedClient>();
        engine = std::make_unique<SyncEngine>(*device->context, client, SyncHooks {});
    }
    void TearDown() override
    {
        engine.reset();
        std::filesystem::remove_all(dir);
    }

    void run() { engine->run_vault_sync(vault_id, SYNC_EPOCH.load()); }
    const std::string& error_text() { return device->context->sync_status->error_text; }

    Uuid write_host(std::string_view name)
    {
        std::vector<VaultItemWrite> batch;
        auto content = json::parse(std::string(R"({"name":")") + std::string(name) +
                                   R"(","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
        batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt, *content } });
        EXPECT_TRUE(write_vault_item(*device->context, batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }

    std::filesystem::path dir;
    Uuid vault_id = *Uuid::parse("0194f1c0-0000-7000-8000-00000000aaaa");
    std::unique_ptr<LocalDevice> device;
    std::shared_ptr<ScriptedClient> client;
    std::unique_ptr<SyncEngine> engine;
};

TEST_F(ScriptedSyncTest, PageThatDoesNotAdvanceStopsThePull)
{
    int pulls = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") != std::string::npos) {
            ++pulls;
            return json_reply(200, R"({"items":[],"next_version":-1,"latest_version":9,"has_more":true,"profile":{"username":"u","avatar_color":"c"}})");
        }
        return json_reply(200, "{}");
    };
    run();
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(device->context->sync_status->state, SyncStatus::State::Error);
    EXPECT_EQ(error_text(), "server pull page did not advance past version -1");
    EXPECT_FALSE(SYNC_RUNNING.load());
}

// A pull page of `count` minimal items whose blobs open under no key.
std::string junk_page(size_t count)
{
    std::string body = R"({"items":[)";
    for (size_t i = 0; i < count; ++i)
        body += fmt::format(R"({}{{"id":"0194f1c0-0000-7000-8000-{:012x}","blob":[1],"is_deleted":false,"version":1,)"
                            R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}})",
                            i ? "," : "", i + 1);
    return body + R"(],"next_version":1,"latest_version":1,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})";
}

// A server's page of more items than a page may hold is refused whole: one failure, one log line with the count,
// no row of it kept and the checkpoint where it was. A page within the bound whose items do not open logs one line
// for all of them.
TEST_F(ScriptedSyncTest, HostilePullPagesAreRefusedOrLoggedOnce)
{
    struct Case {
        const char* name;
        size_t items;
        const char* logged; // the one line about the page's items
        int64_t rows;
        int64_t checkpoint;
    };
    const Case cases[] = {
        { "one over the bound", max_pull_page_items + 1, "server pull page holds 10001 items, more than 10000", 0, -1 },
        { "junk within the bound", 50, "failed to apply 50 pulled vault items", 50, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = junk_page(c.items);
        client->answer = [&](const HttpRequest& request) {
            if (request.url.find("vaults/pull") != std::string::npos)
                return json_reply(200, page);
            return json_reply(200, "{}");
        };
        std::vector<std::string> logged;
        log::set_sink([&](log::Level level, std::string_view, std::string_view message) {
            if (level <= log::Level::Warn)
                logged.emplace_back(message);
        });
        run();
        log::set_sink(nullptr);
        ASSERT_EQ(logged.size(), 1u) << fmt::format("{}", fmt::join(logged, "\n"));
        EXPECT_NE(logged[0].find(c.logged), std::string::npos) << logged[0];
        auto db = device->database->lock();
        auto count = db->prepare("SELECT COUNT(*) FROM vault_items");
        ASSERT_TRUE(count.has_value());
        ASSERT_TRUE(count->step().value_or(false));
        EXPECT_EQ(count->column_int(0), c.rows);
        EXPECT_EQ(load_sync_checkpoint(*db, vault_id).value_or(-2), c.checkpoint);
    }
}

// A server that always has more pages of junk: the sync keeps a bounded number of the rows it cannot read, takes a
// bounded number of pages, says each once in the log (and the user is told once that items were not kept) and ends
// with an error rather than running on.
TEST_F(ScriptedSyncTest, EndlessPagesOfJunkAreBounded)
{
    size_t pulls = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") == std::string::npos)
            return json_reply(200, "{}");
        ++pulls;
        std::string body = R"({"items":[)";
        for (size_t i = 0; i < 10; ++i)
            body += fmt::format(R"({}{{"id":"0194f1c0-0000-7000-8000-{:012x}","blob":[1],"is_deleted":false,)"
                                R"("version":{},"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}})",
                                i ? "," : "", pulls * 10 + i, pulls);
        return json_reply(200, body + fmt::format(R"(],"next_version":{},"latest_version":1000000000,"has_more":true,"profile":{{"username":"u","avatar_color":"c"}}}})", pulls));
    };
    std::vector<std::string> warned;
    log::set_sink([&](log::Level level, std::string_view, std::string_view message) {
        if (level <= log::Level::Warn && message.find("failed to apply") == std::string_view::npos)
            warned.emplace_back(message);
    });
    std::vector<std::string> told;
    device->context->hooks.notify = [&](std::string_view title, std::string_view) { told.emplace_back(title); };
    run();
    log::set_sink(nullptr);
    EXPECT_EQ(told, std::vector<std::string> { "Some vault items were not kept" }) << "the items not kept are not said once";
    EXPECT_EQ(pulls, max_pull_pages_per_sync + 1);
    EXPECT_EQ(error_text(), fmt::format("server sent more than {} pull pages in one sync", max_pull_pages_per_sync));
    ASSERT_EQ(warned.size(), 2u) << fmt::format("{}", fmt::join(warned, "\n"));
    EXPECT_NE(warned[0].find("cannot be read here"), std::string::npos) << warned[0];
    auto db = device->database->lock();
    auto count = db->prepare("SELECT COUNT(*) FROM vault_items");
    ASSERT_TRUE(count.has_value());
    ASSERT_TRUE(count->step().value_or(false));
    EXPECT_EQ(count->column_int(0), static_cast<int64_t>(max_unreadable_kept_per_sync));
    EXPECT_FALSE(SYNC_RUNNING.load());
}

// Pages of a few items each, padded with text a newer server might add: a sync takes a bounded number of bytes,
// keeps the pages that came before the bound (their checkpoint included), says so once and ends with an error.
TEST_F(ScriptedSyncTest, PullPagesAreBoundedInBytesPerSync)
{
    constexpr size_t limit = 1u << 20;
    engine->set_max_pull_bytes(limit);
    const std::string padding(300u << 10, 'x');
    size_t pulls = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") == std::string::npos)
            return json_reply(200, "{}");
        ++pulls;
        return json_reply(200, fmt::format(R"({{"items":[],"next_version":{},"latest_version":1000000000,)"
                                           R"("has_more":true,"pad":"{}","profile":{{"username":"u","avatar_color":"c"}}}})",
                                           pulls, padding));
    };
    std::vector<std::string> logged;
    log::set_sink([&](log::Level level, std::string_view, std::string_view message) {
        if (level <= log::Level::Warn)
            logged.emplace_back(message);
    });
    run();
    log::set_sink(nullptr);
    std::string expected = fmt::format("server sent more than {} bytes of pull pages in one sync", limit);
    EXPECT_EQ(pulls, 4u); // three pages fit, the fourth passes the bound
    EXPECT_EQ(error_text(), expected);
    ASSERT_EQ(logged.size(), 1u) << fmt::format("{}", fmt::join(logged, "\n"));
    EXPECT_NE(logged[0].find(expected), std::string::npos) << logged[0];
    auto db = device->database->lock();
    EXPECT_EQ(load_sync_checkpoint(*db, vault_id).value_or(-2), 3);
}

TEST_F(ScriptedSyncTest, ConflictForAnItemNotPushedIsAnError)
{
    write_host("mine");
    int pushes = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/push") != std::string::npos) {
            ++pushes;
            return json_reply(409, R"({"code":"vault_sync_conflict","item_id":"0194f1c0-0000-7000-8000-0000000000ff","item":null})");
        }
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    run();
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(error_text(),
              "server reported a sync conflict for item 0194f1c0-0000-7000-8000-0000000000ff that was not pushed");
    EXPECT_TRUE(device->context->conflicts->entries.empty());
}

// The session changes while a push is refused as a conflict: nothing is recorded, so the log does not say the item
// conflicts, and the change stays in the outbox for the next run of this vault.
TEST_F(ScriptedSyncTest, ConflictRefusedByAChangedSessionIsNotLoggedAsOne)
{
    Uuid id = write_host("mine");
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/push") != std::string::npos) {
            device->gate_open = false; // locked while the answer is on its way
            return json_reply(409, fmt::format(R"({{"code":"vault_sync_conflict","item_id":"{}","item":null}})",
                                               id.to_string()));
        }
        return json_reply(200, "{}");
    };
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view, std::string_view message) { logged.emplace_back(message); });
    run();
    log::set_sink(nullptr);
    for (const auto& line : logged)
        EXPECT_EQ(line.find("conflicts with the server copy"), std::string::npos) << line;
    auto db = device->database->lock();
    for (auto [table, rows] : { std::pair { "sync_outbox", 1 }, std::pair { "sync_conflicts", 0 } }) {
        SCOPED_TRACE(table);
        auto count = db->prepare(std::string("SELECT COUNT(*) FROM ") + table);
        ASSERT_TRUE(count.has_value());
        ASSERT_TRUE(count->step().value_or(false));
        EXPECT_EQ(count->column_int(0), rows);
    }
}

TEST_F(ScriptedSyncTest, PushAnswerChecks)
{
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        { R"({"applied":[]})", "server push response did not match submitted outbox rows" },
        { R"({"applied":[{"op_id":"0194f1c0-0000-7000-8000-0000000000ff","item_id":"0194f1c0-0000-7000-8000-0000000000ff","version":1}]})",
          "server push response did not match submitted outbox rows" },
    };
    write_host("mine");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        client->answer = [&](const HttpRequest&) { return json_reply(200, c.body); };
        run();
        EXPECT_EQ(error_text(), c.error);
        auto db = device->database->lock();
        EXPECT_TRUE(outbox_count(*db, vault_id)); // nothing applied
    }
}

TEST_F(ScriptedSyncTest, PullErrorAnswers)
{
    struct Case {
        uint16_t status;
        const char* body;
        const char* error;
    } cases[] = {
        { 409, R"({"code":"vault_history_compacted","min_retained_version":3,"latest_version":9})",
          "Sync history was compacted. Full sync could not recover." },
        { 409, R"({"code":"other"})", "Sync conflict. Review the blocked vault changes." },
        { 502, "<html>", "Server error (502). " },
        { 200, "{}", nullptr },
        // A number beyond a double is a parse failure of the reply, never an exception out of the sync thread.
        { 200, R"({"items":[],"next_version":1e400,"latest_version":1,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        client->requests.clear();
        client->answer = [&](const HttpRequest&) { return json_reply(c.status, c.body); };
        run();
        EXPECT_EQ(client->requests, std::vector<std::string> { "GET vaults/pull/" + vault_id.to_string() + "/-1" });
        if (c.error)
            EXPECT_EQ(error_text(), c.error);
        else
            EXPECT_TRUE(error_text().starts_with("parse JSON response")) << error_text();
    }
}

TEST_F(ScriptedSyncTest, RequestDuringRunRepeatsOnceAndEndsIdle)
{
    engine->install();
    device->context->hooks.load_sync_gate = [] { return true; };
    int pulls = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") != std::string::npos && ++pulls == 1) {
            // An event arrives while the first pull is going.
            request_vault_sync(*device->context);
        }
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    request_vault_sync(*device->context);
    engine->wait_idle();
    EXPECT_EQ(pulls, 2);
    EXPECT_FALSE(SYNC_RUNNING.load());
    EXPECT_FALSE(SYNC_RERUN_REQUESTED.load());

    // A failing run still clears the flag, so the next request runs.
    client->answer = [&](const HttpRequest&) { return json_reply(500, "{}"); };
    request_vault_sync(*device->context);
    engine->wait_idle();
    EXPECT_FALSE(SYNC_RUNNING.load());
    pulls = 0;
    client->answer = [&](const HttpRequest&) {
        ++pulls;
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    request_vault_sync(*device->context);
    engine->wait_idle();
    EXPECT_EQ(pulls, 2); // pull + ack
}

// A session that starts while a run of its vault is going (an unlock, the same account signed in again) asks for its
// first run. The going run may take that ask for a round of its own, just before it sees the new epoch and stops;
// the new session's run must still come, or its syncing screen waits for ever.
TEST_F(ScriptedSyncTest, TheRunAskedForByASessionStartedDuringARunStillComes)
{
    engine->install();
    int gate_checks = 0;
    int start_session_at = 0;
    device->context->hooks.load_sync_gate = [&] {
        if (++gate_checks == start_session_at) {
            SYNC_EPOCH.fetch_add(1);
            request_vault_sync(*device->context);
        }
        return true;
    };
    std::vector<uint64_t> pull_epochs;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") != std::string::npos)
            pull_epochs.push_back(SYNC_EPOCH.load());
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    // A quiet run counts the checks; its last is the one a run makes just before it ends.
    request_vault_sync(*device->context);
    engine->wait_idle();
    ASSERT_EQ(pull_epochs.size(), 1u);
    // The same run again, with the new session starting at that last check.
    start_session_at = gate_checks + gate_checks;
    uint64_t before = SYNC_EPOCH.load();
    request_vault_sync(*device->context);
    engine->wait_idle();
    ASSERT_EQ(SYNC_EPOCH.load(), before + 1);
    EXPECT_EQ(pull_epochs.back(), before + 1);
    EXPECT_FALSE(SYNC_RUNNING.load());
    EXPECT_FALSE(SYNC_RERUN_REQUESTED.load());
}

TEST_F(ScriptedSyncTest, EpochChangeStopsTheRun)
{
    int pulls = 0;
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("vaults/pull") != std::string::npos)
            ++pulls;
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    engine->run_vault_sync(vault_id, SYNC_EPOCH.load() + 1);
    EXPECT_EQ(pulls, 0);
    device->gate_open = false; // the page step refuses: no pull, no checkpoint
    run();
    EXPECT_EQ(pulls, 0);
}

TEST_F(ScriptedSyncTest, MalformedRefreshReplyKeepsItsTokenOutOfTheLog)
{
    // A device token a day old, so the run refreshes it first; the reply holds a new token but is cut short.
    SyncHooks hooks;
    hooks.device_token_refresh_due = []() -> Result<std::optional<Uuid>> {
        if (!device_token_age_due(std::chrono::seconds(2 * 86400)))
            return std::optional<Uuid>();
        return std::optional<Uuid>(Uuid::new_v4());
    };
    engine = std::make_unique<SyncEngine>(*device->context, client, std::move(hooks));
    const std::string token = "[201,17,99,250,3,148,66,7,19,230,111,5,88,42,171,9,"
                              "77,12,254,31,64,128,2,200,45,90,33,160,81,14,6,222]";
    client->answer = [&](const HttpRequest& request) {
        if (request.url.find("auth/device/refresh") != std::string::npos)
            return json_reply(200, R"({"device_token":)" + token + R"(,"expires_at":)");
        return json_reply(200, R"({"items":[],"next_version":0,"latest_version":0,"has_more":false,"profile":{"username":"u","avatar_color":"c"}})");
    };
    auto log_path = dir / "test.log";
    {
        std::ofstream log_file(log_path);
        log::set_sink([&](log::Level level, std::string_view target, std::string_view message) {
            log_file << log::level_name(level) << ' ' << target << ' ' << message << '\n';
        });
        write_host("mine");
        run();
        log::set_sink(nullptr);
    }
    EXPECT_EQ(client->requests.front(), "POST auth/device/refresh");
    EXPECT_TRUE(error_text().starts_with("parse JSON response")) << error_text();
    std::ifstream in(log_path);
    std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("parse JSON response"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("201,17,99"), std::string::npos) << logged;
    EXPECT_EQ(error_text().find("201,17,99"), std::string::npos) << error_text();
}

} // namespace
} // namespace vh::app::testing
