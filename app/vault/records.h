// The library records kept in the vault (hosts, groups, identities, keys, known hosts, snippets, packages) and the
// server's item and sync-error records, with their exact JSON forms. Records carry no id of their own: the id of the
// vault item that holds a record is its identity.
#pragma once

#include "app/vault/time_text.h"
#include "base/json.h"
#include "base/secret_string.h"
#include "base/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::app {

enum class HostGroupColor : uint8_t { Red, Green, Yellow, Blue, Magenta, Cyan };
enum class SshKeyType : uint8_t { Ed25519, Rsa2048, Rsa4096 };
enum class SshCompanionPromptPolicy : uint8_t { Ask, Never };

// How a saved host logs in. JSON: an object whose first member "type" holds the variant's tag.
struct SshHostAuth {
    struct Identity {
        Uuid identity_id;
        bool operator==(const Identity&) const = default;
    };
    struct Password {
        std::string username;
        SecretString password;
        bool operator==(const Password&) const = default;
    };
    struct Key {
        Uuid key_id;
        std::string username;
        bool operator==(const Key&) const = default;
    };

    std::variant<Identity, Password, Key> value;

    bool operator==(const SshHostAuth&) const = default;
};

struct SshHost {
    std::string name;
    std::string hostname;
    uint16_t port = 0;
    std::optional<std::string> os;
    std::optional<std::string> icon;
    SshCompanionPromptPolicy companion_prompt_policy = SshCompanionPromptPolicy::Ask;
    std::optional<Uuid> group_id;
    SshHostAuth auth;
    bool operator==(const SshHost&) const = default;
};

struct SshHostGroup {
    std::string name;
    std::optional<HostGroupColor> color;
    bool operator==(const SshHostGroup&) const = default;
};

struct SshIdentity {
    std::string name;
    std::string username;
    std::optional<SecretString> password;
    std::optional<Uuid> key_id;
    bool operator==(const SshIdentity&) const = default;
};

struct SshKey {
    std::string name;
    SshKeyType key_type = SshKeyType::Ed25519;
    SecretString private_key;
    std::string public_key;
    std::optional<SecretString> passphrase;
    std::string fingerprint;
    bool is_encrypted = false;
    bool operator==(const SshKey&) const = default;
};

struct SshKnownHost {
    std::string hostname;
    uint16_t port = 0;
    std::string key_type;
    std::string fingerprint; // "SHA256:..."
    bool operator==(const SshKnownHost&) const = default;
};

struct Snippet {
    std::string name;
    std::string text;
    std::optional<Uuid> package_id;
    bool operator==(const Snippet&) const = default;
};

struct SnippetPackage {
    std::string name;
    std::optional<HostGroupColor> color;
    bool operator==(const SnippetPackage&) const = default;
};

// One item as the server keeps it. The blob is a JSON array of byte values, never text.
struct ServerVaultItem {
    Uuid id;
    std::vector<uint8_t> blob;
    bool is_deleted = false;
    int64_t version = 0;
    UtcTime created_at;
    UtcTime updated_at;
    bool operator==(const ServerVaultItem&) const = default;
};

// The body of a push the server rejected because the item changed meanwhile ("vault_sync_conflict").
struct SyncConflictResponse {
    std::string code;
    Uuid item_id;
    std::optional<ServerVaultItem> item;
};

// The body of a pull asking for history the server no longer keeps ("vault_history_compacted").
struct SyncHistoryCompactedResponse {
    std::string code;
    int64_t min_retained_version = 0;
    int64_t latest_version = 0;
};

// The data of a "vault_changed" server event.
struct VaultChanged {
    Uuid vault_id;
    int64_t latest_version = 0;
    Uuid origin_device_id;
};

// The payload of an "upsert" outbox operation: {"blob":[...]}.
struct UpsertPayload {
    std::vector<uint8_t> blob;
};

// The record's full type name, as the item readers name it in their log records.
template<typename R>
std::string_view record_type_name();

// Record JSON as the vault writes it: every field in order, an empty optional as null.
template<typename R>
json::Value to_json(const R& record)
{
    return json::to_value(record);
}

} // namespace vh::app

// ---- JSON declarations ---------------------------------------------------------------------------------------

template<>
struct vh::json::JsonEnum<vh::app::HostGroupColor> {
    using E = vh::app::HostGroupColor;
    static constexpr std::array variants { std::pair { E::Red, std::string_view("red") },
                                           std::pair { E::Green, std::string_view("green") },
                                           std::pair { E::Yellow, std::string_view("yellow") },
                                           std::pair { E::Blue, std::string_view("blue") },
                                           std::pair { E::Magenta, std::string_view("magenta") },
                                           std::pair { E::Cyan, std::string_view("cyan") } };
};

template<>
struct vh::json::JsonEnum<vh::app::SshKeyType> {
    using E = vh::app::SshKeyType;
    static constexpr std::array variants { std::pair { E::Ed25519, std::string_view("ed25519") },
                                           std::pair { E::Rsa2048, std::string_view("rsa2048") },
                                           std::pair { E::Rsa4096, std::string_view("rsa4096") } };
};

template<>
struct vh::json::JsonEnum<vh::app::SshCompanionPromptPolicy> {
    using E = vh::app::SshCompanionPromptPolicy;
    static constexpr std::array variants { std::pair { E::Ask, std::string_view("ask") },
                                           std::pair { E::Never, std::string_view("never") } };
};

template<>
struct vh::json::Codec<vh::app::SshHostAuth> {
    static Result<vh::app::SshHostAuth> read(const Value& value);
    static Value write(const vh::app::SshHostAuth& auth);
};

