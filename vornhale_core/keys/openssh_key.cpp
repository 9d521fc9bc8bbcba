#include "vornhale_core/keys/openssh_key.h"

#include "base/uuid.h"
#include "vornhale_core/keys/bcrypt_pbkdf.h"
#include "vornhale_core/keys/ssh_wire.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace vh::core {
namespace {

constexpr std::string_view begin_marker = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view end_marker = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view auth_magic { "openssh-key-v1\0", 15 };
constexpr size_t line_width = 70;      // ssh-keygen's Base64 line length
constexpr size_t salt_size = 16;       // ssh-keygen's bcrypt salt
constexpr size_t plain_block_size = 8; // padding unit of an unencrypted private section
constexpr size_t ed25519_key_size = 32;
constexpr int min_rsa_bits = 1024;     // ssh-keygen refuses smaller keys
constexpr int max_rsa_bits = 16384;    // as does OpenSSH

struct CipherInfo {
    std::string_view name;
    const EVP_CIPHER* (*cipher)();
    size_t key_size;
    size_t iv_size;
    size_t block_size;
};

// The ciphers OpenSSH writes key files with; aes256-ctr is its default and the only one we write.
constexpr CipherInfo ciphers[] = {
    { "aes128-ctr", EVP_aes_128_ctr, 16, 16, 16 },
    { "aes192-ctr", EVP_aes_192_ctr, 24, 16, 16 },
    { "aes256-ctr", EVP_aes_256_ctr, 32, 16, 16 },
    { "aes128-cbc", EVP_aes_128_cbc, 16, 16, 16 },
    { "aes192-cbc", EVP_aes_192_cbc, 24, 16, 16 },
    { "aes256-cbc", EVP_aes_256_cbc, 32, 16, 16 },
};

const CipherInfo* find_cipher(std::string_view name)
{
    for (const auto& c : ciphers) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

struct EcdsaCurve {
    std::string_view algorithm;
    std::string_view curve;      // the SSH curve identifier
    std::string_view openssl;    // OpenSSL's group name
    int bits;
};

constexpr EcdsaCurve curves[] = {
    { "ecdsa-sha2-nistp256", "nistp256", "prime256v1", 256 },
    { "ecdsa-sha2-nistp384", "nistp384", "secp384r1", 384 },
    { "ecdsa-sha2-nistp521", "nistp521", "secp521r1", 521 },
};

const EcdsaCurve* find_curve_by_algorithm(std::string_view algorithm)
{
    for (const auto& c : curves) {
        if (c.algorithm == algorithm)
            return &c;
    }
    return nullptr;
}

Error openssl_error(std::string what)
{
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof(buf));
        what += ": ";
        what += buf;
    }
    ERR_clear_error();
    return Error(std::move(what), ErrorKind::Crypto, int64_t(code));
}

uint32_t random_u32()
{
    std::array<uint8_t, 4> b {};
    vh::random_bytes(b);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Runs an AES cipher over the whole buffer in place (no padding: the private section is already block-aligned).
Result<void> run_cipher(const CipherInfo& info, std::span<const uint8_t> key_iv, SecretBytes& data, bool encrypt)
{
    // Nothing to run over: an empty buffer has no storage to hand to OpenSSL or to copy into.
    if (data.empty())
        return ok();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return openssl_error("create cipher context");
    if (EVP_CipherInit_ex(ctx.get(), info.cipher(), nullptr, key_iv.data(), key_iv.data() + info.key_size,
                          encrypt ? 1 : 0) != 1)
        return openssl_error("initialise " + std::string(info.name));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    SecretBytes out(data.size() + info.block_size);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), int(data.size())) != 1)
        return openssl_error(std::string(info.name) + " failed");
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1)
        return openssl_error(std::string(info.name) + " failed");
    if (size_t(written + tail) != data.size())
        return fail(std::string(info.name) + " changed the data size", ErrorKind::Crypto);
    std::memcpy(data.data(), out.data(), data.size());
    return ok();
}

Result<SecretBytes> derive_key_iv(const CipherInfo& info, std::string_view passphrase,
                                  std::span<const uint8_t> kdf_options)
{
    wire::Reader r(kdf_options);
    auto salt = r.string();
    auto rounds = salt ? r.u32() : Result<uint32_t>(salt.error());
    if (!rounds)
        return std::move(rounds).error().with_context("read bcrypt options");
    return bcrypt_pbkdf(passphrase, *salt, *rounds, info.key_size + info.iv_size);
}

