/*
 * Tests the JSON layer from parsing through typed records to writing. The sample types below are
 * described to the library by JsonEnum and JsonRecord specialisations, and the tables then fix
 * what is accepted and the exact wording of each refusal. Other tests cover repeated keys under
 * the strict parser and under the one that keeps the last value, the limits on depth and number
 * size, and the distinction between integers and floats. Several cases make sure that string
 * contents from the input do not end up in error messages.
 */
#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace vh;

namespace {

enum class Mode { Dark, Light };

struct Inner {
    uint16_t port = 22;
    std::optional<std::string> icon;
};

// The initialisers matter to the tests: a field whose key is missing and allowed to be keeps the
// value given here, such as Mode::Dark or 1.5.
struct Outer {
    std::string name;
    Inner inner;
    std::vector<int32_t> list;
    Mode mode = Mode::Dark;
    double ratio = 1.5;
};

} // namespace

// The strings are the JSON spelling of each variant, and their order is the order in which an
// "unknown variant" message lists them.
template<>
struct vh::json::JsonEnum<Mode> {
    static constexpr std::array variants { std::pair { Mode::Dark, std::string_view("dark") },
                                           std::pair { Mode::Light, std::string_view("light") } };
};

template<>
struct vh::json::JsonRecord<Inner> {
    // Missing::Default lets "{}" read as a complete Inner with port 22. WriteNone::Skip concerns
    // writing: an empty icon leaves its key out instead of giving null.
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::make_tuple(json::field("port", &Inner::port, json::Missing::Default),
                                                   json::field("icon", &Inner::icon, json::Missing::Default,
                                                               json::WriteNone::Skip));
};

template<>
struct vh::json::JsonRecord<Outer> {
    // Only name and inner lack Missing::Default and so must be present. That is why an array of
    // two elements is long enough, while one with a single element fails for want of inner.
    static constexpr std::string_view name = "Outer";
    static constexpr auto fields = std::make_tuple(json::field("name", &Outer::name),
                                                   json::field("inner", &Outer::inner),
                                                   json::field("list", &Outer::list, json::Missing::Default),
                                                   json::field("mode", &Outer::mode, json::Missing::Default),
                                                   json::field("ratio", &Outer::ratio, json::Missing::Default));
};

