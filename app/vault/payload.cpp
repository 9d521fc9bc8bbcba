#include "app/vault/payload.h"

namespace vh::app {
namespace {

constexpr std::string_view payload_name = "EncryptedVaultItemPayload";

// Thrown from the parser callback at a repeated "kind" or "content"; never leaves this file.
struct RepeatedMember {
    std::string key;
};

} // namespace

std::string_view kind_tag(VaultItemKind kind)
{
    return json::JsonEnum<VaultItemKind>::variants[static_cast<size_t>(kind)].second;
}

Result<VaultItemKind> kind_from_tag(std::string_view tag)
{
    return json::from_value<VaultItemKind>(json::Value(std::string(tag)));
}

std::string encode_payload(VaultItemKind kind, const json::Value& content)
{
    json::Value out = json::Value::object();
    out["kind"] = std::string(kind_tag(kind));
    out["content"] = content;
    return json::write(out);
}

Result<EncryptedVaultItemPayload> decode_payload(std::string_view text)
{
    // Only the payload's own two members must be unique; content objects keep the last of a repeated key, as
    // the records they carry were always read.
    bool seen_kind = false;
    bool seen_content = false;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, json::Value& parsed) -> bool {
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            bool* seen = key == "kind" ? &seen_kind : key == "content" ? &seen_content : nullptr;
            if (seen) {
                if (*seen)
                    throw RepeatedMember { key };
                *seen = true;
            }
        }
        return true;
    };
    json::Value value;
    try {
        value = json::Value::parse(text.begin(), text.end(), callback);
    } catch (const RepeatedMember& r) {
        return json::duplicate_field(r.key);
    } catch (const nlohmann::json::exception& e) {
        return json::parse_failure(e);
    }

    EncryptedVaultItemPayload payload;
    if (value.is_array()) {
        if (value.size() < 2)
            return json::invalid_length(value.size(), json::detail::struct_length_expected(payload_name, 2));
        if (value.size() > 2)
            return json::invalid_length(value.size(), "fewer elements in array");
        auto kind = json::from_value<VaultItemKind>(value[0]);
        if (!kind)
            return std::move(kind).error();
        payload.kind = *kind;
        payload.content = std::move(value[1]);
        return payload;
    }
    if (!value.is_object())
        return json::invalid_type(value, json::detail::struct_expected(payload_name));
    auto kind_it = value.find("kind");
    if (kind_it != value.end()) {
        auto kind = json::from_value<VaultItemKind>(*kind_it);
        if (!kind)
            return std::move(kind).error();
        payload.kind = *kind;
    }
    auto content_it = value.find("content");
    if (kind_it == value.end())
        return json::missing_field("kind");
    if (content_it == value.end())
        return json::missing_field("content");
    payload.content = std::move(*content_it);
    return payload;
}

} // namespace vh::app