std::span<const uint8_t> strip_zeros(std::span<const uint8_t> v)
{
    while (!v.empty() && v.front() == 0)
        v = v.subspan(1);
    return v;
}

bool spans_equal(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Reads the algorithm's private fields; returns the public blob they imply, which must equal the file's.
Result<std::vector<uint8_t>> read_private_fields(std::string_view algorithm, wire::Reader& r)
{
    wire::Writer pub;
    pub.string(algorithm);
    if (algorithm == "ssh-ed25519") {
        auto pk = r.string();
        auto sk = pk ? r.string() : Result<std::span<const uint8_t>>(pk.error());
        if (!sk)
            return std::move(sk).error();
        if (pk->size() != ed25519_key_size || sk->size() != 2 * ed25519_key_size
            || !spans_equal(sk->subspan(ed25519_key_size), *pk))
            return fail("invalid Ed25519 private key", ErrorKind::Parse);
        pub.string(*pk);
    } else if (algorithm == "ssh-rsa") {
        std::array<std::span<const uint8_t>, 6> v; // n, e, d, iqmp, p, q
        for (auto& field : v) {
            auto s = r.string();
            if (!s)
                return std::move(s).error();
            field = *s;
        }
        if (strip_zeros(v[0]).empty() || strip_zeros(v[1]).empty())
            return fail("invalid RSA private key", ErrorKind::Parse);
        pub.string(v[1]);
        pub.string(v[0]);
    } else if (const auto* curve = find_curve_by_algorithm(algorithm)) {
        auto name = r.string();
        auto q = name ? r.string() : Result<std::span<const uint8_t>>(name.error());
        auto d = q ? r.string() : Result<std::span<const uint8_t>>(q.error());
        if (!d)
            return std::move(d).error();
        if (!spans_equal(*name, wire::as_bytes(curve->curve)))
            return fail("ECDSA curve does not match the key type", ErrorKind::Parse);
        pub.string(*name);
        pub.string(*q);
    } else {
        return fail("unsupported key type " + std::string(algorithm), ErrorKind::Unsupported);
    }
    return pub.take_public();
}

std::string wrap_pem(std::string_view base64)
{
    std::string out;
    out.reserve(base64.size() + base64.size() / line_width + begin_marker.size() + end_marker.size() + 4);
    out += begin_marker;
    out += '\n';
    for (size_t i = 0; i < base64.size(); i += line_width) {
        out += base64.substr(i, line_width);
        out += '\n';
    }
    out += end_marker;
    out += '\n';
    return out;
}

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Result<Bn> bn_param(const EVP_PKEY* pkey, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1)
        return openssl_error(std::string("read RSA parameter ") + name);
    return Bn(bn);
}

void write_bn(wire::Writer& w, const BIGNUM* bn)
{
    SecretBytes magnitude(size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, magnitude.data());
    w.mpint_unsigned(magnitude.bytes());
}

} // namespace

KeyAlgorithm PublicKey::kind() const
{
    if (algorithm == "ssh-ed25519")
        return KeyAlgorithm::Ed25519;
    if (algorithm == "ssh-rsa")
        return KeyAlgorithm::Rsa;
    if (find_curve_by_algorithm(algorithm))
        return KeyAlgorithm::Ecdsa;
    return KeyAlgorithm::Other;
}

Result<PublicKey> parse_public_key_blob(std::span<const uint8_t> blob)
{
    wire::Reader r(blob);
    auto algorithm = r.text();
    if (!algorithm)
        return std::move(algorithm).error().with_context("read public key");
    PublicKey key { *algorithm, std::vector<uint8_t>(blob.begin(), blob.end()) };
    auto bad = [&] { return fail("invalid " + key.algorithm + " public key", ErrorKind::Parse); };
    switch (key.kind()) {
    case KeyAlgorithm::Ed25519: {
        auto pk = r.string();
        if (!pk || pk->size() != ed25519_key_size || r.remaining() != 0)
            return bad();
        break;
    }
    case KeyAlgorithm::Rsa: {
        auto e = r.string();
        auto n = e ? r.string() : Result<std::span<const uint8_t>>(e.error());
        if (!n || strip_zeros(*e).empty() || strip_zeros(*n).empty() || r.remaining() != 0)
            return bad();
        break;
    }
    case KeyAlgorithm::Ecdsa: {
        auto curve = r.string();
        auto q = curve ? r.string() : Result<std::span<const uint8_t>>(curve.error());
        if (!q || q->empty() || r.remaining() != 0
            || !spans_equal(*curve, wire::as_bytes(find_curve_by_algorithm(key.algorithm)->curve)))
            return bad();
        break;
    }
    case KeyAlgorithm::Other:
        break; // carried as is: its fingerprint and line need no understanding of its fields
    }
    return key;
}