TEST(Json, RecordReadErrors)
{
    struct Case {
        const char* name;
        std::string input;
        const char* error; // empty = success
    };
    // Skipped keys are still parsed in full, so a number too large for a double or too deep a
    // nesting is refused even under the unknown key "zzz". The depth limit counts the enclosing
    // object: 127 arrays inside it make 128 levels and pass, 200 do not. Wrong integers and floats
    // are quoted in the message, but a wrong string is named by type only, so "secret" does not
    // appear.
    const Case cases[] = {
        { "object", R"({"name":"a","inner":{}})", "" },
        { "unknown keys skipped", R"({"name":"a","zzz":[1,2],"inner":{"x":1}})", "" },
        { "missing required", R"({"inner":{}})", "missing field `name`" },
        { "duplicate key", R"({"name":"a","name":"b","inner":{}})", "duplicate field `name`" },
        { "nested duplicate", R"({"name":"a","inner":{"port":1,"port":2}})", "duplicate field `port`" },
        { "wrong type string", R"({"name":5,"inner":{}})", "invalid type: integer `5`, expected a string" },
        { "string value not echoed", R"({"name":"a","inner":{"port":"secret"}})", "invalid type: string, expected u16" },
        { "u16 overflow", R"({"name":"a","inner":{"port":70000}})", "invalid value: integer `70000`, expected u16" },
        { "u16 negative", R"({"name":"a","inner":{"port":-1}})", "invalid value: integer `-1`, expected u16" },
        { "u16 fraction", R"({"name":"a","inner":{"port":1.5}})", "invalid type: floating point `1.5`, expected u16" },
        { "record from null", R"({"name":"a","inner":null})", "invalid type: null, expected struct Inner" },
        { "record from string", R"("x")", "invalid type: string, expected struct Outer" },
        { "array form", R"(["a",[8080,null]])", "" },
        { "array too short", R"(["a"])", "invalid length 1, expected struct Outer with 5 elements" },
        { "array too long", R"(["a",{},[],"dark",1,2])", "invalid length 6, expected fewer elements in array" },
        { "unknown variant", R"({"name":"a","inner":{},"mode":"blue"})", "unknown variant, expected `dark` or `light`" },
        { "list element type", R"({"name":"a","inner":{},"list":[1,"x"]})", "invalid type: string, expected i32" },
        { "list not array", R"({"name":"a","inner":{},"list":{}})", "invalid type: map, expected a sequence" },
        { "variant as single-key map", R"({"name":"a","inner":{},"mode":{"light":null}})", "" },
        { "variant map with two keys", R"({"name":"a","inner":{},"mode":{"light":null,"dark":null}})",
          "invalid value: map, expected map with a single key" },
        { "variant map value not null", R"({"name":"a","inner":{},"mode":{"light":1}})",
          "invalid type: integer `1`, expected unit variant" },
        { "variant null", R"({"name":"a","inner":{},"mode":null})", "invalid type: null, expected string or map" },
        { "trailing text", R"({"name":"a","inner":{}} x)", "*" },
        { "truncated", R"({"name":"a")", "*" },
        { "number beyond a double", R"({"name":"a","inner":{},"ratio":1e400})", "number overflow parsing '1e400'" },
        { "negative number beyond a double", R"({"name":"a","inner":{},"zzz":-1e400})",
          "number overflow parsing '-1e400'" },
        { "nesting too deep", R"({"name":"a","inner":{},"zzz":)" + std::string(200, '[') + std::string(200, ']') + "}",
          "recursion limit exceeded" },
        { "nesting at the limit", R"({"name":"a","inner":{},"zzz":)" + std::string(127, '[') + std::string(127, ']') + "}",
          "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = json::from_text<Outer>(c.input);
        if (std::string_view(c.error).empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            // "*" stands for any error: the read must fail, but the wording is left open.
            if (std::string_view(c.error) != "*") {
                EXPECT_EQ(r.error().message(), c.error);
            }
        }
    }
}

// A hostile reply may hold one huge object: it reads in time linear in its size, in its order, and a repeated key
// is still found however far apart the two are.
TEST(Json, LargeObjectsKeepOrderAndCatchLateDuplicates)
{
    constexpr int count = 64000;
    std::string text = "{";
    // The closing brace is left off so that the same text can be finished in two ways, once as it
    // is and once with a repeated "k0" at the far end.
    for (int i = 0; i < count; ++i)
        text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
    auto value = json::parse(text + "}");
    ASSERT_TRUE(value.has_value()) << value.error().to_string();
    ASSERT_EQ(value->size(), size_t(count));
    int expected = 0;
    // Key and value are both compared with a running count, so a lost, moved or mixed-up member
    // fails at the first place where it differs.
    for (auto it = value->begin(); it != value->end(); ++it, ++expected) {
        ASSERT_EQ(it.key(), fmt::format("k{}", expected));
        ASSERT_EQ(it.value().get<int>(), expected);
    }
    auto repeated = json::parse(text + ",\"k0\":1}");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error().message(), "duplicate field `k0`");
}

// Documents read with the last of a repeated key winning: only the listed top-level keys must be unique.
TEST(Json, KeepingLastRefusesOnlyTheListedTopLevelKeys)
{
    constexpr std::array<std::string_view, 2> unique { "kind", "content" };
    struct Case {
        const char* name;
        const char* text;
        const char* written; // nullptr: refused with `error`
        const char* error;
    };
    // A repeated key keeps the position of its first appearance and takes the last value: z stays
    // ahead of a although its final value comes after it. The listed names are checked in the root
    // object only, so "kind" may repeat inside "content" or inside an array's elements.
    const Case cases[] = {
        { "nested repeat keeps first place, last value", R"({"content":{"z":1,"a":2,"z":{"deep":[3]}},"kind":"x"})",
          R"({"content":{"z":{"deep":[3]},"a":2},"kind":"x"})", nullptr },
        { "unlisted top-level repeat", R"({"other":1,"kind":"x","other":2})", R"({"other":2,"kind":"x"})", nullptr },
        { "listed key repeated", R"({"kind":"x","content":{},"kind":"y"})", nullptr, "duplicate field `kind`" },
        { "listed name nested is free", R"({"content":{"kind":1,"kind":2}})", R"({"content":{"kind":2}})", nullptr },
        { "array root", R"([{"kind":1,"kind":2}])", R"([{"kind":2}])", nullptr },
        { "broken text", R"({"kind":)", nullptr, "*" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = json::parse_keeping_last(c.text, unique);
        if (c.written) {
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
            EXPECT_EQ(json::write(*r), c.written);
        } else {
            ASSERT_FALSE(r.has_value());
            if (std::string_view(c.error) != "*") {
                EXPECT_EQ(r.error().message(), c.error);
            }
        }
    }
    // A repeat finds its first place without a search of the object: as many repeats as keys, all found.
    std::string text = "{";
    // The second round repeats every key of the first with the value 1. The result must therefore
    // have 64000 members, not 128000, with k0 still first and holding 1.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 64000; ++i)
            text += fmt::format("{}\"k{}\":{}", text.size() > 1 ? "," : "", i, round);
    auto value = json::parse_keeping_last(text + "}", unique);
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->size(), 64000u);
    EXPECT_EQ(value->begin().key(), "k0");
    EXPECT_EQ(value->begin().value().get<int>(), 1);
}

