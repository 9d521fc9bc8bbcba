/*
 * Checks how an item's plaintext is read and written as a `kind` and `content` pair, and how the
 * decoded items are kept in lists per kind. Text goes through decode_payload, and the resulting
 * kind and content go on to VaultItems::upsert_item, which turns the content into a typed record
 * or returns an error. Most messages are compared word for word, so new wording in a reader shows
 * up here. The last test chains both stages over thousands of randomly edited texts.
 */
#include "app/vault/payload.h"
#include "app/vault/vault_items.h"

#include "base/log.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace payload_test {

namespace {

// A valid host record is the wrong shape for a key: `name` is present, so the key reader gets as
// far as `key_type` before it fails.
const char* host_json = R"({"name":"web","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})";

// Only the last byte is set, so id_of(7) prints as 00000000-0000-0000-0000-000000000007. Numbers
// above 255 would wrap onto smaller ids.
Uuid id_of(int n)
{
    std::array<uint8_t, 16> b {};
    b[15] = static_cast<uint8_t>(n);
    return Uuid(b);
}

// Collects log records for the test's duration.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture()
    {
        // The sink holds `this`, so the capture must stay at one address while installed. The
        // destructor body takes the sink out before `lines` is destroyed.
        log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
            lines.push_back(std::string(target) + " " + std::string(message));
        });
    }
    ~LogCapture() { log::set_sink(nullptr); }
};

} // namespace

TEST(Payload, KindTags)
{
    // The order mirrors the numeric values of VaultItemKind, 0 to 7, so reordering the enumerators
    // breaks this table.
    const char* tags[] = { "ssh_host", "ssh_host_group", "ssh_identity", "ssh_key", "ssh_known_host", "snippet",
                           "snippet_package", "user_preferences" };
    for (uint8_t i = 0; i < 8; ++i) {
        auto kind = static_cast<VaultItemKind>(i);
        EXPECT_EQ(kind_tag(kind), tags[i]);
        EXPECT_EQ(*kind_from_tag(tags[i]), kind);
    }
    EXPECT_EQ(kind_from_tag("SSH_HOST").error().message(),
              "unknown variant `SSH_HOST`, expected one of `ssh_host`, `ssh_host_group`, `ssh_identity`, `ssh_key`, "
              "`ssh_known_host`, `snippet`, `snippet_package`, `user_preferences`");
}

