/*
 * Computes a keyed function of an input in three steps and derives key pairs from a seed, over
 * ristretto255. The client calls blind and sends the blinded element to the key holder, which
 * answers through blind_evaluate; the client then calls finalize with the same input and blind.
 * Scalars and elements passed in are checked for size, canonical form and zero before they enter
 * group arithmetic. Hashing to a point and hashing to a scalar share one 64-byte expansion and
 * differ in their domain label. No state survives a call except the one-time libsodium
 * initialisation.
 */
#include "vornhale_core/opaque/oprf.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <string_view>

namespace vh::core::opaque::oprf {

namespace {

// contextString = "OPRFV1-" || I2OSP(mode 0, 1) || "-" || identifier (RFC 9497, section 3.1).
constexpr std::string_view context_string { "OPRFV1-\x00-ristretto255-SHA512", 28 };

using Element = std::array<uint8_t, element_size>;
using Scalar = std::array<uint8_t, scalar_size>;

// The static local runs sodium_init once, even with concurrent first callers, and keeps the
// outcome, so a failure is remembered too. The test is >= 0 because sodium_init returns 1 when the
// library was already initialised.
bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Prefixes carry their own separator: "HashToGroup-" ends in a hyphen and "DeriveKeyPair" does
// not, as RFC 9497 writes them. Changing either changes the outputs and so breaks stored accounts.
std::vector<uint8_t> label(std::string_view prefix)
{
    std::vector<uint8_t> out(prefix.begin(), prefix.end());
    out.insert(out.end(), context_string.begin(), context_string.end());
    return out;
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// Big-endian, low 16 bits: 300 becomes 01 2c. Larger values would be cut off silently, so callers
// bound the size first.
void append_u16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

std::array<uint8_t, 64> sha512(std::span<const uint8_t> data)
{
    std::array<uint8_t, 64> out {};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha512(), nullptr);
    return out;
}

// expand_message_xmd with SHA-512 (RFC 9380, section 5.3.1), for the 64 bytes both hash functions need.
std::array<uint8_t, 64> expand_message_xmd_64(std::span<const uint8_t> msg, std::span<const uint8_t> dst)
{
    std::vector<uint8_t> dst_prime(dst.begin(), dst.end());
    // The length goes into one byte, so the label may have at most 255 bytes; the two used here
    // have 40 and 41.
    dst_prime.push_back(static_cast<uint8_t>(dst.size()));

    std::vector<uint8_t> msg_prime(128, 0); // Z_pad: one SHA-512 block
    append(msg_prime, msg);
    append_u16(msg_prime, 64);
    msg_prime.push_back(0);
    append(msg_prime, dst_prime);
    const auto b0 = sha512(msg_prime);

    // The requested 64 bytes are exactly one SHA-512 digest, so block 1 is the whole output and
    // the chaining of later blocks is not needed.
    std::vector<uint8_t> b1_input(b0.begin(), b0.end());
    b1_input.push_back(1);
    append(b1_input, dst_prime);
    const auto b1 = sha512(b1_input);
    sodium_memzero(msg_prime.data(), msg_prime.size());
    return b1;
}

Element hash_to_group(std::span<const uint8_t> input)
{
    const auto dst = label("HashToGroup-");
    auto uniform = expand_message_xmd_64(input, dst);
    Element out {};
    crypto_core_ristretto255_from_hash(out.data(), uniform.data());
    return out;
}

Scalar hash_to_scalar(std::span<const uint8_t> input, std::span<const uint8_t> dst)
{
    auto uniform = expand_message_xmd_64(input, dst);
    Scalar out {};
    crypto_core_ristretto255_scalar_reduce(out.data(), uniform.data());
    sodium_memzero(uniform.data(), uniform.size());
    return out;
}

// Serves both types: 32 zero bytes encode the identity element as well as the scalar zero.
bool is_zero(std::span<const uint8_t> bytes) { return sodium_is_zero(bytes.data(), bytes.size()) == 1; }

// DeserializeElement: a canonical encoding of a point other than the identity.
bool valid_element(std::span<const uint8_t> element)
{
    return element.size() == element_size && !is_zero(element)
        && crypto_core_ristretto255_is_valid_point(element.data()) == 1;
}

// A canonical scalar (below the group order) that is not zero.
bool valid_scalar(std::span<const uint8_t> scalar)
{
    if (scalar.size() != scalar_size || is_zero(scalar))
        return false;
    // Little-endian padding with high zero bytes keeps the value, so reduction leaves it unchanged
    // exactly when it is below the group order. 32 bytes of 0xff come back different and are
    // refused.
    std::array<uint8_t, 64> wide {};
    std::copy(scalar.begin(), scalar.end(), wide.begin());
    Scalar reduced {};
    crypto_core_ristretto255_scalar_reduce(reduced.data(), wide.data());
    return sodium_memcmp(reduced.data(), scalar.data(), scalar_size) == 0;
}

} // namespace

Result<BlindResult> blind(std::span<const uint8_t> input)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    SecretBytes scalar(scalar_size);
    crypto_core_ristretto255_scalar_random(scalar.data());
    return blind_with(input, scalar.bytes());
}

