#include "devserver/server/dev_server.h"

#include "base/log.h"
#include "platform/paths/paths.h"
#include "sqlite/digest.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/signature.h"

#include <charconv>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <thread>
#include <utility>

namespace vh::devserver {

namespace {

// Safe to run at each start because the tables are created only when absent. Usernames are unique
// without regard to ASCII case, so "Ann" and "ann" collide, while emails are compared exactly.
// Deleting a user removes its vaults, devices and reset tokens through the cascades. Nonces belong
// to no user and are removed by age instead.
constexpr std::string_view schema = R"sql(
CREATE TABLE IF NOT EXISTS server_secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    id BLOB PRIMARY KEY,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT NOT NULL UNIQUE,
    avatar_color TEXT NOT NULL,
    avatar_url TEXT,
    created_at TEXT NOT NULL,
    kdf_salt BLOB NOT NULL,
    kdf_memory INTEGER NOT NULL,
    kdf_iterations INTEGER NOT NULL,
    kdf_parallelism INTEGER NOT NULL,
    opaque_record BLOB NOT NULL,
    totp_secret BLOB,
    totp_last_step INTEGER NOT NULL DEFAULT -1
);
CREATE TABLE IF NOT EXISTS vaults (
    id BLOB PRIMARY KEY,
    user_id BLOB NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name BLOB NOT NULL,
    key BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
    token_hash TEXT PRIMARY KEY,
    user_id BLOB NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    public_key BLOB NOT NULL,
    name TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS nonces (nonce TEXT PRIMARY KEY, seen_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS reset_tokens (
    token TEXT PRIMARY KEY,
    user_id BLOB NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);
)sql";

// Has three outcomes: an error when the query fails, an empty optional when no row has that name,
// and the stored bytes otherwise. The caller needs the middle case to tell a first start from a
// broken database.
Result<std::optional<std::vector<uint8_t>>> load_secret(app::Connection& db, std::string_view name)
{
    auto st = db.prepare("SELECT value FROM server_secrets WHERE name = ?1");
    if (!st)
        return std::move(st).error();
    (void)st->bind_text(1, name);
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return std::optional<std::vector<uint8_t>> {};
    return std::optional<std::vector<uint8_t>>(st->column_blob(0));
}

// Replaces the row if the name is already present, so writing a secret twice leaves only the later
// value.
Result<void> store_secret(app::Connection& db, std::string_view name, std::span<const uint8_t> value)
{
    auto st = db.prepare("INSERT OR REPLACE INTO server_secrets (name, value) VALUES (?1, ?2)");
    if (!st)
        return std::move(st).error();
    (void)st->bind_text(1, name);
    (void)st->bind_blob(2, value);
    return st->run();
}

// Checks an ECDSA signature with SHA-256 over the whole message. The key arrives as an encoded
// curve point and the signature in DER form. A malformed key or signature gives false, the same as
// a signature that does not match.
bool verify_p256(std::span<const uint8_t> point, std::span<const uint8_t> message, std::span<const uint8_t> der)
{
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    if (!bld)
        return false;
    // The length 0 tells OpenSSL to measure the string itself. The builder may keep only pointers
    // to what is pushed, so the point must stay alive until the parameters are built from it
    // below.
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    bool ok = params && ctx && EVP_PKEY_fromdata_init(ctx) == 1
        && EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_MD_CTX* md = ok ? EVP_MD_CTX_new() : nullptr;
    // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly a negative value for
    // an error. Comparing with 1 matters, since a plain truth test would accept the negative
    // values.
    ok = ok && md && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(md, der.data(), der.size(), message.data(), message.size()) == 1;
    // Failed steps leave null pointers here, which these free functions accept, so one cleanup
    // path serves success and failure alike.
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return ok;
}

void send_reply(httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    res.set_content(json::write(reply.body), "application/json");
}

Error unauthorized(std::string message)
{
    return Error(std::move(message), ErrorKind::Http, 401);
}

} // namespace

// Turns an authentication error into a reply. Only code 400 is kept as a bad request; any other
// code, including one from a failed database call, is answered with 401.
Reply refusal(const Error& error)
{
    if (error.native_code() == 400)
        return error_reply(400, "invalid_request", error.message());
    return error_reply(401, "unauthorized", error.message());
}

Reply error_reply(int status, std::string code, std::string message)
{
    Reply reply;
    reply.status = status;
    reply.body["code"] = std::move(code);
    reply.body["message"] = std::move(message);
    return reply;
}

int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string rfc3339(std::chrono::system_clock::time_point time)
{
    // Rounding down to whole seconds keeps a fraction out of the text: a time of 12:00:05.987 is
    // written as 12:00:05Z. The clock counts in UTC, which is what the Z states.
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(time));
}

