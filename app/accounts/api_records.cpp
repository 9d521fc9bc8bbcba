/*
 * Converts the two account types whose JSON form is not a plain record, the fixed 32-byte array
 * and the two-way login reply, and instantiates the generated codecs of the others.
 */
#include "app/accounts/api_records.h"

namespace vh::json {

// The length is checked before any element is read, so 31 or 33 numbers fail as a whole. Each
// element then goes through the uint8_t codec, whose error is passed on.
Result<app::Bytes32> Codec<app::Bytes32>::read(const Value& value)
{
    if (!value.is_array())
        return invalid_type(value, "an array of 32 bytes");
    if (value.size() != 32)
        return invalid_length(value.size(), "an array of 32 bytes");
    app::Bytes32 out;
    for (size_t i = 0; i < 32; ++i) {
        auto b = Codec<uint8_t>::read(value[i]);
        if (!b)
            return std::move(b).error();
        out.value[i] = *b;
    }
    return out;
}

Value Codec<app::Bytes32>::write(const app::Bytes32& bytes)
{
    Value out = Value::array();
    for (uint8_t b : bytes.value)
        out.push_back(b);
    return out;
}

Result<app::LoginResponse> Codec<app::LoginResponse>::read(const Value& value)
{
    // The duplicate-key check already happened in the parser, so one string member is enough here.
    if (value.is_object()) {
        // The presence of this string alone selects the variant, whatever other members the object
        // has. A member of another type falls through to the success record.
        auto it = value.find("mfa_state_id");
        if (it != value.end() && it->is_string())
            return app::LoginResponse { app::TotpRequired { it->get<std::string>() } };
    }
    auto success = Codec<app::LoginSuccessResponse>::read(value);
    // The record's own error is replaced by one about the whole reply, because neither variant
    // matched.
    if (!success)
        return custom_error("data did not match any variant of untagged enum LoginResponse");
    return app::LoginResponse { std::move(*success) };
}

// Writes the bare record without a variant tag, so read has to recognise it by its members.
Value Codec<app::LoginResponse>::write(const app::LoginResponse& response)
{
    if (auto* totp = std::get_if<app::TotpRequired>(&response.value))
        return Value { { "mfa_state_id", totp->mfa_state_id } };
    return Codec<app::LoginSuccessResponse>::write(std::get<app::LoginSuccessResponse>(response.value));
}

} // namespace vh::json

// The record codecs that api_records.h declares extern.
template struct vh::json::Codec<vh::app::DeviceInfo>;
// Each line here pairs with an extern declaration in the header; a record declared there but not
// instantiated here would fail at link time.
template struct vh::json::Codec<vh::app::LoginStartRequest>;
template struct vh::json::Codec<vh::app::LoginFinishRequest>;
template struct vh::json::Codec<vh::app::LoginTotpRequest>;
template struct vh::json::Codec<vh::app::RegisterStartRequest>;
template struct vh::json::Codec<vh::app::RegisterFinishRequest>;
template struct vh::json::Codec<vh::app::ResetStartRequest>;
template struct vh::json::Codec<vh::app::ResetFinishRequest>;
template struct vh::json::Codec<vh::app::LoginKdfParams>;
template struct vh::json::Codec<vh::app::KdfCostParams>;
template struct vh::json::Codec<vh::app::LoginInitResponse>;
template struct vh::json::Codec<vh::app::RegisterStartResponse>;
template struct vh::json::Codec<vh::app::ResetStartResponse>;
template struct vh::json::Codec<vh::app::LoginSuccessVault>;
template struct vh::json::Codec<vh::app::LoginSuccessResponse>;
