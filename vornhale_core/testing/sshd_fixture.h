// Test servers for the SSH engine and everything above it: Debian's OpenSSH server on 127.0.0.1 with temporary
// host keys and authorized keys, and client keys made with ssh-keygen. Each server lives in its own temporary
// folder and stops when its object is destroyed, or when the thread that started it ends (the daemon gets a
// parent-death signal), so a test that is killed or exits early leaves no daemon behind.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/session.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace vh::core::testing {

// A fresh temporary folder, removed with everything in it when the object goes.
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

// A client key made with ssh-keygen: "ed25519", "rsa" or "ecdsa" (P-256).
struct ClientKey {
    std::filesystem::path private_path;
    std::string private_key; // the key file's text
    std::string public_key;  // one authorized_keys line
};
Result<ClientKey> make_client_key(const std::filesystem::path& dir, const std::string& type,
                                  const std::string& passphrase = {});

// The known-host entry of a public key file, fingerprint from `ssh-keygen -l`.
Result<KnownHostEntry> known_host_entry(const std::filesystem::path& public_key_file, const std::string& key_type,
                                        const std::string& host, uint16_t port);

struct SshdOptions {
    // Host key types the server offers: "ed25519", "ecdsa", "rsa".
    std::vector<std::string> host_key_types { "ed25519" };
    // More sshd_config lines.
    std::vector<std::string> extra_config;
    // SFTP sessions start in the sessions' home (home()) instead of the account's own, each served by OpenSSH's
    // sftp-server, a process of its own that a test can hold (SIGSTOP) while the connection still answers.
    bool sftp_in_home { false };
    // The loopback port to listen on; 0: a free one. Another machine at the same address and port as a server
    // that stopped.
    uint16_t port { 0 };
};

class SshdServer {
public:
    static Result<std::unique_ptr<SshdServer>> start(SshdOptions options = {});
    ~SshdServer();

    const std::string& host() const { return m_host; } // "127.0.0.1"
    uint16_t port() const { return m_port; }
    const std::string& user() const { return m_user; } // the user running the tests
    const std::filesystem::path& dir() const { return m_dir.path(); }
    // HOME of the server's sessions (the login shell reads no profile from it); a folder tests may fill.
    std::filesystem::path home() const { return m_dir.path() / "home"; }

    // Lets the key log in.
    Result<void> authorize(const ClientKey& key);
    // Trusted entries for every host key the server offers.
    const std::vector<KnownHostEntry>& known_hosts() const { return m_known_hosts; }

    // The connections this process's clients hold to the server now, established at both ends: a client that
    // disconnected is gone from them, and another process's connection to the same port number is not counted.
    int connections() const;

    // A configuration for this server: key credentials, its known hosts, non-interactive.
    SshSessionConfig session_config(const ClientKey& key) const;

    // Ends the daemon and every connection to it: the port refuses until start_again, which starts it on the
    // same port with the same host keys and settings.
    void stop();
    Result<void> start_again();

private:
    SshdServer() = default;
    // Starts the daemon of the written configuration; false when it exited or never answered.
    Result<bool> launch();

    TempDir m_dir;
    std::string m_host { "127.0.0.1" };
    uint16_t m_port { 0 };
    std::string m_user;
    int m_pid { -1 };
    std::vector<KnownHostEntry> m_known_hosts;
};

// A server whose "sftp" subsystem runs `sftp_command` (shell command lines) in place of OpenSSH's own, through a
// forced command written into `dir`; shells and remote commands work as usual.
Result<std::unique_ptr<SshdServer>> start_sshd_with_sftp_command(const std::filesystem::path& dir,
                                                                 const std::string& sftp_command);

// A loopback server that greets each connection with an SSH banner, reads what the client sends and then resets
// the connection (a host whose SSH service breaks off the key exchange).
class BannerResetServer {
public:
    static Result<std::unique_ptr<BannerResetServer>> start();
    ~BannerResetServer();
    BannerResetServer(const BannerResetServer&) = delete;
    BannerResetServer& operator=(const BannerResetServer&) = delete;

    uint16_t port() const { return m_port; }
    // How many connections it has reset so far.
    int resets() const { return m_resets.load(); }

private:
    BannerResetServer() = default;
    void serve();

    int m_listen_fd { -1 };
    int m_stop[2] { -1, -1 };
    uint16_t m_port { 0 };
    std::atomic<int> m_resets { 0 };
    std::thread m_thread;
};

// A loopback port that was free a moment ago.
Result<uint16_t> free_port();

// Runs a program to its end; its standard output, or an error with its standard error.
Result<std::string> run_program(const std::vector<std::string>& argv);

} // namespace vh::core::testing