Result<json::Value> parse_body(const httplib::Request& request)
{
    auto value = json::parse(request.body);
    if (!value)
        return std::move(value).error();
    // Arrays, numbers and strings are valid JSON at the top level but are refused here, so
    // handlers can look up fields by name in the result.
    if (!value->is_object())
        return fail("request body must be a JSON object", ErrorKind::InvalidInput);
    return value;
}

Result<std::string> field_string(const json::Value& object, std::string_view key)
{
    auto it = object.find(std::string(key));
    // A missing key and a key of another type, null included, give the same error. An empty string
    // is accepted, so a caller that needs text must check for that itself.
    if (it == object.end() || !it->is_string())
        return fail(fmt::format("`{}` must be a string", key), ErrorKind::InvalidInput);
    return it->get<std::string>();
}

Result<std::vector<uint8_t>> field_bytes(const json::Value& object, std::string_view key)
{
    auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_array())
        return fail(fmt::format("`{}` must be an array of bytes", key), ErrorKind::InvalidInput);
    std::vector<uint8_t> out;
    for (const auto& element : *it) {
        // The unsigned test comes first so that -1 and 1.5 are refused before the value is read as
        // an integer. 255 passes, 256 fails, and one bad element rejects the whole array. An empty
        // array gives an empty vector.
        if (!element.is_number_unsigned() || element.get<uint64_t>() > 255)
            return fail(fmt::format("`{}` must be an array of bytes", key), ErrorKind::InvalidInput);
        out.push_back(static_cast<uint8_t>(element.get<uint64_t>()));
    }
    return out;
}

json::Value bytes_value(std::span<const uint8_t> bytes)
{
    // Starting from an explicit array makes empty input come out as [] rather than null, which
    // field_bytes would refuse.
    json::Value array = json::Value::array();
    for (uint8_t b : bytes)
        array.push_back(b);
    return array;
}

DevServer::DevServer(Options options, app::Connection db, core::opaque::ServerSetup setup)
    : m_options(std::move(options)), m_db(std::move(db)), m_setup(std::move(setup))
{
    // A configured token is used as it is. Otherwise 16 random bytes become a token of 32 hex
    // characters, new for each server object.
    m_admin_token = m_options.admin_token;
    if (m_admin_token.empty()) {
        std::array<uint8_t, 16> random {};
        random_bytes(random);
        m_admin_token = core::to_hex(random);
    }
    // 16 shifted left by 20 is 16,777,216 bytes, so request bodies are limited to 16 MiB.
    m_http.set_payload_max_length(16u << 20);
    // Forced failures answer before any route; the admin routes themselves are never forced.
    m_http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/admin/"))
            return httplib::Server::HandlerResponse::Unhandled;
        int status = 0;
        std::chrono::milliseconds delay {};
        std::optional<std::chrono::milliseconds> hold;
        {
            // The lock covers only choosing and clearing the pending action. It is released before
            // the sleeps below, so other requests and calls to fail_next or hold_next do not wait
            // for the delay.
            std::lock_guard lock(m_fail_mutex);
            // A matching hold wins over a matching failure and leaves the failure armed. If both
            // match /sync, the first such request is delayed and then routed normally, and the
            // second gets the forced status.
            if (m_hold_next && req.path.starts_with(m_hold_prefix)) {
                m_hold_next = false;
                hold = m_hold_delay;
            } else if (m_fail_next == 0 || !req.path.starts_with(m_fail_prefix)) {
                return httplib::Server::HandlerResponse::Unhandled;
            } else {
                // Reading and clearing the status in one locked step makes the failure apply to a
                // single request, even when several matching ones arrive together.
                status = std::exchange(m_fail_next, 0);
                delay = m_fail_delay;
            }
        }
        if (hold) {
            // As with a forced failure, a test outside the process waits on this line.
            log::warn("devserver", "holding {} {} for {} ms", req.method, req.path, hold->count());
            std::this_thread::sleep_for(*hold);
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // A test outside the process waits on this line to know the request is on its way.
        log::warn("devserver", "forcing {} on {} {} in {} ms", status, req.method, req.path, delay.count());
        std::this_thread::sleep_for(delay);
        send_reply(res, error_reply(status, "forced_failure", fmt::format("forced failure {}", status)));
        return httplib::Server::HandlerResponse::Handled;
    });
    register_auth_routes(*this);
    register_admin_routes(*this);
    register_sync_routes(*this);
}

