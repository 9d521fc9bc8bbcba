// Test controls, reachable only with the admin token printed at start (or given by flag): require TOTP for an
// account, issue a password-reset token, place an avatar, and force the status of the next request.
#include "devserver/server/dev_server.h"

#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/opaque/totp.h"

#include <fstream>

namespace vh::devserver {

namespace {

Result<Uuid> user_id_for(DevServer& server, const std::string& identifier)
{
    return server.with_db([&](app::Connection& db) -> Result<Uuid> {
        auto st = db.prepare("SELECT id FROM users WHERE email = lower(?1) OR username = ?1");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, identifier);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return fail("no such account", ErrorKind::NotFound);
        return Uuid::from_bytes(st->column_blob(0));
    });
}

Result<void> run_update(DevServer& server, std::string_view sql, const std::function<void(app::Statement&)>& bind)
{
    return server.with_db([&](app::Connection& db) -> Result<void> {
        auto st = db.prepare(sql);
        if (!st)
            return std::move(st).error();
        bind(*st);
        return st->run();
    });
}

} // namespace

void register_admin_routes(DevServer& server)
{
    DevServer* s = &server;
    auto admin = [s](auto body_fn) {
        return [s, body_fn](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            if (!s->is_admin(req)) {
                reply = error_reply(403, "forbidden", "admin token required");
            } else if (auto body = parse_body(req); !body) {
                reply = error_reply(400, "invalid_request", body.error().message());
            } else {
                reply = body_fn(*body);
            }
            res.status = reply.status;
            res.set_content(json::write(reply.body), "application/json");
        };
    };

    server.http().Post("/admin/require-totp", admin([s](const json::Value& body) {
        auto identifier = field_string(body, "identifier");
        auto user = identifier ? user_id_for(*s, *identifier) : Result<Uuid>(identifier.error());
        if (!user)
            return error_reply(404, "not_found", user.error().message());
        auto secret = core::opaque::generate_totp_secret();
        auto r = run_update(*s, "UPDATE users SET totp_secret = ?1, totp_last_step = -1 WHERE id = ?2",
                            [&](app::Statement& st) {
                                (void)st.bind_blob(1, secret);
                                (void)st.bind_blob(2, user->bytes());
                            });
        if (!r)
            return error_reply(500, "internal", r.error().message());
        Reply reply;
        reply.body["secret"] = bytes_value(secret);
        return reply;
    }));

    server.http().Post("/admin/reset-token", admin([s](const json::Value& body) {
        auto identifier = field_string(body, "identifier");
        auto user = identifier ? user_id_for(*s, *identifier) : Result<Uuid>(identifier.error());
        if (!user)
            return error_reply(404, "not_found", user.error().message());
        std::array<uint8_t, 16> raw {};
        random_bytes(raw);
        std::string token = core::to_hex(raw);
        auto r = run_update(*s, "INSERT INTO reset_tokens (token, user_id, expires_at) VALUES (?1, ?2, ?3)",
                            [&](app::Statement& st) {
                                (void)st.bind_text(1, token);
                                (void)st.bind_blob(2, user->bytes());
                                (void)st.bind_int(3, unix_now() + 3600);
                            });
        if (!r)
            return error_reply(500, "internal", r.error().message());
        Reply reply;
        reply.body["token"] = token;
        return reply;
    }));

    server.http().Post("/admin/avatar", admin([s](const json::Value& body) {
        auto identifier = field_string(body, "identifier");
        auto name = field_string(body, "name");
        auto data = field_bytes(body, "data");
        if (!identifier || !name || !data)
            return error_reply(400, "invalid_request", "identifier, name and data are required");
        auto user = user_id_for(*s, *identifier);
        if (!user)
            return error_reply(404, "not_found", user.error().message());
        // The name is stored as the account's avatar_url as given (tests use hostile names too); only the file
        // write is limited to plain names.
        if (name->find_first_of("/\\") == std::string::npos && *name != "." && *name != "..") {
            std::filesystem::create_directories(s->options().data_dir / "avatars");
            std::ofstream out(s->options().data_dir / "avatars" / *name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        }
        auto r = run_update(*s, "UPDATE users SET avatar_url = ?1 WHERE id = ?2", [&](app::Statement& st) {
            (void)st.bind_text(1, *name);
            (void)st.bind_blob(2, user->bytes());
        });
        if (!r)
            return error_reply(500, "internal", r.error().message());
        return Reply {};
    }));

    server.http().Post("/admin/fail-next", admin([s](const json::Value& body) {
        auto it = body.find("status");
        if (it == body.end() || !it->is_number_integer() || it->get<int>() < 100 || it->get<int>() > 599)
            return error_reply(400, "invalid_request", "`status` must be an HTTP status");
        std::string prefix;
        if (auto path = body.find("path"); path != body.end()) {
            if (!path->is_string())
                return error_reply(400, "invalid_request", "`path` must be a string");
            prefix = path->get<std::string>();
        }
        std::chrono::milliseconds delay {};
        if (auto ms = body.find("delay_ms"); ms != body.end()) {
            if (!ms->is_number_integer() || ms->get<int64_t>() < 0 || ms->get<int64_t>() > 60000)
                return error_reply(400, "invalid_request", "`delay_ms` must be 0 to 60000");
            delay = std::chrono::milliseconds(ms->get<int64_t>());
        }
        s->fail_next(it->get<int>(), std::move(prefix), delay);
        return Reply {};
    }));

    server.http().Post("/admin/hold-next", admin([s](const json::Value& body) {
        auto path = body.find("path");
        if (path == body.end() || !path->is_string())
            return error_reply(400, "invalid_request", "`path` must be a string");
        auto ms = body.find("delay_ms");
        if (ms == body.end() || !ms->is_number_integer() || ms->get<int64_t>() < 0 || ms->get<int64_t>() > 60000)
            return error_reply(400, "invalid_request", "`delay_ms` must be 0 to 60000");
        s->hold_next(path->get<std::string>(), std::chrono::milliseconds(ms->get<int64_t>()));
        return Reply {};
    }));
}

} // namespace vh::devserver
