// The reference server's own safeguards, driven by the real client flows: its data files are private, the admin
// controls want the exact token, and a login's second factor cannot be guessed without limit.
#include "app/accounts/auth_flows.h"
#include "base/testing/orphaned_process.h"
#include "app/http/api.h"
#include "devserver/testing/dev_server_process.h"
#include "platform/device_key/device_signer.h"
#include "platform/secret_store/secret_store.h"
#include "vornhale_core/opaque/totp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vh;
using namespace vh::app;

namespace {

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-devserver-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // A data folder that exists already and is open to others.
        data = root / "data";
        std::filesystem::create_directory(data);
        ::chmod(data.c_str(), 0755);
        auto started = devserver::DevServerProcess::start(data);
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        set_api_base_url(server->base_url());
        auto client = AppHttpClient::create();
        ASSERT_TRUE(client.has_value());
        http = *client;
        platform::reset_device_signing_key_cache();
    }
    void TearDown() override
    {
        server.reset();
        platform::reset_device_signing_key_cache();
        set_api_base_url(std::string(default_api_base_url));
        std::filesystem::remove_all(root);
    }

    int admin_status(const std::optional<std::string>& token)
    {
        httplib::Client client("127.0.0.1", server->port());
        httplib::Headers headers;
        if (token)
            headers.emplace("X-Devserver-Admin", *token);
        auto res = client.Post("/admin/drop-streams", headers, "{}", "application/json");
        return res ? res->status : -1;
    }

    std::filesystem::path root;
    std::filesystem::path data;
    std::unique_ptr<devserver::DevServerProcess> server;
    platform::MemorySecretStore secrets;
    std::shared_ptr<AppHttpClient> http;
};

mode_t mode_of(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

} // namespace

TEST_F(DevServerTest, DatabaseIsPrivate)
{
    // It holds the OPRF seed, the server key and the TOTP secrets.
    EXPECT_EQ(mode_of(data), 0700u);
    EXPECT_EQ(mode_of(data / "devserver.sqlite"), 0600u);
}

TEST_F(DevServerTest, AdminControlsWantTheExactToken)
{
    const std::string token = server->admin_token();
    struct Case {
        const char* name;
        std::optional<std::string> token;
        int status;
    };
    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const Case cases[] = {
        { "none", std::nullopt, 403 },
        { "empty", "", 403 },
        { "prefix", token.substr(0, token.size() - 1), 403 },
        { "longer", token + "0", 403 },
        { "last character wrong", wrong, 403 },
        { "exact", token, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin_status(c.token), c.status);
    }
}

TEST_F(DevServerTest, SecondFactorAllowsFiveWrongCodesPerLogin)
{
    auto signed_up = run_sign_up(*http, secrets, { "dora", "dora@example.org", "pw-dora-123", "pw-dora-123" });
    ASSERT_TRUE(signed_up.has_value()) << signed_up.error().to_string();
    auto secret = server->require_totp("dora");
    ASSERT_TRUE(secret.has_value()) << secret.error().to_string();
    auto now = static_cast<uint64_t>(std::time(nullptr));
    const std::string right = core::opaque::totp_code(*secret, now);
    const std::string wrong = right == "000000" ? "111111" : "000000";

    auto sign_in = [&]() -> std::string {
        auto started = run_sign_in(*http, secrets, "dora", "pw-dora-123");
        EXPECT_TRUE(started.has_value()) << started.error().to_string();
        if (!started || !std::holds_alternative<SecondFactorRequired>(*started))
            return {};
        return std::get<SecondFactorRequired>(*started).mfa_state_id;
    };

    // Four wrong codes, then the right one: still accepted.
    std::string mfa = sign_in();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(submit_totp_code(*http, mfa, wrong).has_value());
    auto accepted = submit_totp_code(*http, mfa, right);
    EXPECT_TRUE(accepted.has_value()) << accepted.error().to_string();

    // Five wrong codes end the login: even the right code of the next step is refused.
    mfa = sign_in();
    for (int i = 0; i < 5; ++i) {
        auto refused = submit_totp_code(*http, mfa, wrong);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "Invalid code");
    }
    auto late = submit_totp_code(*http, mfa, core::opaque::totp_code(*secret, now + 30));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message(), "MFA session expired");
}