// Arms one failure for the next path that starts with the prefix; an empty prefix matches any path
// outside /admin/. A second call replaces a failure still pending, and status 0 means none is
// armed.
void DevServer::fail_next(int status, std::string path_prefix, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_fail_mutex);
    m_fail_next = status;
    m_fail_prefix = std::move(path_prefix);
    m_fail_delay = delay;
}

// Arms one delay, after which the request goes on to its route as usual. It is kept apart from the
// forced failure, so both can be pending with different prefixes.
void DevServer::hold_next(std::string path_prefix, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_fail_mutex);
    m_hold_next = true;
    m_hold_prefix = std::move(path_prefix);
    m_hold_delay = delay;
}

DevServer::~DevServer()
{
    stop();
}

Result<std::unique_ptr<DevServer>> DevServer::create(Options options)
{
    // The database holds the OPRF seed, the server key and TOTP secrets: owner-only file in an owner-only folder.
    if (auto made = platform::create_private_dir(options.data_dir); !made)
        return std::move(made).error().with_context("create data folder");
    auto db = app::Connection::open(options.data_dir / "devserver.sqlite", app::OpenOptions { .private_file = true });
    if (!db)
        return std::move(db).error();
    if (auto r = db->execute_batch("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;"); !r)
        return std::move(r).error();
    if (auto r = db->execute_batch(schema); !r)
        return std::move(r).error();
    // The OPAQUE seed and key are kept so that accounts survive a restart of the server.
    auto seed = load_secret(*db, "oprf_seed");
    auto key = load_secret(*db, "ake_private_key");
    if (!seed || !key)
        return fail("read server secrets", ErrorKind::Database);
    core::opaque::ServerSetup setup;
    // The stored secrets are used only as a pair. If either is absent, both are generated again
    // and both rows written, because the seed and key belong to one setup.
    if (*seed && *key) {
        auto restored = core::opaque::restore_server_setup(**seed, **key);
        if (!restored)
            return std::move(restored).error().with_context("restore server secrets");
        setup = std::move(*restored);
    } else {
        setup = core::opaque::generate_server_setup();
        if (auto r = store_secret(*db, "oprf_seed", setup.oprf_seed.bytes()); !r)
            return std::move(r).error();
        if (auto r = store_secret(*db, "ake_private_key", setup.private_key.bytes()); !r)
            return std::move(r).error();
    }
    return std::unique_ptr<DevServer>(new DevServer(std::move(options), std::move(*db), std::move(setup)));
}

bool DevServer::is_admin(const httplib::Request& request) const
{
    // Constant time over the token's length, so the comparison does not tell how much of a guess was right.
    std::string given = request.get_header_value("X-Devserver-Admin");
    // The length check must come before CRYPTO_memcmp, which reads the same number of bytes from
    // both strings. A missing header reads as an empty string and is refused.
    return !given.empty() && given.size() == m_admin_token.size()
        && CRYPTO_memcmp(given.data(), m_admin_token.data(), given.size()) == 0;
}

