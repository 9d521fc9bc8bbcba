#include "base/json.h"
#include "base/secret_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

namespace vh {
namespace {

// Whether the bytes [p, p + n) still hold any byte other than zero.
bool any_nonzero(const char* p, size_t n)
{
    return std::any_of(p, p + n, [](char c) { return c != 0; });
}

// Short texts live inside the object, long ones on the heap; both are wiped where the string still owns the bytes.
TEST(SecretString, WipeOverwritesTheBufferItKeeps)
{
    const std::string_view texts[] = { "pw", "a private key longer than the small buffer" };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        SecretString secret { text };
        const char* before = secret.data();
        secret.wipe();
        EXPECT_TRUE(secret.empty());
        ASSERT_EQ(secret.data(), before); // the buffer is kept, so reading it is reading our own memory
        EXPECT_FALSE(any_nonzero(before, text.size()));
    }
}

TEST(SecretString, MovedFromAndReplacedValuesLeaveNothingBehind)
{
    SecretString from { "hunter2" };
    const char* small = from.data();
    SecretString to { std::move(from) };
    EXPECT_EQ(to, "hunter2");
    EXPECT_FALSE(any_nonzero(small, 7));

    std::string plain = "pass phrase";
    const char* plain_bytes = plain.data();
    SecretString taken { std::move(plain) };
    EXPECT_EQ(taken, "pass phrase");
    EXPECT_FALSE(any_nonzero(plain_bytes, 11));

    SecretString replaced { "old secret" };
    const char* old_bytes = replaced.data();
    replaced = SecretString { "new" };
    EXPECT_EQ(replaced, "new");
    ASSERT_EQ(replaced.data(), old_bytes);
    EXPECT_FALSE(any_nonzero(old_bytes + 3, 7)) << "the tail of the old value stayed";
}

TEST(SecretString, DroppedValueLeavesNoTextInItsStorage)
{
    alignas(SecretString) unsigned char storage[sizeof(SecretString)];
    auto* secret = new (storage) SecretString("s3cret");
    secret->~SecretString();
    std::string_view bytes(reinterpret_cast<const char*>(storage), sizeof(storage));
    EXPECT_EQ(bytes.find("s3cret"), std::string_view::npos);
}

TEST(SecretString, JsonIsAPlainString)
{
    EXPECT_EQ(json::to_text(SecretString("p\"w")), R"("p\"w")");
    auto read = json::from_text<SecretString>(R"("p\"w")");
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(*read, "p\"w");
    auto wrong = json::from_text<SecretString>("42");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message(), json::from_text<std::string>("42").error().message());
}

} // namespace
} // namespace vh
