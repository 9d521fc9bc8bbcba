#include "vornhale_core/ssh/private_key_check.h"

#include <libssh/libssh.h>
#include <openssl/crypto.h>

namespace vh::core {

Result<void> check_private_key(std::string_view private_key, const std::optional<std::string>& passphrase)
{
    std::string text(private_key);
    ssh_key key = nullptr;
    int rc = ssh_pki_import_privkey_base64(text.c_str(), passphrase ? passphrase->c_str() : nullptr, nullptr, nullptr,
                                           &key);
    ssh_key_free(key);
    OPENSSL_cleanse(text.data(), text.size());
    if (rc == SSH_OK)
        return ok();
    if (passphrase)
        return fail("failed to decode SSH key: the key is malformed or the passphrase is wrong", ErrorKind::Parse);
    return fail("failed to decode SSH key: the key is malformed or protected by a passphrase that is not stored",
                ErrorKind::Parse);
}

} // namespace vh::core
