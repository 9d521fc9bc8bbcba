// The reference server of the service's API, for tests and for running the program on one machine: cpp-httplib on
// 127.0.0.1 and one SQLite file in its data folder. Route groups register themselves on the one DevServer (accounts
// here; vault sync and releases in files of their own) and share its store, its device check and its test controls.
#pragma once

#include "base/json.h"
#include "base/result.h"
#include "base/uuid.h"
#include "sqlite/sqlite.h"
#include "vornhale_core/opaque/opaque.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vh::devserver {

struct Options {
    uint16_t port = 0; // 0: any free port
    std::filesystem::path data_dir;
    std::string admin_token; // empty: a random one
    // The KDF costs handed to new accounts: Argon2id's recommended low-memory profile, inside the client's bounds.
    uint32_t kdf_memory = 19456;
    uint32_t kdf_iterations = 2;
    uint32_t kdf_parallelism = 1;
};

// A device that passed the bearer and signature check.
struct DeviceContext {
    Uuid user_id;
    std::string token_hash;
};

enum class Access : uint8_t {
    Public, // no device needed; a request that carries a bearer token is still checked
    Device, // a valid device token and signature are required
};

// A reply: status and JSON body.
struct Reply {
    int status = 200;
    json::Value body = json::Value::object();
};
Reply error_reply(int status, std::string code, std::string message);
// The reply to a refused authentication: 400 for a malformed request (a number out of range), else 401.
Reply refusal(const Error& error);

using Handler = std::function<Reply(const httplib::Request&, const DeviceContext*)>;

class DevServer {
public:
    static Result<std::unique_ptr<DevServer>> create(Options options);
    ~DevServer();

    // Binds 127.0.0.1 (the port of the options, or a free one) and returns the port.
    Result<uint16_t> bind();
    // Serves until stop(); blocks.
    void run();
    void stop();

    const std::string& admin_token() const { return m_admin_token; }
    // True when the request carries the admin token (X-Devserver-Admin).
    bool is_admin(const httplib::Request& request) const;
    const Options& options() const { return m_options; }

    void get(const std::string& pattern, Access access, Handler handler);
    void post(const std::string& pattern, Access access, Handler handler);
    // For replies that are not JSON (avatars, event streams).
    httplib::Server& http() { return m_http; }

    // The one connection, locked for one operation.
    template<typename Fn>
    auto with_db(Fn&& fn)
    {
        std::lock_guard lock(m_db_mutex);
        return fn(m_db);
    }

    const core::opaque::ServerSetup& opaque_setup() const { return m_setup; }

    // Checks Authorization and the device signature headers; consumes the nonce.
    Result<DeviceContext> authenticate(const httplib::Request& request);
    // A fresh 32-byte token for the user's device; only its hash is stored.
    Result<std::array<uint8_t, 32>> issue_device_token(const Uuid& user_id, const std::vector<uint8_t>& public_key,
                                                       const std::string& device_name);

    static constexpr std::chrono::seconds token_lifetime { 30 * 24 * 3600 };
    static constexpr std::chrono::seconds clock_skew { 300 };

    // Answers the next non-admin request whose path starts with the prefix (any when empty) with this status, after
    // the delay (tests of the client's error handling, and of what happens while such a request is on its way).
    void fail_next(int status, std::string path_prefix = {}, std::chrono::milliseconds delay = {});
    // Holds the next non-admin request whose path starts with the prefix for the delay, then answers it as usual
    // (tests of what happens while a request is on its way).
    void hold_next(std::string path_prefix, std::chrono::milliseconds delay);

private:
    DevServer(Options options, app::Connection db, core::opaque::ServerSetup setup);
    void add(const std::string& method, const std::string& pattern, Access access, Handler handler);

    Options m_options;
    std::string m_admin_token;
    std::mutex m_db_mutex;
    app::Connection m_db;
    core::opaque::ServerSetup m_setup;
    httplib::Server m_http;
    std::mutex m_fail_mutex;
    int m_fail_next { 0 };
    std::string m_fail_prefix;
    std::chrono::milliseconds m_fail_delay {};
    bool m_hold_next { false };
    std::string m_hold_prefix;
    std::chrono::milliseconds m_hold_delay {};
};

void register_auth_routes(DevServer& server);
void register_admin_routes(DevServer& server);
void register_sync_routes(DevServer& server);

// Helpers for the route files.
Result<json::Value> parse_body(const httplib::Request& request);
Result<std::string> field_string(const json::Value& object, std::string_view key);
Result<std::vector<uint8_t>> field_bytes(const json::Value& object, std::string_view key);
json::Value bytes_value(std::span<const uint8_t> bytes);
std::string rfc3339(std::chrono::system_clock::time_point time);
int64_t unix_now();

} // namespace vh::devserver
