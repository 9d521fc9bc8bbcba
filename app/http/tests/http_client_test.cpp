// The client against the reference server on loopback: headers, forced error statuses, the size cap, and a server
// that is not there.
#include "app/http/api.h"
#include "devserver/testing/dev_server_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = devserver::DevServerProcess::start();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        set_api_base_url(server->base_url());
        auto made = AppHttpClient::create();
        ASSERT_TRUE(made.has_value());
        client = *made;
    }
    void TearDown() override { set_api_base_url(std::string(default_api_base_url)); }

    std::unique_ptr<devserver::DevServerProcess> server;
    std::shared_ptr<AppHttpClient> client;
};

} // namespace

TEST_F(HttpClientTest, GetReadsJsonReply)
{
    auto body = api_call(*client, ApiMethod::Get, "auth/params");
    ASSERT_TRUE(body.has_value()) << body.error().to_string();
    auto value = json::parse(std::string(body->begin(), body->end()));
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->contains("memory"));
}

TEST_F(HttpClientTest, ForcedStatusesBecomeServerMessages)
{
    for (int status : { 401, 403, 413, 500 }) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(server->fail_next(status).has_value());
        auto body = api_call(*client, ApiMethod::Post, "auth/login/start", std::vector<uint8_t> { '{', '}' });
        ASSERT_FALSE(body.has_value());
        EXPECT_EQ(body.error().kind(), ErrorKind::Http);
        EXPECT_EQ(body.error().native_code(), status);
        EXPECT_EQ(body.error().message(), "forced failure " + std::to_string(status));
        // Only the next request was forced.
        EXPECT_TRUE(api_call(*client, ApiMethod::Get, "auth/params").has_value());
    }
}

TEST_F(HttpClientTest, OversizedReplyIsRefused)
{
    auto small = AppHttpClient::create(std::string(user_agent_value), HttpLimits { .max_response_bytes = 4096 });
    ASSERT_TRUE(small.has_value());
    HttpRequest request;
    request.url = server->base_url() + "/auth/params";
    auto fine = (*small)->send(request).get();
    ASSERT_TRUE(fine.has_value());
    auto tiny = AppHttpClient::create(std::string(user_agent_value), HttpLimits { .max_response_bytes = 8 });
    auto refused = (*tiny)->send(request).get();
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("larger than 8 bytes"), std::string::npos);
}

TEST_F(HttpClientTest, UnreachableServerIsATransportError)
{
    server->stop();
    auto body = api_call(*client, ApiMethod::Get, "auth/params");
    ASSERT_FALSE(body.has_value());
    EXPECT_NE(body.error().kind(), ErrorKind::Http);
    EXPECT_NE(body.error().to_string().find("GET " + server->base_url() + "/auth/params failed"), std::string::npos)
        << body.error().to_string();
}

TEST_F(HttpClientTest, StreamingGetHandsOverChunksAndErrors)
{
    HttpRequest request;
    request.url = server->base_url() + "/auth/params";
    std::string seen;
    auto done = client->stream_get(request, [&](std::span<const uint8_t> chunk) {
        seen.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    }, {});
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    EXPECT_TRUE(json::parse(seen).has_value()) << seen;

    // The handler can end the stream; an error status never reaches the handler.
    EXPECT_TRUE(client->stream_get(request, [](std::span<const uint8_t>) { return false; }, {}).has_value());
    ASSERT_TRUE(server->fail_next(500).has_value());
    bool called = false;
    auto failed = client->stream_get(request, [&](std::span<const uint8_t>) { return called = true; }, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(called);
    EXPECT_EQ(failed.error().message(), "forced failure 500");
}

// A program started from ours (the restart after an update, a browser from a link) must inherit none of libcurl's
// sockets: while a transfer's connection is open, every socket of the process is close-on-exec.
TEST_F(HttpClientTest, ItsSocketsAreCloseOnExec)
{
    auto inheritable_sockets = [] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            auto target = std::filesystem::read_symlink(entry.path(), ec).string();
            int fd = std::atoi(entry.path().filename().c_str());
            if (!ec && target.starts_with("socket:") && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)
                found.push_back(target);
        }
        return found;
    };
    HttpRequest request;
    request.url = api_url("auth/params");
    bool called = false;
    std::vector<std::string> inheritable;
    auto streamed = client->stream_get(
        std::move(request),
        [&](std::span<const uint8_t>) {
            called = true;
            inheritable = inheritable_sockets();
            return true;
        },
        StreamOptions {});
    ASSERT_TRUE(streamed.has_value()) << streamed.error().to_string();
    ASSERT_TRUE(called);
    EXPECT_EQ(inheritable, std::vector<std::string> {});
}

namespace {

// A loopback port that takes connections (the kernel completes them) and never answers; closing it resets them.
struct SilentServer {
    int fd = -1;
    uint16_t port = 0;
    SilentServer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~SilentServer() { close(); }
};

} // namespace

// Requests run side by side: while one waits on a host that never answers, a request to the server is answered.
TEST_F(HttpClientTest, AnUnansweredHostHoldsUpNoOtherRequest)
{
    SilentServer silent;
    ASSERT_NE(silent.port, 0);
    auto stuck = client->get("http://127.0.0.1:" + std::to_string(silent.port) + "/avatars/a.png", false);

    HttpRequest request;
    request.url = api_url("auth/params");
    auto answered = client->send(request);
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the answered request waited behind the unanswered one";
    auto reply = answered.get();
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(stuck.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    // The unanswered one ends when its host goes away.
    silent.close();
    auto ended = stuck.get();
    EXPECT_FALSE(ended.has_value());
}

// Destroying the client ends a request that would otherwise wait for ever.
TEST_F(HttpClientTest, ShutDownEndsAnUnansweredRequest)
{
    SilentServer silent;
    ASSERT_NE(silent.port, 0);
    auto own = AppHttpClient::create();
    ASSERT_TRUE(own.has_value());
    auto stuck = (*own)->get("http://127.0.0.1:" + std::to_string(silent.port) + "/", false);
    own->reset();
    auto ended = stuck.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message(), "HTTP client is shut down");
}

// Which step failed is named: a reply that breaks off after its status line, and a request whose URL does not parse.
TEST_F(HttpClientTest, AFailedStepIsNamedInTheError)
{
    SilentServer half;
    ASSERT_NE(half.port, 0);
    std::thread answer([fd = half.fd] {
        int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            return;
        char buffer[4096];
        (void)::recv(peer, buffer, sizeof buffer, 0);
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\"";
        (void)::send(peer, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(peer);
    });
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(half.port) + "/auth/params";
    auto cut = client->send(request).get();
    answer.join();
    ASSERT_FALSE(cut.has_value());
    EXPECT_TRUE(cut.error().to_string().starts_with("read response body: ")) << cut.error().to_string();

    request.url = "http://[::1/auth/params";
    auto unbuilt = client->send(request).get();
    ASSERT_FALSE(unbuilt.has_value());
    EXPECT_TRUE(unbuilt.error().to_string().starts_with("build GET http://[::1/auth/params: "))
        << unbuilt.error().to_string();
}
