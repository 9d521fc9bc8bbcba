/*
 * Turns sync bodies into typed values and back, and sorts failed answers by the code in their
 * body. A failed answer first goes through parse_api_error, which keeps the parsed JSON; the
 * conflict and compacted-history parsers then decode that kept JSON, not the bytes. Two codecs are
 * written by hand, for the tagged push operation and the fixed-length device token; the other
 * records get theirs from their field lists.
 */
#include "app/sync/sync_bodies.h"

#include <fmt/format.h>

namespace vh::app {

ApiError parse_api_error(uint16_t status, std::span<const uint8_t> body)
{
    ApiError error;
    error.status = status;
    auto value = json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // A body that is not JSON is no error here: the caller still gets the status, which is enough
    // to tell a 401 or 403.
    if (!value)
        return error;
    if (value->is_object()) {
        auto code = value->find("code");
        if (code != value->end() && code->is_string())
            error.code = code->get<std::string>();
        auto message = value->find("message");
        if (message != value->end() && message->is_string())
            error.message = message->get<std::string>();
    }
    // Moved last, since the lookups above point into this value. Any JSON is kept, an array or a
    // number too.
    error.body = std::move(*value);
    return error;
}

namespace {

// Matches on the body alone and does not look at the status; the push and pull phases check for
// 409 themselves.
template<typename R>
std::optional<Result<R>> parse_coded(const ApiError& error, std::string_view code)
{
    if (!error.body || !error.body->is_object())
        return std::nullopt;
    auto it = error.body->find("code");
    if (it == error.body->end() || !it->is_string() || it->get<std::string>() != code)
        return std::nullopt;
    return json::from_value<R>(*error.body);
}

} // namespace

std::optional<Result<SyncConflictResponse>> parse_sync_conflict(const ApiError& error)
{
    return parse_coded<SyncConflictResponse>(error, sync_conflict_code);
}

std::optional<Result<SyncHistoryCompactedResponse>> parse_history_compacted(const ApiError& error)
{
    return parse_coded<SyncHistoryCompactedResponse>(error, history_compacted_code);
}

// A since of -1 pulls the whole vault, so the path then ends in "/-1".
std::string pull_path(const Uuid& vault_id, int64_t since)
{
    return fmt::format("vaults/pull/{}/{}", vault_id.to_string(), since);
}

} // namespace vh::app

vh::Result<vh::app::PushOp> vh::json::Codec<vh::app::PushOp>::read(const Value& value)
{
    using vh::app::PushOp;
    // The single member's key is the tag, so an empty object or one with two operations is
    // refused; begin() below relies on this.
    if (!value.is_object() || value.size() != 1)
        return invalid_type(value, "externally tagged enum PushOp");
    const std::string& tag = value.begin().key();
    const Value& body = value.begin().value();
    PushOp op;
    // Tags match exactly: the outbox's lower-case "upsert" would be refused here.
    if (tag == "Upsert")
        op.kind = PushOp::Kind::Upsert;
    else if (tag == "Delete")
        op.kind = PushOp::Kind::Delete;
    else {
        static constexpr std::string_view variants[] = { "Upsert", "Delete" };
        return unknown_variant(variants);
    }
    if (!body.is_object())
        return invalid_type(body, "struct variant");
    // Members are read one after another, so the first one missing or malformed decides the error.
    // T is deduced from the field that receives the value.
    auto read_member = [&]<typename T>(std::string_view key, T& out) -> Result<void> {
        auto it = body.find(std::string(key));
        if (it == body.end())
            return missing_field(key);
        auto decoded = from_value<T>(*it);
        if (!decoded)
            return std::move(decoded).error();
        out = std::move(*decoded);
        return ok();
    };
    if (auto r = read_member("id", op.id); !r)
        return std::move(r).error();
    if (auto r = read_member("item_id", op.item_id); !r)
        return std::move(r).error();
    if (auto r = read_member("base_version", op.base_version); !r)
        return std::move(r).error();
    // A payload sent with a Delete is ignored, not refused.
    if (op.kind == PushOp::Kind::Upsert) {
        if (auto r = read_member("payload", op.payload); !r)
            return std::move(r).error();
    }
    return op;
}

vh::json::Value vh::json::Codec<vh::app::PushOp>::write(const vh::app::PushOp& op)
{
    Value body = Value::object();
    body["id"] = to_value(op.id);
    body["item_id"] = to_value(op.item_id);
    body["base_version"] = op.base_version;
    if (op.kind == vh::app::PushOp::Kind::Upsert)
        body["payload"] = to_value(op.payload);
    Value out = Value::object();
    out[op.kind == vh::app::PushOp::Kind::Upsert ? "Upsert" : "Delete"] = std::move(body);
    return out;
}

vh::Result<vh::app::DeviceRefreshResponse> vh::json::Codec<vh::app::DeviceRefreshResponse>::read(const Value& value)
{
    if (!value.is_object())
        return invalid_type(value, "struct DeviceRefreshResponse");
    auto token = value.find("device_token");
    if (token == value.end())
        return missing_field("device_token");
    auto bytes = from_value<std::vector<uint8_t>>(*token);
    if (!bytes)
        return std::move(bytes).error();
    // Must come before the copy below: more than 32 bytes would run past device_token, fewer would
    // leave its tail zero.
    if (bytes->size() != 32)
        return invalid_length(bytes->size(), "an array of length 32");
    auto expires = value.find("expires_at");
    if (expires == value.end())
        return missing_field("expires_at");
    auto time = from_value<vh::app::UtcTime>(*expires);
    if (!time)
        return std::move(time).error();
    vh::app::DeviceRefreshResponse out;
    std::copy(bytes->begin(), bytes->end(), out.device_token.begin());
    out.expires_at = *time;
    return out;
}

vh::json::Value vh::json::Codec<vh::app::DeviceRefreshResponse>::write(const vh::app::DeviceRefreshResponse& r)
{
    Value out = Value::object();
    out["device_token"] = to_value(std::vector<uint8_t>(r.device_token.begin(), r.device_token.end()));
    out["expires_at"] = to_value(r.expires_at);
    return out;
}

// The record codecs that sync_bodies.h declares extern.
template struct vh::json::Codec<vh::app::SyncUserProfile>;
// Each type here pairs with an extern line in the header; a type declared there but left out here
// would fail to link where its codec is used. PushOp and DeviceRefreshResponse need no line, as
// their codecs are defined in full above.
template struct vh::json::Codec<vh::app::PullResponse>;
template struct vh::json::Codec<vh::app::AckRequest>;
template struct vh::json::Codec<vh::app::PushRequest>;
template struct vh::json::Codec<vh::app::AppliedSyncOp>;
template struct vh::json::Codec<vh::app::PushResponse>;
