/*
 * Checks how optional values are read from JSON, both from text and from a value already parsed.
 * Null gives a successful read with nothing in it, and other input goes to the reader of the inner
 * type, whose error must come through unchanged. The records below exist to run the same rule on
 * structs and on their optional members. Results therefore have two layers: the outer one tells
 * whether reading worked, the inner one whether a value was there.
 */
#include "base/json.h"
#include "base/uuid.h"

#include <gtest/gtest.h>

using namespace vh;

namespace {

struct ServerVaultItem {
    Uuid id;
    std::string blob;
    bool is_deleted = false;
    int64_t version = 0;
};

struct SidecarCompleteResult {
    uint64_t request_id = 0;
    std::vector<std::string> suggestions;
};

struct SidecarLine {
    std::optional<uint64_t> id;
    std::optional<SidecarCompleteResult> result;
};

} // namespace

// The tuple's order matters as well as its keys: a record may also be given as an array, whose
// elements are matched to the fields by position. The name shows up in type errors, as in
// "expected struct ServerVaultItem".
template<>
struct vh::json::JsonRecord<ServerVaultItem> {
    static constexpr std::string_view name = "ServerVaultItem";
    static constexpr auto fields = std::make_tuple(
        json::field("id", &ServerVaultItem::id), json::field("blob", &ServerVaultItem::blob),
        json::field("is_deleted", &ServerVaultItem::is_deleted), json::field("version", &ServerVaultItem::version));
};

template<>
struct vh::json::JsonRecord<SidecarCompleteResult> {
    static constexpr std::string_view name = "SidecarCompleteResult";
    // The JSON key is "requestId" although the member is request_id; the string given here is what
    // counts when reading.
    static constexpr auto fields = std::make_tuple(json::field("requestId", &SidecarCompleteResult::request_id),
                                                   json::field("suggestions", &SidecarCompleteResult::suggestions));
};

template<>
struct vh::json::JsonRecord<SidecarLine> {
    static constexpr std::string_view name = "SidecarLine";
    // Neither field names a rule for a missing key. Being std::optional is enough for the key to
    // be left out, as the "{}" case below shows.
    static constexpr auto fields = std::make_tuple(json::field("id", &SidecarLine::id),
                                                   json::field("result", &SidecarLine::result));
};

