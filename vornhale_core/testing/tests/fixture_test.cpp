#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

using namespace vh::core::testing;

TEST(SshdFixture, StartsAndDescribesItsHostKeys)
{
    auto server = SshdServer::start({ .host_key_types = { "ed25519", "ecdsa" }, .extra_config = {} });
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    EXPECT_GT((*server)->port(), 0);
    ASSERT_EQ((*server)->known_hosts().size(), 2u);
    EXPECT_EQ((*server)->known_hosts()[0].key_type, "ssh-ed25519");
    EXPECT_TRUE((*server)->known_hosts()[0].fingerprint.starts_with("SHA256:"));
    EXPECT_EQ((*server)->known_hosts()[1].key_type, "ecdsa-sha2-nistp256");
}

TEST(SshdFixture, MakesClientKeys)
{
    TempDir dir;
    for (std::string type : { "ed25519", "rsa", "ecdsa" }) {
        SCOPED_TRACE(type);
        auto key = make_client_key(dir.path(), type, "pass phrase");
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        EXPECT_NE(key->private_key.find("PRIVATE KEY"), std::string::npos);
        EXPECT_FALSE(key->public_key.empty());
    }
}
