/*
 * Wraps OpenSSL's one-shot digest and HMAC calls in functions that take spans and return fixed
 * 32-byte arrays, and builds HKDF on top of them. The hex form and the key derivation both go
 * through the basic functions here, so each result is checked for return code and full length in
 * one place. No state is kept between calls.
 */
#include "vornhale_core/crypto/digest.h"

#include "base/check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vh::core {

Sha256Digest sha256(std::span<const uint8_t> data)
{
    Sha256Digest out {};
    unsigned int len = 0;
    int rc = EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
    check(rc == 1 && len == out.size(), "EVP_Digest(SHA-256) failed");
    return out;
}

std::string sha256_hex(std::span<const uint8_t> data)
{
    return to_hex(sha256(data));
}

Sha256Digest hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    Sha256Digest out {};
    unsigned int len = 0;
    static const uint8_t empty = 0;
    // OpenSSL's HMAC interface gives a null key pointer a meaning of its own, so an empty key is
    // passed as a real address with length 0.
    const uint8_t* key_ptr = key.empty() ? &empty : key.data();
    auto* rc = HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    check(rc != nullptr && len == out.size(), "HMAC-SHA256 failed");
    return out;
}

std::vector<uint8_t> hkdf_sha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                                 std::span<const uint8_t> info, size_t length)
{
    check(length <= 255 * 32, "HKDF output too long");
    Sha256Digest zero_salt {};
    Sha256Digest prk = hmac_sha256(salt.empty() ? std::span<const uint8_t>(zero_salt) : salt, ikm);

    std::vector<uint8_t> okm;
    okm.reserve(length);
    std::vector<uint8_t> block_input;
    Sha256Digest previous {};
    // Each block hashes the previous block, info and a one-byte counter that starts at 1. A length
    // of 42 takes 32 bytes from block 1 and 10 from block 2; a length of 0 skips the loop. The
    // 255-block limit above ends the loop before a wrapped counter could be used.
    for (uint8_t counter = 1; okm.size() < length; ++counter) {
        block_input.clear();
        if (counter > 1)
            block_input.insert(block_input.end(), previous.begin(), previous.end());
        block_input.insert(block_input.end(), info.begin(), info.end());
        block_input.push_back(counter);
        previous = hmac_sha256(prk, block_input);
        size_t take = std::min(previous.size(), length - okm.size());
        okm.insert(okm.end(), previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(take));
    }
    OPENSSL_cleanse(prk.data(), prk.size());
    OPENSSL_cleanse(previous.data(), previous.size());
    if (!block_input.empty())
        OPENSSL_cleanse(block_input.data(), block_input.size());
    return okm;
}

} // namespace vh::core
