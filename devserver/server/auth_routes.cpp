// Account routes: KDF parameters, OPAQUE login with the optional TOTP step, OPAQUE registration, password reset,
// device token refresh and avatars. Logins in progress live in memory for a few minutes.
#include "devserver/server/dev_server.h"

#include "base/log.h"
#include "sqlite/digest.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/opaque/totp.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>

namespace vh::devserver {

namespace {

using core::opaque::Bytes;
constexpr std::chrono::minutes pending_lifetime { 5 };

struct DeviceInfo {
    std::vector<uint8_t> public_key;
    std::string name;
};

struct PendingLogin {
    core::opaque::ServerLoginState state;
    std::optional<Uuid> user_id; // none: an unknown account, which always fails
    DeviceInfo device;
    std::chrono::steady_clock::time_point expires;
};
struct PendingMfa {
    Uuid user_id;
    DeviceInfo device;
    std::chrono::steady_clock::time_point expires;
    int failures = 0;
};
// Wrong codes one login may try before it has to start again: a six-digit code must not be guessable in one.
constexpr int max_totp_failures = 5;
// Unknown identifiers whose fake records are remembered; the oldest is forgotten past this.
constexpr size_t max_fake_records = 4096;
struct PendingRegistration {
    Uuid user_id;
    std::string username;
    std::string email;
    std::vector<uint8_t> kdf_salt;
    std::vector<uint8_t> wrapped_vault_key;
    std::vector<uint8_t> vault_name;
    DeviceInfo device;
    std::chrono::steady_clock::time_point expires;
};
struct PendingReset {
    Uuid user_id;
    std::string token;
    std::chrono::steady_clock::time_point expires;
};

struct AuthState {
    // Held through a whole TOTP judgement (the pending login looked up, the code checked, the failure counted or the
    // step recorded), so concurrent guesses are judged one at a time against the attempt count. Taken before
    // `mutex` and the database.
    std::mutex totp_mutex;
    std::mutex mutex;
    std::map<std::string, PendingLogin> logins;
    std::map<std::string, PendingMfa> mfas;
    std::map<std::string, PendingRegistration> registrations;
    std::map<std::string, PendingReset> resets;
    std::map<std::string, Bytes> fake_records; // per unknown identifier, so repeated probes look alike
    std::deque<std::string> fake_order;        // the identifiers of fake_records, oldest first
};

template<typename Map>
std::optional<typename Map::mapped_type> take(std::mutex& mutex, Map& map, const std::string& id)
{
    std::lock_guard lock(mutex);
    auto now = std::chrono::steady_clock::now();
    std::erase_if(map, [&](const auto& entry) { return entry.second.expires < now; });
    auto it = map.find(id);
    if (it == map.end())
        return std::nullopt;
    auto value = std::move(it->second);
    map.erase(it);
    return value;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Reply bad_request(const Error& error)
{
    return error_reply(400, "invalid_request", error.message());
}

Reply invalid_credentials()
{
    return error_reply(401, "invalid_credentials", "Invalid credentials");
}

Result<DeviceInfo> parse_device(const json::Value& body)
{
    auto it = body.find("device");
    if (it == body.end() || !it->is_object())
        return fail("`device` must be an object", ErrorKind::InvalidInput);
    auto key_text = field_string(*it, "signing_public_key");
    auto name = field_string(*it, "name");
    auto fingerprint = field_bytes(*it, "fingerprint");
    if (!key_text || !name || !fingerprint || fingerprint->size() != 16)
        return fail("invalid device record", ErrorKind::InvalidInput);
    auto key = app::base64_decode(*key_text);
    if (!key || key->size() != 65 || (*key)[0] != 0x04)
        return fail("invalid device signing key", ErrorKind::InvalidInput);
    return DeviceInfo { std::move(*key), std::move(*name) };
}

struct UserRow {
    Uuid id;
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
    std::string created_at;
    std::vector<uint8_t> kdf_salt;
    int64_t kdf_memory = 0, kdf_iterations = 0, kdf_parallelism = 0;
    std::vector<uint8_t> record;
    std::optional<std::vector<uint8_t>> totp_secret;
    int64_t totp_last_step = -1;
};

constexpr std::string_view user_columns = "id, username, avatar_color, avatar_url, created_at, kdf_salt, kdf_memory, "
                                          "kdf_iterations, kdf_parallelism, opaque_record, totp_secret, totp_last_step";

UserRow read_user(const app::Statement& st)
{
    UserRow u;
    u.id = *Uuid::from_bytes(st.column_blob(0));
    u.username = st.column_text(1);
    u.avatar_color = st.column_text(2);
    u.avatar_url = st.column_optional_text(3);
    u.created_at = st.column_text(4);
    u.kdf_salt = st.column_blob(5);
    u.kdf_memory = st.column_int(6);
    u.kdf_iterations = st.column_int(7);
    u.kdf_parallelism = st.column_int(8);
    u.record = st.column_blob(9);
    if (!st.column_is_null(10))
        u.totp_secret = st.column_blob(10);
    u.totp_last_step = st.column_int(11);
    return u;
}

// The one user matching `condition`, whose only parameter ?1 is set by `bind`.
template<typename Bind>
Result<std::optional<UserRow>> find_user_where(DevServer& server, std::string_view condition, const Bind& bind)
{
    return server.with_db([&](app::Connection& db) -> Result<std::optional<UserRow>> {
        auto st = db.prepare(fmt::format("SELECT {} FROM users WHERE {}", user_columns, condition));
        if (!st)
            return std::move(st).error();
        bind(*st);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return std::optional<UserRow> {};
        return std::optional<UserRow>(read_user(*st));
    });
}

Result<std::optional<UserRow>> find_user(DevServer& server, const std::string& identifier)
{
    return find_user_where(server, "email = ?1 OR username = ?1",
                           [&](app::Statement& st) { (void)st.bind_text(1, lower(identifier)); });
}

Result<std::optional<UserRow>> find_user_by_id(DevServer& server, const Uuid& id)
{
    return find_user_where(server, "id = ?1", [&](app::Statement& st) { (void)st.bind_blob(1, id.bytes()); });
}

// The sign-in reply: the account, its personal vault and a new device token.
Reply login_success(DevServer& server, const UserRow& user, const DeviceInfo& device)
{
    auto vault = server.with_db([&](app::Connection& db) -> Result<json::Value> {
        auto st = db.prepare("SELECT id, name, key FROM vaults WHERE user_id = ?1 ORDER BY rowid LIMIT 1");
        if (!st)
            return std::move(st).error();
        (void)st->bind_blob(1, user.id.bytes());
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return fail("account has no vault", ErrorKind::NotFound);
        json::Value v = json::Value::object();
        v["id"] = Uuid::from_bytes(st->column_blob(0))->to_string();
        v["name"] = bytes_value(st->column_blob(1));
        v["key"] = bytes_value(st->column_blob(2));
        return v;
    });
    if (!vault)
        return error_reply(500, "internal", vault.error().message());
    auto token = server.issue_device_token(user.id, device.public_key, device.name);
    if (!token)
        return error_reply(500, "internal", token.error().message());
    Reply reply;
    reply.body["user_id"] = user.id.to_string();
    reply.body["username"] = user.username;
    reply.body["avatar_color"] = user.avatar_color;
    reply.body["avatar_url"] = user.avatar_url ? json::Value(*user.avatar_url) : json::Value(nullptr);
    reply.body["created_at"] = user.created_at;
    reply.body["device_token"] = bytes_value(*token);
    reply.body["vault"] = std::move(*vault);
    return reply;
}

std::string new_state_id()
{
    return Uuid::new_v4().to_string();
}

// Keeps a step in progress under a new id and answers with that id and the server's OPAQUE message.
template<typename Map>
Reply pending_reply(std::mutex& mutex, Map& map, typename Map::mapped_type pending, const char* id_key,
                    const char* message_key, const Bytes& message)
{
    std::string id = new_state_id();
    {
        std::lock_guard lock(mutex);
        map[id] = std::move(pending);
    }
    Reply reply;
    reply.body[id_key] = id;
    reply.body[message_key] = bytes_value(message);
    return reply;
}

// A step's body of one text field and one bytes field; the first fault found is the error.
struct TextAndBytes {
    std::string text;
    Bytes bytes;
};

Result<TextAndBytes> text_and_bytes(const httplib::Request& req, std::string_view text_key,
                                    std::string_view bytes_key)
{
    auto body = parse_body(req);
    if (!body)
        return std::move(body).error();
    auto text = field_string(*body, text_key);
    auto bytes = field_bytes(*body, bytes_key);
    if (!text)
        return std::move(text).error();
    if (!bytes)
        return std::move(bytes).error();
    return TextAndBytes { std::move(*text), std::move(*bytes) };
}

json::Value kdf_params(const DevServer& server)
{
    json::Value v = json::Value::object();
    v["memory"] = server.options().kdf_memory;
    v["iterations"] = server.options().kdf_iterations;
    v["parallelism"] = server.options().kdf_parallelism;
    return v;
}

// A plain file name: no separators, no dot segments, no control characters.
bool is_plain_name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || b < 0x20 || b == 0x7f;
    });
}

} // namespace