TEST(Payload, DecodeCases)
{
    struct Case {
        const char* name;
        const char* text;
        const char* error; // "" = decodes
    };
    // Members may come in either order and unknown ones are skipped even when repeated, but a
    // second `kind` or `content` is refused. The array form needs exactly two elements. The kind
    // must be a plain string, so a map such as {"ssh_key":null} fails.
    const Case cases[] = {
        { "object", R"({"kind":"ssh_host","content":{"a":1}})", "" },
        { "content first", R"( {"content":{"a":1},"kind":"snippet"} )", "" },
        { "extra member", R"({"kind":"snippet","x":[1],"content":1,"x":2})", "" },
        { "kind as map", R"({"kind":{"ssh_key":null},"content":1})", "invalid type: map, expected a string" },
        { "kind null", R"({"kind":null,"content":1})", "invalid type: null, expected a string" },
        { "array", R"(["ssh_host",{"a":1}])", "" },
        { "array of one", R"(["ssh_host"])", "invalid length 1, expected struct EncryptedVaultItemPayload with 2 elements" },
        { "array of three", R"(["ssh_host",1,2])", "invalid length 3, expected fewer elements in array" },
        { "missing kind", R"({"content":1})", "missing field `kind`" },
        { "missing content", R"({"kind":"snippet"})", "missing field `content`" },
        { "repeated kind", R"({"kind":"snippet","kind":"snippet","content":1})", "duplicate field `kind`" },
        { "repeated content", R"({"kind":"snippet","content":1,"content":2})", "duplicate field `content`" },
        { "capital tag", R"({"kind":"SNIPPET","content":1})",
          "unknown variant `SNIPPET`, expected one of `ssh_host`, `ssh_host_group`, `ssh_identity`, `ssh_key`, "
          "`ssh_known_host`, `snippet`, `snippet_package`, `user_preferences`" },
        { "tag with a space", R"({"kind":"snippet ","content":1})",
          "unknown variant `snippet `, expected one of `ssh_host`, `ssh_host_group`, `ssh_identity`, `ssh_key`, "
          "`ssh_known_host`, `snippet`, `snippet_package`, `user_preferences`" },
        { "kind number", R"({"kind":3,"content":1})", "invalid type: integer `3`, expected a string" },
        { "string", R"("ssh_host")", "invalid type: string, expected struct EncryptedVaultItemPayload" },
        { "trailing", R"({"kind":"snippet","content":1} {})", "*" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = decode_payload(c.text);
        if (*c.error == 0) {
            // The streamed part is evaluated only when the expectation fails, so r.error() is not
            // touched on a decoded result.
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            // `*` asks only that decoding fail and leaves the wording open.
            if (std::string_view(c.error) != "*") {
                EXPECT_EQ(r.error().message(), c.error);
            }
        }
    }
}

TEST(Payload, EncodeIsCompactKindFirstAndRoundTrips)
{
    auto decoded = *decode_payload(R"({"content":{"z":1,"a":"ä","z":2},"kind":"snippet"})");
    EXPECT_EQ(decoded.kind, VaultItemKind::Snippet);
    // A repeated content key keeps its first place and its last value.
    EXPECT_EQ(encode_payload(decoded), R"({"kind":"snippet","content":{"z":2,"a":"ä"}})");
    auto again = *decode_payload(encode_payload(decoded));
    EXPECT_EQ(again.kind, decoded.kind);
    // Comparing the written text makes member order count as well as the values.
    EXPECT_EQ(json::write(again.content), json::write(decoded.content));
    EXPECT_TRUE(encode_payload(VaultItemKind::UserPreferences, json::Value::object())
                    .starts_with(R"({"kind":"user_preferences","content")"));
}

TEST(VaultItems, UpsertKeepsPlaceAndRemoveKeepsOrder)
{
    VaultItems items;
    ASSERT_TRUE(items.upsert_item(VaultItemKind::Snippet, id_of(1), *json::parse(R"({"name":"a","text":"1"})")));
    ASSERT_TRUE(items.upsert_item(VaultItemKind::Snippet, id_of(2), *json::parse(R"({"name":"b","text":"2"})")));
    ASSERT_TRUE(items.upsert_item(VaultItemKind::Snippet, id_of(3), *json::parse(R"({"name":"c","text":"3"})")));
    ASSERT_TRUE(items.upsert_item(VaultItemKind::Snippet, id_of(1), *json::parse(R"({"name":"A","text":"1"})")));
    ASSERT_EQ(items.snippets().size(), 3u);
    EXPECT_EQ(items.snippets()[0].record.name, "A");

    // Only the first call removes anything. Id 9 is unknown, and id 1 exists as a snippet but not
    // under the other two kinds, so a removal must match both kind and id.
    items.remove_item(VaultItemKind::Snippet, id_of(2));
    items.remove_item(VaultItemKind::Snippet, id_of(9));
    items.remove_item(VaultItemKind::SshHost, id_of(1));
    items.remove_item(VaultItemKind::UserPreferences, id_of(1));
    ASSERT_EQ(items.snippets().size(), 2u);
    EXPECT_EQ(items.snippets()[0].id, id_of(1));
    EXPECT_EQ(items.snippets()[1].id, id_of(3));
    // Positions after a removal stay right for later replacements.
    ASSERT_TRUE(items.upsert_item(VaultItemKind::Snippet, id_of(3), *json::parse(R"({"name":"C","text":"3"})")));
    // Id 3 moved from position 2 to position 1 when id 2 went; a position remembered from before
    // would miss it.
    EXPECT_EQ(items.snippets()[1].record.name, "C");

    ASSERT_TRUE(items.upsert_item(VaultItemKind::UserPreferences, id_of(5), json::Value::object()));
    // The two snippets are counted and the preferences just stored are not.
    EXPECT_EQ(items.size(), 2u);
}

TEST(VaultItems, WrongShapeIsLoggedWithoutContent)
{
    LogCapture capture;
    VaultItems items;
    auto r = items.upsert_item(VaultItemKind::SshKey, id_of(7), *json::parse(host_json));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "missing field `key_type`");
    EXPECT_TRUE(items.keys().empty());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "vornhale::services::vault::types failed to deserialize "
                                "vornhale::services::vault::types::SshKey (id=00000000-0000-0000-0000-000000000007): "
                                "missing field `key_type`");
}

TEST(Payload, MangledTextNeverCrashesTheReaders)
{
    // Damaged or hostile plaintexts: every read ends in a value or an error, and the lists stay consistent.
    const std::string seed = R"({"kind":"ssh_host","content":{"name":"web","hostname":"h","port":22,"os":null,)"
                             R"("group_id":"0194f1c0-1111-7000-8000-000000000001","auth":{"type":"Key",)"
                             R"("key_id":"0194f1c0-1111-7000-8000-000000000002","username":"u"}}})";
    // The array ends in a NUL, which `sizeof alphabet - 1` keeps out of the draw.
    const char alphabet[] = "{}[]\":,0123456789-.eEtrufalsn \\u00ZzKeyIdentityPasswordssh_host";
    // A fixed start value gives the same texts on each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245 + 12345;
        return state >> 8;
    };
    VaultItems items;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            // `at` may equal the text's length. That is a valid place to insert, but not to erase
            // or overwrite, hence the checks in the other two cases.
            size_t at = next() % (text.size() + 1);
            switch (next() % 3) {
            case 0: text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
            }
        }
        auto payload = decode_payload(text);
        // Most edits may end in an error, which is fine; the upsert result is dropped for the same
        // reason.
        if (payload)
            (void)items.upsert_item(payload->kind, id_of(round % 7), std::move(payload->content));
    }
    // `round % 7` yields ids 0 to 6, and a repeated id replaces its entry within a kind instead of
    // adding one.
    EXPECT_LE(items.size(), 7u);
}

} // namespace payload_test