TEST(Json, ParseErrorsDoNotEchoInput)
{
    // The word sits in three places where a parser might quote it: as a bare token, in a string
    // that is never closed, and inside an array. Searching for "secr" also catches a message that
    // cuts the word short.
    for (const char* text : { R"({"x": secret})", R"({"x": "secret)", R"({"x": [1, secret]})" }) {
        SCOPED_TRACE(text);
        auto r = json::parse(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message().find("secr"), std::string::npos) << r.error().message();
        EXPECT_NE(r.error().message().find("parse error"), std::string::npos) << r.error().message();
    }
}

TEST(Json, DefaultsAndRoundTrip)
{
    // Leaves out port, list and mode to show their defaults, and gives the double field an
    // integer. The 2 is accepted and written back as 2.0, so the field stays a float in the
    // output.
    auto r = json::from_text<Outer>(R"({"name":"n","inner":{"icon":"i"},"ratio":2})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inner.port, 22);
    EXPECT_EQ(r->inner.icon, "i");
    EXPECT_EQ(r->ratio, 2.0);
    EXPECT_EQ(r->mode, Mode::Dark);
    EXPECT_EQ(json::to_text(*r), R"({"name":"n","inner":{"port":22,"icon":"i"},"list":[],"mode":"dark","ratio":2.0})");

    Outer o;
    o.name = "x";
    // With no icon the key disappears from the text, while the empty list is still written as [].
    o.inner.icon.reset();
    EXPECT_EQ(json::to_text(o), R"({"name":"x","inner":{"port":22},"list":[],"mode":"dark","ratio":1.5})");
}

TEST(Json, IntegersAndFloatsStayApart)
{
    // The last number is the largest unsigned 64-bit value. It must be written back digit for
    // digit, read as uint64_t and be refused as int64_t.
    auto v = json::parse(R"([1, 1.0, -1, 18446744073709551615])");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::write(*v), "[1,1.0,-1,18446744073709551615]");
    EXPECT_FALSE(json::from_value<int64_t>((*v)[3]).has_value());
    EXPECT_TRUE(json::from_value<uint64_t>((*v)[3]).has_value());
    // A float is refused for an integer field even when it has no fraction, as 1.0 here.
    EXPECT_FALSE(json::from_value<int32_t>((*v)[1]).has_value());
}

// Values built in memory hold a signed integer even when it is not negative; unsigned fields still read them.
TEST(Json, SignedValuesBuiltInMemoryReadAsUnsigned)
{
    // Assigning an int stores a signed number, so these reads go through a range check: 22 fits,
    // 70000 is above the 65535 of a uint16_t, and -1 is below zero.
    json::Value v;
    v["port"] = 22;
    v["big"] = 70000;
    v["negative"] = -1;
    auto port = json::from_value<uint16_t>(v["port"]);
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(*port, 22);
    EXPECT_EQ(json::from_value<uint16_t>(v["big"]).error().message(), "invalid value: integer `70000`, expected u16");
    EXPECT_EQ(json::from_value<uint16_t>(v["negative"]).error().message(), "invalid value: integer `-1`, expected u16");
    // The fallback of 0 differs from the expected 22, so a failed read cannot pass unnoticed.
    EXPECT_EQ(json::from_value<uint64_t>(v["port"]).value_or(0), 22u);
}

TEST(Json, WriterReplacesInvalidUtf8)
{
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would become part of it. The lone 0xff is not valid UTF-8; the writer puts U+FFFD in its
    // place, which is the bytes EF BF BD, and does not fail.
    json::Value v = std::string("a\xff" "b");
    EXPECT_EQ(json::write(v), "\"a\xEF\xBF\xBD" "b\"");
}