void register_auth_routes(DevServer& server)
{
    auto state = std::make_shared<AuthState>();
    DevServer* s = &server;

    server.get("/auth/params", Access::Public, [s](const httplib::Request&, const DeviceContext*) {
        return Reply { 200, kdf_params(*s) };
    });

    server.get(R"(/auth/params/([^/]+))", Access::Public, [s](const httplib::Request& req, const DeviceContext*) {
        std::string identifier = req.matches[1];
        auto user = find_user(*s, identifier);
        if (!user)
            return error_reply(500, "internal", user.error().message());
        Reply reply { 200, kdf_params(*s) };
        if (*user) {
            reply.body["memory"] = (*user)->kdf_memory;
            reply.body["iterations"] = (*user)->kdf_iterations;
            reply.body["parallelism"] = (*user)->kdf_parallelism;
            reply.body["salt"] = bytes_value((*user)->kdf_salt);
        } else {
            // An unknown account gets a stable salt of its own, so the reply does not tell that it is unknown.
            std::string label = "unknown-account-salt:" + lower(identifier);
            auto salt = core::hmac_sha256(s->opaque_setup().oprf_seed.bytes(), core::as_bytes(label));
            reply.body["salt"] = bytes_value(salt);
        }
        return reply;
    });

    server.post("/auth/login/start", Access::Public, [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = parse_body(req);
        if (!body)
            return bad_request(body.error());
        auto identifier = field_string(*body, "identifier");
        auto ke1 = field_bytes(*body, "opaque_credential_request");
        auto device = parse_device(*body);
        if (!identifier)
            return bad_request(identifier.error());
        if (!ke1)
            return bad_request(ke1.error());
        if (!device)
            return bad_request(device.error());
        auto user = find_user(*s, *identifier);
        if (!user)
            return error_reply(500, "internal", user.error().message());
        Bytes record;
        Bytes credential_id;
        if (*user) {
            record = (*user)->record;
            credential_id.assign((*user)->id.bytes().begin(), (*user)->id.bytes().end());
        } else {
            std::lock_guard lock(state->mutex);
            std::string key = lower(*identifier);
            auto it = state->fake_records.find(key);
            if (it == state->fake_records.end()) {
                if (state->fake_order.size() >= max_fake_records) {
                    state->fake_records.erase(state->fake_order.front());
                    state->fake_order.pop_front();
                }
                it = state->fake_records.emplace(key, core::opaque::fake_registration_record()).first;
                state->fake_order.push_back(key);
            }
            record = it->second;
            std::string id = lower(*identifier);
            credential_id.assign(id.begin(), id.end());
        }
        auto ke2 = core::opaque::generate_ke2(s->opaque_setup(), record, credential_id, *ke1);
        if (!ke2)
            return bad_request(ke2.error());
        return pending_reply(state->mutex, state->logins,
                             PendingLogin { std::move(ke2->state),
                                            *user ? std::optional<Uuid>((*user)->id) : std::nullopt,
                                            std::move(*device), std::chrono::steady_clock::now() + pending_lifetime },
                             "login_state_id", "opaque_credential_response", ke2->ke2);
    });

    server.post("/auth/login/finish", Access::Public, [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = text_and_bytes(req, "login_state_id", "opaque_credential_finalization");
        if (!body)
            return bad_request(body.error());
        auto pending = take(state->mutex, state->logins, body->text);
        if (!pending)
            return error_reply(401, "login_expired", "Login session expired");
        if (!pending->user_id || !core::opaque::server_finish(pending->state, body->bytes))
            return invalid_credentials();
        auto user = find_user_by_id(*s, *pending->user_id);
        if (!user || !*user)
            return invalid_credentials();
        if ((*user)->totp_secret) {
            std::string mfa = new_state_id();
            std::lock_guard lock(state->mutex);
            state->mfas[mfa] = PendingMfa { (*user)->id, std::move(pending->device),
                                            std::chrono::steady_clock::now() + pending_lifetime };
            Reply reply;
            reply.body["mfa_state_id"] = mfa;
            return reply;
        }
        return login_success(*s, **user, pending->device);
    });

    server.post("/auth/login/totp", Access::Public, [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = parse_body(req);
        if (!body)
            return bad_request(body.error());
        auto id = field_string(*body, "mfa_state_id");
        auto code = field_string(*body, "code");
        if (!id || !code)
            return bad_request(!id ? id.error() : code.error());
        std::lock_guard judging(state->totp_mutex);
        std::optional<PendingMfa> pending;
        {
            std::lock_guard lock(state->mutex);
            auto it = state->mfas.find(*id);
            if (it != state->mfas.end() && it->second.expires >= std::chrono::steady_clock::now())
                pending = it->second;
        }
        if (!pending)
            return error_reply(401, "mfa_expired", "MFA session expired");
        auto user = find_user_by_id(*s, pending->user_id);
        if (!user || !*user || !(*user)->totp_secret)
            return invalid_credentials();
        auto step = core::opaque::verify_totp(*(*user)->totp_secret, *code, static_cast<uint64_t>(unix_now()));
        // A code is good once: its time step must be newer than the last one used.
        if (!step || static_cast<int64_t>(*step) <= (*user)->totp_last_step) {
            std::lock_guard lock(state->mutex);
            auto it = state->mfas.find(*id);
            if (it != state->mfas.end() && ++it->second.failures >= max_totp_failures)
                state->mfas.erase(it); // the next try finds the login expired
            return error_reply(401, "invalid_code", "Invalid code");
        }
        auto saved = s->with_db([&](app::Connection& db) -> Result<void> {
            auto st = db.prepare("UPDATE users SET totp_last_step = ?1 WHERE id = ?2");
            if (!st)
                return std::move(st).error();
            (void)st->bind_int(1, static_cast<int64_t>(*step));
            (void)st->bind_blob(2, pending->user_id.bytes());
            return st->run();
        });
        if (!saved)
            return error_reply(500, "internal", saved.error().message());
        take(state->mutex, state->mfas, *id);
        return login_success(*s, **user, pending->device);
    });

    server.post("/auth/register/start", Access::Public, [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = parse_body(req);
        if (!body)
            return bad_request(body.error());
        auto username = field_string(*body, "username");
        auto email = field_string(*body, "email");
        auto salt = field_bytes(*body, "kdf_salt");
        auto wrapped = field_bytes(*body, "wrapped_vault_key");
        auto name = field_bytes(*body, "encrypted_personal_vault_name");
        auto request = field_bytes(*body, "opaque_registration_request");
        auto device = parse_device(*body);
        for (const Error* e : { username ? nullptr : &username.error(), email ? nullptr : &email.error(),
                                salt ? nullptr : &salt.error(), wrapped ? nullptr : &wrapped.error(),
                                name ? nullptr : &name.error(), request ? nullptr : &request.error(),
                                device ? nullptr : &device.error() })
            if (e)
                return bad_request(*e);
        if (salt->size() != 32)
            return error_reply(400, "invalid_request", "`kdf_salt` must be 32 bytes");
        if (username->empty() || email->empty())
            return error_reply(400, "invalid_request", "username and email are required");
        auto taken_name = find_user(*s, *username);
        auto taken_email = find_user(*s, *email);
        if (!taken_name || !taken_email)
            return error_reply(500, "internal", "user lookup failed");
        if (*taken_name || *taken_email)
            return error_reply(409, "account_exists", "An account with this username or email already exists");
        Uuid user_id = Uuid::new_v7();
        auto response = core::opaque::create_registration_response(s->opaque_setup(), *request, user_id.bytes());
        if (!response)
            return bad_request(response.error());
        return pending_reply(state->mutex, state->registrations,
                             PendingRegistration { user_id, *username, lower(*email), *salt, *wrapped, *name,
                                                   std::move(*device),
                                                   std::chrono::steady_clock::now() + pending_lifetime },
                             "registration_state_id", "opaque_registration_response", *response);
    });

    server.post("/auth/register/finish", Access::Public, [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = text_and_bytes(req, "registration_state_id", "opaque_registration_upload");
        if (!body)
            return bad_request(body.error());
        const Bytes& upload = body->bytes;
        if (upload.size() != core::opaque::registration_record_size)
            return error_reply(400, "invalid_request", "registration upload has the wrong size");
        auto pending = take(state->mutex, state->registrations, body->text);
        if (!pending)
            return error_reply(401, "registration_expired", "Registration session expired");
        static constexpr std::array<std::string_view, 6> colors = { "#e5484d", "#30a46c", "#0091ff",
                                                                    "#8e4ec6", "#f76b15", "#12a594" };
        std::string color(colors[pending->user_id.bytes()[15] % colors.size()]);
        auto created = s->with_db([&](app::Connection& db) -> Result<void> {
            auto tx = db.transaction();
            if (!tx)
                return std::move(tx).error();
            auto st = db.prepare("INSERT INTO users (id, username, email, avatar_color, avatar_url, created_at, "
                                 "kdf_salt, kdf_memory, kdf_iterations, kdf_parallelism, opaque_record) "
                                 "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10)");
            if (!st)
                return std::move(st).error();
            (void)st->bind_blob(1, pending->user_id.bytes());
            (void)st->bind_text(2, pending->username);
            (void)st->bind_text(3, pending->email);
            (void)st->bind_text(4, color);
            (void)st->bind_text(5, rfc3339(std::chrono::system_clock::now()));
            (void)st->bind_blob(6, pending->kdf_salt);
            (void)st->bind_int(7, s->options().kdf_memory);
            (void)st->bind_int(8, s->options().kdf_iterations);
            (void)st->bind_int(9, s->options().kdf_parallelism);
            (void)st->bind_blob(10, upload);
            if (auto r = st->run(); !r)
                return r;
            auto vault = db.prepare("INSERT INTO vaults (id, user_id, name, key) VALUES (?1, ?2, ?3, ?4)");
            if (!vault)
                return std::move(vault).error();
            (void)vault->bind_blob(1, Uuid::new_v7().bytes());
            (void)vault->bind_blob(2, pending->user_id.bytes());
            (void)vault->bind_blob(3, pending->vault_name);
            (void)vault->bind_blob(4, pending->wrapped_vault_key);
            if (auto r = vault->run(); !r)
                return r;
            return tx->commit();
        });
        if (!created)
            return error_reply(409, "account_exists", "An account with this username or email already exists");
        auto user = find_user_by_id(*s, pending->user_id);
        if (!user || !*user)
            return error_reply(500, "internal", "account vanished");
        return login_success(*s, **user, pending->device);
    });

    server.post("/auth/password-reset/start", Access::Public,
                [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = text_and_bytes(req, "token", "opaque_registration_request");
        if (!body)
            return bad_request(body.error());
        const std::string& token = body->text;
        auto user_id = s->with_db([&](app::Connection& db) -> Result<std::optional<Uuid>> {
            auto st = db.prepare("SELECT user_id FROM reset_tokens WHERE token = ?1 AND expires_at >= ?2");
            if (!st)
                return std::move(st).error();
            (void)st->bind_text(1, token);
            (void)st->bind_int(2, unix_now());
            auto row = st->step();
            if (!row)
                return std::move(row).error();
            if (!*row)
                return std::optional<Uuid> {};
            auto id = Uuid::from_bytes(st->column_blob(0));
            if (!id)
                return std::move(id).error();
            return std::optional<Uuid>(*id);
        });
        if (!user_id)
            return error_reply(500, "internal", user_id.error().message());
        if (!*user_id)
            return error_reply(400, "invalid_reset_token", "Invalid or expired reset token");
        auto response =
            core::opaque::create_registration_response(s->opaque_setup(), body->bytes, (*user_id)->bytes());
        if (!response)
            return bad_request(response.error());
        return pending_reply(state->mutex, state->resets,
                             PendingReset { **user_id, token, std::chrono::steady_clock::now() + pending_lifetime },
                             "reset_state_id", "opaque_registration_response", *response);
    });

    server.post("/auth/password-reset/finish", Access::Public,
                [s, state](const httplib::Request& req, const DeviceContext*) {
        auto body = parse_body(req);
        if (!body)
            return bad_request(body.error());
        auto id = field_string(*body, "reset_state_id");
        auto salt = field_bytes(*body, "kdf_salt");
        auto wrapped = field_bytes(*body, "wrapped_vault_key");
        auto upload = field_bytes(*body, "opaque_registration_upload");
        if (!id || !salt || !wrapped || !upload)
            return error_reply(400, "invalid_request", "invalid password reset body");
        if (salt->size() != 32 || upload->size() != core::opaque::registration_record_size)
            return error_reply(400, "invalid_request", "invalid password reset body");
        auto pending = take(state->mutex, state->resets, *id);
        if (!pending)
            return error_reply(401, "reset_expired", "Password reset session expired");
        auto done = s->with_db([&](app::Connection& db) -> Result<bool> {
            auto tx = db.transaction();
            if (!tx)
                return std::move(tx).error();
            // The token is spent here, so a second reset with it fails.
            auto spend = db.prepare("DELETE FROM reset_tokens WHERE token = ?1");
            if (!spend)
                return std::move(spend).error();
            (void)spend->bind_text(1, pending->token);
            if (auto r = spend->run(); !r)
                return std::move(r).error();
            if (db.changes() == 0)
                return false;
            auto user = db.prepare("UPDATE users SET kdf_salt = ?1, opaque_record = ?2 WHERE id = ?3");
            if (!user)
                return std::move(user).error();
            (void)user->bind_blob(1, *salt);
            (void)user->bind_blob(2, *upload);
            (void)user->bind_blob(3, pending->user_id.bytes());
            if (auto r = user->run(); !r)
                return std::move(r).error();
            auto vault = db.prepare("UPDATE vaults SET key = ?1 WHERE user_id = ?2");
            if (!vault)
                return std::move(vault).error();
            (void)vault->bind_blob(1, *wrapped);
            (void)vault->bind_blob(2, pending->user_id.bytes());
            if (auto r = vault->run(); !r)
                return std::move(r).error();
            if (auto r = tx->commit(); !r)
                return std::move(r).error();
            return true;
        });
        if (!done)
            return error_reply(500, "internal", done.error().message());
        if (!*done)
            return error_reply(400, "invalid_reset_token", "Invalid or expired reset token");
        return Reply {};
    });

    server.post("/auth/device/refresh", Access::Device, [s](const httplib::Request&, const DeviceContext* device) {
        auto refreshed = s->with_db([&](app::Connection& db) -> Result<std::array<uint8_t, 32>> {
            std::array<uint8_t, 32> token {};
            random_bytes(token);
            auto st = db.prepare("UPDATE devices SET token_hash = ?1, expires_at = ?2 WHERE token_hash = ?3");
            if (!st)
                return std::move(st).error();
            (void)st->bind_text(1, core::sha256_hex(token));
            (void)st->bind_int(2, unix_now() + DevServer::token_lifetime.count());
            (void)st->bind_text(3, device->token_hash);
            if (auto r = st->run(); !r)
                return std::move(r).error();
            return token;
        });
        if (!refreshed)
            return error_reply(500, "internal", refreshed.error().message());
        Reply reply;
        reply.body["device_token"] = bytes_value(*refreshed);
        reply.body["expires_at"] = rfc3339(std::chrono::system_clock::now() + DevServer::token_lifetime);
        return reply;
    });

    // Avatars are files of the data folder's "avatars" folder; only plain names are served.
    server.http().Get(R"(/avatars/([^/]+))", [s](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        if (req.has_header("Authorization") && !s->authenticate(req)) {
            res.status = 401;
            return;
        }
        if (!is_plain_name(name)) {
            res.status = 404;
            return;
        }
        std::ifstream file(s->options().data_dir / "avatars" / name, std::ios::binary);
        if (!file) {
            res.status = 404;
            return;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        res.set_content(bytes.str(), "application/octet-stream");
    });
}

} // namespace vh::devserver
