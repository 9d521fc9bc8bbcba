/*
 * Converts the loose text of a host or identity form into typed records. Text fields are trimmed
 * and the auth mode decides which credential fields are read, so values left over from another
 * mode are dropped. An unreadable saved profile or key id stops the conversion with a message,
 * while a bad port or group falls back quietly.
 */
#include "app/vault_lists/form_records.h"

#include <algorithm>

#include "terminal_ui/text/text_utils.h"

namespace vh::app {

std::optional<Uuid> parse_item_id(std::string_view text)
{
    auto id = Uuid::parse(text);
    if (!id)
        return std::nullopt;
    return *id;
}

uint16_t port_from_text(std::string_view text)
{
    text = term_ui::trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return 22;
    // Leading zeros are digits like any other ("0000080" is 80); the running value stops growing once it
    // passes the 16-bit range, so a long run cannot wrap around into a valid port.
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 22;
        // The largest step is 65536 * 10 + 9 = 655369, well inside 32 bits. "65536" ends at 65536
        // and gives 22; "655360" is held at 65536 and gives 22 too.
        value = std::min<uint32_t>(value * 10 + uint32_t(c - '0'), 65536);
    }
    return value > 65535 ? 22 : uint16_t(value);
}

Result<SshHost> host_from_form_values(HostFormValues values, const SshHost* edited)
{
    SshHost host;
    host.hostname = std::string(term_ui::trim(values.address));
    host.port = port_from_text(values.port);
    if (edited) {
        // The os and icon belong to the machine at this address, so they carry over only while
        // hostname and port both stay the same. Changing port 22 to 2222 drops them; the prompt
        // policy below is kept either way.
        if (term_ui::trim(edited->hostname) == host.hostname && edited->port == host.port) {
            host.os = edited->os;
            host.icon = edited->icon;
        }
        host.companion_prompt_policy = edited->companion_prompt_policy;
    } else {
        host.companion_prompt_policy = SshCompanionPromptPolicy::Ask;
    }
    switch (values.auth_mode) {
    case 1: {
        auto id = parse_item_id(values.identity);
        if (!id)
            return fail("Select a saved profile.", ErrorKind::InvalidInput);
        host.auth.value = SshHostAuth::Identity { *id };
        break;
    }
    case 2: {
        auto id = parse_item_id(values.key);
        if (!id)
            return fail("Select a saved key.", ErrorKind::InvalidInput);
        host.auth.value = SshHostAuth::Key { *id, std::string(term_ui::trim(values.username)) };
        break;
    }
    // Mode 0 and any unknown mode store a password login. The username is trimmed, but the
    // password is taken exactly as typed because its spaces may count.
    default:
        host.auth.value = SshHostAuth::Password { std::string(term_ui::trim(values.username)),
                                                  SecretString(std::move(values.password)) };
        break;
    }
    host.name = std::string(term_ui::trim(values.name));
    // An unreadable group id leaves the host without a group instead of failing. The edited
    // record's group is not consulted, so the form has to carry it.
    if (!values.group.empty())
        host.group_id = parse_item_id(values.group);
    return host;
}

Result<SshIdentity> identity_from_form_values(IdentityFormValues values)
{
    SshIdentity identity;
    // An empty password counts as none, so no empty secret is stored. It moves the text out of the
    // form values, so it is called at most once per conversion.
    auto typed_password = [&]() -> std::optional<SecretString> {
        if (values.password && !values.password->empty())
            return SecretString(std::move(*values.password));
        return std::nullopt;
    };
    switch (values.auth_mode) {
    case 1: identity.password = typed_password(); break;
    case 2: {
        auto id = parse_item_id(values.key);
        if (!id)
            return fail("Select a valid SSH key.", ErrorKind::InvalidInput);
        identity.key_id = *id;
        identity.password = typed_password();
        break;
    }
    // Without a password or key mode, a password still held by the form is not copied.
    default: break;
    }
    identity.name = std::string(term_ui::trim(values.name));
    identity.username = std::string(term_ui::trim(values.username));
    return identity;
}

} // namespace vh::app
