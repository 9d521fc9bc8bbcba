// A session on a fresh sshd with a scratch folder the server can see, shared by the SFTP and transfer tests.
#pragma once

#include "sshd_helper.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vh::core::test {

struct SftpFixture : ::testing::Test {
    void SetUp() override
    {
        sshd = start_sshd();
        ASSERT_TRUE(sshd.server);
        remote = sshd.server->home() / "remote";
        std::filesystem::create_directory(remote);
        handle = start_ssh_session(sshd.server->session_config(sshd.key), nullptr);
    }
    void TearDown() override
    {
        handle.commands.send(cmd::Close {});
        drain_until_closed(handle);
    }
    SftpReply request(SftpRequest r) { return sftp_request_blocking(handle, std::move(r)); }

    Sshd sshd;
    std::filesystem::path remote;
    SshSessionHandle handle;
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace vh::core::test
