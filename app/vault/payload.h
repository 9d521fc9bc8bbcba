// The plaintext of one vault item, {"kind":…,"content":…}, and the eight item kinds with their tags.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vh::app {

enum class VaultItemKind : uint8_t {
    SshHost,
    SshHostGroup,
    SshIdentity,
    SshKey,
    SshKnownHost,
    Snippet,
    SnippetPackage,
    UserPreferences,
};

// The kind's tag, which is also its display text ("ssh_host").
std::string_view kind_tag(VaultItemKind kind);
// Exact, case-sensitive match of one of the eight tags; anything else is an unknown-variant error listing them.
Result<VaultItemKind> kind_from_tag(std::string_view tag);

struct EncryptedVaultItemPayload {
    VaultItemKind kind = VaultItemKind::SshHost;
    json::Value content;
};

// Compact JSON: "kind" then "content", no white space. Cannot fail.
std::string encode_payload(VaultItemKind kind, const json::Value& content);
inline std::string encode_payload(const EncryptedVaultItemPayload& payload)
{
    return encode_payload(payload.kind, payload.content);
}

// One JSON value, object (members in any order, each once, others skipped) or a two-element array. Inside the
// content a repeated key keeps its first position and takes its last value.
Result<EncryptedVaultItemPayload> decode_payload(std::string_view text);

} // namespace vh::app

template<>
struct vh::json::JsonEnum<vh::app::VaultItemKind> {
    using E = vh::app::VaultItemKind;
    static constexpr std::array variants { std::pair { E::SshHost, std::string_view("ssh_host") },
                                           std::pair { E::SshHostGroup, std::string_view("ssh_host_group") },
                                           std::pair { E::SshIdentity, std::string_view("ssh_identity") },
                                           std::pair { E::SshKey, std::string_view("ssh_key") },
                                           std::pair { E::SshKnownHost, std::string_view("ssh_known_host") },
                                           std::pair { E::Snippet, std::string_view("snippet") },
                                           std::pair { E::SnippetPackage, std::string_view("snippet_package") },
                                           std::pair { E::UserPreferences, std::string_view("user_preferences") } };
    static constexpr bool text_only = true;
};
