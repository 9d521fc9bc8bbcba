// The records a host or identity dialog saves, built from its form's values. They carry the last checks of the
// selection fields (a saved profile or key must be a readable item id); a failure is the form's message.
#pragma once

#include "app/vault/records.h"
#include "app/vault_lists/form_fields.h"
#include "base/result.h"

#include <optional>
#include <string_view>

namespace vh::app {

// An item id from the text forms a select stores: 32 hex digits, 8-4-4-4-12, that in braces, or "urn:uuid:...".
std::optional<Uuid> parse_item_id(std::string_view text);

// The port text trimmed: an optional "+", then digits, at most 65535; anything else is 22.
uint16_t port_from_text(std::string_view text);

// Fails with "Select a saved profile." or "Select a saved key."; `edited` is the host's current record when editing.
Result<SshHost> host_from_form_values(HostFormValues values, const SshHost* edited);
// Fails with "Select a valid SSH key.".
Result<SshIdentity> identity_from_form_values(IdentityFormValues values);

} // namespace vh::app
