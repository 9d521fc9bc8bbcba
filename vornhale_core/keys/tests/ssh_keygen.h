// Test support: a private temporary folder and ssh-keygen as the reference implementation of OpenSSH key files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vh::core::key_testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int exit_code { -1 };
    std::string out; // standard output
    std::string err; // standard error
};

// Runs a program with arguments (no shell), standard input from /dev/null.
RunResult run_program(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

// `ssh-keygen -t <type> [-b bits] [-m PEM|PKCS8] -N <passphrase> -C <comment> -f <path>`; aborts the test on failure.
void keygen(const std::filesystem::path& path, const std::string& type, int bits = 0,
            const std::string& passphrase = {}, const std::string& format = {}, const std::string& comment = "test");

// `ssh-keygen -l -E sha256 -f <path>`: the bits, "SHA256:..." and type fields of its line.
struct KeygenFingerprint {
    int bits { 0 };
    std::string fingerprint;
    std::string type; // "ED25519", "RSA", "ECDSA"
};
std::optional<KeygenFingerprint> keygen_fingerprint(const std::filesystem::path& path);

// `ssh-keygen -y -P <passphrase> -f <path>` with its trailing newline removed; nullopt when it fails.
std::optional<std::string> keygen_public_line(const std::filesystem::path& path, const std::string& passphrase = {});

} // namespace vh::core::key_testing
