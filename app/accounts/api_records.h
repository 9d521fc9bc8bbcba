// The JSON bodies of the account endpoints: the requests the sign-in, sign-up and password-reset flows send and
// the replies they read. Byte strings travel as arrays of numbers, UUIDs as text, times as RFC 3339.
#pragma once

#include "app/vault/time_text.h"
#include "base/json.h"
#include "base/uuid.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::app {

// Exactly 32 bytes on the wire (device tokens, salts).
struct Bytes32 {
    // Value-initialised, so a default object is 32 zero bytes and never indeterminate.
    std::array<uint8_t, 32> value {};
    bool operator==(const Bytes32&) const = default;
};

// Filled by build_device_info and nested in the requests that start a sign-in or a sign-up. The
// password reset's account check sends it as well, inside its login start.
struct DeviceInfo {
    // Random bytes made once and kept in the secret store, so later requests from this device
    // repeat them.
    std::vector<uint8_t> fingerprint; // 16 bytes
    std::string os;
    // The host name, or a fixed fallback when none can be read.
    std::string name;
    std::string version;
    // The public half of the device signing key; complete_login later needs the same key in the
    // cache.
    std::string signing_public_key; // Base64 of the 65-byte point
};

// First message of a sign-in. The identifier has to be in the form normalize_identifier gives, the
// same one used to ask for the key derivation parameters.
struct LoginStartRequest {
    std::string identifier;
    DeviceInfo device;
    // The first OPAQUE message (KE1). It is derived from the password but does not contain it.
    std::vector<uint8_t> opaque_credential_request;
};
// Answers a LoginInitResponse. The state id is returned exactly as received, so the server can
// join the two halves of the exchange.
struct LoginFinishRequest {
    std::string login_state_id;
    // The third OPAQUE message (KE3), which can only be made with the right password.
    std::vector<uint8_t> opaque_credential_finalization;
};
// Sent in place of a new sign-in when the finish reply was TotpRequired; the id comes from that
// reply.
struct LoginTotpRequest {
    std::string mfa_state_id;
    // Text and not a number, so leading zeros survive: "012345" stays six characters.
    std::string code;
};
// First message of a sign-up. The sealed fields are complete before it is sent, so the server gets
// neither the vault key nor the vault name in the clear.
struct RegisterStartRequest {
    std::string username;
    std::string email;
    // Made by the client, 32 bytes; the same salt went into the account key that seals
    // wrapped_vault_key.
    std::vector<uint8_t> kdf_salt;
    // The vault key sealed under the account key.
    std::vector<uint8_t> wrapped_vault_key;
    // The vault name sealed under the vault key itself, not under the account key.
    std::vector<uint8_t> encrypted_personal_vault_name;
    std::vector<uint8_t> opaque_registration_request;
    DeviceInfo device;
};
// Second message of a sign-up; the upload is the OPAQUE record built from the server's response to
// the first.
struct RegisterFinishRequest {
    std::string registration_state_id;
    std::vector<uint8_t> opaque_registration_upload;
};
// First message of a password reset. It names no account: the server knows it from the token
// alone.
struct ResetStartRequest {
    std::string token;
    std::vector<uint8_t> opaque_registration_request;
};
// Second message of a password reset. Salt, wrapped key and upload all come from the same new
// password and only fit together, so they travel in one request.
struct ResetFinishRequest {
    std::string reset_state_id;
    std::vector<uint8_t> kdf_salt;
    std::vector<uint8_t> wrapped_vault_key;
    std::vector<uint8_t> opaque_registration_upload;
};

// What a sign-in needs to derive the account key again: the salt and the costs belonging to the
// identifier asked about.
struct LoginKdfParams {
    // Fixed at 32 bytes by its type, so a salt of another length is refused while the reply is
    // parsed.
    Bytes32 salt;
    uint32_t memory = 0;
    uint32_t iterations = 0;
    uint32_t parallelism = 0;
};
// The reply of "auth/params" for sign-up and password reset: costs only, the client makes the salt.
struct KdfCostParams {
    // These costs go unchanged into derive_login_key_material. The zero defaults only stand until
    // a reply is read.
    uint32_t memory = 0;
    uint32_t iterations = 0;
    uint32_t parallelism = 0;
};
using RegistrationKdfParams = KdfCostParams;
using ResetKdfParams = KdfCostParams;

