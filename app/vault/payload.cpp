/*
 * Converts a vault item between its kind and content and the JSON text that carries them.
 * decode_payload parses the text, then accepts either an array read by position or an object read
 * by name; encode_payload writes only the object form.
 */
#include "app/vault/payload.h"

namespace vh::app {
namespace {

constexpr std::string_view payload_name = "EncryptedVaultItemPayload";

} // namespace

std::string_view kind_tag(VaultItemKind kind)
{
    // Indexed by the enum's value, so variants must stay in enumerator order: Snippet is 5, and
    // variants[5] is "snippet".
    return json::JsonEnum<VaultItemKind>::variants[static_cast<size_t>(kind)].second;
}

Result<VaultItemKind> kind_from_tag(std::string_view tag)
{
    // Goes through the JSON enum codec, so a bad tag gives the same error here as in a payload.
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
    constexpr std::array<std::string_view, 2> own_members { "kind", "content" };
    auto parsed = json::parse_keeping_last(text, own_members);
    if (!parsed)
        return std::move(parsed).error();
    json::Value value = std::move(*parsed);

    EncryptedVaultItemPayload payload;
    if (value.is_array()) {
        // Both size checks come before value[0] and value[1] are touched; exactly two elements
        // pass.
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
    // An invalid kind is reported ahead of missing content, and when both members are absent the
    // error names kind.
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
