/*
 * Pins the JSON that the sync exchanges with the server, without a server or a database. Requests
 * are compared as exact text and read back, responses are decoded from literal text with good and
 * bad shapes, and error bodies go through parse_api_error before the parsers for particular
 * conflict codes look at them.
 */
#include "app/sync/sync_bodies.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// Views the text without copying it, so the characters must outlive the span; the callers here
// pass string literals.
std::span<const uint8_t> bytes(std::string_view text)
{
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

const Uuid vault = *Uuid::parse("0194f1c0-0000-7000-8000-00000000aaaa");
const Uuid op1 = *Uuid::parse("0194f1c0-0000-7000-8000-000000000001");
const Uuid item1 = *Uuid::parse("0194f1c0-0000-7000-8000-000000000011");

TEST(SyncBodies, PushRequestShape)
{
    // The comparison is on text, so member order and spacing count as well. Each op is an object
    // whose single key names its kind, and a blob is an array of numbers: bytes 1 and 2 become
    // [1,2].
    PushRequest request { vault, {} };
    request.ops.push_back(PushOp { PushOp::Kind::Upsert, op1, item1, -1, UpsertPayload { { 1, 2 } } });
    // The empty payload given here must not show up: a Delete is written without a payload member.
    request.ops.push_back(PushOp { PushOp::Kind::Delete, op1, item1, 4, {} });
    EXPECT_EQ(json::to_text(request),
              R"({"vault_id":"0194f1c0-0000-7000-8000-00000000aaaa","ops":[)"
              R"({"Upsert":{"id":"0194f1c0-0000-7000-8000-000000000001","item_id":"0194f1c0-0000-7000-8000-000000000011","base_version":-1,"payload":{"blob":[1,2]}}},)"
              R"({"Delete":{"id":"0194f1c0-0000-7000-8000-000000000001","item_id":"0194f1c0-0000-7000-8000-000000000011","base_version":4}}]})");
    auto back = json::from_text<PushRequest>(json::to_text(request));
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(back->ops[1].kind, PushOp::Kind::Delete);
    EXPECT_EQ(back->ops[0].payload.blob, (std::vector<uint8_t> { 1, 2 }));
    // An op with an unknown kind is refused, and so is one that names two kinds at once.
    EXPECT_FALSE(json::from_text<PushOp>(R"({"Move":{}})").has_value());
    EXPECT_FALSE(json::from_text<PushOp>(R"({"Upsert":{},"Delete":{}})").has_value());
}

TEST(SyncBodies, PullResponseAndExtraFields)
{
    // Carries two members the types do not know, "x" inside the profile and "extra" on the page;
    // decoding has to pass over both. The profile also leaves out avatar_url, which must read as
    // absent.
    auto page = json::from_text<PullResponse>(
        R"({"items":[{"id":"0194f1c0-0000-7000-8000-000000000011","blob":[9],"is_deleted":false,"version":3,)"
        R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"}],"next_version":3,)"
        R"("latest_version":5,"has_more":true,"profile":{"username":"u","avatar_color":"red","x":[]},"extra":1})");
    ASSERT_TRUE(page.has_value()) << page.error().to_string();
    EXPECT_EQ(page->items.size(), 1u);
    EXPECT_TRUE(page->has_more);
    ASSERT_TRUE(page->profile.has_value());
    EXPECT_EQ(page->profile->username, "u");
    EXPECT_FALSE(page->profile->avatar_url.has_value());
    // A null (or left out) profile is no profile; a null avatar is no avatar; a profile of the wrong shape fails.
    struct Case {
        // nullptr leaves the member out of the page altogether, while the text "null" writes it as
        // a JSON null.
        const char* profile;
        const char* error; // empty: decodes
        bool has_profile = false;
    } cases[] = {
        { nullptr, "" },
        { "null", "" },
        { R"({"username":"u","avatar_color":"c","avatar_url":null})", "", true },
        { R"({"avatar_url":"a.png","avatar_color":"c","username":"u"})", "", true },
        { R"("u")", "invalid type: string, expected struct SyncUserProfile" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "missing");
        std::string text = R"({"items":[],"next_version":0,"latest_version":0,"has_more":false)";
        // The comma is added together with the member, and the closing brace only at the decode,
        // so the text is valid JSON with or without a profile.
        if (c.profile)
            text += std::string(R"(,"profile":)") + c.profile;
        auto read = json::from_text<PullResponse>(text + "}");
        if (!*c.error) {
            ASSERT_TRUE(read.has_value()) << read.error().to_string();
            EXPECT_EQ(read->profile.has_value(), c.has_profile);
            continue;
        }
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().to_string(), c.error);
    }
    // One item that does not decode fails the whole page instead of being skipped.
    EXPECT_FALSE(json::from_text<PullResponse>(R"({"items":[{"id":"nope"}],"next_version":1,"latest_version":1,"has_more":false})")
                     .has_value());
}