Result<BlindResult> blind_with(std::span<const uint8_t> input, std::span<const uint8_t> blind)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    if (!valid_scalar(blind))
        return fail("invalid blind");
    const Element input_element = hash_to_group(input);
    if (is_zero(input_element))
        return fail("input maps to the identity element");
    BlindResult out { SecretBytes(blind), std::vector<uint8_t>(element_size) };
    if (crypto_scalarmult_ristretto255(out.blinded_element.data(), blind.data(), input_element.data()) != 0)
        return fail("blinding failed");
    return out;
}

Result<std::vector<uint8_t>> blind_evaluate(std::span<const uint8_t> private_key,
                                            std::span<const uint8_t> blinded_element)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    if (!valid_scalar(private_key))
        return fail("invalid OPRF key");
    if (!valid_element(blinded_element))
        return fail("invalid blinded element");
    std::vector<uint8_t> out(element_size);
    if (crypto_scalarmult_ristretto255(out.data(), private_key.data(), blinded_element.data()) != 0)
        return fail("evaluation gave the identity element");
    return out;
}

Result<SecretBytes> finalize(std::span<const uint8_t> input, std::span<const uint8_t> blind,
                             std::span<const uint8_t> evaluated_element)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    if (!valid_scalar(blind))
        return fail("invalid blind");
    if (!valid_element(evaluated_element))
        return fail("invalid evaluated element");
    // The length prefix has 16 bits: 65535 still fits, while 65536 would be written as 0.
    if (input.size() > 0xffff)
        return fail("input too long");

    // Multiplying by the inverse cancels the blind: with blind 5 and key 3 the server returns
    // 15·P, and the inverse of 5 turns it into 3·P. The output therefore does not depend on which
    // blind was drawn.
    Scalar inverse {};
    if (crypto_core_ristretto255_scalar_invert(inverse.data(), blind.data()) != 0)
        return fail("invalid blind");
    Element unblinded {};
    const int rc = crypto_scalarmult_ristretto255(unblinded.data(), inverse.data(), evaluated_element.data());
    sodium_memzero(inverse.data(), inverse.size());
    if (rc != 0)
        return fail("unblinding gave the identity element");

    // Length prefixes fix where the input ends and the element begins. A 6-byte input gives 2 + 6
    // + 2 + 32 + 8 = 50 bytes to hash.
    std::vector<uint8_t> hash_input;
    append_u16(hash_input, input.size());
    append(hash_input, input);
    append_u16(hash_input, unblinded.size());
    append(hash_input, unblinded);
    constexpr std::string_view finalize_label = "Finalize";
    hash_input.insert(hash_input.end(), finalize_label.begin(), finalize_label.end());
    auto digest = sha512(hash_input);
    SecretBytes out(digest);
    sodium_memzero(digest.data(), digest.size());
    sodium_memzero(hash_input.data(), hash_input.size());
    return out;
}

Result<KeyPair> derive_key_pair(std::span<const uint8_t> seed, std::span<const uint8_t> info)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    if (info.size() > 0xffff)
        return fail("key info too long");
    const auto dst = label("DeriveKeyPair");
    std::vector<uint8_t> derive_input(seed.begin(), seed.end());
    append_u16(derive_input, info.size());
    append(derive_input, info);
    derive_input.push_back(0); // the counter

    KeyPair out { SecretBytes(scalar_size), std::vector<uint8_t>(element_size) };
    // The counter overwrites the last byte, so each retry hashes a different string. The first
    // non-zero scalar wins, which is practically always counter 0; the same seed and info thus
    // give the same pair.
    for (int counter = 0; counter <= 255; ++counter) {
        derive_input.back() = static_cast<uint8_t>(counter);
        Scalar candidate = hash_to_scalar(derive_input, dst);
        if (!is_zero(candidate)) {
            std::copy(candidate.begin(), candidate.end(), out.private_key.data());
            sodium_memzero(candidate.data(), candidate.size());
            sodium_memzero(derive_input.data(), derive_input.size());
            crypto_scalarmult_ristretto255_base(out.public_key.data(), out.private_key.data());
            return out;
        }
    }
    sodium_memzero(derive_input.data(), derive_input.size());
    return fail("key derivation failed");
}

} // namespace vh::core::opaque::oprf
