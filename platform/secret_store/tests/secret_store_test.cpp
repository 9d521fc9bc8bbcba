/*
 * Runs one shared contract against the in-memory store and the desktop's Secret Service, then
 * checks how each reports failures. The Secret Service tests need an environment variable and are
 * skipped without it; the last test instead points the session bus at a path with no service
 * behind it.
 */
#include "platform/secret_store/secret_store.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vh;
using namespace vh::platform;

namespace {

constexpr std::string_view service = "com.quillmoor.vornhale.test";

// The same contract for every store.
void exercise(SecretStore& store)
{
    auto missing = store.get(service, "never-written");
    ASSERT_TRUE(missing.has_value()) << missing.error().to_string();
    EXPECT_EQ(*missing, std::nullopt);

    // Quotes, backslashes, line breaks, a tab and non-ASCII text must come back unchanged. Each
    // turn writes to the same user, so replacing an entry is covered as well.
    const std::string texts[] = { "[1,2,3]", "\"quote \\\" and\\nline\"", "line\nbreaks\tand \"quotes\"",
                                  "äöü – ✓" };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(store.set(service, "user:a", text).has_value());
        auto back = store.get(service, "user:a");
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(*back, text);
    }
    // Another user does not collide, and replacing keeps one entry per user.
    ASSERT_TRUE(store.set(service, "user:b", "b-secret").has_value());
    // texts[3] was the last one written in the loop.
    EXPECT_EQ(*store.get(service, "user:a"), texts[3]);
    EXPECT_EQ(*store.get(service, "user:b"), "b-secret");
    EXPECT_EQ(*store.get("another.service", "user:a"), std::nullopt);

    ASSERT_TRUE(store.remove(service, "user:a").has_value());
    EXPECT_EQ(*store.get(service, "user:a"), std::nullopt);
    EXPECT_TRUE(store.remove(service, "user:a").has_value()); // already gone
    EXPECT_EQ(*store.get(service, "user:b"), "b-secret");
    // Leaves no entry behind; the in-memory test counts on this when it expects a size of 0.
    ASSERT_TRUE(store.remove(service, "user:b").has_value());
}

} // namespace

TEST(MemorySecretStore, Contract)
{
    MemorySecretStore store;
    exercise(store);
    EXPECT_EQ(store.size(), 0u);
}

TEST(MemorySecretStore, InjectedFailureIsNotMissing)
{
    MemorySecretStore store;
    ASSERT_TRUE(store.set(service, "u", "x").has_value());
    store.fail_with("The keyring is locked");
    auto r = store.get(service, "u");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "The keyring is locked");
    EXPECT_FALSE(store.set(service, "u", "y").has_value());
    store.fail_with(std::nullopt);
    // Still "x": the entry outlived the failure, and the refused write of "y" left no trace.
    EXPECT_EQ(*store.get(service, "u"), "x");
}

// Runs under tests/with_keyring.sh (its own ctest entry); skipped when started directly.
TEST(SecretService, Contract)
{
    if (!std::getenv("VH_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
    auto store = make_secret_service_store();
    exercise(*store);
}

TEST(SecretService, RejectsTextThatIsNotUtf8)
{
    if (!std::getenv("VH_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
    auto store = make_secret_service_store();
    // The byte 0xff cannot occur in UTF-8, so set() refuses the text before it calls the library,
    // and the lookup below finds no entry.
    EXPECT_FALSE(store->set(service, "bad", "\xff\xfe").has_value());
    EXPECT_EQ(*store->get(service, "bad"), std::nullopt);
}

TEST(NoSecretService, FailsInsteadOfReportingMissing)
{
    // The changed address stays in the environment for the rest of the process, so a test that
    // needs the real bus must not run after this one.
    std::string bus = "unix:path=" + (std::filesystem::temp_directory_path() / "vh-no-such-bus").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    auto store = make_secret_service_store();
    auto got = store->get(service, "u");
    ASSERT_FALSE(got.has_value());
    // The store puts this prefix before the library's message, which shows that the error came
    // through it.
    EXPECT_TRUE(got.error().message().starts_with("Secret Service: ")) << got.error().message();
    EXPECT_FALSE(store->set(service, "u", "x").has_value());
    EXPECT_FALSE(store->remove(service, "u").has_value());
}
