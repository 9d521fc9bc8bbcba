/*
 * Keeps the device's P-256 private key as PEM text in the secret store and signs with it through
 * OpenSSL. Opening reads and parses the stored text; creating generates a key, stores its text and
 * parses that same text, so both ways end in a SoftwareSigningKey. Signatures from OpenSSL are
 * taken apart and rebuilt by der_encode_signature. A process-wide cache under a mutex remembers a
 * key or its absence; load_or_create_device_signing_key does not update it.
 */
#include "platform/device_key/device_signer.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

namespace vh::platform {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

Error openssl_error(std::string_view what)
{
    return Error(std::string(what), ErrorKind::Crypto);
}

// The order n of the P-256 group, big-endian.
constexpr std::array<uint8_t, 32> p256_order = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51,
};

// Compares byte by byte, which equals a numeric comparison because both values are big-endian and,
// for the 32-byte halves passed here, of equal length. The order itself is refused.
bool in_scalar_range(std::span<const uint8_t> v)
{
    bool zero = std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; });
    if (zero)
        return false;
    return std::lexicographical_compare(v.begin(), v.end(), p256_order.begin(), p256_order.end());
}

// Expects at least one byte. Leading zeros go, but the last byte stays; a zero is put in front
// when the top bit is set, as DER would read the number as negative. So 00 00 7F becomes 02 01 7F,
// and 00 80 becomes 02 02 00 80.
void append_der_integer(std::vector<uint8_t>& out, std::span<const uint8_t> v)
{
    size_t start = 0;
    while (start + 1 < v.size() && v[start] == 0)
        ++start;
    bool pad = (v[start] & 0x80) != 0;
    out.push_back(0x02);
    out.push_back(static_cast<uint8_t>(v.size() - start + (pad ? 1 : 0)));
    if (pad)
        out.push_back(0x00);
    out.insert(out.end(), v.begin() + static_cast<ptrdiff_t>(start), v.end());
}

class SoftwareSigningKey final : public DeviceSigner {
public:
    explicit SoftwareSigningKey(Pkey key) : m_key(std::move(key)) {}

    Result<std::vector<uint8_t>> public_key() const override
    {
        std::vector<uint8_t> point(65);
        size_t length = 0;
        if (EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                            &length) != 1)
            return openssl_error("device signing public key export failed");
        // A compressed point would be shorter and start with 02 or 03, so both length and first
        // byte are checked.
        if (length != 65 || point[0] != 0x04)
            return fail("device signing public key blob has invalid length", ErrorKind::Crypto);
        return point;
    }

    Result<std::vector<uint8_t>> sign(std::span<const uint8_t> message) const override
    {
        // The context belongs to this call alone, since one key object is shared by several
        // threads.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1)
            return openssl_error("device signing failed to start");
        // The first call only asks for an upper bound; the second sets size to the bytes really
        // written, which can be fewer, hence the resize.
        size_t size = 0;
        if (EVP_DigestSign(ctx.get(), nullptr, &size, message.data(), message.size()) != 1)
            return openssl_error("device signing failed (size)");
        std::vector<uint8_t> der(size);
        if (EVP_DigestSign(ctx.get(), der.data(), &size, message.data(), message.size()) != 1)
            return openssl_error("device signing failed");
        der.resize(size);
        // Back to r and s, checked and re-encoded, so every signature leaves in the one minimal form.
        const uint8_t* p = der.data();
        std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(
            d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())), ECDSA_SIG_free);
        if (!sig)
            return openssl_error("device signing produced an unreadable signature");
        // Padding each number to 32 bytes keeps s at offset 32 even when r has leading zero bytes.
        std::vector<uint8_t> raw(64);
        if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), 32) != 32
            || BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + 32, 32) != 32)
            return fail("device signing signature has invalid length", ErrorKind::Crypto);
        return der_encode_signature(raw);
    }

private:
    Pkey m_key;
};