TEST(SyncBodies, DeviceRefreshTokenMustBe32Bytes)
{
    // Builds a JSON array that repeats one number: token(3, 7) gives [7,7,7].
    auto token = [](size_t n, int value) {
        std::string out = "[";
        for (size_t i = 0; i < n; ++i)
            out += (i ? "," : "") + std::to_string(value);
        return out + "]";
    };
    struct Case {
        size_t n;
        int value;
        // 31 and 33 sit on either side of the accepted length. The last case has the right length,
        // but 256 is one more than a byte can hold.
        bool valid;
    } cases[] = { { 32, 7, true }, { 31, 7, false }, { 33, 7, false }, { 32, 256, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto r = json::from_text<DeviceRefreshResponse>(R"({"device_token":)" + token(c.n, c.value) +
                                                        R"(,"expires_at":"2025-01-31T09:05:07Z"})");
        EXPECT_EQ(r.has_value(), c.valid);
    }
}

TEST(SyncBodies, ErrorBodies)
{
    // A body that is not JSON still gives an error value, only with code, message and body all
    // empty.
    auto plain = parse_api_error(500, bytes("not json"));
    EXPECT_FALSE(plain.code || plain.message || plain.body);
    // Valid JSON with numbers where strings belong: both members read as absent.
    auto numbers = parse_api_error(400, bytes(R"({"code":1,"message":2})"));
    EXPECT_FALSE(numbers.code || numbers.message);

    auto conflict = parse_api_error(409, bytes(R"({"code":"vault_sync_conflict","item_id":"0194f1c0-0000-7000-8000-000000000011","item":null})"));
    // The result has two layers: the outer one is set when the code is the one this parser
    // handles, the inner one when the rest of the body decodes. A null item is still a decoded
    // conflict, one without the server's copy.
    auto parsed = parse_sync_conflict(conflict);
    ASSERT_TRUE(parsed && parsed->has_value());
    EXPECT_EQ((*parsed)->item_id, item1);
    EXPECT_FALSE((*parsed)->item.has_value());
    // Another parser's code leaves even the outer layer empty.
    EXPECT_FALSE(parse_history_compacted(conflict).has_value());

    // The code matches but "x" is no UUID, so the outer layer is set and the inner one is not. A
    // caller can thus tell a malformed conflict from a different error.
    auto broken = parse_api_error(409, bytes(R"({"code":"vault_sync_conflict","item_id":"x"})"));
    ASSERT_TRUE(parse_sync_conflict(broken).has_value());
    EXPECT_FALSE(parse_sync_conflict(broken)->has_value());

    auto compacted = parse_api_error(409, bytes(R"({"code":"vault_history_compacted","min_retained_version":4,"latest_version":9,"message":"gone"})"));
    auto history = parse_history_compacted(compacted);
    ASSERT_TRUE(history && history->has_value());
    EXPECT_EQ((*history)->min_retained_version, 4);
    EXPECT_EQ(compacted.message, "gone");

    // The version -1, which load_sync_checkpoint gives for a vault without a checkpoint, goes into
    // the path as it is, minus sign included.
    EXPECT_EQ(pull_path(vault, -1), "vaults/pull/0194f1c0-0000-7000-8000-00000000aaaa/-1");
}

} // namespace
} // namespace vh::app
