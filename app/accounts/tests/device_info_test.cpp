// The device description sent with every sign-in: the fingerprint entry is made once and then read strictly.
#include "app/accounts/account_store.h"
#include "app/storage/credential_store.h"
#include "platform/device_key/device_signer.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// Builds the text of a JSON array of consecutive integers: from 7, a count of 3 and " , " as
// separator give "[7 , 8 , 9]". The numbers aren't held to the byte range, so 16 numbers from 241
// run up to 256, which the "a number over 255" case needs.
std::string fingerprint_text(int from, int count, std::string_view separator = ",")
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? std::string(separator) : "") + std::to_string(from + i);
    return out + "]";
}

} // namespace

TEST(DeviceInfo, FingerprintEntry)
{
    struct Case {
        const char* name;
        std::string stored;
        int first_byte; // the fingerprint is 16 numbers counting up from this one; -1 when the entry is refused
    };
    // `substr(1)` cuts the generated array's opening bracket so that a hand-written first number
    // can go before it: "[-1," and "0,1,…,14]" make 16 numbers again, so that entry is refused for
    // its value and not for its count.
    const Case cases[] = {
        { "sixteen numbers", fingerprint_text(0, 16), 0 },
        { "blanks and line breaks around", " \n" + fingerprint_text(240, 16) + "\r\n\t", 240 },
        { "blanks between", fingerprint_text(7, 16, " , "), 7 },
        { "three numbers", fingerprint_text(0, 3), -1 },
        { "seventeen numbers", fingerprint_text(0, 17), -1 },
        { "a number over 255", fingerprint_text(241, 16), -1 },
        { "a negative number", "[-1," + fingerprint_text(0, 15).substr(1), -1 },
        { "a fraction", "[0.5," + fingerprint_text(1, 15).substr(1), -1 },
        { "text after", fingerprint_text(0, 16) + " x", -1 },
        { "a string", "\"0123456789abcdef\"", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MemorySecretStore secrets;
        // Each case has an empty store of its own, so a signing key cached from the case before
        // has to go first.
        platform::reset_device_signing_key_cache();
        ASSERT_TRUE(secrets.set(credential_service, "device_fingerprint", c.stored).has_value());
        auto info = build_device_info(secrets);
        EXPECT_EQ(info.has_value(), c.first_byte >= 0) << (info ? "" : info.error().to_string());
        if (info) {
            // The expected text is built without blanks: " , " between the stored numbers must not
            // show in the parsed fingerprint.
            EXPECT_EQ(json::to_text(info->fingerprint), fingerprint_text(c.first_byte, 16));
        }
        // The entry is never rewritten, also when it cannot be read.
        EXPECT_EQ(**secrets.get(credential_service, "device_fingerprint"), c.stored);
    }
    platform::reset_device_signing_key_cache();
}

TEST(DeviceInfo, FingerprintMadeOnceWithoutBlanks)
{
    platform::MemorySecretStore secrets;
    platform::reset_device_signing_key_cache();
    // The store is still empty, so this call has to make the fingerprint and store it; the second
    // call below must find that entry instead of making another.
    auto first = build_device_info(secrets);
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    ASSERT_EQ(first->fingerprint.size(), 16u);
    auto stored = secrets.get(credential_service, "device_fingerprint");
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, json::to_text(first->fingerprint));
    EXPECT_EQ((*stored)->find(' '), std::string::npos);
    auto second = build_device_info(secrets);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->fingerprint, first->fingerprint);
    EXPECT_EQ(second->signing_public_key, first->signing_public_key);
    EXPECT_EQ(second->signing_public_key.size(), 88u);
    platform::reset_device_signing_key_cache();
}