Result<int> key_bits(const PublicKey& key)
{
    switch (key.kind()) {
    case KeyAlgorithm::Ed25519:
        return 256;
    case KeyAlgorithm::Ecdsa:
        return find_curve_by_algorithm(key.algorithm)->bits;
    case KeyAlgorithm::Rsa: {
        wire::Reader r(key.blob);
        auto name = r.string();
        auto e = name ? r.string() : Result<std::span<const uint8_t>>(name.error());
        auto n = e ? r.string() : Result<std::span<const uint8_t>>(e.error());
        if (!n)
            return std::move(n).error();
        const auto magnitude = strip_zeros(*n);
        if (magnitude.empty())
            return fail("invalid ssh-rsa public key", ErrorKind::Parse);
        int bits = int(magnitude.size() - 1) * 8;
        for (uint8_t top = magnitude.front(); top != 0; top >>= 1)
            ++bits;
        return bits;
    }
    case KeyAlgorithm::Other:
        break;
    }
    return fail("unknown key size for " + key.algorithm, ErrorKind::Unsupported);
}

std::string fingerprint_sha256(const PublicKey& key)
{
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest {};
    SHA256(key.blob.data(), key.blob.size(), digest.data());
    return "SHA256:" + vh::base64_encode(digest, false);
}

std::string public_key_line(const PublicKey& key, std::string_view comment)
{
    std::string line = key.algorithm + " " + vh::base64_encode(key.blob);
    const bool printable = std::none_of(comment.begin(), comment.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (!comment.empty() && printable) {
        line += ' ';
        line += comment;
    }
    return line;
}

Result<OpensshKeyFile> parse_openssh_private_key(std::string_view text)
{
    text = trim(text);
    if (!text.starts_with(begin_marker))
        return fail("missing \"" + std::string(begin_marker) + "\"", ErrorKind::Parse);
    if (!text.ends_with(end_marker))
        return fail("missing \"" + std::string(end_marker) + "\"", ErrorKind::Parse);
    if (text.size() < begin_marker.size() + end_marker.size())
        return fail("truncated OpenSSH private key", ErrorKind::Parse);
    const auto body = text.substr(begin_marker.size(), text.size() - begin_marker.size() - end_marker.size());
    std::string compact;
    compact.reserve(body.size());
    for (char c : body) {
        if (!is_space(c))
            compact += c;
    }
    auto decoded = wire::base64_decode(compact);
    std::fill(compact.begin(), compact.end(), '\0');
    if (!decoded)
        return std::move(decoded).error();

    wire::Reader r(decoded->bytes());
    auto magic = r.bytes(auth_magic.size());
    if (!magic || !spans_equal(*magic, wire::as_bytes(auth_magic)))
        return fail("not an openssh-key-v1 key", ErrorKind::Parse);

    OpensshKeyFile file;
    auto cipher = r.text();
    if (!cipher)
        return std::move(cipher).error();
    auto kdf = r.text();
    if (!kdf)
        return std::move(kdf).error();
    auto kdf_options = r.string();
    if (!kdf_options)
        return std::move(kdf_options).error();
    auto count = r.u32();
    if (!count)
        return std::move(count).error();
    if (*count != 1)
        return fail("a key file must hold exactly one key", ErrorKind::Parse);
    auto blob = r.string();
    if (!blob)
        return std::move(blob).error();
    auto public_key = parse_public_key_blob(*blob);
    if (!public_key)
        return std::move(public_key).error();
    auto section = r.string();
    if (!section)
        return std::move(section).error();

    file.cipher_name = std::move(*cipher);
    file.kdf_name = std::move(*kdf);
    file.kdf_options.assign(kdf_options->begin(), kdf_options->end());
    file.public_key = std::move(*public_key);
    file.private_section = SecretBytes(*section);
    if (!file.is_encrypted() && file.kdf_name != "none")
        return fail("unencrypted key with a key derivation", ErrorKind::Parse);
    if (file.is_encrypted() && file.kdf_name == "none")
        return fail("encrypted key without a key derivation", ErrorKind::Parse);
    return file;
}

Result<PrivateKey> decrypt_private_key(const OpensshKeyFile& file, std::string_view passphrase)
{
    SecretBytes section = file.private_section;
    size_t block_size = plain_block_size;
    if (file.is_encrypted()) {
        const auto* info = find_cipher(file.cipher_name);
        if (!info)
            return fail("unsupported cipher " + file.cipher_name, ErrorKind::Unsupported);
        if (file.kdf_name != "bcrypt")
            return fail("unsupported key derivation " + file.kdf_name, ErrorKind::Unsupported);
        block_size = info->block_size;
        if (section.size() % block_size != 0)
            return fail("private key length is not a multiple of the cipher block", ErrorKind::Parse);
        auto key_iv = derive_key_iv(*info, passphrase, file.kdf_options);
        if (!key_iv)
            return std::move(key_iv).error();
        if (auto done = run_cipher(*info, key_iv->bytes(), section, false); !done)
            return std::move(done).error();
    } else if (section.size() % block_size != 0) {
        return fail("private key length is not a multiple of the block size", ErrorKind::Parse);
    }

    wire::Reader r(section.bytes());
    auto check1 = r.u32();
    auto check2 = check1 ? r.u32() : check1;
    if (!check2)
        return std::move(check2).error();
    if (*check1 != *check2) {
        if (file.is_encrypted())
            return fail("incorrect passphrase", ErrorKind::Crypto);
        return fail("corrupt private key", ErrorKind::Parse);
    }

    const auto fields_start = r.rest();
    auto type = r.text();
    if (!type)
        return std::move(type).error();
    if (*type != file.public_key.algorithm)
        return fail("private key type does not match the public key", ErrorKind::Parse);
    auto derived = read_private_fields(*type, r);
    if (!derived)
        return std::move(derived).error();
    if (*derived != file.public_key.blob)
        return fail("private key does not match the public key", ErrorKind::Parse);
    const auto fields = fields_start.first(fields_start.size() - r.remaining());

    auto comment = r.string();
    if (!comment)
        return std::move(comment).error();
    const auto padding = r.rest();
    if (padding.size() >= block_size)
        return fail("invalid private key padding", ErrorKind::Parse);
    for (size_t i = 0; i < padding.size(); ++i) {
        if (padding[i] != uint8_t(i + 1))
            return fail("invalid private key padding", ErrorKind::Parse);
    }

    return PrivateKey { file.public_key, SecretBytes(fields), std::string(comment->begin(), comment->end()) };
}

Result<std::string> encode_openssh_private_key(const PrivateKey& key, std::optional<KeyEncryption> encryption)
{
    const CipherInfo* info = encryption ? find_cipher("aes256-ctr") : nullptr;
    const size_t block_size = info ? info->block_size : plain_block_size;

    wire::Writer section;
    const uint32_t check = random_u32();
    section.u32(check);
    section.u32(check);
    section.bytes(key.fields.bytes());
    section.string(key.comment);
    for (uint8_t pad = 1; section.buffer().size() % block_size != 0; ++pad)
        section.bytes(std::span(&pad, 1));
    SecretBytes body = section.take();

    wire::Writer kdf_options;
    if (encryption) {
        std::array<uint8_t, salt_size> salt {};
        vh::random_bytes(salt);
        kdf_options.string(salt);
        kdf_options.u32(encryption->rounds);
        auto key_iv = derive_key_iv(*info, encryption->passphrase, kdf_options.buffer().bytes());
        if (!key_iv)
            return std::move(key_iv).error().with_context("derive the key encryption key");
        if (auto done = run_cipher(*info, key_iv->bytes(), body, true); !done)
            return std::move(done).error();
    }

    wire::Writer out;
    out.bytes(wire::as_bytes(auth_magic));
    out.string(encryption ? info->name : "none");
    out.string(encryption ? "bcrypt" : "none");
    out.string(kdf_options.buffer().bytes());
    out.u32(1);
    out.string(key.public_key.blob);
    out.string(body.bytes());
    std::string base64 = vh::base64_encode(out.buffer().bytes());
    std::string text = wrap_pem(base64);
    std::fill(base64.begin(), base64.end(), '\0');
    return text;
}

Result<PrivateKey> generate_ed25519_key()
{
    SecretBytes seed(ed25519_key_size);
    vh::random_bytes(seed.bytes());
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), EVP_PKEY_free);
    if (!pkey)
        return openssl_error("create Ed25519 key");
    std::array<uint8_t, ed25519_key_size> pk {};
    size_t pk_size = pk.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), pk.data(), &pk_size) != 1 || pk_size != pk.size())
        return openssl_error("derive Ed25519 public key");

    wire::Writer pub;
    pub.string("ssh-ed25519");
    pub.string(pk);
    SecretBytes secret = seed; // OpenSSH keeps the seed followed by the public key
    secret.append(pk);
    wire::Writer fields;
    fields.string("ssh-ed25519");
    fields.string(pk);
    fields.string(secret.bytes());
    return PrivateKey { PublicKey { "ssh-ed25519", pub.take_public() }, fields.take(), {} };
}

