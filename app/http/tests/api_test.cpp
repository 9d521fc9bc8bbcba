/*
 * Pins down the text rules of the API layer without a server: which base URLs are accepted, how an
 * identifier is encoded in a path and hidden in messages, what error text a reply turns into, and
 * which URLs belong to the API origin. The larger checks walk a table and name the current row
 * through SCOPED_TRACE, so a failure tells which input broke. The base URL and the environment
 * variable belong to the whole process, so the tests that set them put the default back or clear
 * the variable at their end.
 */
#include "app/http/api.h"
#include "app/http/device_signing_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vh;
using namespace vh::app;

TEST(ApiBaseUrl, HttpsOrLoopbackOnly)
{
    struct Case {
        const char* input;
        const char* expected; // nullptr: refused
    };
    // Just scheme, host and port may remain, with one closing slash dropped. The host
    // "127.0.0.1.evil.example" begins like the loopback address but is a different machine, so a
    // comparison of prefixes would let plain HTTP through to it.
    const Case cases[] = {
        { "https://api.example.com", "https://api.example.com" },
        { "https://api.example.com/", "https://api.example.com" },
        { "https://api.example.com:8443", "https://api.example.com:8443" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://localhost:9", "http://localhost:9" },
        { "http://[::1]:9", "http://[::1]:9" },
        { "http://api.example.com", nullptr },
        { "http://127.0.0.1.evil.example", nullptr },
        { "http://10.0.0.1", nullptr },
        { "ftp://127.0.0.1", nullptr },
        { "https://api.example.com/v1", nullptr },
        { "https://user@api.example.com", nullptr },
        { "https://", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto r = validate_api_base_url(c.input);
        if (c.expected) {
            // Stops here on failure, because the next line reads the value and there is none in an
            // error.
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
            EXPECT_EQ(*r, c.expected);
        } else {
            EXPECT_FALSE(r.has_value());
        }
    }
}

TEST(ApiBaseUrl, EnvironmentOverridesTheSetting)
{
    ::setenv("VORNHALE_API_BASE", "http://127.0.0.1:5000/", 1);
    EXPECT_EQ(*configured_api_base_url("https://setting.example"), "http://127.0.0.1:5000");
    ::setenv("VORNHALE_API_BASE", "http://plain.example", 1);
    // A bad override is an error and does not fall back to the setting, although that setting is
    // valid by itself.
    EXPECT_FALSE(configured_api_base_url("https://setting.example").has_value());
    ::unsetenv("VORNHALE_API_BASE");
    EXPECT_EQ(*configured_api_base_url("https://setting.example"), "https://setting.example");
    EXPECT_EQ(*configured_api_base_url(std::nullopt), default_api_base_url);
}

TEST(ApiPaths, IdentifierIsOneEncodedSegment)
{
    EXPECT_EQ(percent_encode_segment("alice.smith"), "alice.smith");
    // Each reserved byte becomes a percent sign and its two hex digits, "/" being 2F, so an
    // identifier cannot start another segment, a query or a fragment.
    EXPECT_EQ(percent_encode_segment("a/b?c#d e"), "a%2Fb%3Fc%23d%20e");
    // Dots stay as they are inside a name, but a segment of just two dots would mean the parent
    // directory.
    EXPECT_EQ(percent_encode_segment(".."), "%2E%2E");
    // Encoding works on bytes: the two UTF-8 bytes of one character give two escapes.
    EXPECT_EQ(percent_encode_segment("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(redact_api_url("http://127.0.0.1:1/auth/params/alice%40x.org"),
              "http://127.0.0.1:1/auth/params/<identifier>");
    EXPECT_EQ(redact_api_url("http://127.0.0.1:1/auth/params"), "http://127.0.0.1:1/auth/params");
    EXPECT_EQ(redact_api_url("auth/params/alice"), "auth/params/<identifier>");
}

TEST(ApiReplies, StatusCheckAndErrorTexts)
{
    auto body = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        const char* name;
        uint16_t status;
        std::string body;
        const char* error; // nullptr: ok
    };
    // A non-empty string message wins, then a string code, even an empty one. JSON of another
    // shape and an empty body give the status line, and text that is not JSON is trimmed and used
    // itself.
    const Case cases[] = {
        { "no content", 204, "", nullptr },
        { "message", 409, R"({"message":"Vault changed"})", "Vault changed" },
        { "empty message uses code", 400, R"({"message":"","code":"bad"})", "bad" },
        { "empty code", 400, R"({"code":""})", "" },
        { "number message", 400, R"({"message":5})", "HTTP 400 Bad Request for auth/params/<identifier>" },
        { "array", 502, "[1]", "HTTP 502 Bad Gateway for auth/params/<identifier>" },
        { "plain text", 500, " \n oops \n", "oops" },
        { "empty body keeps identifier out", 404, "", "HTTP 404 Not Found for auth/params/<identifier>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response { c.status, {}, body(c.body) };
        auto r = check_api_response(response, "auth/params/alice");
        if (!c.error) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, body(c.body));
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

TEST(ApiReplies, ParseErrorCarriesABoundedPreview)
{
    struct Rec {
        uint32_t memory = 0;
    };
    std::string big(3000, 'x');
    auto r = parse_json_response<std::string>(std::span(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    ASSERT_FALSE(r.has_value());
    const std::string& text = r.error().message();
    ASSERT_TRUE(text.starts_with("parse JSON response: "));
    auto at = text.find("; response preview: ");
    ASSERT_NE(at, std::string::npos);
    // The marker "; response preview: " is 20 characters long, so the preview starts at that
    // offset. Of the 3000 bytes 1024 are kept, followed by an ellipsis in UTF-8.
    EXPECT_EQ(text.substr(at + 20), std::string(1024, 'x') + "\xE2\x80\xA6");

    std::string small = "not json!!";
    auto s = parse_json_response<std::string>(std::span(reinterpret_cast<const uint8_t*>(small.data()), small.size()));
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().message().ends_with("; response preview: not json!!"));
}

TEST(DeviceSigning, RequestTargetAndOrigin)
{
    EXPECT_EQ(signed_request_target("https://h.example/vaults/pull/x/1?since=2"), "/vaults/pull/x/1?since=2");
    EXPECT_EQ(signed_request_target("https://h.example"), "/");
    // An empty path counts as "/" even when a query follows directly after the host.
    EXPECT_EQ(signed_request_target("https://h.example?x=1"), "/?x=1");

    set_api_base_url("https://api.example.com");
    // Host names compare without regard to case, while a different port, scheme or longer host
    // name makes another origin.
    EXPECT_TRUE(DeviceSigningHttpClient::is_api_origin("https://API.Example.com/auth/x"));
    EXPECT_FALSE(DeviceSigningHttpClient::is_api_origin("https://api.example.com:444/auth/x"));
    EXPECT_FALSE(DeviceSigningHttpClient::is_api_origin("http://api.example.com/auth/x"));
    EXPECT_FALSE(DeviceSigningHttpClient::is_api_origin("https://api.example.com.evil/x"));
    set_api_base_url(std::string(default_api_base_url));
}
