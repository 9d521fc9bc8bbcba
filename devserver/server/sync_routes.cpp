// Vault sync and the events stream of the reference server: per-vault items whose versions only grow, paged pulls,
// atomic pushes with a base-version check, acknowledgements per device, and a server-sent events stream per device.
// Test controls (admin token): the page size, the keep-alive interval, history compaction, raw bytes into open
// streams, dropping open streams, a profile change and a delay before a push's answer. A push repeating an op id
// that was applied already is answered with the version that op got.
#include "devserver/server/dev_server.h"

#include "base/log.h"
#include "vornhale_core/crypto/digest.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <set>
#include <thread>

namespace vh::devserver {

namespace {

// vault_items holds one row per item, overwritten in place, so a pull yields the newest state of
// an item and not its history. A deletion stays as a row with is_deleted set, which is how other
// devices learn of it. The (vault_id, version) index serves the pull's range and order. A
// min_retained_version of -1 means nothing was compacted. IF NOT EXISTS lets the batch run again
// on a database file kept from an earlier start.
constexpr std::string_view sync_schema = R"sql(
CREATE TABLE IF NOT EXISTS vault_items (
    vault_id BLOB NOT NULL,
    item_id BLOB NOT NULL,
    blob BLOB NOT NULL,
    is_deleted INTEGER NOT NULL,
    version INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (vault_id, item_id)
);
CREATE INDEX IF NOT EXISTS vault_items_version ON vault_items (vault_id, version);
CREATE TABLE IF NOT EXISTS vault_versions (
    vault_id BLOB PRIMARY KEY,
    latest_version INTEGER NOT NULL,
    min_retained_version INTEGER NOT NULL DEFAULT -1
);
CREATE TABLE IF NOT EXISTS vault_applied_ops (
    vault_id BLOB NOT NULL,
    op_id BLOB NOT NULL,
    item_id BLOB NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY (vault_id, op_id)
);
CREATE TABLE IF NOT EXISTS vault_acks (
    vault_id BLOB NOT NULL,
    device TEXT NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY (vault_id, device)
);
)sql";

// An integer that fits a signed 64-bit value (a larger unsigned one is out of range, not wrapped).
bool is_int64(const json::Value& value)
{
    // The unsigned read happens only for values stored as unsigned, so -1 passes without it.
    // 9223372036854775807 passes too, 9223372036854775808 does not.
    return value.is_number_integer()
        && (!value.is_number_unsigned() || value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
}

// One open events stream.
struct Subscriber {
    Uuid user_id;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> pending;
    // Once set, the stream ends at its next wake and frames still pending are dropped.
    bool closed = false;
};

// Shared by the sync routes through a shared_ptr that their handlers copy, since handlers run
// after register_sync_routes has returned. The settings are atomics because request threads read
// them while an admin request may change them. Where two locks are needed the order is
// subscribers_mutex first, then a subscriber's mutex; the stream's provider takes just the latter
// and its release callback just the former.
struct SyncState {
    std::atomic<int64_t> page_size { 500 };
    std::atomic<int64_t> keepalive_ms { 15000 };
    // Holds the answer of every push this long after it was applied, while set (tests of an answer that never
    // arrives).
    std::atomic<int64_t> push_reply_delay_ms { 0 };
    // Pull pages carry "profile": null while set (a server that does not send the profile).
    std::atomic<bool> null_profile { false };
    std::mutex subscribers_mutex;
    std::list<std::shared_ptr<Subscriber>> subscribers;

    // Queues the frame for each open stream of the user, the pushing device's own included.
    // Nothing is written to a socket here: the stream's thread is woken and sends it, so a slow
    // client does not hold up the publisher.
    void publish(const Uuid& user_id, const std::string& frame)
    {
        std::lock_guard lock(subscribers_mutex);
        for (auto& sub : subscribers) {
            if (sub->user_id != user_id)
                continue;
            std::lock_guard sub_lock(sub->mutex);
            sub->pending.push_back(frame);
            sub->wake.notify_all();
        }
    }
    void publish_all(const std::string& frame)
    {
        std::lock_guard lock(subscribers_mutex);
        for (auto& sub : subscribers) {
            std::lock_guard sub_lock(sub->mutex);
            sub->pending.push_back(frame);
            sub->wake.notify_all();
        }
    }
    void drop_all()
    {
        std::lock_guard lock(subscribers_mutex);
        for (auto& sub : subscribers) {
            std::lock_guard sub_lock(sub->mutex);
            sub->closed = true;
            sub->wake.notify_all();
        }
    }
};

// The device as the sync sees it: a stable id derived from its token hash.
Uuid device_uuid(const DeviceContext& device)
{
    // token_hash must be hex text, as stoi throws on a pair that does not start with a hex digit.
    // The first 32 digits fill the 16 bytes, "a1b2" giving 0xA1 and 0xB2; a shorter hash leaves
    // the rest zero.
    std::array<uint8_t, 16> raw {};
    for (size_t i = 0; i < 16 && 2 * i + 1 < device.token_hash.size(); ++i)
        raw[i] = static_cast<uint8_t>(std::stoi(device.token_hash.substr(2 * i, 2), nullptr, 16));
    // Sets the version and variant bits of a version 4 UUID, so the result is well formed: 0xFF
    // becomes 0x4F in byte 6 and 0xBF in byte 8.
    raw[6] = static_cast<uint8_t>((raw[6] & 0x0F) | 0x40);
    raw[8] = static_cast<uint8_t>((raw[8] & 0x3F) | 0x80);
    return Uuid(raw);
}

// Whether the vault belongs to the device's user.
Result<bool> owns_vault(app::Connection& db, const Uuid& user_id, const Uuid& vault_id)
{
    auto st = db.prepare("SELECT 1 FROM vaults WHERE id = ?1 AND user_id = ?2");
    if (!st)
        return std::move(st).error();
    (void)st->bind_blob(1, vault_id.bytes());
    (void)st->bind_blob(2, user_id.bytes());
    return st->step();
}

// The defaults stand for a vault without a row: nothing pushed yet, so the first op gets version
// 1, and nothing compacted.
struct VersionRow {
    int64_t latest = 0;
    int64_t min_retained = -1;
};

Result<VersionRow> vault_version(app::Connection& db, const Uuid& vault_id)
{
    auto st = db.prepare("SELECT latest_version, min_retained_version FROM vault_versions WHERE vault_id = ?1");
    if (!st)
        return std::move(st).error();
    (void)st->bind_blob(1, vault_id.bytes());
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return VersionRow {};
    return VersionRow { st->column_int(0), st->column_int(1) };
}

// The statement must stand on a row and select the columns in the order below; server_item and the
// pull use the same list. item_id has to be a UUID blob, which is what the push stores, because
// the result of from_bytes is used directly.
json::Value item_value(app::Statement& st)
{
    // Columns: item_id, blob, is_deleted, version, created_at, updated_at.
    json::Value item = json::Value::object();
    item["id"] = Uuid::from_bytes(st.column_blob(0))->to_string();
    item["blob"] = bytes_value(st.column_blob(1));
    item["is_deleted"] = st.column_int(2) != 0;
    item["version"] = st.column_int(3);
    item["created_at"] = st.column_text(4);
    item["updated_at"] = st.column_text(5);
    return item;
}

std::optional<json::Value> server_item(app::Connection& db, const Uuid& vault_id, const Uuid& item_id)
{
    auto st = db.prepare("SELECT item_id, blob, is_deleted, version, created_at, updated_at FROM vault_items "
                         "WHERE vault_id = ?1 AND item_id = ?2");
    if (!st)
        return std::nullopt;
    (void)st->bind_blob(1, vault_id.bytes());
    (void)st->bind_blob(2, item_id.bytes());
    auto row = st->step();
    if (!row || !*row)
        return std::nullopt;
    return item_value(*st);
}

Result<json::Value> profile_value(app::Connection& db, const Uuid& user_id)
{
    auto st = db.prepare("SELECT username, avatar_color, avatar_url FROM users WHERE id = ?1");
    if (!st)
        return std::move(st).error();
    (void)st->bind_blob(1, user_id.bytes());
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return fail("no such user", ErrorKind::NotFound);
    json::Value profile = json::Value::object();
    profile["username"] = st->column_text(0);
    profile["avatar_color"] = st->column_text(1);
    profile["avatar_url"] = st->column_is_null(2) ? json::Value(nullptr) : json::Value(st->column_text(2));
    return profile;
}

// The blank line at the end is what makes the client dispatch the event. The JSON has to stay on
// one line, since a line break inside it would end the data field.
std::string sse_frame(std::string_view event, const json::Value& data)
{
    return fmt::format("event: {}\ndata: {}\n\n", event, json::write(data));
}

// The version an op id was applied at before, when it was (a push repeated because its answer was lost).
Result<std::optional<int64_t>> applied_version(app::Connection& db, const Uuid& vault_id, const Uuid& op_id,
                                               const Uuid& item_id)
{
    auto st = db.prepare("SELECT version FROM vault_applied_ops WHERE vault_id = ?1 AND op_id = ?2 AND item_id = ?3");
    if (!st)
        return std::move(st).error();
    (void)st->bind_blob(1, vault_id.bytes());
    (void)st->bind_blob(2, op_id.bytes());
    (void)st->bind_blob(3, item_id.bytes());
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return std::optional<int64_t> {};
    return std::optional<int64_t>(st->column_int(0));
}

Reply internal(const Error& error) { return error_reply(500, "internal", error.message()); }

// The parsed ops of a push.
struct Op {
    bool upsert = true;
    Uuid item_id;
    Uuid op_id;
    // -1 says the client believes the item does not exist yet; it equals the version the push
    // assumes for an item without a row.
    int64_t base_version = -1;
    std::vector<uint8_t> blob;
};

// Turns the whole list into ops before the push touches the database, so one malformed entry
// refuses all of it. An entry is an object with a single member named after its kind, such as
// {"Upsert": {"id": ..., "item_id": ..., "base_version": 3, "payload": {"blob": ...}}}. An empty
// list is valid and gives no ops.
Result<std::vector<Op>> parse_ops(const json::Value& body)
{
    auto ops = body.find("ops");
    if (ops == body.end() || !ops->is_array())
        return fail("`ops` must be an array", ErrorKind::InvalidInput);
    std::vector<Op> out;
    for (const auto& entry : *ops) {
        if (!entry.is_object() || entry.size() != 1)
            return fail("an op must have one member", ErrorKind::InvalidInput);
        const std::string& tag = entry.begin().key();
        const json::Value& fields = entry.begin().value();
        Op op;
        if (tag == "Upsert")
            op.upsert = true;
        else if (tag == "Delete")
            op.upsert = false;
        else
            return fail("unknown op kind", ErrorKind::InvalidInput);
        auto op_id = field_string(fields, "id");
        auto item_id = field_string(fields, "item_id");
        if (!op_id || !item_id)
            return fail("op ids are required", ErrorKind::InvalidInput);
        auto op_uuid = Uuid::parse(*op_id);
        auto item_uuid = Uuid::parse(*item_id);
        auto base = fields.find("base_version");
        // A base_version is required even for a new item, which sends -1. is_int64 is asked first
        // so that the read below cannot wrap a large unsigned number into a negative version.
        if (!op_uuid || !item_uuid || base == fields.end() || !is_int64(*base))
            return fail("invalid op", ErrorKind::InvalidInput);
        op.op_id = *op_uuid;
        op.item_id = *item_uuid;
        op.base_version = base->get<int64_t>();
        if (op.upsert) {
            auto payload = fields.find("payload");
            if (payload == fields.end() || !payload->is_object())
                return fail("upsert needs a payload", ErrorKind::InvalidInput);
            auto blob = field_bytes(*payload, "blob");
            if (!blob)
                return std::move(blob).error();
            op.blob = std::move(*blob);
        }
        out.push_back(std::move(op));
    }
    return out;
}

Result<Uuid> parse_vault_id(const json::Value& body)
{
    auto text = field_string(body, "vault_id");
    if (!text)
        return std::move(text).error();
    auto id = Uuid::parse(*text);
    if (!id)
        return fail("`vault_id` is not a UUID", ErrorKind::InvalidInput);
    return *id;
}

} // namespace

void register_sync_routes(DevServer& server)
{
    DevServer* s = &server;
    auto state = std::make_shared<SyncState>();
    auto created = s->with_db([](app::Connection& db) { return db.execute_batch(sync_schema); });
    if (!created)
        log::error("devserver", "sync tables: {}", created.error().to_string());

    // A since of -1 asks for everything: it lies below the first version, 1, and skips the
    // compaction check. The whole answer is made under one database lock, so the items,
    // latest_version and next_version describe the same moment and no push can land between them.
    server.get(R"(/vaults/pull/([^/]+)/(-?[0-9]+))", Access::Device,
               [s, state](const httplib::Request& req, const DeviceContext* device) {
        auto vault_id = Uuid::parse(req.matches[1].str());
        if (!vault_id)
            return error_reply(400, "invalid_request", "vault id is not a UUID");
        int64_t since = 0;
        // The pattern limits the characters, not the length, so stoll throws on a number such as
        // 9223372036854775808.
        try {
            since = std::stoll(req.matches[2].str());
        } catch (...) {
            return error_reply(400, "invalid_request", "since is out of range");
        }
        return s->with_db([&](app::Connection& db) -> Reply {
            auto owned = owns_vault(db, device->user_id, *vault_id);
            if (!owned)
                return internal(owned.error());
            if (!*owned)
                return error_reply(403, "forbidden", "no access to this vault");
            auto versions = vault_version(db, *vault_id);
            if (!versions)
                return internal(versions.error());
            // With min_retained at 5, a since of 3 gets the 409 and 5 is served; -1 is served too,
            // because a full pull needs no history.
            if (since >= 0 && since < versions->min_retained) {
                Reply reply = error_reply(409, "vault_history_compacted", "history before this version is gone");
                reply.body["min_retained_version"] = versions->min_retained;
                reply.body["latest_version"] = versions->latest;
                return reply;
            }
            int64_t page_size = state->page_size.load();
            // One row more than a page is asked for, to learn whether another page exists: with a
            // page size of 500, row 501 sets has_more and is not sent.
            auto st = db.prepare("SELECT item_id, blob, is_deleted, version, created_at, updated_at FROM vault_items "
                                 "WHERE vault_id = ?1 AND version > ?2 ORDER BY version LIMIT ?3");
            if (!st)
                return internal(st.error());
            (void)st->bind_blob(1, vault_id->bytes());
            (void)st->bind_int(2, since);
            (void)st->bind_int(3, page_size + 1);
            json::Value items = json::Value::array();
            // Holds the version of the last item sent. Each newly applied op has its own version,
            // so the next pull can go on from here without a page boundary splitting items of
            // equal version.
            int64_t last_version = since;
            bool has_more = false;
            while (true) {
                auto row = st->step();
                if (!row)
                    return internal(row.error());
                if (!*row)
                    break;
                if (static_cast<int64_t>(items.size()) == page_size) {
                    has_more = true;
                    break;
                }
                items.push_back(item_value(*st));
                last_version = st->column_int(3);
            }
            auto profile = profile_value(db, device->user_id);
            if (!profile)
                return internal(profile.error());
            Reply reply;
            reply.body["items"] = std::move(items);
            // With more to come the cursor is the last item sent; on the last page it is the
            // vault's latest version. max keeps it from moving back when since is already higher:
            // since 9 with latest 7 gives 9.
            reply.body["next_version"] = has_more ? last_version : std::max(versions->latest, since);
            reply.body["latest_version"] = versions->latest;
            reply.body["has_more"] = has_more;
            reply.body["profile"] = state->null_profile.load() ? json::Value(nullptr) : std::move(*profile);
            return reply;
        });
    });

    server.post("/vaults/push", Access::Device, [s, state](const httplib::Request& req, const DeviceContext* device) {
        auto body = parse_body(req);
        if (!body)
            return error_reply(400, "invalid_request", body.error().message());
        auto vault_id = parse_vault_id(*body);
        auto ops = parse_ops(*body);
        if (!vault_id || !ops)
            return error_reply(400, "invalid_request", !vault_id ? vault_id.error().message() : ops.error().message());
        // Declared outside the lambda because the event sent after the database lock is released
        // needs it. A refused push may leave it raised, but from there on it is read for status
        // 200 alone.
        int64_t latest = 0;
        Reply reply = s->with_db([&](app::Connection& db) -> Reply {
            auto owned = owns_vault(db, device->user_id, *vault_id);
            if (!owned)
                return internal(owned.error());
            if (!*owned)
                return error_reply(403, "forbidden", "no access to this vault");
            // The early returns below leave tx uncommitted, so an op that fails undoes the ops
            // before it. The latest version is read and raised under the same with_db lock, so two
            // pushes are not given the same versions.
            auto tx = db.transaction();
            if (!tx)
                return internal(tx.error());
            auto versions = vault_version(db, *vault_id);
            if (!versions)
                return internal(versions.error());
            latest = versions->latest;
            std::string now = rfc3339(std::chrono::system_clock::now());
            json::Value applied = json::Value::array();
            std::set<Uuid> seen;
            for (const auto& op : *ops) {
                // A base version refers to the state before the push, which a second op on the
                // same item could not match once the first was applied.
                if (!seen.insert(op.item_id).second)
                    return error_reply(400, "invalid_request", "an item appears twice in one push");
                // An op already applied is answered with the version it got, and applied no second time.
                auto earlier = applied_version(db, *vault_id, op.op_id, op.item_id);
                // This has to come before the version check: an op with base 3 that was applied at
                // 4 would, when repeated, find 4 and be taken for a conflict.
                if (!earlier)
                    return internal(earlier.error());
                if (*earlier) {
                    json::Value entry = json::Value::object();
                    entry["op_id"] = op.op_id.to_string();
                    entry["item_id"] = op.item_id.to_string();
                    entry["version"] = **earlier;
                    applied.push_back(std::move(entry));
                    continue;
                }
                auto current = server_item(db, *vault_id, op.item_id);
                // A deleted item still counts with the version of its deletion, so writing it
                // again takes that version as the base, not -1.
                int64_t current_version = current ? (*current)["version"].get<int64_t>() : -1;
                if (current_version != op.base_version) {
                    // Nothing of the push is applied: the transaction rolls back.
                    Reply conflict = error_reply(409, "vault_sync_conflict",
                                                 "The item changed on the server since it was pulled");
                    conflict.body["item_id"] = op.item_id.to_string();
                    conflict.body["item"] = current ? *current : json::Value(nullptr);
                    return conflict;
                }
                // Versions are counted per vault, one for each op newly applied. With latest at 7,
                // a new op, a repeat that got 5 and another new op are answered with 8, 5 and 9,
                // and 9 is stored at the end.
                ++latest;
                // An existing row keeps its created_at, as the update part leaves it out. ?4 is 1
                // for a delete, and the CASE then keeps the stored blob rather than the empty one
                // of the op.
                auto st = db.prepare(
                    "INSERT INTO vault_items (vault_id, item_id, blob, is_deleted, version, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) ON CONFLICT(vault_id, item_id) DO UPDATE SET "
                    "blob = CASE WHEN ?4 THEN blob ELSE excluded.blob END, is_deleted = excluded.is_deleted, "
                    "version = excluded.version, updated_at = excluded.updated_at");
                if (!st)
                    return internal(st.error());
                (void)st->bind_blob(1, vault_id->bytes());
                (void)st->bind_blob(2, op.item_id.bytes());
                (void)st->bind_blob(3, op.blob);
                (void)st->bind_int(4, op.upsert ? 0 : 1);
                (void)st->bind_int(5, latest);
                (void)st->bind_text(6, now);
                if (auto r = st->run(); !r)
                    return internal(r.error());
                // Written in the same transaction as the item, so the record of an op and its
                // effect are kept or lost together. The key (vault_id, op_id) makes an op id
                // unique in a vault: using one again for another item fails this insert and with
                // it the whole push.
                auto remembered = db.prepare("INSERT INTO vault_applied_ops (vault_id, op_id, item_id, version) "
                                             "VALUES (?1, ?2, ?3, ?4)");
                if (!remembered)
                    return internal(remembered.error());
                (void)remembered->bind_blob(1, vault_id->bytes());
                (void)remembered->bind_blob(2, op.op_id.bytes());
                (void)remembered->bind_blob(3, op.item_id.bytes());
                (void)remembered->bind_int(4, latest);
                if (auto r = remembered->run(); !r)
                    return internal(r.error());
                json::Value entry = json::Value::object();
                entry["op_id"] = op.op_id.to_string();
                entry["item_id"] = op.item_id.to_string();
                entry["version"] = latest;
                applied.push_back(std::move(entry));
            }
            // The update names latest_version alone, so a compaction limit set earlier survives; a
            // new row takes the default of -1.
            auto st = db.prepare("INSERT INTO vault_versions (vault_id, latest_version) VALUES (?1, ?2) "
                                 "ON CONFLICT(vault_id) DO UPDATE SET latest_version = excluded.latest_version");
            if (!st)
                return internal(st.error());
            (void)st->bind_blob(1, vault_id->bytes());
            (void)st->bind_int(2, latest);
            if (auto r = st->run(); !r)
                return internal(r.error());
            if (auto r = tx->commit(); !r)
                return internal(r.error());
            Reply ok_reply;
            ok_reply.body["applied"] = std::move(applied);
            return ok_reply;
        });
        // The push is committed and the database lock released by now, so the wait does not keep
        // other requests from the database. The event below is held back as well.
        if (int64_t delay = state->push_reply_delay_ms.load(); delay > 0 && reply.status == 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Published after the commit, so a device that pulls on the event finds the new versions.
        // A push made of repeats alone publishes too, with latest_version unchanged. The pushing
        // device gets the event as well and origin_device_id names it as the source.
        if (reply.status == 200 && !ops->empty()) {
            json::Value changed = json::Value::object();
            changed["vault_id"] = vault_id->to_string();
            changed["latest_version"] = latest;
            changed["origin_device_id"] = device_uuid(*device).to_string();
            state->publish(device->user_id, sse_frame("vault_changed", changed));
        }
        return reply;
    });

    server.post("/vaults/ack", Access::Device, [s](const httplib::Request& req, const DeviceContext* device) {
        auto body = parse_body(req);
        if (!body)
            return error_reply(400, "invalid_request", body.error().message());
        auto vault_id = parse_vault_id(*body);
        auto version = body->find("version");
        if (!vault_id || version == body->end() || !is_int64(*version))
            return error_reply(400, "invalid_request", "`vault_id` and `version` are required");
        return s->with_db([&](app::Connection& db) -> Reply {
            auto owned = owns_vault(db, device->user_id, *vault_id);
            if (!owned)
                return internal(owned.error());
            if (!*owned)
                return error_reply(403, "forbidden", "no access to this vault");
            // One row per vault and token hash; the newest acknowledgement replaces the one
            // before, even when its version is lower. The pull and the compaction do not consult
            // it, /admin/acks reads it back.
            auto st = db.prepare("INSERT INTO vault_acks (vault_id, device, version) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT(vault_id, device) DO UPDATE SET version = excluded.version");
            if (!st)
                return internal(st.error());
            (void)st->bind_blob(1, vault_id->bytes());
            (void)st->bind_text(2, device->token_hash);
            (void)st->bind_int(3, version->get<int64_t>());
            if (auto r = st->run(); !r)
                return internal(r.error());
            return Reply {};
        });
    });

    server.http().Get("/events/stream", [s, state](const httplib::Request& req, httplib::Response& res) {
        auto device = s->authenticate(req);
        if (!device) {
            auto refused = refusal(device.error());
            res.status = refused.status;
            res.set_content(json::write(refused.body), "application/json");
            return;
        }
        auto sub = std::make_shared<Subscriber>();
        sub->user_id = device->user_id;
        {
            // The subscriber is listed before the first byte is sent, so an event published in
            // between waits in pending and is not lost.
            std::lock_guard lock(state->subscribers_mutex);
            state->subscribers.push_back(sub);
        }
        auto last_write = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        auto opened = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [state, sub, last_write, opened](size_t, httplib::DataSink& sink) {
                // A comment at once tells the client the stream is open, without waiting for the first keep-alive.
                if (!*opened) {
                    *opened = true;
                    static constexpr std::string_view hello = ":\n\n";
                    if (!sink.write(hello.data(), hello.size()))
                        return false;
                }
                std::unique_lock lock(sub->mutex);
                auto keepalive = std::chrono::milliseconds(state->keepalive_ms.load());
                // Short waits so a stopping server is never held up by an idle stream.
                sub->wake.wait_for(lock, std::min<std::chrono::milliseconds>(keepalive, std::chrono::milliseconds(200)),
                                   [&] { return sub->closed || !sub->pending.empty(); });
                if (sub->closed) {
                    sink.done();
                    return false;
                }
                std::string out;
                while (!sub->pending.empty()) {
                    out += sub->pending.front();
                    sub->pending.pop_front();
                }
                auto now = std::chrono::steady_clock::now();
                // Due only when nothing else was sent for the whole interval; an event sent
                // meanwhile puts it off.
                if (out.empty() && now - *last_write >= keepalive)
                    out = ":\n\n";
                // Unlocked before writing, because a write can block on a slow client, and publish
                // would then wait for this mutex while holding subscribers_mutex, which stops
                // events for the other streams.
                lock.unlock();
                if (!out.empty()) {
                    *last_write = now;
                    if (!sink.write(out.data(), out.size()))
                        return false;
                }
                return sink.is_writable();
            },
            [state, sub](bool) {
                // Runs when the stream is over; without it the list would keep the subscriber and
                // publish would go on filling a queue that is no longer read.
                std::lock_guard lock(state->subscribers_mutex);
                state->subscribers.remove(sub);
            });
    });

    // Test controls.
    auto admin = [s](auto body_fn) {
        // Wraps a test control that turns a JSON body into a Reply. The token is checked before
        // the body is parsed, so a caller without it gets 403 whatever it sent. body_fn is copied
        // in, since the wrapped handler outlives this call.
        return [s, body_fn](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            if (!s->is_admin(req))
                reply = error_reply(403, "forbidden", "admin token required");
            else if (auto body = parse_body(req); !body)
                reply = error_reply(400, "invalid_request", body.error().message());
            else
                reply = body_fn(*body);
            res.status = reply.status;
            res.set_content(json::write(reply.body), "application/json");
        };
    };
    auto int_field = [](const json::Value& body, const char* key) -> std::optional<int64_t> {
        auto it = body.find(key);
        if (it == body.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<int64_t>();
    };
    server.http().Post("/admin/sync-settings", admin([state, int_field](const json::Value& body) {
        // A field that is absent or out of range leaves its setting as it was, and the reply is
        // still 200. The page size must be above 0, or a pull would report more pages without ever
        // sending an item.
        if (auto v = int_field(body, "page_size"); v && *v > 0)
            state->page_size = *v;
        if (auto v = int_field(body, "keepalive_ms"); v && *v > 0)
            state->keepalive_ms = *v;
        if (auto v = int_field(body, "push_reply_delay_ms"); v && *v >= 0)
            state->push_reply_delay_ms = *v;
        if (auto it = body.find("null_profile"); it != body.end() && it->is_boolean())
            state->null_profile = it->get<bool>();
        return Reply {};
    }));
    server.http().Post("/admin/compact", admin([s, int_field](const json::Value& body) {
        auto vault_id = parse_vault_id(body);
        auto min = int_field(body, "min_retained_version");
        if (!vault_id || !min)
            return error_reply(400, "invalid_request", "`vault_id` and `min_retained_version` are required");
        auto r = s->with_db([&](app::Connection& db) -> Result<void> {
            // Only the limit is recorded: no item row is removed, and the pull does the refusing.
            // The latest_version of 0 is for a vault without a row; an existing row keeps its
            // count.
            auto st = db.prepare("INSERT INTO vault_versions (vault_id, latest_version, min_retained_version) "
                                 "VALUES (?1, 0, ?2) ON CONFLICT(vault_id) DO UPDATE SET "
                                 "min_retained_version = excluded.min_retained_version");
            if (!st)
                return std::move(st).error();
            (void)st->bind_blob(1, vault_id->bytes());
            (void)st->bind_int(2, *min);
            return st->run();
        });
        return r ? Reply {} : internal(r.error());
    }));
    // Writes `text`, `repeat` times over, into every open stream as it is: bytes a hostile server could send.
    server.http().Post("/admin/stream-raw", admin([state, int_field](const json::Value& body) {
        auto text = body.find("text");
        auto repeat = int_field(body, "repeat").value_or(1);
        if (text == body.end() || !text->is_string() || repeat < 1 || repeat > 65536)
            return error_reply(400, "invalid_request", "`text` is required and `repeat` is 1 to 65536");
        std::string frame;
        frame.reserve(text->get_ref<const std::string&>().size() * size_t(repeat));
        for (int64_t i = 0; i < repeat; ++i)
            frame += text->get_ref<const std::string&>();
        // Not passed through sse_frame, so the text has to bring its own line breaks. All repeats
        // go out as one pending entry.
        state->publish_all(frame);
        return Reply {};
    }));
    server.http().Post("/admin/drop-streams", admin([state](const json::Value&) {
        state->drop_all();
        return Reply {};
    }));
    server.http().Post("/admin/acks", admin([s](const json::Value& body) {
        auto vault_id = parse_vault_id(body);
        if (!vault_id)
            return error_reply(400, "invalid_request", vault_id.error().message());
        auto acks = s->with_db([&](app::Connection& db) -> Result<json::Value> {
            auto st = db.prepare("SELECT device, version FROM vault_acks WHERE vault_id = ?1 ORDER BY device");
            if (!st)
                return std::move(st).error();
            (void)st->bind_blob(1, vault_id->bytes());
            json::Value out = json::Value::array();
            while (true) {
                auto row = st->step();
                if (!row)
                    return std::move(row).error();
                if (!*row)
                    break;
                out.push_back(st->column_int(1));
            }
            return out;
        });
        if (!acks)
            return internal(acks.error());
        Reply reply;
        reply.body["versions"] = std::move(*acks);
        return reply;
    }));
    // Renames the account and tells its devices.
    server.http().Post("/admin/profile", admin([s, state](const json::Value& body) {
        auto identifier = field_string(body, "identifier");
        auto username = field_string(body, "username");
        if (!identifier || !username)
            return error_reply(400, "invalid_request", "`identifier` and `username` are required");
        auto user = s->with_db([&](app::Connection& db) -> Result<std::pair<Uuid, json::Value>> {
            // lower() applies to the email comparison alone: the identifier may be typed in
            // capitals for an email stored in lower case, while a username is compared as written.
            auto find = db.prepare("SELECT id FROM users WHERE email = lower(?1) OR username = ?1");
            if (!find)
                return std::move(find).error();
            (void)find->bind_text(1, *identifier);
            auto row = find->step();
            if (!row)
                return std::move(row).error();
            if (!*row)
                return fail("no such account", ErrorKind::NotFound);
            Uuid id = *Uuid::from_bytes(find->column_blob(0));
            auto st = db.prepare("UPDATE users SET username = ?1 WHERE id = ?2");
            if (!st)
                return std::move(st).error();
            (void)st->bind_text(1, *username);
            (void)st->bind_blob(2, id.bytes());
            if (auto r = st->run(); !r)
                return std::move(r).error();
            auto profile = profile_value(db, id);
            if (!profile)
                return std::move(profile).error();
            return std::make_pair(id, std::move(*profile));
        });
        if (!user)
            return error_reply(404, "not_found", user.error().message());
        // Sent once with_db has returned, so the database lock is not held while the stream locks
        // are taken.
        state->publish(user->first, sse_frame("profile", user->second));
        return Reply {};
    }));
}

} // namespace vh::devserver