TEST(JsonOptional, FromText)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<uint64_t> expected;
        const char* error; // empty: reads
    };
    const Case cases[] = {
        { "null", "null", std::nullopt, "" },
        { "tab and line feed before null", "\t\nnull", std::nullopt, "" },
        { "white space after null", "null \r\n", std::nullopt, "" },
        { "value", "42", 42u, "" },
        { "value after white space", " \t42", 42u, "" },
        { "ends after n, u, l", "nul", std::nullopt, "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" },
        { "ends after white space and n, u", " \tnu", std::nullopt, "parse error at line 1, column 3: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" },
        { "ends after n", "n", std::nullopt, "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" },
        { "capital L", "nuL", std::nullopt, "parse error at line 1, column 3: syntax error while parsing value - invalid literal" },
        { "capital L after a line feed", "\n nuLl", std::nullopt, "parse error at line 2, column 4: syntax error while parsing value - invalid literal" },
        { "nil", "nil", std::nullopt, "parse error at line 1, column 2: syntax error while parsing value - invalid literal" },
        { "trailing after null", "null x", std::nullopt, "parse error at line 1, column 6: syntax error while parsing value - invalid literal; expected end of input" },
        { "wrong kind", "\"5\"", std::nullopt, "invalid type: string, expected u64" },
        { "negative", "-1", std::nullopt, "invalid value: integer `-1`, expected u64" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = json::read_optional<uint64_t>(c.text);
        // The error is never a null pointer in this table, so looking at its first character is
        // enough to tell a failing case from a reading one.
        if (*c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        // Compares optional with optional: the null cases pass only if the result is empty, and a
        // value of 0 would not do.
        EXPECT_EQ(*r, c.expected);
    }
    // Empty input is the inner reader's business (it fails).
    EXPECT_FALSE(json::read_optional<uint64_t>("").has_value());
    // White space alone counts as empty input and not as an absent value, even for a string.
    EXPECT_FALSE(json::read_optional<std::string>("  ").has_value());
}

TEST(JsonOptional, FromTextRecord)
{
    // The leading space makes sure that null is recognised after white space for a record too. The
    // first check is on the read, the second on the absent value.
    auto none = json::read_optional<SidecarCompleteResult>(" null");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    auto some = json::read_optional<SidecarCompleteResult>(R"({"requestId":7,"suggestions":["ls"]})");
    ASSERT_TRUE(some.has_value());
    ASSERT_TRUE(some->has_value());
    EXPECT_EQ((*some)->request_id, 7u);

    // A record's optional members go by the same rule: null or a missing key is absent, a wrong kind is the inner
    // reader's error.
    auto line = json::from_text<SidecarLine>(R"({"id":null,"result":null})");
    ASSERT_TRUE(line.has_value()) << line.error().to_string();
    EXPECT_FALSE(line->id.has_value());
    EXPECT_FALSE(line->result.has_value());
    auto missing = json::from_text<SidecarLine>("{}");
    ASSERT_TRUE(missing.has_value()) << missing.error().to_string();
    EXPECT_FALSE(missing->result.has_value());
    // The empty suggestions array is a present value, so the result must be filled in here, unlike
    // with null above.
    auto answered = json::from_text<SidecarLine>(R"({"id":3,"result":{"requestId":3,"suggestions":[]}})");
    ASSERT_TRUE(answered.has_value()) << answered.error().to_string();
    EXPECT_EQ(answered->id, 3u);
    ASSERT_TRUE(answered->result.has_value());
    auto wrong = json::from_text<SidecarLine>(R"({"id":"3"})");
    ASSERT_FALSE(wrong.has_value());
    // Only part of the text is compared, since to_string may put more around the message than the
    // inner reader's own words.
    EXPECT_NE(wrong.error().to_string().find("invalid type: string, expected u64"), std::string::npos)
        << wrong.error().to_string();
}

TEST(JsonOptional, FromValue)
{
    const std::string uuid_text = "0190a5d2-7c1e-7b3a-8f00-112233445566";
    struct Case {
        const char* name;
        json::Value value;
        bool present;
        const char* error;
    };
    const Case cases[] = {
        { "null uuid", nullptr, false, "" },
        { "uuid", json::Value(uuid_text), true, "" },
        { "uuid as a number", json::Value(5), false, "invalid type: integer `5`, expected a formatted UUID string" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and the reader is handed its value by move, so each case works on a
        // copy.
        auto v = c.value;
        auto r = json::read_optional_value<Uuid>(std::move(v));
        if (*c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->has_value(), c.present);
    }

    // A number is not turned into text: optional strings are as strict as plain ones.
    auto text = json::read_optional_value<std::string>(json::Value(3));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "invalid type: integer `3`, expected a string");

    auto no_item = json::read_optional_value<ServerVaultItem>(json::Value(nullptr));
    ASSERT_TRUE(no_item.has_value());
    EXPECT_FALSE(no_item->has_value());
    auto item_string = json::read_optional_value<ServerVaultItem>(json::Value("item"));
    ASSERT_FALSE(item_string.has_value());
    EXPECT_EQ(item_string.error().message(), "invalid type: string, expected struct ServerVaultItem");
    // In array form the elements fill id, blob, is_deleted and version in that order, so the final
    // 3 must arrive in version.
    auto item = json::read_optional_value<ServerVaultItem>(
        json::Value::array({ uuid_text, "blob", false, 3 }));
    ASSERT_TRUE(item.has_value()) << item.error().to_string();
    EXPECT_EQ((*item)->version, 3);
}
