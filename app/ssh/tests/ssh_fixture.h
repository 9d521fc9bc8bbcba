// A real sshd with one authorized client key, for the SSH session tests.
#pragma once

#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vh::app::test {

struct Sshd {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys;
    core::testing::ClientKey key;
};

inline std::unique_ptr<Sshd> start_sshd(core::testing::SshdOptions options = {})
{
    auto out = std::make_unique<Sshd>();
    auto server = core::testing::SshdServer::start(std::move(options));
    if (!server.has_value()) {
        ADD_FAILURE() << server.error().to_string();
        return nullptr;
    }
    out->server = std::move(*server);
    auto key = core::testing::make_client_key(out->keys.path(), "ed25519");
    if (!key.has_value()) {
        ADD_FAILURE() << key.error().to_string();
        return nullptr;
    }
    out->key = std::move(*key);
    if (auto done = out->server->authorize(out->key); !done.has_value()) {
        ADD_FAILURE() << done.error().to_string();
        return nullptr;
    }
    return out;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vh::app::test