template<>
struct vh::json::JsonRecord<vh::app::SshHost> {
    using R = vh::app::SshHost;
    static constexpr std::string_view name = "SshHost";
    static constexpr auto fields = std::make_tuple(
        field("name", &R::name), field("hostname", &R::hostname), field("port", &R::port), field("os", &R::os),
        field("icon", &R::icon, Missing::Default),
        field("companion_prompt_policy", &R::companion_prompt_policy, Missing::Default),
        field("group_id", &R::group_id), field("auth", &R::auth));
};

template<>
struct vh::json::JsonRecord<vh::app::SshHostGroup> {
    using R = vh::app::SshHostGroup;
    static constexpr std::string_view name = "SshHostGroup";
    static constexpr auto fields = std::make_tuple(field("name", &R::name), field("color", &R::color, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::SshIdentity> {
    using R = vh::app::SshIdentity;
    static constexpr std::string_view name = "SshIdentity";
    static constexpr auto fields = std::make_tuple(field("name", &R::name), field("username", &R::username),
                                                   field("password", &R::password, Missing::Default),
                                                   field("key_id", &R::key_id, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::SshKey> {
    using R = vh::app::SshKey;
    static constexpr std::string_view name = "SshKey";
    static constexpr auto fields = std::make_tuple(
        field("name", &R::name), field("key_type", &R::key_type), field("private_key", &R::private_key),
        field("public_key", &R::public_key, Missing::Default), field("passphrase", &R::passphrase, Missing::Default),
        field("fingerprint", &R::fingerprint, Missing::Default),
        field("is_encrypted", &R::is_encrypted, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::SshKnownHost> {
    using R = vh::app::SshKnownHost;
    static constexpr std::string_view name = "SshKnownHost";
    static constexpr auto fields = std::make_tuple(field("hostname", &R::hostname), field("port", &R::port),
                                                   field("key_type", &R::key_type),
                                                   field("fingerprint", &R::fingerprint));
};

template<>
struct vh::json::JsonRecord<vh::app::Snippet> {
    using R = vh::app::Snippet;
    static constexpr std::string_view name = "Snippet";
    static constexpr auto fields = std::make_tuple(field("name", &R::name), field("text", &R::text),
                                                   field("package_id", &R::package_id, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::SnippetPackage> {
    using R = vh::app::SnippetPackage;
    static constexpr std::string_view name = "SnippetPackage";
    static constexpr auto fields = std::make_tuple(field("name", &R::name), field("color", &R::color, Missing::Default));
};

template<>
struct vh::json::JsonRecord<vh::app::ServerVaultItem> {
    using R = vh::app::ServerVaultItem;
    static constexpr std::string_view name = "ServerVaultItem";
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("blob", &R::blob),
                                                   field("is_deleted", &R::is_deleted), field("version", &R::version),
                                                   field("created_at", &R::created_at),
                                                   field("updated_at", &R::updated_at));
};

template<>
struct vh::json::JsonRecord<vh::app::SyncConflictResponse> {
    using R = vh::app::SyncConflictResponse;
    static constexpr std::string_view name = "SyncConflictResponse";
    static constexpr auto fields = std::make_tuple(field("code", &R::code), field("item_id", &R::item_id),
                                                   field("item", &R::item));
};

template<>
struct vh::json::JsonRecord<vh::app::SyncHistoryCompactedResponse> {
    using R = vh::app::SyncHistoryCompactedResponse;
    static constexpr std::string_view name = "SyncHistoryCompactedResponse";
    static constexpr auto fields = std::make_tuple(field("code", &R::code),
                                                   field("min_retained_version", &R::min_retained_version),
                                                   field("latest_version", &R::latest_version));
};

template<>
struct vh::json::JsonRecord<vh::app::VaultChanged> {
    using R = vh::app::VaultChanged;
    static constexpr std::string_view name = "VaultChanged";
    static constexpr auto fields = std::make_tuple(field("vault_id", &R::vault_id),
                                                   field("latest_version", &R::latest_version),
                                                   field("origin_device_id", &R::origin_device_id));
};

template<>
struct vh::json::JsonRecord<vh::app::UpsertPayload> {
    using R = vh::app::UpsertPayload;
    static constexpr std::string_view name = "UpsertPayload";
    static constexpr auto fields = std::make_tuple(field("blob", &R::blob));
};

// The codecs of these records are compiled once, in records.cpp.
extern template struct vh::json::Codec<vh::app::HostGroupColor>;
extern template struct vh::json::Codec<vh::app::SshKeyType>;
extern template struct vh::json::Codec<vh::app::SshCompanionPromptPolicy>;
extern template struct vh::json::Codec<vh::app::SshHost>;
extern template struct vh::json::Codec<vh::app::SshHostGroup>;
extern template struct vh::json::Codec<vh::app::SshIdentity>;
extern template struct vh::json::Codec<vh::app::SshKey>;
extern template struct vh::json::Codec<vh::app::SshKnownHost>;
extern template struct vh::json::Codec<vh::app::Snippet>;
extern template struct vh::json::Codec<vh::app::SnippetPackage>;
extern template struct vh::json::Codec<vh::app::ServerVaultItem>;
extern template struct vh::json::Codec<vh::app::SyncConflictResponse>;
extern template struct vh::json::Codec<vh::app::SyncHistoryCompactedResponse>;
extern template struct vh::json::Codec<vh::app::VaultChanged>;
extern template struct vh::json::Codec<vh::app::UpsertPayload>;
