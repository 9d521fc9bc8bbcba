/*
 * Encrypts and authenticates blobs with AES-256-GCM in a self-describing envelope: 4 magic bytes,
 * a 12-byte nonce, the ciphertext, then a 16-byte tag. Sealing and opening must agree on this
 * layout and on the associated data, which is authenticated but not stored. Opening checks the
 * header, decrypts into a buffer, and hands that buffer out only once the tag has matched.
 * Failures come back as Crypto errors told apart by their message.
 */
#include "vornhale_core/crypto/envelope.h"

#include "base/uuid.h"

#include <climits>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace vh::core {
namespace {

constexpr uint8_t magic[4] = { 'V', 'R', 'V', '1' };
constexpr size_t nonce_len = 12;
constexpr size_t tag_len = 16;
constexpr uint64_t max_input = uint64_t(1) << 36;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes int lengths; larger inputs go through in pieces.
template<typename Fn>
bool in_chunks(std::span<const uint8_t> data, Fn&& fn)
{
    // 1 GiB fits in an int. An input of 2.5 GiB makes three calls, at offsets 0, 1 GiB and 2 GiB.
    // Empty input would still make one call with length 0, so callers test for it first.
    constexpr size_t chunk = size_t(1) << 30;
    size_t offset = 0;
    do {
        size_t n = std::min(chunk, data.size() - offset);
        if (!fn(data.data() + offset, static_cast<int>(n), offset))
            return false;
        offset += n;
    } while (offset < data.size());
    return true;
}

Error crypto_error(std::string_view message)
{
    return Error(std::string(message), ErrorKind::Crypto);
}

// Seals into out[0 .. n) and the tag into tag_out.
bool gcm_encrypt(const Key32& key, const uint8_t* nonce, std::span<const uint8_t> aad, std::span<const uint8_t> pt,
                 uint8_t* out, uint8_t* tag_out)
{
    Ctx ctx(EVP_CIPHER_CTX_new());
    // The order matters: choose the cipher, set the nonce length, and only then load key and
    // nonce, since the nonce is read with the length in force at that moment.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce_len, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
        return false;
    int len = 0;
    // A null output pointer tells EVP that these bytes are associated data. They have to go in
    // before any plaintext.
    if (!aad.empty() && !in_chunks(aad, [&](const uint8_t* p, int n, size_t) {
            return EVP_EncryptUpdate(ctx.get(), nullptr, &len, p, n) == 1;
        }))
        return false;
    // GCM works as a stream cipher, so each call writes as many bytes as it reads, and the input
    // offset serves as the output offset too.
    if (!pt.empty() && !in_chunks(pt, [&](const uint8_t* p, int n, size_t offset) {
            return EVP_EncryptUpdate(ctx.get(), out + offset, &len, p, n) == 1 && len == n;
        }))
        return false;
    // Final adds no ciphertext in GCM but completes the tag, which can be fetched only afterwards.
    if (EVP_EncryptFinal_ex(ctx.get(), out + pt.size(), &len) != 1 || len != 0)
        return false;
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_len, tag_out) == 1;
}

} // namespace

// The match is on message text, so unsupported or too-short envelopes, which carry other messages,
// don't count as decrypt failures.
bool is_blob_decrypt_failure(const Error& error)
{
    return error.kind() == ErrorKind::Crypto && error.message() == decrypt_failure_message;
}

void wipe(std::span<uint8_t> bytes)
{
    // OPENSSL_cleanse is used because a plain memset on memory about to be released may be
    // optimised away. The size stays as it was; only the contents go.
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipe(std::string& text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
}

namespace detail {

// Returns ciphertext followed by tag, with no magic or nonce in front. The caller picks the nonce
// and must not use it twice with the same key, as GCM loses its guarantees then.
Result<Bytes> aes256_gcm_seal(const Key32& key, std::span<const uint8_t, 12> nonce,
                              std::span<const uint8_t> associated_data, std::span<const uint8_t> plaintext)
{
    Bytes out(plaintext.size() + tag_len);
    if (!gcm_encrypt(key, nonce.data(), associated_data, plaintext, out.data(), out.data() + plaintext.size()))
        return crypto_error("failed to encrypt blob");
    return out;
}

} // namespace detail

Result<Bytes> seal_blob_envelope(const Key32& key, std::span<const uint8_t> associated_data,
                                 std::span<const uint8_t> plaintext)
{
    uint8_t nonce[nonce_len];
    random_bytes(nonce);
    if (associated_data.size() > max_input || plaintext.size() > max_input)
        return crypto_error("blob too large to encrypt");

    Bytes out(plaintext.size() + envelope_overhead);
    std::memcpy(out.data(), magic, sizeof magic);
    std::memcpy(out.data() + 4, nonce, nonce_len);
    // For 100 bytes of plaintext, the ciphertext fills bytes 16 to 115 and the tag bytes 116 to
    // 131.
    if (!gcm_encrypt(key, nonce, associated_data, plaintext, out.data() + 16, out.data() + 16 + plaintext.size()))
        return crypto_error("failed to encrypt blob");
    return out;
}

Result<Bytes> open_blob_envelope(const Key32& key, std::span<const uint8_t> associated_data,
                                 std::span<const uint8_t> envelope)
{
    // The magic is tested before the full header length, so foreign data is reported as
    // unsupported, while 4 to 15 bytes with the right magic are reported as too short.
    if (envelope.size() < 4 || std::memcmp(envelope.data(), magic, sizeof magic) != 0)
        return crypto_error(unsupported_envelope_message);
    if (envelope.size() < 16)
        return crypto_error(envelope_too_short_message);
    // The minimum size is tested first, which keeps the unsigned subtraction here and in the
    // subspan below from wrapping.
    if (envelope.size() < envelope_overhead || associated_data.size() > max_input
        || envelope.size() - envelope_overhead > max_input + 16)
        return crypto_error(decrypt_failure_message);

    const uint8_t* nonce = envelope.data() + 4;
    auto ciphertext = envelope.subspan(16, envelope.size() - envelope_overhead);
    // EVP wants a writable tag buffer.
    uint8_t tag[tag_len];
    std::memcpy(tag, envelope.data() + envelope.size() - tag_len, tag_len);

    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce_len, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
        return crypto_error(decrypt_failure_message);

    Bytes plaintext(ciphertext.size());
    // Decrypted bytes land in the buffer before the tag is verified, so each failure from here on
    // erases them. A wrong key, altered data and mismatched associated data all give the same
    // message.
    auto wipe_and_fail = [&]() -> Result<Bytes> {
        if (!plaintext.empty())
            OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return crypto_error(decrypt_failure_message);
    };
    int len = 0;
    if (!associated_data.empty() && !in_chunks(associated_data, [&](const uint8_t* p, int n, size_t) {
            return EVP_DecryptUpdate(ctx.get(), nullptr, &len, p, n) == 1;
        }))
        return wipe_and_fail();
    // An empty ciphertext skips this step, yet the tag check below still covers the associated
    // data.
    if (!ciphertext.empty() && !in_chunks(ciphertext, [&](const uint8_t* p, int n, size_t offset) {
            return EVP_DecryptUpdate(ctx.get(), plaintext.data() + offset, &len, p, n) == 1 && len == n;
        }))
        return wipe_and_fail();
    // OpenSSL compares the tag in constant time here.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_len, tag) != 1
        || EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + plaintext.size(), &len) != 1)
        return wipe_and_fail();
    return plaintext;
}

} // namespace vh::core
