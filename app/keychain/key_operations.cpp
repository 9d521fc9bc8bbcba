/*
 * Reads, creates and protects OpenSSH private keys and turns the result into the record that is
 * stored. inspect_private_key is the common gate: it parses the text, maps the algorithm to a type
 * the record can name, and yields the public line and fingerprint. A form is saved by optionally
 * running encrypt_private_key, inspecting the text that comes out, and passing both to
 * key_form_submit_values. The functions share no state, and failures come back as Result errors.
 */
#include "app/keychain/key_operations.h"

#include "base/ascii.h"
#include "vornhale_core/keys/openssh_key.h"

namespace vh::app {
namespace {

// The cost of deriving the encryption key from the passphrase. A higher number slows down saving
// and every later unlock of the key; the header comment repeats the value.
constexpr uint32_t bcrypt_rounds = 16;

Error unsupported_algorithm(std::string_view name)
{
    return Error("Unsupported SSH key algorithm: " + std::string(name), ErrorKind::Unsupported);
}

// The record names two RSA types: "rsa2048" covers every size up to 2048 bits and "rsa4096" every larger one (what
// other clients reading the record expect), so ssh-keygen's default 3072-bit key is an "rsa4096". An algorithm the
// record cannot name at all is refused.
Result<SshKeyType> classify(const core::PublicKey& key)
{
    // There is no default case: a kind without its own return leaves the switch and is refused by
    // name below.
    switch (key.kind()) {
    case core::KeyAlgorithm::Ed25519:
        return SshKeyType::Ed25519;
    case core::KeyAlgorithm::Rsa: {
        auto bits = core::key_bits(key);
        if (!bits)
            return invalid_private_key_error(bits.error());
        return *bits <= 2048 ? SshKeyType::Rsa2048 : SshKeyType::Rsa4096;
    }
    case core::KeyAlgorithm::Ecdsa:
    case core::KeyAlgorithm::Other:
        break;
    }
    return unsupported_algorithm(key.algorithm);
}

} // namespace

std::string_view key_type_name(SshKeyType type)
{
    switch (type) {
    case SshKeyType::Ed25519:
        return "ed25519";
    case SshKeyType::Rsa2048:
        return "rsa2048";
    case SshKeyType::Rsa4096:
        return "rsa4096";
    }
    // Reached only by a value outside the enumerators.
    return "ed25519";
}

Result<KeyInspection> inspect_private_key(std::string_view text)
{
    auto file = core::parse_openssh_private_key(text);
    if (!file)
        return invalid_private_key_error(file.error());
    auto type = classify(file->public_key);
    if (!type)
        return std::move(type).error();

    // For a protected key this is the final answer. Its public line has no comment, since OpenSSH
    // keeps the comment in the encrypted part.
    KeyInspection inspection { .public_key = core::public_key_line(file->public_key),
                               .fingerprint = core::fingerprint_sha256(file->public_key),
                               .is_encrypted = file->is_encrypted(),
                               .key_type = *type };
    // The empty passphrase is enough here because the key is not encrypted. A damaged private part
    // fails the whole inspection, even though the public half could be read.
    if (!file->is_encrypted()) {
        // A plain key is checked whole, and its comment joins the public line as ssh-keygen -y prints it.
        auto key = core::decrypt_private_key(*file, {});
        if (!key)
            return invalid_private_key_error(key.error());
        inspection.public_key = core::public_key_line(key->public_key, key->comment);
    }
    return inspection;
}

Result<GeneratedKeyPair> generate_key_pair(SshKeyType type)
{
    // Any type other than the first two gives a 4096-bit RSA key.
    auto key = type == SshKeyType::Ed25519   ? core::generate_ed25519_key()
               : type == SshKeyType::Rsa2048 ? core::generate_rsa_key(2048)
                                             : core::generate_rsa_key(4096);
    if (!key)
        return std::move(key).error();
    // No encryption options are passed, so the text is plain; protecting it is a separate step at
    // save time.
    auto text = core::encode_openssh_private_key(*key, std::nullopt);
    if (!text)
        return std::move(text).error();
    return GeneratedKeyPair { .private_key = std::move(*text),
                              .public_key = core::public_key_line(key->public_key, key->comment),
                              .fingerprint = core::fingerprint_sha256(key->public_key) };
}

Result<std::string> encrypt_private_key(std::string_view text, std::string_view passphrase)
{
    // Returns before parsing, so text that is not a key passes through here unchanged and is
    // caught by the inspection that follows.
    if (passphrase.empty())
        return std::string(text);
    auto file = core::parse_openssh_private_key(text);
    if (!file)
        return invalid_private_key_error(file.error());
    // An already protected key keeps its own passphrase; the one given is not tried against it.
    if (file->is_encrypted())
        return std::string(text);
    auto key = core::decrypt_private_key(*file, {});
    if (!key)
        return invalid_private_key_error(key.error());
    return core::encode_openssh_private_key(*key, core::KeyEncryption { .passphrase = passphrase,
                                                                        .rounds = bcrypt_rounds });
}

SshKey key_form_submit_values(const KeyFormValues& values, std::string private_key, const KeyInspection& inspection)
{
    // The inspection must have been made from this same private_key text, because type, public
    // key, fingerprint and encryption flag are all copied from it. The type chosen in the form is
    // ignored.
    return SshKey { .name = std::string(trim_ascii_space(values.name)),
                    .key_type = inspection.key_type,
                    .private_key = std::move(private_key),
                    .public_key = inspection.public_key,
                    .passphrase = values.passphrase.empty() ? std::nullopt : std::optional(values.passphrase),
                    .fingerprint = inspection.fingerprint,
                    .is_encrypted = inspection.is_encrypted };
}

} // namespace vh::app