Result<PrivateKey> generate_rsa_key(int bits)
{
    if (bits < min_rsa_bits || bits > max_rsa_bits)
        return fail("unsupported RSA key size " + std::to_string(bits), ErrorKind::InvalidInput);
    Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits)), EVP_PKEY_free);
    if (!pkey)
        return openssl_error("generate RSA key");
    const char* names[] = { OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                            OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_FACTOR1,
                            OSSL_PKEY_PARAM_RSA_FACTOR2 };
    std::array<Bn, 6> v; // n, e, d, iqmp (q^-1 mod p), p, q: OpenSSH's order
    for (size_t i = 0; i < v.size(); ++i) {
        auto bn = bn_param(pkey.get(), names[i]);
        if (!bn)
            return std::move(bn).error();
        v[i] = std::move(*bn);
    }
    wire::Writer pub;
    pub.string("ssh-rsa");
    write_bn(pub, v[1].get());
    write_bn(pub, v[0].get());
    wire::Writer fields;
    fields.string("ssh-rsa");
    for (const auto& bn : v)
        write_bn(fields, bn.get());
    return PrivateKey { PublicKey { "ssh-rsa", pub.take_public() }, fields.take(), {} };
}

namespace {

int pem_passphrase(char* buf, int size, int /*rwflag*/, void* user)
{
    const auto* passphrase = static_cast<const std::string_view*>(user);
    if (passphrase->empty() || passphrase->size() > size_t(size))
        return -1; // never fall back to OpenSSL's terminal prompt
    std::memcpy(buf, passphrase->data(), passphrase->size());
    return int(passphrase->size());
}

Result<std::vector<uint8_t>> octets_param(const EVP_PKEY* pkey, const char* name)
{
    size_t size = 0;
    if (EVP_PKEY_get_octet_string_param(pkey, name, nullptr, 0, &size) != 1)
        return openssl_error(std::string("read key parameter ") + name);
    std::vector<uint8_t> out(size);
    if (EVP_PKEY_get_octet_string_param(pkey, name, out.data(), out.size(), &size) != 1)
        return openssl_error(std::string("read key parameter ") + name);
    out.resize(size);
    return out;
}

} // namespace

