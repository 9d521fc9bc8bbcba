/*
 * Decodes the key once with libssh and throws the result away, since only whether it decodes
 * matters.
 */
#include "vornhale_core/ssh/private_key_check.h"

#include <libssh/libssh.h>

namespace vh::core {

Result<void> check_private_key(const SecretBytes& private_key, const std::optional<SecretBytes>& passphrase)
{
    const SecretCString text(private_key.text());
    const std::optional<SecretCString> phrase
        = passphrase ? std::optional(SecretCString(passphrase->text())) : std::nullopt;
    ssh_key key = nullptr;
    // No prompt callback is passed, so an encrypted key without a passphrase fails here instead of
    // asking.
    int rc = ssh_pki_import_privkey_base64(text.c_str(), phrase ? phrase->c_str() : nullptr, nullptr, nullptr, &key);
    // The key starts as null, which ssh_key_free accepts, so one call covers both outcomes.
    ssh_key_free(key);
    if (rc == SSH_OK)
        return ok();
    if (passphrase)
        return fail("failed to decode SSH key: the key is malformed or the passphrase is wrong", ErrorKind::Parse);
    return fail("failed to decode SSH key: the key is malformed or protected by a passphrase that is not stored",
                ErrorKind::Parse);
}

} // namespace vh::core
