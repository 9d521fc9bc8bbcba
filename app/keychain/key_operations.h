// The keychain's key operations: inspect an OpenSSH private key, generate a key pair, protect a key with a
// passphrase, and build the key record a key form saves. Pure and thread-safe: the key dialog runs them on the
// background executor (key_tasks.h).
#pragma once

#include "app/errors/app_errors.h"
#include "app/vault/records.h"
#include "base/result.h"

#include <string>
#include <string_view>

namespace vh::app {

struct KeyInspection {
    std::string public_key;  // OpenSSH one-line form
    std::string fingerprint; // "SHA256:..."
    bool is_encrypted { false };
    SshKeyType key_type { SshKeyType::Ed25519 };
};

struct GeneratedKeyPair {
    std::string private_key; // OpenSSH private key text, not encrypted
    std::string public_key;
    std::string fingerprint;
};


// Needs no passphrase: the public half of an OpenSSH key file is in the clear. Ed25519 and RSA keys of any size
// are accepted (RSA up to 2048 bits as rsa2048, larger as rsa4096); any other algorithm fails with
// "Unsupported SSH key algorithm: <name>", since the record cannot name it.
Result<KeyInspection> inspect_private_key(std::string_view text);

Result<GeneratedKeyPair> generate_key_pair(SshKeyType type);

// Returns the text unchanged for an empty passphrase or an already protected key; otherwise the key protected with
// bcrypt (16-byte salt, 16 rounds) and aes256-ctr.
Result<std::string> encrypt_private_key(std::string_view text, std::string_view passphrase);

// What the key form holds when it is submitted.
struct KeyFormValues {
    std::string name;
    SshKeyType key_type { SshKeyType::Ed25519 }; // what the select shows; never stored
    std::string passphrase;
    std::string private_key;
};

// The record to save: the name trimmed, everything about the key from its inspection, the passphrase when typed.
SshKey key_form_submit_values(const KeyFormValues& values, std::string private_key, const KeyInspection& inspection);

std::string_view key_type_name(SshKeyType type); // "ed25519", "rsa2048", "rsa4096"

} // namespace vh::app