Result<PublicKey> read_pem_public_key(std::string_view text, std::string_view passphrase)
{
    text = trim(text);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), int(text.size())), BIO_free);
    if (!bio)
        return openssl_error("create memory buffer");
    Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, pem_passphrase, &passphrase), EVP_PKEY_free);
    if (!pkey)
        return openssl_error("read PEM private key");

    wire::Writer pub;
    std::string algorithm;
    if (EVP_PKEY_is_a(pkey.get(), "ED25519")) {
        std::array<uint8_t, ed25519_key_size> pk {};
        size_t size = pk.size();
        if (EVP_PKEY_get_raw_public_key(pkey.get(), pk.data(), &size) != 1 || size != pk.size())
            return openssl_error("read Ed25519 public key");
        algorithm = "ssh-ed25519";
        pub.string(algorithm);
        pub.string(pk);
    } else if (EVP_PKEY_is_a(pkey.get(), "RSA")) {
        auto n = bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N);
        auto e = n ? bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_E) : Result<Bn>(n.error());
        if (!e)
            return std::move(e).error();
        algorithm = "ssh-rsa";
        pub.string(algorithm);
        write_bn(pub, e->get());
        write_bn(pub, n->get());
    } else if (EVP_PKEY_is_a(pkey.get(), "EC")) {
        char group[64] = {};
        size_t size = 0;
        if (EVP_PKEY_get_utf8_string_param(pkey.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof(group), &size) != 1)
            return openssl_error("read EC curve");
        const auto* curve = std::find_if(std::begin(curves), std::end(curves),
                                         [&](const EcdsaCurve& c) { return c.openssl == group; });
        if (curve == std::end(curves))
            return fail("unsupported EC curve " + std::string(group), ErrorKind::Unsupported);
        auto point = octets_param(pkey.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
        if (!point)
            return std::move(point).error();
        algorithm = std::string(curve->algorithm);
        pub.string(algorithm);
        pub.string(curve->curve);
        pub.string(*point);
    } else {
        return fail(std::string("unsupported key type ") + EVP_PKEY_get0_type_name(pkey.get()),
                    ErrorKind::Unsupported);
    }
    return PublicKey { std::move(algorithm), pub.take_public() };
}

} // namespace vh::core