// The server's half of the OPAQUE login. The password reset reads it too, for the start of its
// credential response.
struct LoginInitResponse {
    std::string login_state_id;
    std::vector<uint8_t> opaque_credential_response;
};
// Has the same shape as ResetStartResponse apart from the name of the id, which is part of the
// JSON.
struct RegisterStartResponse {
    std::string registration_state_id;
    // Has to be exactly registration_response_size bytes; the flow checks that, not the codec.
    std::vector<uint8_t> opaque_registration_response;
};
struct ResetStartResponse {
    std::string reset_state_id;
    std::vector<uint8_t> opaque_registration_response;
};

// Name and key arrive as byte strings.
struct LoginSuccessVault {
    Uuid id;
    std::vector<uint8_t> name;
    std::vector<uint8_t> key;
};
// Final reply of a sign-in, of a second-factor step and of a sign-up alike, so complete_login can
// handle all three.
struct LoginSuccessResponse {
    Uuid user_id;
    std::string username;
    std::string avatar_color;
    // Empty when the account has no avatar image address.
    std::optional<std::string> avatar_url;
    UtcTime created_at {};
    // The token that identifies this device's session to the server; the flows that obtain one run
    // without any token in scope.
    Bytes32 device_token;
    LoginSuccessVault vault;
};

struct TotpRequired {
    std::string mfa_state_id;
};
// The finish reply: a second factor is asked for (tried first), or the login is complete.
struct LoginResponse {
    // TotpRequired comes first, so a default-constructed response holds that alternative with an
    // empty id.
    std::variant<TotpRequired, LoginSuccessResponse> value;
};

} // namespace vh::app

