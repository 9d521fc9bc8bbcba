// The field enumerations of the vault dialogs' forms (variants in field order; a variant's debug name is exactly
// its name; the authentication forms declare theirs with their screens), the host and identity forms' values
// records, and the kind of remote login shell, which is no form field but is named the same way in the shell
// probe's log record.
#pragma once

#include "app/companion/remote_shell_kind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

enum class ColoredNameFormField : uint8_t { Name };
enum class HostFormField : uint8_t { Name, Address, Port, Group, AuthMode, Identity, Username, Password, Key };
enum class KeyFormField : uint8_t { Name, KeyType, Passphrase, PrivateKey };
enum class IdentityFormField : uint8_t { Name, Username, AuthMode, Password, Key };
enum class SnippetFormField : uint8_t { Name, Package };

// Debug names: the variant's name alone ("Passphrase", never "KeyFormField::Passphrase").
std::string_view debug_name(ColoredNameFormField f);
std::string_view debug_name(HostFormField f);
std::string_view debug_name(KeyFormField f);
std::string_view debug_name(IdentityFormField f);
std::string_view debug_name(SnippetFormField f);
std::string_view debug_name(RemoteShellKind k);

// For a form controller's field namer.
template<typename F>
std::string field_debug_name(F field)
{
    return std::string(debug_name(field));
}

// The host form's values as typed or as set by its selects. Copies are independent (plain value semantics).
struct HostFormValues {
    std::string name;
    std::string address;
    std::string port;
    std::string group;    // a group's item id text, or empty
    std::string identity; // a saved profile's item id text, or empty
    std::string username;
    std::string password;
    std::string key; // a key's item id text, or empty
    uint8_t auth_mode { 0 }; // 0 password, 1 saved profile, 2 direct key
    bool operator==(const HostFormValues&) const = default;
};

struct IdentityFormValues {
    std::string name;
    std::string username;
    std::optional<std::string> password;
    std::string key;
    uint8_t auth_mode { 0 }; // 0 none, 1 password, 2 key
    bool operator==(const IdentityFormValues&) const = default;
};

} // namespace vh::app
