// Starts the reference server as a child process on a free loopback port with a data folder of its own, for the
// end-to-end tests of the accounts, sync and updater code, and stops it (and removes the folder) when destroyed.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vh::devserver {

class DevServerProcess {
public:
    // Waits until the server listens. `data_dir` empty: a new temporary folder, removed at the end.
    static Result<std::unique_ptr<DevServerProcess>> start(std::filesystem::path data_dir = {});
    ~DevServerProcess();

    uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    std::string base_url() const; // "http://127.0.0.1:<port>"
    const std::string& admin_token() const { return m_admin_token; }
    const std::filesystem::path& data_dir() const { return m_data_dir; }

    // The admin controls.
    Result<json::Value> admin_post(const std::string& path, const json::Value& body);
    Result<std::vector<uint8_t>> require_totp(const std::string& identifier); // the TOTP secret
    Result<std::string> issue_reset_token(const std::string& identifier);
    Result<void> fail_next(int status);
    Result<void> set_avatar(const std::string& identifier, const std::string& name, const std::vector<uint8_t>& data);

    // Stops the process now (for tests of an unreachable server); the folder stays until destruction.
    void stop();
    // Starts it again on the same port and folder (a server back after an outage).
    Result<void> restart();

private:
    DevServerProcess() = default;
    Result<void> spawn(uint16_t port);
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_admin_token;
    std::filesystem::path m_data_dir;
    bool m_owns_dir = false;
};

} // namespace vh::devserver