namespace vh::json {

// Written by hand because the type travels as a bare array and not as an object with a `value`
// member.
template<>
struct Codec<app::Bytes32> {
    static Result<app::Bytes32> read(const Value& value);
    static Value write(const app::Bytes32& bytes);
};
// Written by hand because the reply has no tag member: the codec looks at the content to choose
// the alternative.
template<>
struct Codec<app::LoginResponse> {
    static Result<app::LoginResponse> read(const Value& value);
    static Value write(const app::LoginResponse& response);
};

// Uses the member's name as its JSON key, so renaming a struct field changes the wire format. For
// example, VH_FIELD(R, os) becomes field("os", &R::os).
#define VH_FIELD(R, f) field(#f, &R::f)
template<>
struct JsonRecord<app::DeviceInfo> {
    using R = app::DeviceInfo;
    // The record's name as text, separate from the C++ type name, so the two can differ.
    static constexpr std::string_view name = "DeviceInfo";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, fingerprint), VH_FIELD(R, os), VH_FIELD(R, name),
                                                   VH_FIELD(R, version), VH_FIELD(R, signing_public_key));
};
template<>
struct JsonRecord<app::LoginStartRequest> {
    using R = app::LoginStartRequest;
    static constexpr std::string_view name = "LoginStartRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, identifier), VH_FIELD(R, device),
                                                   VH_FIELD(R, opaque_credential_request));
};
template<>
struct JsonRecord<app::LoginFinishRequest> {
    using R = app::LoginFinishRequest;
    static constexpr std::string_view name = "LoginFinishRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, login_state_id),
                                                   VH_FIELD(R, opaque_credential_finalization));
};
template<>
struct JsonRecord<app::LoginTotpRequest> {
    using R = app::LoginTotpRequest;
    static constexpr std::string_view name = "LoginTotpRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, mfa_state_id), VH_FIELD(R, code));
};
template<>
struct JsonRecord<app::RegisterStartRequest> {
    using R = app::RegisterStartRequest;
    static constexpr std::string_view name = "RegisterStartRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, username), VH_FIELD(R, email), VH_FIELD(R, kdf_salt),
                                                   VH_FIELD(R, wrapped_vault_key),
                                                   VH_FIELD(R, encrypted_personal_vault_name),
                                                   VH_FIELD(R, opaque_registration_request), VH_FIELD(R, device));
};
template<>
struct JsonRecord<app::RegisterFinishRequest> {
    using R = app::RegisterFinishRequest;
    static constexpr std::string_view name = "RegisterFinishRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, registration_state_id),
                                                   VH_FIELD(R, opaque_registration_upload));
};
template<>
struct JsonRecord<app::ResetStartRequest> {
    using R = app::ResetStartRequest;
    static constexpr std::string_view name = "ResetStartRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, token), VH_FIELD(R, opaque_registration_request));
};
template<>
struct JsonRecord<app::ResetFinishRequest> {
    using R = app::ResetFinishRequest;
    static constexpr std::string_view name = "ResetFinishRequest";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, reset_state_id), VH_FIELD(R, kdf_salt),
                                                   VH_FIELD(R, wrapped_vault_key),
                                                   VH_FIELD(R, opaque_registration_upload));
};
template<>
struct JsonRecord<app::LoginKdfParams> {
    using R = app::LoginKdfParams;
    static constexpr std::string_view name = "LoginKdfParams";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, salt), VH_FIELD(R, memory), VH_FIELD(R, iterations),
                                                   VH_FIELD(R, parallelism));
};
template<>
struct JsonRecord<app::KdfCostParams> {
    using R = app::KdfCostParams;
    // One struct serves both aliases, RegistrationKdfParams and ResetKdfParams, so a password
    // reset also reads its costs under this name.
    static constexpr std::string_view name = "RegistrationKdfParams";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, memory), VH_FIELD(R, iterations),
                                                   VH_FIELD(R, parallelism));
};
template<>
struct JsonRecord<app::LoginInitResponse> {
    using R = app::LoginInitResponse;
    static constexpr std::string_view name = "LoginInitResponse";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, login_state_id), VH_FIELD(R, opaque_credential_response));
};
template<>
struct JsonRecord<app::RegisterStartResponse> {
    using R = app::RegisterStartResponse;
    static constexpr std::string_view name = "RegisterStartResponse";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, registration_state_id),
                                                   VH_FIELD(R, opaque_registration_response));
};
template<>
struct JsonRecord<app::ResetStartResponse> {
    using R = app::ResetStartResponse;
    static constexpr std::string_view name = "ResetStartResponse";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, reset_state_id),
                                                   VH_FIELD(R, opaque_registration_response));
};
template<>
struct JsonRecord<app::LoginSuccessVault> {
    using R = app::LoginSuccessVault;
    static constexpr std::string_view name = "LoginSuccessVault";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, id), VH_FIELD(R, name), VH_FIELD(R, key));
};
template<>
struct JsonRecord<app::LoginSuccessResponse> {
    using R = app::LoginSuccessResponse;
    static constexpr std::string_view name = "LoginSuccessResponse";
    static constexpr auto fields = std::make_tuple(VH_FIELD(R, user_id), VH_FIELD(R, username),
                                                   VH_FIELD(R, avatar_color), VH_FIELD(R, avatar_url),
                                                   VH_FIELD(R, created_at), VH_FIELD(R, device_token),
                                                   VH_FIELD(R, vault));
};
#undef VH_FIELD

} // namespace vh::json

// The codecs of these records are compiled once, in api_records.cpp.
extern template struct vh::json::Codec<vh::app::DeviceInfo>;
// Keeps including files from instantiating the codec themselves. A new record needs a line here
// and its counterpart in the source file.
extern template struct vh::json::Codec<vh::app::LoginStartRequest>;
extern template struct vh::json::Codec<vh::app::LoginFinishRequest>;
extern template struct vh::json::Codec<vh::app::LoginTotpRequest>;
extern template struct vh::json::Codec<vh::app::RegisterStartRequest>;
extern template struct vh::json::Codec<vh::app::RegisterFinishRequest>;
extern template struct vh::json::Codec<vh::app::ResetStartRequest>;
extern template struct vh::json::Codec<vh::app::ResetFinishRequest>;
extern template struct vh::json::Codec<vh::app::LoginKdfParams>;
extern template struct vh::json::Codec<vh::app::KdfCostParams>;
extern template struct vh::json::Codec<vh::app::LoginInitResponse>;
extern template struct vh::json::Codec<vh::app::RegisterStartResponse>;
extern template struct vh::json::Codec<vh::app::ResetStartResponse>;
extern template struct vh::json::Codec<vh::app::LoginSuccessVault>;
extern template struct vh::json::Codec<vh::app::LoginSuccessResponse>;
