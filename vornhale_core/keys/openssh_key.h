// The OpenSSH key codec: the "openssh-key-v1" private key file (plain or passphrase-protected with bcrypt and an AES
// cipher), one-line public keys, "SHA256:" fingerprints, new Ed25519 and RSA keys, and the public half of PEM and
// PKCS#8 private keys read through OpenSSL. Pure functions; safe to call from any thread.
#pragma once

#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::core {

enum class KeyAlgorithm : uint8_t { Ed25519, Rsa, Ecdsa, Other };

// A public key in its SSH wire encoding.
struct PublicKey {
    std::string algorithm; // the OpenSSH name: "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    std::vector<uint8_t> blob;

    KeyAlgorithm kind() const;
    friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

// Reads the algorithm name and checks the fields of the algorithms we know.
Result<PublicKey> parse_public_key_blob(std::span<const uint8_t> blob);

// The key size as ssh-keygen -l prints it: the RSA modulus bits, 256 for Ed25519, the curve size for ECDSA.
Result<int> key_bits(const PublicKey& key);

// "SHA256:" and the unpadded Base64 of the SHA-256 of the blob (43 characters), as ssh-keygen prints it.
std::string fingerprint_sha256(const PublicKey& key);

// "<algorithm> <base64>" and, when not empty, " <comment>". A comment holding control characters is left out, since
// the line goes into .pub and authorized_keys files where a line break would start another entry.
std::string public_key_line(const PublicKey& key, std::string_view comment = {});

// An OpenSSH private key file as read, before any decryption. The public key is always in the clear.
struct OpensshKeyFile {
    PublicKey public_key;
    std::string cipher_name; // "none" when not protected
    std::string kdf_name;    // "none" or "bcrypt"
    std::vector<uint8_t> kdf_options;
    SecretBytes private_section; // encrypted unless cipher_name is "none"

    bool is_encrypted() const { return cipher_name != "none"; }
};

// Parses "-----BEGIN OPENSSH PRIVATE KEY-----" text; white space around and inside the Base64 body is allowed.
Result<OpensshKeyFile> parse_openssh_private_key(std::string_view text);

// A decrypted private key: the algorithm's private fields in wire form (the key type name first, as in the file)
// and the comment.
struct PrivateKey {
    PublicKey public_key;
    SecretBytes fields;
    std::string comment;
};

// Decrypts (when protected) and checks the private half: matching check integers, a known algorithm (Ed25519, RSA,
// ECDSA), fields that match the public key and valid padding. The passphrase is ignored for a plain key.
// A wrong passphrase fails with "incorrect passphrase".
Result<PrivateKey> decrypt_private_key(const OpensshKeyFile& file, std::string_view passphrase);

struct KeyEncryption {
    std::string_view passphrase;
    uint32_t rounds { 16 }; // OpenSSH's default work factor for new keys
};

// Writes the OpenSSH private key text with LF line endings and Base64 lines of 70 characters, as ssh-keygen does.
// With encryption: cipher aes256-ctr, bcrypt with a fresh 16-byte salt, and a fresh random check integer.
Result<std::string> encode_openssh_private_key(const PrivateKey& key, std::optional<KeyEncryption> encryption);

Result<PrivateKey> generate_ed25519_key();
Result<PrivateKey> generate_rsa_key(int bits);

// The public half of a PEM ("BEGIN RSA PRIVATE KEY", "BEGIN EC PRIVATE KEY") or PKCS#8 ("BEGIN PRIVATE KEY",
// "BEGIN ENCRYPTED PRIVATE KEY") key read through OpenSSL. An encrypted one needs its passphrase.
Result<PublicKey> read_pem_public_key(std::string_view text, std::string_view passphrase = {});

} // namespace vh::core
