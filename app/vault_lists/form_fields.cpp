/*
 * Maps a form field or shell kind to its bare name by using the enumerator's numeric value as an
 * index into a table of literals, with one shared bounds check for every table.
 */
#include "app/vault_lists/form_fields.h"

#include <array>

namespace vh::app {

namespace {
// The returned view refers to a string literal, not to the temporary array, so it outlives the
// call. An index past the table gives "?": with nine host fields, 8 is "Key" and 9 is "?".
template<size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, uint8_t index)
{
    return index < N ? names[index] : std::string_view("?");
}
} // namespace

std::string_view debug_name(ColoredNameFormField f) { return pick(std::array<std::string_view, 1> { "Name" }, uint8_t(f)); }
std::string_view debug_name(HostFormField f)
{
    // Position alone decides the name: Group has the value 3, so the fourth entry has to be
    // "Group".
    return pick(std::array<std::string_view, 9> { "Name", "Address", "Port", "Group", "AuthMode", "Identity", "Username",
                                                  "Password", "Key" },
                uint8_t(f));
}
std::string_view debug_name(KeyFormField f)
{
    return pick(std::array<std::string_view, 4> { "Name", "KeyType", "Passphrase", "PrivateKey" }, uint8_t(f));
}
std::string_view debug_name(IdentityFormField f)
{
    return pick(std::array<std::string_view, 5> { "Name", "Username", "AuthMode", "Password", "Key" }, uint8_t(f));
}
std::string_view debug_name(SnippetFormField f)
{
    return pick(std::array<std::string_view, 2> { "Name", "Package" }, uint8_t(f));
}
std::string_view debug_name(RemoteShellKind k)
{
    return pick(std::array<std::string_view, 6> { "Bash", "Zsh", "Fish", "Unknown", "Posix", "PowerShell" }, uint8_t(k));
}

} // namespace vh::app
