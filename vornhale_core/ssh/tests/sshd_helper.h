// An sshd with one authorized ed25519 client key, for the engine's tests.
#pragma once

#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

namespace vh::core::test {

struct Sshd {
    // Stays null when the server could not be started, so tests check it before use.
    std::unique_ptr<testing::SshdServer> server;
    // Must exist before the client key is made, as the key is written into this folder.
    std::unique_ptr<testing::TempDir> keys = std::make_unique<testing::TempDir>();
    testing::ClientKey key;
};

inline Sshd start_sshd(testing::SshdOptions options = {})
{
    Sshd s;
    auto server = testing::SshdServer::start(std::move(options));
    EXPECT_TRUE(server.has_value()) << server.error().to_string();
    // EXPECT_TRUE records the failure without leaving the function; this return is what keeps a
    // failed result from being dereferenced below.
    if (!server.has_value())
        return s;
    s.server = std::move(*server);
    auto key = testing::make_client_key(s.keys->path(), "ed25519");
    EXPECT_TRUE(key.has_value());
    s.key = *key;
    EXPECT_TRUE(s.server->authorize(s.key).has_value());
    return s;
}

} // namespace vh::core::test
