// What the SFTP benchmarks share: the cipher both sides use, a wall-clock timer, OpenSSH's sftp client run in batch
// mode against the loopback sshd, the source file, and a byte-for-byte comparison (a fast but wrong transfer fails).
#pragma once

#include "vornhale_core/testing/sshd_fixture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vh::bench {

inline constexpr const char* sftp_cipher = "chacha20-poly1305@openssh.com";

template<typename F>
double seconds_of(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline bool openssh_sftp(const core::testing::SshdServer& server, const core::testing::ClientKey& key,
                         const std::string& command)
{
    auto batch = server.dir() / "batch";
    std::ofstream(batch) << command << "\n";
    auto out = core::testing::run_program(
        { "sftp", "-q", "-b", batch.string(), "-i", key.private_path.string(), "-P", std::to_string(server.port()),
          "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
          std::string("Ciphers=") + sftp_cipher, server.user() + "@" + server.host() });
    if (!out.has_value())
        std::fprintf(stderr, "sftp: %s\n", out.error().message().c_str());
    return out.has_value();
}

inline bool same_content(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0)
            return false;
        if (fa.gcount() == 0)
            return true;
    }
}

// `mib` MiB of a fixed pattern that compresses badly, so no layer can shortcut the copy.
inline void write_pattern_file(const std::filesystem::path& path, uint64_t mib)
{
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 13);
    for (uint64_t i = 0; i < mib; ++i)
        out.write(block.data(), std::streamsize(block.size()));
}

} // namespace vh::bench
