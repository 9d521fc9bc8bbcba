// The wire bodies of vault sync: pull pages, pushes and their answers, acknowledgements, the device-token refresh,
// and the error bodies the client tells apart.
#pragma once

#include "app/vault/records.h"
#include "app/vault/time_text.h"
#include "base/json.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vh::app {

struct SyncUserProfile {
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
};

struct PullResponse {
    std::vector<ServerVaultItem> items;
    int64_t next_version = -1;
    int64_t latest_version = -1;
    bool has_more = false;
    std::optional<SyncUserProfile> profile; // null (or left out) when the server sends no profile
};

struct AckRequest {
    Uuid vault_id;
    int64_t version = -1;
};

// One outbox row as pushed: {"Upsert": {...}} or {"Delete": {...}}.
struct PushOp {
    enum class Kind : uint8_t { Upsert, Delete };
    Kind kind = Kind::Upsert;
    Uuid id;
    Uuid item_id;
    int64_t base_version = -1;
    UpsertPayload payload; // Upsert only
};

struct PushRequest {
    Uuid vault_id;
    std::vector<PushOp> ops;
};

struct AppliedSyncOp {
    Uuid op_id;
    Uuid item_id;
    int64_t version = -1;
};

struct PushResponse {
    std::vector<AppliedSyncOp> applied;
};

struct DeviceRefreshResponse {
    std::array<uint8_t, 32> device_token {};
    UtcTime expires_at;
};

// A failed answer's body: `code` and `message` when the body is a JSON object holding them as strings.
struct ApiError {
    uint16_t status = 0;
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<json::Value> body;
};
ApiError parse_api_error(uint16_t status, std::span<const uint8_t> body);

inline constexpr std::string_view sync_conflict_code = "vault_sync_conflict";
inline constexpr std::string_view history_compacted_code = "vault_history_compacted";

// None when the body is not of that code; the decoding error when it claims the code but does not decode.
std::optional<Result<SyncConflictResponse>> parse_sync_conflict(const ApiError& error);
std::optional<Result<SyncHistoryCompactedResponse>> parse_history_compacted(const ApiError& error);

std::string pull_path(const Uuid& vault_id, int64_t since);

} // namespace vh::app

template<>
struct vh::json::JsonRecord<vh::app::SyncUserProfile> {
    using R = vh::app::SyncUserProfile;
    static constexpr std::string_view name = "SyncUserProfile";
    static constexpr auto fields = std::make_tuple(field("username", &R::username),
                                                   field("avatar_color", &R::avatar_color),
                                                   field("avatar_url", &R::avatar_url, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::PullResponse> {
    using R = vh::app::PullResponse;
    static constexpr std::string_view name = "PullResponse";
    static constexpr auto fields = std::make_tuple(
        field("items", &R::items), field("next_version", &R::next_version),
        field("latest_version", &R::latest_version), field("has_more", &R::has_more),
        field("profile", &R::profile));
};

template<>
struct vh::json::JsonRecord<vh::app::AckRequest> {
    using R = vh::app::AckRequest;
    static constexpr std::string_view name = "AckRequest";
    static constexpr auto fields = std::make_tuple(field("vault_id", &R::vault_id), field("version", &R::version));
};

template<>
struct vh::json::Codec<vh::app::PushOp> {
    static Result<vh::app::PushOp> read(const Value& value);
    static Value write(const vh::app::PushOp& op);
};

template<>
struct vh::json::JsonRecord<vh::app::PushRequest> {
    using R = vh::app::PushRequest;
    static constexpr std::string_view name = "PushRequest";
    static constexpr auto fields = std::make_tuple(field("vault_id", &R::vault_id), field("ops", &R::ops));
};

template<>
struct vh::json::JsonRecord<vh::app::AppliedSyncOp> {
    using R = vh::app::AppliedSyncOp;
    static constexpr std::string_view name = "AppliedSyncOp";
    static constexpr auto fields = std::make_tuple(field("op_id", &R::op_id), field("item_id", &R::item_id),
                                                   field("version", &R::version));
};

template<>
struct vh::json::JsonRecord<vh::app::PushResponse> {
    using R = vh::app::PushResponse;
    static constexpr std::string_view name = "PushResponse";
    static constexpr auto fields = std::make_tuple(field("applied", &R::applied));
};

template<>
struct vh::json::Codec<vh::app::DeviceRefreshResponse> {
    static Result<vh::app::DeviceRefreshResponse> read(const Value& value);
    static Value write(const vh::app::DeviceRefreshResponse& response);
};

// The codecs of these records are compiled once, in sync_bodies.cpp.
extern template struct vh::json::Codec<vh::app::SyncUserProfile>;
extern template struct vh::json::Codec<vh::app::PullResponse>;
extern template struct vh::json::Codec<vh::app::AckRequest>;
extern template struct vh::json::Codec<vh::app::PushRequest>;
extern template struct vh::json::Codec<vh::app::AppliedSyncOp>;
extern template struct vh::json::Codec<vh::app::PushResponse>;