Result<uint16_t> DevServer::bind()
{
    // Port 0 lets the system pick a free port, and the number picked is returned so the caller can
    // learn it. A fixed port that cannot be bound becomes -1 and ends in the error below.
    int port = m_options.port == 0 ? m_http.bind_to_any_port("127.0.0.1")
                                   : (m_http.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1);
    if (port <= 0)
        return fail(fmt::format("cannot listen on 127.0.0.1:{}", m_options.port), ErrorKind::Io);
    return static_cast<uint16_t>(port);
}

void DevServer::run()
{
    // Needs a successful bind beforehand, and returns only once listening has ended, normally
    // through stop from another thread.
    m_http.listen_after_bind();
}

void DevServer::stop()
{
    m_http.stop();
}

void DevServer::get(const std::string& pattern, Access access, Handler handler)
{
    add("GET", pattern, access, std::move(handler));
}

void DevServer::post(const std::string& pattern, Access access, Handler handler)
{
    add("POST", pattern, access, std::move(handler));
}

void DevServer::add(const std::string& method, const std::string& pattern, Access access, Handler handler)
{
    auto wrapped = [this, access, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        std::optional<DeviceContext> device;
        // A route that does not demand a device still checks credentials that are sent. A bad
        // Authorization header is therefore refused instead of being treated as an anonymous
        // request.
        if (access == Access::Device || req.has_header("Authorization")) {
            auto checked = authenticate(req);
            if (!checked) {
                log::info("devserver", "refused {} {}: {}", req.method, req.path, checked.error().message());
                send_reply(res, refusal(checked.error()));
                return;
            }
            device = *checked;
        }
        // The handler gets null when no credentials were given. The pointer refers to a local of
        // this call, so a handler must not keep it after returning.
        send_reply(res, handler(req, device ? &*device : nullptr));
    };
    if (method == "GET")
        m_http.Get(pattern, wrapped);
    else
        m_http.Post(pattern, wrapped);
}