Result<Pkey> parse_private_key(const std::string& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || !EVP_PKEY_is_a(key.get(), "EC"))
        return fail("stored device signing key is damaged", ErrorKind::Crypto);
    char group[64] = {};
    size_t group_len = 0;
    // OpenSSL reports the curve under this name, although the key is generated with its alias
    // P-256. Keys on other curves are refused, as the fixed 65-byte and 64-byte layouts would not
    // fit them.
    if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &group_len) != 1
        || std::string_view(group, group_len) != "prime256v1")
        return fail("stored device signing key is damaged", ErrorKind::Crypto);
    return key;
}

Result<std::string> generate_private_key_pem()
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return openssl_error("device signing key generation failed");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_secmem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return openssl_error("device signing key export failed");
    // The pointer leads into the BIO's own buffer, which is freed on return, so the text is copied
    // by its length.
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// Held during the store read as well, so threads that ask at the same time wait for one lookup and
// share its outcome.
std::mutex g_cache_mutex;
std::optional<std::shared_ptr<DeviceSigner>> g_cache; // empty: not looked up; nullptr inside: no key

} // namespace

Result<std::vector<uint8_t>> der_encode_signature(std::span<const uint8_t> raw)
{
    if (raw.size() != 64)
        return fail("device signing signature has invalid length", ErrorKind::Crypto);
    auto r = raw.first(32);
    auto s = raw.subspan(32);
    if (!in_scalar_range(r) || !in_scalar_range(s))
        return fail("device signing signature components are invalid", ErrorKind::Crypto);
    std::vector<uint8_t> body;
    append_der_integer(body, r);
    append_der_integer(body, s);
    // One length byte is enough: each integer takes at most 2 + 33 bytes, so the body has at most
    // 70, below the 128 where DER needs a longer form. The whole is at most 72 bytes.
    std::vector<uint8_t> out { 0x30, static_cast<uint8_t>(body.size()) };
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<std::shared_ptr<DeviceSigner>> open_device_signing_key(SecretStore& store)
{
    auto text = store.get(device_key_service, device_key_name);
    if (!text)
        return std::move(text).error().with_context("open device signing key");
    // A missing entry is a success with a null pointer, so callers must test the result and then
    // the pointer.
    if (!*text)
        return std::shared_ptr<DeviceSigner> {};
    auto key = parse_private_key(**text);
    std::fill(text->value().begin(), text->value().end(), '\0');
    if (!key)
        return std::move(key).error();
    return std::shared_ptr<DeviceSigner>(std::make_shared<SoftwareSigningKey>(std::move(*key)));
}

Result<std::shared_ptr<DeviceSigner>> load_or_create_device_signing_key(SecretStore& store)
{
    auto existing = open_device_signing_key(store);
    // A failed read or a damaged entry returns here too; going on would replace an entry that may
    // still hold this device's key.
    if (!existing || *existing)
        return existing;
    auto pem = generate_private_key_pem();
    if (!pem)
        return std::move(pem).error();
    auto stored = store.set(device_key_service, device_key_name, *pem);
    auto key = parse_private_key(*pem);
    std::fill(pem->begin(), pem->end(), '\0');
    // Checked only after the PEM text has been overwritten, so the failing paths pass that step
    // too. A key that could not be stored is not handed out, because it would be gone at the next
    // start.
    if (!stored)
        return std::move(stored).error().with_context("store device signing key");
    if (!key)
        return std::move(key).error();
    return std::shared_ptr<DeviceSigner>(std::make_shared<SoftwareSigningKey>(std::move(*key)));
}

Result<std::shared_ptr<DeviceSigner>> cached_device_signing_key(SecretStore& store)
{
    std::lock_guard lock(g_cache_mutex);
    if (g_cache)
        return *g_cache;
    auto opened = open_device_signing_key(store);
    if (!opened)
        return opened;
    // A null pointer is remembered as well, so later calls report no key without reading the store
    // until the cache is set or reset.
    g_cache = *opened;
    return opened;
}

void set_cached_device_signing_key(std::shared_ptr<DeviceSigner> key)
{
    std::lock_guard lock(g_cache_mutex);
    // Passing null records that there is no key, which differs from the reset below, after which
    // the store is read again.
    g_cache = std::move(key);
}

void reset_device_signing_key_cache()
{
    std::lock_guard lock(g_cache_mutex);
    g_cache.reset();
}

} // namespace vh::platform