// Guesses sent all at once are judged one at a time against the login's attempt count: five wrong codes are
// judged, every other guess that reaches the server finds the login ended.
TEST_F(DevServerTest, ConcurrentWrongCodesAreCountedOneByOne)
{
    auto signed_up = run_sign_up(*http, secrets, { "dora", "dora@example.org", "pw-dora-123", "pw-dora-123" });
    ASSERT_TRUE(signed_up.has_value()) << signed_up.error().to_string();
    auto secret = server->require_totp("dora");
    ASSERT_TRUE(secret.has_value()) << secret.error().to_string();
    const std::string right = core::opaque::totp_code(*secret, static_cast<uint64_t>(std::time(nullptr)));
    const std::string wrong = right == "000000" ? "111111" : "000000";
    auto started = run_sign_in(*http, secrets, "dora", "pw-dora-123");
    ASSERT_TRUE(started.has_value()) << started.error().to_string();
    ASSERT_TRUE(std::holds_alternative<SecondFactorRequired>(*started));
    const std::string body = json::write(json::Value {
        { "mfa_state_id", std::get<SecondFactorRequired>(*started).mfa_state_id }, { "code", wrong } });

    constexpr int guesses = 48;
    std::vector<std::string> codes(guesses);
    std::vector<std::thread> threads;
    for (int i = 0; i < guesses; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", server->port());
            auto res = client.Post("/auth/login/totp", body, "application/json");
            if (!res) {
                codes[i] = "no reply: " + httplib::to_string(res.error());
                return;
            }
            auto reply = json::parse(res->body);
            if (reply && reply->contains("code") && (*reply)["code"].is_string())
                codes[i] = (*reply)["code"].get<std::string>();
            else
                codes[i] = std::to_string(res->status) + " " + res->body;
        });
    }
    for (auto& t : threads)
        t.join();
    // A burst this size can overflow the server's small accept queue on a busy machine: a guess that never got in
    // has no reply and was never judged. Every guess that was judged is one of the two answers.
    auto unanswered = std::count_if(codes.begin(), codes.end(), [](const std::string& c) { return c.starts_with("no reply"); });
    for (const auto& code : codes)
        EXPECT_TRUE(code == "invalid_code" || code == "mfa_expired" || code.starts_with("no reply")) << code;
    EXPECT_LE(unanswered, guesses / 2) << "too few guesses reached the server to judge the count";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "invalid_code"), 5);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "mfa_expired"), guesses - 5 - unanswered);
}

// A forced failure kept for a path answers the first request to it, after the delay asked for, and no other.
TEST_F(DevServerTest, ForcedFailureForAPathAnswersOnlyThatPath)
{
    auto forced = server->admin_post("/admin/fail-next",
                                     json::Value { { "status", 503 }, { "path", "/releases/" }, { "delay_ms", 300 } });
    ASSERT_TRUE(forced.has_value()) << forced.error().to_string();
    httplib::Client client("127.0.0.1", server->port());
    auto other = client.Get("/no-such-route");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404); // not the path: routed as ever
    auto started = std::chrono::steady_clock::now();
    auto first = client.Get("/releases/latest");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 503);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    auto second = client.Get("/releases/latest");
    ASSERT_TRUE(second);
    EXPECT_NE(second->status, 503); // used up
    for (const auto& bad : { json::Value { { "status", 500 }, { "path", 1 } },
                             json::Value { { "status", 500 }, { "delay_ms", -1 } } })
        EXPECT_FALSE(server->admin_post("/admin/fail-next", bad).has_value()) << json::write(bad);
}

// A hold kept for a path holds the first request to it for the delay asked for, then answers it as usual; other
// requests pass.
TEST_F(DevServerTest, AHeldRequestIsAnsweredAsUsualAfterTheDelay)
{
    httplib::Client client("127.0.0.1", server->port());
    auto unheld = client.Get("/auth/params");
    ASSERT_TRUE(unheld);
    auto held = server->admin_post("/admin/hold-next", json::Value { { "path", "/auth/params" }, { "delay_ms", 300 } });
    ASSERT_TRUE(held.has_value()) << held.error().to_string();
    auto other = client.Get("/no-such-route");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    auto started = std::chrono::steady_clock::now();
    auto first = client.Get("/auth/params");
    ASSERT_TRUE(first);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(first->status, unheld->status);
    EXPECT_EQ(first->body, unheld->body);
    for (const auto& bad : { json::Value { { "delay_ms", 10 } }, json::Value { { "path", "/x" } },
                             json::Value { { "path", "/x" }, { "delay_ms", 60001 } } })
        EXPECT_FALSE(server->admin_post("/admin/hold-next", bad).has_value()) << json::write(bad);
}

// Numbers beyond what the server stores are malformed requests (400), never a server failure.
TEST_F(DevServerTest, OutOfRangeNumbersAreBadRequests)
{
    const std::string token = "Bearer " + std::string(64, 'a');
    struct Case {
        const char* name;
        const char* path;
        httplib::Headers headers;
        std::string body;
    };
    const Case cases[] = {
        { "19-digit device timestamp", "/vaults/push",
          { { "Authorization", token }, { "X-Vornhale-Device-Timestamp", "9999999999999999999" } }, "{}" },
        { "number beyond a double", "/auth/login/start", {}, R"({"identifier":"dora","start":1e400})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Client client("127.0.0.1", server->port());
        auto res = client.Post(c.path, c.headers, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
    }
}

// A test process that ends without its destructors (a sanitizer's abort, a crash) takes its server with it: left
// running, the server held the test's standard error open and the test runner waited on it until its time-out.
TEST(DevServerProcessTest, ServerEndsWithTheProcessThatStartedIt)
{
    auto started = vh::testing::start_in_ended_child([] {
        auto server = devserver::DevServerProcess::start();
        return server.has_value() ? std::to_string((*server)->pid()) + " " + (*server)->data_dir().string()
                                  : std::string();
    });
    ASSERT_TRUE(started.started) << "the server did not start";
    const std::string dir = started.dir;
    EXPECT_TRUE(vh::testing::ends_within(started.pid, std::chrono::seconds(30)))
        << "the server " << started.pid << " outlived the test process that started it";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
