#include "vornhale_core/keys/bcrypt_pbkdf.h"

#include "vornhale_core/keys/blowfish.h"
#include "vornhale_core/keys/ssh_wire.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace vh::core {
namespace {

constexpr size_t hash_size = 32;              // one bcrypt hash block
constexpr size_t max_output = 1024;           // OpenBSD's limit
constexpr std::string_view magic = "OxychromaticBlowfishSwatDynamite"; // bcrypt's fixed plaintext

using Sha512 = std::array<uint8_t, SHA512_DIGEST_LENGTH>;

void bcrypt_hash(const Sha512& sha_pass, const Sha512& sha_salt, std::array<uint8_t, hash_size>& out)
{
    Blowfish state;
    state.expand_state(sha_salt, sha_pass);
    for (int i = 0; i < 64; ++i) {
        state.expand0_state(sha_salt);
        state.expand0_state(sha_pass);
    }

    std::array<uint32_t, hash_size / 4> data {};
    size_t pos = 0;
    for (auto& word : data)
        word = blowfish_stream_word(wire::as_bytes(magic), pos);
    for (int i = 0; i < 64; ++i) {
        for (size_t j = 0; j < data.size(); j += 2)
            state.encrypt(data[j], data[j + 1]);
    }
    // OpenBSD writes the words out little-endian.
    for (size_t i = 0; i < data.size(); ++i) {
        out[4 * i + 3] = uint8_t(data[i] >> 24);
        out[4 * i + 2] = uint8_t(data[i] >> 16);
        out[4 * i + 1] = uint8_t(data[i] >> 8);
        out[4 * i] = uint8_t(data[i]);
    }
    OPENSSL_cleanse(data.data(), sizeof(data));
}

} // namespace

Result<SecretBytes> bcrypt_pbkdf(std::string_view passphrase, std::span<const uint8_t> salt, uint32_t rounds,
                                 size_t length)
{
    if (rounds == 0 || salt.empty() || length == 0 || length > max_output)
        return fail("invalid bcrypt_pbkdf parameters", ErrorKind::InvalidInput);

    const size_t stride = (length + hash_size - 1) / hash_size;
    size_t amount = (length + stride - 1) / stride;

    Sha512 sha_pass {};
    SHA512(reinterpret_cast<const uint8_t*>(passphrase.data()), passphrase.size(), sha_pass.data());

    SecretBytes key(length);
    SecretBytes count_salt(salt);
    count_salt.append(std::array<uint8_t, 4> {});
    Sha512 sha_salt {};
    std::array<uint8_t, hash_size> block {};
    std::array<uint8_t, hash_size> out {};

    size_t left = length;
    for (uint32_t count = 1; left > 0; ++count) {
        uint8_t* c = count_salt.data() + salt.size();
        c[0] = uint8_t(count >> 24);
        c[1] = uint8_t(count >> 16);
        c[2] = uint8_t(count >> 8);
        c[3] = uint8_t(count);

        SHA512(count_salt.data(), count_salt.size(), sha_salt.data());
        bcrypt_hash(sha_pass, sha_salt, block);
        out = block;
        for (uint32_t r = 1; r < rounds; ++r) {
            SHA512(block.data(), block.size(), sha_salt.data());
            bcrypt_hash(sha_pass, sha_salt, block);
            for (size_t j = 0; j < out.size(); ++j)
                out[j] ^= block[j];
        }

        // Blocks are interleaved across the key (OpenBSD's layout), so any contiguous part of it needs every block.
        amount = std::min(amount, left);
        size_t i = 0;
        for (; i < amount; ++i) {
            const size_t dest = i * stride + (count - 1);
            if (dest >= length)
                break;
            key.data()[dest] = out[i];
        }
        left -= i;
    }

    OPENSSL_cleanse(sha_pass.data(), sha_pass.size());
    OPENSSL_cleanse(sha_salt.data(), sha_salt.size());
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(out.data(), out.size());
    return key;
}

} // namespace vh::core