// Runs the checks that need no database first, then looks up the device, verifies its signature
// and finally spends the nonce. A result is returned only when all of them pass.
Result<DeviceContext> DevServer::authenticate(const httplib::Request& req)
{
    std::string authorization = req.get_header_value("Authorization");
    // "Bearer " takes 7 characters and a 32-byte token takes 64 hex digits, so the header must be
    // exactly 71 characters long. This also guarantees the pairs read in the loop below.
    if (!authorization.starts_with("Bearer ") || authorization.size() != 7 + 64)
        return unauthorized("missing or malformed device token");
    std::string token_hex = authorization.substr(7);
    std::vector<uint8_t> token;
    for (size_t i = 0; i < token_hex.size(); i += 2) {
        auto nibble = [](char c) {
            // Only lowercase hex is accepted: "3f" gives 3 * 16 + 15 = 63, while "3F" is refused.
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int hi = nibble(token_hex[i]);
        int lo = nibble(token_hex[i + 1]);
        if (hi < 0 || lo < 0)
            return unauthorized("missing or malformed device token");
        token.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The hash is taken over the decoded bytes, not the hex text, to match what issue_device_token
    // stores.
    std::string token_hash = core::sha256_hex(token);

    std::string timestamp = req.get_header_value("X-Vornhale-Device-Timestamp");
    std::string nonce = req.get_header_value("X-Vornhale-Device-Nonce");
    std::string signature = req.get_header_value("X-Vornhale-Device-Signature");
    std::string body_sha = req.get_header_value("X-Vornhale-Body-Sha256");
    if (timestamp.empty() || timestamp.size() > 19
        || timestamp.find_first_not_of("0123456789") != std::string::npos)
        return unauthorized("invalid device timestamp");
    // Nineteen digits can still exceed 64 bits: 9999999999999999999 passes the digit test but
    // fails here, and is answered with 400 rather than 401.
    int64_t when = 0;
    if (std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), when).ec != std::errc())
        return Error("device timestamp is out of range", ErrorKind::InvalidInput, 400);
    if (when < unix_now() - clock_skew.count() || when > unix_now() + clock_skew.count())
        return unauthorized("device timestamp outside the allowed window");
    auto nonce_uuid = Uuid::parse(nonce);
    // Writing the UUID back and comparing admits a single spelling of each nonce. Nonces are
    // stored as text, so another spelling of the same UUID would otherwise count as unused.
    if (!nonce_uuid || nonce_uuid->to_string() != nonce)
        return unauthorized("invalid device nonce");
    // The signed text is rebuilt from the received request, so a change to the method, target,
    // timestamp, nonce, token or body makes the signature check fail.
    auto canonical = core::build_signature_string(req.method, req.target, timestamp, nonce, core::sha256_hex(token),
                                                  core::as_bytes(req.body));
    if (body_sha != canonical.body_digest)
        return unauthorized("body digest does not match");
    auto der = app::base64_decode(signature);
    if (!der)
        return unauthorized("invalid device signature");

    return with_db([&](app::Connection& db) -> Result<DeviceContext> {
        auto st = db.prepare("SELECT user_id, public_key, expires_at FROM devices WHERE token_hash = ?1");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, token_hash);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return unauthorized("unknown device token");
        auto user = Uuid::from_bytes(st->column_blob(0));
        auto public_key = st->column_blob(1);
        // The token still works during the second equal to expires_at and is refused from the next
        // one.
        if (st->column_int(2) < unix_now())
            return unauthorized("device token expired");
        if (!user)
            return std::move(user).error();
        if (!verify_p256(public_key, core::as_bytes(canonical.text), *der))
            return unauthorized("device signature does not verify");
        // The nonce is spent only by a request whose signature holds, so nobody can burn another device's nonces.
        auto prune = db.prepare("DELETE FROM nonces WHERE seen_at < ?1");
        // Nonces are kept for twice the skew because a timestamp may lie ahead of the clock. With
        // a skew of 60, a request stamped 1060 and seen at 1000 stays acceptable until 1120, and
        // its row goes only from 1121. A failed prune is ignored, as it merely leaves old rows
        // behind.
        if (prune) {
            (void)prune->bind_int(1, unix_now() - 2 * clock_skew.count());
            (void)prune->run();
        }
        auto insert = db.prepare("INSERT OR IGNORE INTO nonces (nonce, seen_at) VALUES (?1, ?2)");
        if (!insert)
            return std::move(insert).error();
        (void)insert->bind_text(1, nonce);
        (void)insert->bind_int(2, unix_now());
        if (auto r = insert->run(); !r)
            return std::move(r).error();
        // The primary key makes a repeated nonce insert nothing, so zero changes means it was
        // already spent. The count describes the latest write, so no other write may come between
        // the insert and this test.
        if (db.changes() == 0)
            return unauthorized("device nonce was already used");
        return DeviceContext { *user, token_hash };
    });
}

// Creates a random 32-byte token and stores only its hash with the device's key and expiry. The
// returned bytes are the sole copy of the token; the caller must pass them on, since the database
// cannot give them back.
Result<std::array<uint8_t, 32>> DevServer::issue_device_token(const Uuid& user_id,
                                                              const std::vector<uint8_t>& public_key,
                                                              const std::string& device_name)
{
    std::array<uint8_t, 32> token {};
    random_bytes(token);
    auto stored = with_db([&](app::Connection& db) -> Result<void> {
        auto st = db.prepare(
            "INSERT INTO devices (token_hash, user_id, public_key, name, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, core::sha256_hex(token));
        (void)st->bind_blob(2, user_id.bytes());
        (void)st->bind_blob(3, public_key);
        (void)st->bind_text(4, device_name);
        (void)st->bind_int(5, unix_now() + token_lifetime.count());
        return st->run();
    });
    if (!stored)
        return std::move(stored).error();
    return token;
}

} // namespace vh::devserver
