/*
 * Covers the text forms a UUID is read from, the error texts for bad input, and the version,
 * variant and ordering of newly made ids.
 */
#include "base/uuid.h"

#include "base/json.h"

#include <gtest/gtest.h>
#include <set>

using namespace vh;

TEST(Uuid, ParsesEveryTextForm)
{
    const char* forms[] = {
        "67e55044-10b1-426f-9247-bb680e5fe0c8",
        "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "67e5504410b1426f9247bb680e5fe0c8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
    };
    for (auto f : forms) {
        SCOPED_TRACE(f);
        auto id = Uuid::parse(f);
        ASSERT_TRUE(id.has_value()) << id.error().message();
        EXPECT_EQ(id->to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    }
    // In turn: empty, one digit short, a letter where a hyphen belongs, a digit that is not hex,
    // and an opening brace without its partner.
    const char* bad[] = { "", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044x10b1-426f-9247-bb680e5fe0c8",
                          "g7e55044-10b1-426f-9247-bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8" };
    for (auto b : bad) {
        SCOPED_TRACE(b);
        auto id = Uuid::parse(b);
        ASSERT_FALSE(id.has_value());
        EXPECT_TRUE(id.error().message().starts_with("UUID parsing failed: "));
        // `g7e5` begins the fourth bad text, so finding it would mean the error quotes its input.
        EXPECT_EQ(id.error().message().find("g7e5"), std::string::npos);
    }
}

TEST(Uuid, JsonCodecExpectation)
{
    auto r = json::from_value<Uuid>(json::Value(5));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid type: integer `5`, expected a formatted UUID string");
}

TEST(Uuid, Version7IsOrderedAndVersioned)
{
    std::vector<Uuid> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(Uuid::new_v7());
    // The loop can make many ids within one millisecond, so strict order there rests on the
    // counter, not the clock.
    for (size_t i = 1; i < ids.size(); ++i)
        ASSERT_LT(ids[i - 1], ids[i]);
    EXPECT_EQ(ids[0].version(), 7);
    EXPECT_EQ(ids[0].bytes()[8] & 0xc0, 0x80);
    EXPECT_EQ(Uuid::new_v4().version(), 4);
    // This time fills all 48 bits, so it appears whole as the first twelve hex digits, followed by
    // the version digit.
    auto at = Uuid::new_v7_at(0x0123456789ab);
    EXPECT_TRUE(at.to_string().starts_with("01234567-89ab-7"));
}
