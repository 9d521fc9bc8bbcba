// The request decoration of the API operations and the device-signing layer, seen by a recording client at the
// process edge (the server's own check of the signature is tested end to end in the accounts tests).
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "platform/device_key/device_signer.h"
#include "sqlite/digest.h"
#include "vornhale_core/crypto/digest.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// Stands in for the network: it keeps each request as it arrives and answers at once, so a test
// can read what the layer above added or removed. Streaming reports success without calling the
// chunk handler.
class Recorder final : public HttpClient {
public:
    std::string user_agent() const override { return "rec"; }
    std::future<Result<HttpResponse>> send(HttpRequest request) override
    {
        requests.push_back(std::move(request));
        std::promise<Result<HttpResponse>> p;
        // The promise is fulfilled before its future is handed out, so a get() on it returns
        // without waiting and needs no second thread.
        p.set_value(HttpResponse { 200, {}, {} });
        return p.get_future();
    }
    Result<void> stream_get(HttpRequest request, const ChunkHandler&, StreamOptions) override
    {
        requests.push_back(std::move(request));
        return ok();
    }
    // In order of arrival. A reference to an element is good only until the next request is
    // recorded, since the vector may then move its contents.
    std::vector<HttpRequest> requests;
};

// The base URL, device token and signing key are process-wide, so they are set and cleared around
// each test. The signer is created here but not installed as the current key; a test that needs
// signing does that itself.
struct SigningFixture : ::testing::Test {
    void SetUp() override
    {
        set_api_base_url("https://api.example.com");
        auto key = platform::load_or_create_device_signing_key(store);
        ASSERT_TRUE(key.has_value());
        signer = *key;
    }
    void TearDown() override
    {
        // Runs after a failed assertion in the test body too, so no sign-in state leaks into the
        // next test.
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
        set_api_base_url(std::string(default_api_base_url));
    }
    platform::MemorySecretStore store;
    std::shared_ptr<platform::DeviceSigner> signer;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(SigningFixture, ApiRequestsCarryClientHeaders)
{
    // Goes straight to the recorder with no signing client between, so the headers checked below
    // come from the API call itself.
    ASSERT_TRUE(send_api_request(*recorder, ApiMethod::Post, "auth/login/start", std::vector<uint8_t> { '{', '}' }));
    ASSERT_TRUE(send_api_request(*recorder, ApiMethod::Get, "auth/params", std::nullopt));
    const auto& post = recorder->requests[0];
    EXPECT_EQ(post.url, "https://api.example.com/auth/login/start");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(*post.header("content-type"), "application/json");
    EXPECT_EQ(*post.header("X-Vornhale-Client"), "desktop");
    EXPECT_EQ(*post.header("X-Vornhale-Client-Version"), "0.1.3");
    EXPECT_EQ(*post.header("X-Vornhale-Client-Protocol"), "3");
    // The GET passes no body, and so no content type is announced.
    EXPECT_EQ(recorder->requests[1].header("Content-Type"), nullptr);
}

TEST_F(SigningFixture, HeadersDependOnTokenKeyAndOrigin)
{
    DeviceSigningHttpClient client(recorder);
    HttpRequest api;
    api.url = "https://API.example.com/vaults/pull/x?since=1";
    // Old values planted by the caller show later whether signing replaces a header or adds a
    // second one beside it.
    api.set_header("Authorization", "Bearer stale");
    api.set_header("X-Vornhale-Device-Nonce", "stale");

    // No token: client headers only.
    ASSERT_TRUE(client.send(api).get().has_value());
    // "Bearer " takes seven characters, so finding the old value at 7 proves that the caller's
    // header went through untouched.
    EXPECT_EQ(recorder->requests.back().header("Authorization")->find("stale"), 7u);
    EXPECT_NE(recorder->requests.back().header("X-Vornhale-Client"), nullptr);

    // A token without a key: refused before sending.
    DeviceToken token {};
    token[0] = 0xAB;
    set_current_device_token(token);
    // Counted before the call to show that the refusal happens before the inner client is reached,
    // not after an unsigned request went out.
    size_t sent = recorder->requests.size();
    auto refused = client.send(api).get();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "No device signing key found");
    EXPECT_EQ(recorder->requests.size(), sent);

    // Token and key: one value of each header, the signature over the canonical text.
    set_current_device_signing_key(signer);
    // The same request is sent again by copy, so it still carries both old header values at this
    // point.
    ASSERT_TRUE(client.send(api).get().has_value());
    const auto& signed_request = recorder->requests.back();
    EXPECT_EQ(*signed_request.header("Authorization"), "Bearer " + core::to_hex(token));
    EXPECT_EQ(std::count_if(signed_request.headers.begin(), signed_request.headers.end(),
                            [](const auto& h) { return h.first == "X-Vornhale-Device-Nonce"; }),
              1);
    // The body hash is present even for a request without a body, and is then the hash of zero
    // bytes.
    EXPECT_EQ(*signed_request.header("X-Vornhale-Body-Sha256"), core::sha256_hex({}));
    EXPECT_EQ(signed_request.header("X-Vornhale-Device-Nonce")->size(), 36u);
    EXPECT_TRUE(base64_decode(*signed_request.header("X-Vornhale-Device-Signature")).has_value());

    // Other origins pass unchanged.
    for (const char* url : { "https://api.example.com:8443/x", "http://api.example.com/x", "https://cdn.example.com/x" }) {
        SCOPED_TRACE(url);
        HttpRequest other;
        other.url = url;
        ASSERT_TRUE(client.send(other).get().has_value());
        EXPECT_EQ(recorder->requests.back().header("Authorization"), nullptr);
        EXPECT_EQ(recorder->requests.back().header("X-Vornhale-Client"), nullptr);
    }
}

TEST_F(SigningFixture, SignedRequestsNeverFollowRedirects)
{
    DeviceSigningHttpClient client(recorder);
    struct Case {
        const char* name;
        const char* url;
        bool token;
        bool follows; // as the request reaches the plain client
    };
    // Redirects are switched off just where a token is set and the URL is on the API origin.
    // Followed, such a request could take its credentials to an address they were not made for;
    // the other two rows carry none and keep the caller's choice.
    const Case cases[] = {
        { "signed API request", "https://api.example.com/avatars/a.png", true, false },
        { "API origin before sign-in", "https://api.example.com/releases/download/x", false, true },
        { "other origin while signed in", "https://cdn.example.com/asset", true, true },
    };
    // The key stays installed for all rows, which leaves the token and the URL as the things that
    // decide.
    set_current_device_signing_key(signer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_current_device_token(c.token ? std::optional<DeviceToken>(DeviceToken {}) : std::nullopt);
        HttpRequest request;
        request.url = c.url;
        request.follow_redirects = true;
        ASSERT_TRUE(client.send(request).get().has_value());
        EXPECT_EQ(recorder->requests.back().follow_redirects, c.follows);
        // Streaming takes another path through the client, so the same rule is checked there with
        // the same unchanged request.
        ASSERT_TRUE(client.stream_get(request, [](std::span<const uint8_t>) { return true; }, {}).has_value());
        EXPECT_EQ(recorder->requests.back().follow_redirects, c.follows);
    }
}
