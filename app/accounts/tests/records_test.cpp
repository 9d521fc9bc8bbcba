#include "app/accounts/api_records.h"
#include "app/accounts/auth_flows.h"
#include "app/accounts/key_material.h"
#include "app/http/api.h"
#include "vornhale_core/crypto/protected_string.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

template<typename R>
Result<R> parse(std::string_view text)
{
    return parse_json_response<R>(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string numbers(size_t count)
{
    std::string out = "[";
    for (size_t i = 0; i < count; ++i)
        out += (i ? "," : "") + std::to_string(i);
    return out + "]";
}

const std::string success_fields = R"("user_id":"0190a0b1-c2d3-7e4f-8a9b-0c1d2e3f4a5b","username":"alice",)"
                                   R"("avatar_color":"#fff","created_at":"2025-03-04T05:06:07.25+01:00",)"
                                   R"("device_token":)" + numbers(32) +
                                   R"(,"vault":{"id":"0190a0b1-c2d3-7e4f-8a9b-0c1d2e3f4a5c","name":[1],"key":[]})";

} // namespace

TEST(AccountRecords, KdfParams)
{
    struct Case {
        std::string body;
        bool ok;
    };
    auto with = [](std::string salt, std::string memory) {
        return R"({"salt":)" + salt + R"(,"memory":)" + memory + R"(,"iterations":0,"parallelism":0})";
    };
    const Case cases[] = {
        { with(numbers(32), "4294967295"), true },
        { with(numbers(31), "1"), false },
        { with(numbers(33), "1"), false },
        { with(numbers(32), "4294967296"), false },
        { with(numbers(32), "-1"), false },
        { with(numbers(32), "1.5"), false },
        { with(numbers(32), "1e3"), false },
        { with(numbers(32), "\"7\""), false },
        { with("\"AAEC\"", "1"), false },
        { with(numbers(32), "1") + "  \n", true },
        { with(numbers(32), "1") + "{}", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = parse<LoginKdfParams>(c.body);
        EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().to_string());
    }
}

TEST(AccountRecords, LoginResponseVariants)
{
    struct Case {
        const char* name;
        std::string body;
        int expected; // 0 totp, 1 success, -1 error
    };
    const Case cases[] = {
        { "totp only", R"({"mfa_state_id":"m1"})", 0 },
        { "totp wins over success", "{" + success_fields + R"(,"mfa_state_id":"m1"})", 0 },
        { "null mfa is success", "{" + success_fields + R"(,"mfa_state_id":null})", 1 },
        { "success with extras", "{" + success_fields + R"(,"extra":{"deep":[1,{"x":null}]}})", 1 },
        { "numeric mfa without success", R"({"mfa_state_id":5})", -1 },
        { "duplicate user_id", "{" + success_fields + R"(,"user_id":"0190a0b1-c2d3-7e4f-8a9b-0c1d2e3f4a5b"})", -1 },
        { "not an object", "[]", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse<LoginResponse>(c.body);
        if (c.expected < 0) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(static_cast<int>(r->value.index()), c.expected);
    }
}

TEST(AccountRecords, SuccessReplyFields)
{
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::optional<std::string> avatar;
    };
    const Case cases[] = {
        { "avatar missing", "{" + success_fields + "}", true, std::nullopt },
        { "avatar null", "{" + success_fields + R"(,"avatar_url":null})", true, std::nullopt },
        { "avatar text", "{" + success_fields + R"(,"avatar_url":"a.png"})", true, "a.png" },
        { "avatar number", "{" + success_fields + R"(,"avatar_url":5})", false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse<LoginSuccessResponse>(c.body);
        ASSERT_EQ(r.has_value(), c.ok);
        if (r) {
            EXPECT_EQ(r->avatar_url, c.avatar);
        }
    }
    auto braces = success_fields;
    braces.replace(braces.find("\"0190a0b1-c2d3-7e4f-8a9b-0c1d2e3f4a5b\""), 38,
                   "\"{0190A0B1-C2D3-7E4F-8A9B-0C1D2E3F4A5B}\"");
    auto r = parse<LoginSuccessResponse>("{" + braces + "}");
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r->user_id.to_string(), "0190a0b1-c2d3-7e4f-8a9b-0c1d2e3f4a5b");
    // The created time is converted to UTC.
    EXPECT_EQ(json::to_text(r->created_at), "\"2025-03-04T04:06:07.250Z\"");
}

TEST(AccountRecords, RequestsAreWrittenCompactInOrder)
{
    DeviceInfo device { std::vector<uint8_t>(16, 1), "Linux", "host", "0.1.3", std::string(88, 'A') };
    EXPECT_EQ(json::to_text(device),
              R"({"fingerprint":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1],"os":"Linux","name":"host","version":"0.1.3",)"
              R"("signing_public_key":")" + std::string(88, 'A') + "\"}");
    EXPECT_EQ(json::to_text(LoginTotpRequest { "m\"1", "12\n34" }), R"({"mfa_state_id":"m\"1","code":"12\n34"})");
    EXPECT_EQ(json::to_text(ResetStartRequest { "t", {} }), R"({"token":"t","opaque_registration_request":[]})");
}

TEST(AccountKeyMaterial, ServerCostsAreBoundedBeforeAnyWork)
{
    std::array<uint8_t, 32> salt {};
    struct Case {
        uint32_t memory, iterations, parallelism;
    };
    // Far too cheap (a guessable key) or far too costly (a machine brought down by a hostile server).
    const Case refused[] = { { 7, 2, 1 }, { 19456, 0, 1 }, { 19456, 2, 0 }, { 0xFFFFFFFFu, 2, 1 }, { 19456, 2, 1u << 24 } };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.memory);
        EXPECT_FALSE(derive_login_key_material("pw", salt, c.memory, c.iterations, c.parallelism).has_value());
    }
    auto material = derive_login_key_material("pw", salt, 19456, 2, 1);
    ASSERT_TRUE(material.has_value()) << material.error().to_string();
    auto opened = core::open_protected_string(material->account_key, account_labels::unlock_verification,
                                              material->verification_blob);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::string(opened->begin(), opened->end()), account_labels::verification_plaintext);
    EXPECT_EQ(local_vault_key_label(Uuid()).size(), 52u);
}

TEST(SignInIdentifier, TrimsUnicodeWhiteSpaceAndLowerCases)
{
    struct Case {
        const char* name;
        std::string typed;
        std::string sent;
    };
    const std::vector<Case> cases {
        { "ascii", "  Alice@Example.ORG ", "alice@example.org" },
        { "no-break spaces", "\u00a0ada@example.test\u00a0", "ada@example.test" },
        { "ideographic space and tab", "\u3000\tBob\u2003", "bob" },
        { "non-ascii capitals", "\u00c4DA@EXAMPLE.TEST", "\u00e4da@example.test" },
        { "greek", "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3", "\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03c5\u03c3" },
        { "inner blank kept", "a b", "a b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_identifier(c.typed), c.sent);
    }
}
