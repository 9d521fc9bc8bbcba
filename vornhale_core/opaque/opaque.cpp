/*
 * Runs both ends of the OPAQUE protocol: registration turns a password into a record for the
 * server, and a three-message login authenticates both sides and gives them the same session key.
 * The client calls generate_ke1 and generate_ke3 around the server's generate_ke2, and
 * server_finish closes the login. The state returned by a start step must go to the matching
 * finish step, because it carries the blind, the ephemeral key or the expected MAC. The functions
 * in detail work from nonces and seeds given by the caller, while outer ones such as generate_ke2
 * draw them at random.
 */
#include "vornhale_core/opaque/opaque.h"

#include "vornhale_core/opaque/oprf.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <string_view>

namespace vh::core::opaque {

namespace {

// Sizes of RFC 9807 for ristretto255 with SHA-512.
constexpr size_t Nn = 32;    // nonces
constexpr size_t Nseed = 32; // key seeds
constexpr size_t Nh = 64;    // hash output
constexpr size_t Nm = 64;    // MAC output
constexpr size_t Nx = 64;    // KDF output
constexpr size_t Npk = public_key_size;
constexpr size_t Nok = oprf::scalar_size;
constexpr size_t Noe = oprf::element_size;
// A 32-byte nonce followed by a 64-byte tag, 96 bytes. The client's private key is not in it:
// recover() derives the key again from the password and the nonce.
constexpr size_t envelope_size = Nn + Nm;
constexpr size_t masked_response_size = Npk + envelope_size;
// Evaluated element, masking nonce, then the masked server key and envelope: 32 + 32 + 128 = 192
// bytes with 32-byte elements and keys.
constexpr size_t credential_response_size = Noe + Nn + masked_response_size;

// The functions below cut messages at offsets built from the N constants after checking only the
// total size from the header. These assertions tie the two together. With 32-byte elements and
// keys a record is 32 + 64 + 96 = 192 bytes and KE2 is 192 + 32 + 32 + 64 = 320.
static_assert(registration_request_size == Noe);
static_assert(registration_response_size == Noe + Npk);
static_assert(registration_record_size == Npk + Nh + envelope_size);
static_assert(ke1_size == Noe + Nn + Npk);
static_assert(ke2_size == credential_response_size + Nn + Npk + Nm);
static_assert(ke3_size == Nm);

// Argon2id cost of the account configuration; the salt is fixed because the OPRF output is already unique.
constexpr uint32_t argon2_memory_kib = 65536;
// The cost values feed into the stretched password, so a changed value makes argon2id_ksf give
// another result and records registered with the old one no longer open.
constexpr uint32_t argon2_passes = 3;
constexpr uint32_t argon2_lanes = 4;
constexpr size_t argon2_salt_size = 16;
constexpr size_t argon2_output_size = 64;

using View = std::span<const uint8_t>;

// The view borrows the characters and leaves out a literal's terminating zero, so labels enter the
// hashes as bare bytes.
View text(std::string_view s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

// The insertion may reallocate, so `bytes` must not be a view into `out`, and views taken of `out`
// earlier may dangle afterwards.
void append(Bytes& out, View bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// Big-endian, as the protocol's length fields require: 300 becomes 01 2c. Bits above the low 16
// are dropped, so callers with lengths of variable size check them against 0xffff first.
void append_u16(Bytes& out, size_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
Bytes to_bytes(View bytes) { return Bytes(bytes.begin(), bytes.end()); }

bool sodium_ready()
{
    // sodium_init returns 0 on first success, 1 when already initialised and -1 on failure. The
    // function-local static runs it once, even with several threads, and a failure is remembered
    // for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Bytes random_bytes(size_t n)
{
    Bytes out(n);
    randombytes_buf(out.data(), out.size());
    return out;
}

Bytes sha512(View data)
{
    Bytes out(Nh);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha512(), nullptr);
    return out;
}

// Serves both as the protocol's MAC and as the building block of HKDF, which works because Nm and
// Nh are both 64.
SecretBytes hmac_sha512(View key, View data)
{
    SecretBytes out(Nm);
    unsigned int len = 0;
    HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    return out;
}

// HKDF-Extract with no salt (RFC 5869: a hash-length string of zeros).
SecretBytes extract(View ikm)
{
    const std::array<uint8_t, Nh> zero_salt {};
    return hmac_sha512(zero_salt, ikm);
}

// HKDF-Expand (RFC 5869) with HMAC-SHA-512; every length used here is far below its 255-block limit.
SecretBytes expand(View prk, View info, size_t length)
{
    SecretBytes out;
    SecretBytes block;
    // Block n is HMAC(prk, block n-1 || info || n), with an empty block before the first. A length
    // of 128 takes two full 64-byte rounds, and a length of 32 takes one round cut to its first 32
    // bytes.
    for (uint8_t counter = 1; out.size() < length; ++counter) {
        SecretBytes input(block.bytes());
        input.append(info);
        input.append(std::array<uint8_t, 1> { counter });
        block = hmac_sha512(prk, input.bytes());
        out.append(block.bytes().first(std::min(block.size(), length - out.size())));
    }
    return out;
}

SecretBytes expand(View prk, View info_a, std::string_view info_b, size_t length)
{
    // The label goes after the variable part, as in nonce || "AuthKey". Swapping the two would
    // derive different keys from the same input.
    Bytes info = to_bytes(info_a);
    append(info, text(info_b));
    return expand(prk, info, length);
}

// Expand-Label: the info is {uint16 length, "OPAQUE-" label<8..255>, context<0..255>}.
SecretBytes expand_label(View secret, std::string_view label, View context, size_t length)
{
    Bytes info;
    append_u16(info, length);
    const std::string full_label = "OPAQUE-" + std::string(label);
    // One-byte length prefixes limit the label with its prefix, and the context, to 255 bytes
    // each; the callers pass short labels and either a 64-byte hash or nothing. For "ServerMAC"
    // with length 64 and no context the info is 00 40, 10 (16 characters), "OPAQUE-ServerMAC", 00.
    info.push_back(static_cast<uint8_t>(full_label.size()));
    append(info, text(full_label));
    info.push_back(static_cast<uint8_t>(context.size()));
    append(info, context);
    return expand(secret, info, length);
}

bool valid_element(View element)
{
    // The size test comes first because the point check reads a fixed number of bytes. The zero
    // test is needed as well: all zeros is the valid encoding of the identity element, which the
    // point check alone would accept.
    return element.size() == Noe && sodium_is_zero(element.data(), element.size()) == 0
        && crypto_core_ristretto255_is_valid_point(element.data()) == 1;
}

Result<oprf::KeyPair> derive_diffie_hellman_key_pair(View seed)
{
    // Used for the client's long-term key and for both ephemeral key shares. The same seed gives
    // the same pair, which is what lets recover() rebuild the key that store() registered.
    return oprf::derive_key_pair(seed, text("OPAQUE-DeriveDiffieHellmanKeyPair"));
}

Result<SecretBytes> diffie_hellman(View private_key, View public_key)
{
    // Peer keys arrive from the network, a record or an unmasked response, so they are checked
    // here even where a caller has already done so.
    if (!valid_element(public_key))
        return fail("invalid public key");
    SecretBytes out(Npk);
    if (crypto_scalarmult_ristretto255(out.data(), private_key.data(), public_key.data()) != 0)
        return fail("key exchange gave the identity element");
    return out;
}

// One of the three exchanges of the 3DH key agreement; `peer_key` names the public key in errors.
struct DhPair {
    // The views borrow the caller's keys, which must stay alive until triple_dh_ikm returns.
    View private_key;
    View public_key;
    // Becomes the error's context, so a failure tells which of the peer's keys was bad.
    const char* peer_key;
};

// The 3DH input keying material: the three shared secrets concatenated in the order the caller gives.
Result<SecretBytes> triple_dh_ikm(const std::array<DhPair, 3>& pairs)
{
    // Both sides must list the exchanges in the same order: ephemeral with ephemeral, server
    // long-term with client ephemeral, server ephemeral with client long-term. A different order
    // gives different session keys, and the server MAC check in generate_ke3 fails.
    SecretBytes ikm;
    for (const DhPair& pair : pairs) {
        auto dh = diffie_hellman(pair.private_key, pair.public_key);
        if (!dh)
            return std::move(dh).error().with_context(pair.peer_key);
        ikm.append(dh->bytes());
    }
    return ikm;
}

Result<SecretBytes> oprf_key_for(const ServerSetup& setup, View credential_identifier)
{
    // The OPRF key is derived from the one server seed and the credential identifier, so no key
    // has to be stored per account. Registration and login must pass the same identifier and seed;
    // otherwise the client computes another randomized password and cannot open its envelope.
    const SecretBytes seed = expand(setup.oprf_seed.bytes(), credential_identifier, "OprfKey", Nok);
    auto pair = oprf::derive_key_pair(seed.bytes(), text("OPAQUE-DeriveKeyPair"));
    if (!pair)
        return std::move(pair).error();
    return std::move(pair->private_key);
}

// CleartextCredentials: server public key, then both identities with 16-bit lengths; an absent identity is the
// party's public key.
Result<Bytes> cleartext_credentials(View server_public_key, View client_public_key, const Config& config)
{
    const View server_identity = config.server_identity.empty() ? server_public_key : View(config.server_identity);
    const View client_identity = config.client_identity.empty() ? client_public_key : View(config.client_identity);
    // Without this limit append_u16 would cut the length: 65536 would be written as 00 00 and
    // identities_of would split the bytes in the wrong place.
    if (server_identity.size() > 0xffff || client_identity.size() > 0xffff)
        return fail("identity too long");
    Bytes out = to_bytes(server_public_key);
    append_u16(out, server_identity.size());
    append(out, server_identity);
    append_u16(out, client_identity.size());
    append(out, client_identity);
    return out;
}

// Offsets in CleartextCredentials of the two identities, for the transcript.
struct Identities {
    // Both views point into the buffer given to identities_of, so that buffer must outlive them.
    View server;
    View client;
};
Identities identities_of(const Bytes& credentials)
{
    // Reads back the layout written by cleartext_credentials and relies on it without checks, so
    // it must not be given other bytes. With 32-byte keys and both identities absent, the server
    // length is at 32, its identity at 34, the client length at 34 + 32 = 66 and its identity at
    // 68.
    const size_t server_len = (size_t(credentials[Npk]) << 8) | credentials[Npk + 1];
    const size_t client_at = Npk + 2 + server_len;
    const size_t client_len = (size_t(credentials[client_at]) << 8) | credentials[client_at + 1];
    return { View(credentials).subspan(Npk + 2, server_len), View(credentials).subspan(client_at + 2, client_len) };
}

// Result of store(). The envelope, public key and masking key make up the server's record; the
// export key goes to the client's caller, and the auth key is kept only for the trace.
struct Stored {
    Bytes envelope;
    Bytes client_public_key;
    SecretBytes masking_key;
    SecretBytes export_key;
    SecretBytes auth_key;
};

Result<Stored> store(View randomized_password, View server_public_key, View envelope_nonce, const Config& config)
{
    Stored out;
    // The masking key is derived without the envelope nonce, unlike the keys below. At login the
    // client needs it to unmask the response, and the nonce is still hidden inside that response.
    out.masking_key = expand(randomized_password, text("MaskingKey"), Nh);
    out.auth_key = expand(randomized_password, envelope_nonce, "AuthKey", Nh);
    out.export_key = expand(randomized_password, envelope_nonce, "ExportKey", Nh);
    // Only the public half of this pair is kept. recover() must use the same nonce, label and
    // length to reach the same private key.
    const SecretBytes seed = expand(randomized_password, envelope_nonce, "PrivateKey", Nseed);
    auto pair = derive_diffie_hellman_key_pair(seed.bytes());
    if (!pair)
        return std::move(pair).error();
    out.client_public_key = pair->public_key;
    auto credentials = cleartext_credentials(server_public_key, out.client_public_key, config);
    if (!credentials)
        return std::move(credentials).error();
    // The tag covers the nonce, the server's public key and both identities, so login fails if any
    // of them differs from what was registered.
    Bytes mac_input = to_bytes(envelope_nonce);
    append(mac_input, *credentials);
    const SecretBytes auth_tag = hmac_sha512(out.auth_key.bytes(), mac_input);
    out.envelope = to_bytes(envelope_nonce);
    append(out.envelope, auth_tag.bytes());
    return out;
}

// What a successful recover() gives the client. The credentials are kept so that the transcript
// uses the same identities the tag has just confirmed.
struct Recovered {
    SecretBytes client_private_key;
    Bytes cleartext_credentials;
    SecretBytes export_key;
};

Result<Recovered> recover(View randomized_password, View server_public_key, View envelope, const Config& config)
{
    // The envelope must hold envelope_size bytes, because the two views are cut without a check;
    // generate_ke3 takes it from a buffer of fixed size.
    const View nonce = envelope.first(Nn);
    const View auth_tag = envelope.subspan(Nn, Nm);
    const SecretBytes auth_key = expand(randomized_password, nonce, "AuthKey", Nh);
    SecretBytes export_key = expand(randomized_password, nonce, "ExportKey", Nh);
    const SecretBytes seed = expand(randomized_password, nonce, "PrivateKey", Nseed);
    auto pair = derive_diffie_hellman_key_pair(seed.bytes());
    if (!pair)
        return std::move(pair).error();
    auto credentials = cleartext_credentials(server_public_key, pair->public_key, config);
    if (!credentials)
        return std::move(credentials).error();
    Bytes mac_input = to_bytes(nonce);
    append(mac_input, *credentials);
    const SecretBytes expected = hmac_sha512(auth_key.bytes(), mac_input);
    // A wrong password ends here: it changes the randomized password, and with it the auth key and
    // the unmasked envelope, so the tags differ. A changed server key or identity gives the same
    // error. The comparison takes constant time.
    if (sodium_memcmp(expected.data(), auth_tag.data(), Nm) != 0)
        return fail("envelope recovery failed");
    return Recovered { std::move(pair->private_key), std::move(*credentials), std::move(export_key) };
}

// randomized_password = Extract("", oprf_output || Stretch(oprf_output)).
Result<SecretBytes> randomize_password(View password, View blind, View evaluated_element, const Config& config)
{
    auto oprf_output = oprf::finalize(password, blind, evaluated_element);
    if (!oprf_output)
        return std::move(oprf_output).error();
    // An empty function would throw when called, so it is reported as an error first. The same
    // stretching function must be configured at registration and at login.
    if (!config.ksf)
        return fail("no key-stretching function");
    auto stretched = config.ksf(oprf_output->bytes());
    if (!stretched)
        return std::move(stretched).error().with_context("stretch password");
    // The unstretched output goes in as well, ahead of the stretched one. With identity_ksf the
    // input is therefore the OPRF output twice.
    SecretBytes ikm(oprf_output->bytes());
    ikm.append(stretched->bytes());
    return extract(ikm.bytes());
}

// Both sides derive the full set. Each makes its own MAC with one key and checks the peer's with
// the other.
struct SessionKeys {
    SecretBytes handshake_secret;
    SecretBytes session_key;
    SecretBytes server_mac_key;
    SecretBytes client_mac_key;
};

SessionKeys derive_session_keys(View ikm, View preamble_hash)
{
    // Two levels: the handshake and session secrets come from the extracted key and are bound to
    // the transcript hash, while the MAC keys come from the handshake secret with an empty context
    // and so are bound to it indirectly.
    const SecretBytes prk = extract(ikm);
    SessionKeys out;
    out.handshake_secret = expand_label(prk.bytes(), "HandshakeSecret", preamble_hash, Nx);
    out.session_key = expand_label(prk.bytes(), "SessionKey", preamble_hash, Nx);
    out.server_mac_key = expand_label(out.handshake_secret.bytes(), "ServerMAC", {}, Nm);
    out.client_mac_key = expand_label(out.handshake_secret.bytes(), "ClientMAC", {}, Nm);
    return out;
}

// Builds the transcript that both sides hash. The client identity goes before KE1 and the server
// identity after it, the reverse of cleartext_credentials. Identities and context carry length
// prefixes because their sizes vary; the other parts have fixed sizes.
Result<Bytes> preamble(const Config& config, const Identities& ids, View ke1, View credential_response,
                       View server_nonce, View server_public_keyshare)
{
    if (config.context.size() > 0xffff)
        return fail("context too long");
    Bytes out = to_bytes(text("OPAQUEv1-"));
    append_u16(out, config.context.size());
    append(out, config.context);
    append_u16(out, ids.client.size());
    append(out, ids.client);
    append(out, ke1);
    append_u16(out, ids.server.size());
    append(out, ids.server);
    append(out, credential_response);
    append(out, server_nonce);
    append(out, server_public_keyshare);
    return out;
}

// Makes an ordinary copy of a secret, for the trace and for the client MAC, which is sent as KE3.
Bytes copy_of(const SecretBytes& s) { return to_bytes(s.bytes()); }

// For example, a 63-byte KE3 gives "login finalization has 63 bytes, expected 64".
Failure size_error(std::string_view what, size_t got, size_t want)
{
    return fail(std::string(what) + " has " + std::to_string(got) + " bytes, expected " + std::to_string(want));
}

} // namespace

Result<SecretBytes> argon2id_ksf(std::span<const uint8_t> oprf_output)
{
    const std::array<uint8_t, argon2_salt_size> salt {};
    SecretBytes out(argon2_output_size);
    const int rc = argon2id_hash_raw(argon2_passes, argon2_memory_kib, argon2_lanes, oprf_output.data(),
                                     oprf_output.size(), salt.data(), salt.size(), out.data(), out.size());
    // Argon2 can fail at run time, for instance when its 64 MiB of memory cannot be allocated, so
    // the library's code and message are passed on.
    if (rc != ARGON2_OK)
        return fail(argon2_error_message(rc), ErrorKind::Other, rc);
    return out;
}

// Adds no stretching cost: the OPRF output comes back unchanged.
Result<SecretBytes> identity_ksf(std::span<const uint8_t> oprf_output) { return SecretBytes(oprf_output); }

ServerSetup generate_server_setup()
{
    check(sodium_ready(), "libsodium failed to initialise");
    ServerSetup setup;
    // The seed and the private key have to be kept for as long as records made with them are in
    // use. restore_server_setup takes these two back and computes the public key again.
    setup.oprf_seed = SecretBytes(oprf_seed_size);
    randombytes_buf(setup.oprf_seed.data(), setup.oprf_seed.size());
    setup.private_key = SecretBytes(private_key_size);
    crypto_core_ristretto255_scalar_random(setup.private_key.data());
    setup.public_key = Bytes(public_key_size);
    check(crypto_scalarmult_ristretto255_base(setup.public_key.data(), setup.private_key.data()) == 0,
          "a random non-zero scalar gives a non-identity public key");
    return setup;
}

Result<ServerSetup> restore_server_setup(std::span<const uint8_t> oprf_seed, std::span<const uint8_t> private_key)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    if (oprf_seed.size() != oprf_seed_size)
        return size_error("OPRF seed", oprf_seed.size(), oprf_seed_size);
    if (private_key.size() != private_key_size)
        return size_error("server private key", private_key.size(), private_key_size);
    ServerSetup setup { SecretBytes(oprf_seed), SecretBytes(private_key), Bytes(public_key_size) };
    // Checks that the key is a reduced scalar. The 32 bytes are the low, little-endian half of a
    // 64-byte number whose upper half is zero; reducing it modulo the group order must change
    // nothing. A key equal to the order plus 1 would reduce to 1 and be refused.
    std::array<uint8_t, 64> wide {};
    std::copy(private_key.begin(), private_key.end(), wide.begin());
    std::array<uint8_t, 32> reduced {};
    crypto_core_ristretto255_scalar_reduce(reduced.data(), wide.data());
    sodium_memzero(wide.data(), wide.size());
    const bool canonical = sodium_memcmp(reduced.data(), private_key.data(), reduced.size()) == 0;
    sodium_memzero(reduced.data(), reduced.size());
    // The second operand also fills in setup.public_key, and runs only for a reduced key. It fails
    // for a zero scalar, which passes the first test but gives the identity element.
    if (!canonical || crypto_scalarmult_ristretto255_base(setup.public_key.data(), private_key.data()) != 0)
        return fail("invalid server private key");
    return setup;
}

// ---- Registration ----

Result<RegistrationStart> create_registration_request(std::span<const uint8_t> password)
{
    auto blinded = oprf::blind(password);
    if (!blinded)
        return std::move(blinded).error();
    // The blind stays with the client as state, and only the blinded element is sent.
    // finalize_registration_request needs that same blind to undo the blinding.
    return RegistrationStart { std::move(blinded->blinded_element), { std::move(blinded->blind) } };
}

Result<Bytes> create_registration_response(const ServerSetup& setup, std::span<const uint8_t> request,
                                           std::span<const uint8_t> credential_identifier)
{
    return detail::create_registration_response(setup, request, credential_identifier, nullptr);
}

Result<RegistrationFinish> finalize_registration_request(const ClientRegistrationState& state,
                                                         std::span<const uint8_t> password,
                                                         std::span<const uint8_t> response, const Config& config)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    // A new nonce for each registration gives a new client key pair and export key, even when the
    // password and the OPRF key stay the same.
    const Bytes nonce = random_bytes(Nn);
    return detail::finalize_registration_request(state, password, response, config, nonce, nullptr);
}

// ---- Login ----

Result<LoginStart> generate_ke1(std::span<const uint8_t> password)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    SecretBytes blind(oprf::scalar_size);
    crypto_core_ristretto255_scalar_random(blind.data());
    const Bytes nonce = random_bytes(Nn);
    SecretBytes seed(Nseed);
    randombytes_buf(seed.data(), seed.size());
    return detail::generate_ke1(password, blind.bytes(), nonce, seed.bytes());
}

Result<ServerLoginStart> generate_ke2(const ServerSetup& setup, std::span<const uint8_t> record,
                                      std::span<const uint8_t> credential_identifier, std::span<const uint8_t> ke1,
                                      const Config& config)
{
    if (!sodium_ready())
        return fail("libsodium failed to initialise");
    // The masking nonce feeds the pad that hides the server key and envelope, so a fresh one makes
    // responses for the same record differ between logins.
    const Bytes masking_nonce = random_bytes(Nn);
    const Bytes server_nonce = random_bytes(Nn);
    SecretBytes seed(Nseed);
    randombytes_buf(seed.data(), seed.size());
    return detail::generate_ke2(setup, record, credential_identifier, ke1, config, masking_nonce, server_nonce,
                                seed.bytes(), nullptr);
}

Result<LoginFinish> generate_ke3(const ClientLoginState& state, std::span<const uint8_t> password,
                                 std::span<const uint8_t> ke2, const Config& config)
{
    return detail::generate_ke3(state, password, ke2, config, nullptr);
}

Result<SecretBytes> server_finish(const ServerLoginState& state, std::span<const uint8_t> ke3)
{
    if (ke3.size() != ke3_size)
        return size_error("login finalization", ke3.size(), ke3_size);
    // A default state has an empty MAC. The comparison below reads Nm bytes from both buffers, so
    // both sizes must be checked before it.
    if (state.expected_client_mac.size() != Nm)
        return fail("no login in progress");
    // This is the point where the server learns that the client knows the password. The session
    // key has been in the state since generate_ke2 and must not be used before this check passes.
    if (sodium_memcmp(state.expected_client_mac.data(), ke3.data(), Nm) != 0)
        return fail("client authentication failed");
    return state.session_key;
}

Bytes fake_registration_record()
{
    check(sodium_ready(), "libsodium failed to initialise");
    // The scalar is dropped after its public key is computed. The record needs a real group
    // element there, because generate_ke2 rejects a record whose client key is invalid.
    SecretBytes scalar(oprf::scalar_size);
    crypto_core_ristretto255_scalar_random(scalar.data());
    Bytes record(Npk);
    check(crypto_scalarmult_ristretto255_base(record.data(), scalar.data()) == 0,
          "a random non-zero scalar gives a non-identity public key");
    // Fills the masking key field. It is drawn anew on each call, so two calls give different
    // records; the overload below gives a stable one.
    append(record, random_bytes(Nh));
    record.resize(registration_record_size, 0); // the envelope is zeros, as the RFC's fake records are
    return record;
}

Bytes fake_registration_record(const ServerSetup& setup, std::span<const uint8_t> credential_identifier)
{
    check(setup.oprf_seed.size() == oprf_seed_size, "the server setup holds its OPRF seed");
    // The same setup and identifier give the same fake record, so nothing has to be stored for an
    // unknown account. The labels differ from "OprfKey", which keeps these values apart from the
    // account's OPRF key.
    const SecretBytes seed = expand(setup.oprf_seed.bytes(), credential_identifier, "FakeRecordKey", Nseed);
    auto pair = derive_diffie_hellman_key_pair(seed.bytes());
    check(pair.has_value(), "key derivation from a 32-byte seed succeeds");
    Bytes record = pair->public_key;
    append(record, expand(setup.oprf_seed.bytes(), credential_identifier, "FakeRecordMaskingKey", Nh).bytes());
    // Pads the envelope field with zeros up to the full record size. generate_ke2 answers from
    // such a record as from a real one, and the client then fails in recover().
    record.resize(registration_record_size, 0);
    return record;
}

namespace detail {

Result<RegistrationStart> create_registration_request(std::span<const uint8_t> password,
                                                      std::span<const uint8_t> blind)
{
    // Takes the blind from the caller where the outer function lets the OPRF code supply one, so a
    // fixed blind gives a repeatable request.
    auto blinded = oprf::blind_with(password, blind);
    if (!blinded)
        return std::move(blinded).error();
    return RegistrationStart { std::move(blinded->blinded_element), { std::move(blinded->blind) } };
}

Result<Bytes> create_registration_response(const ServerSetup& setup, std::span<const uint8_t> request,
                                           std::span<const uint8_t> credential_identifier, Trace* trace)
{
    if (request.size() != registration_request_size)
        return size_error("registration request", request.size(), registration_request_size);
    // Covers a default or partly filled setup, which would otherwise derive keys from a short seed
    // or send a response of the wrong size.
    if (setup.oprf_seed.size() != oprf_seed_size || setup.public_key.size() != public_key_size)
        return fail("server setup is incomplete");
    auto oprf_key = oprf_key_for(setup, credential_identifier);
    if (!oprf_key)
        return std::move(oprf_key).error();
    auto evaluated = oprf::blind_evaluate(oprf_key->bytes(), request);
    if (!evaluated)
        return std::move(evaluated).error();
    // Trace is optional: a null pointer, as the outer functions pass, copies no intermediate
    // secrets.
    if (trace)
        trace->oprf_key = copy_of(*oprf_key);
    Bytes response = std::move(*evaluated);
    append(response, setup.public_key);
    return response;
}

Result<RegistrationFinish> finalize_registration_request(const ClientRegistrationState& state,
                                                         std::span<const uint8_t> password,
                                                         std::span<const uint8_t> response, const Config& config,
                                                         std::span<const uint8_t> envelope_nonce, Trace* trace)
{
    if (response.size() != registration_response_size)
        return size_error("registration response", response.size(), registration_response_size);
    if (envelope_nonce.size() != Nn)
        return size_error("envelope nonce", envelope_nonce.size(), Nn);
    const View evaluated = response.first(Noe);
    const View server_public_key = response.subspan(Noe, Npk);
    // Checked before the costly password stretching and before the key is bound into the envelope
    // tag.
    if (!valid_element(server_public_key))
        return fail("invalid server public key");
    auto randomized = randomize_password(password, state.blind.bytes(), evaluated, config);
    if (!randomized)
        return std::move(randomized).error();
    auto stored = store(randomized->bytes(), server_public_key, envelope_nonce, config);
    if (!stored)
        return std::move(stored).error();
    if (trace) {
        trace->randomized_password = copy_of(*randomized);
        trace->auth_key = copy_of(stored->auth_key);
        trace->envelope = stored->envelope;
        trace->client_public_key = stored->client_public_key;
        trace->masking_key = copy_of(stored->masking_key);
    }
    // Order of the record: client public key, masking key, envelope. generate_ke2 cuts it at the
    // same offsets, 0, 32 and 96 with 32-byte keys.
    Bytes record = stored->client_public_key;
    append(record, stored->masking_key.bytes());
    append(record, stored->envelope);
    return RegistrationFinish { std::move(record), std::move(stored->export_key) };
}

Result<LoginStart> generate_ke1(std::span<const uint8_t> password, std::span<const uint8_t> blind,
                                std::span<const uint8_t> client_nonce, std::span<const uint8_t> client_keyshare_seed)
{
    if (client_nonce.size() != Nn)
        return size_error("client nonce", client_nonce.size(), Nn);
    auto blinded = oprf::blind_with(password, blind);
    if (!blinded)
        return std::move(blinded).error();
    auto keyshare = derive_diffie_hellman_key_pair(client_keyshare_seed);
    if (!keyshare)
        return std::move(keyshare).error();
    Bytes ke1 = std::move(blinded->blinded_element);
    append(ke1, client_nonce);
    append(ke1, keyshare->public_key);
    // ke1 is copied into both the message and the state, because generate_ke3 must put exactly the
    // bytes that were sent into the transcript. The ephemeral private key becomes the state's
    // client_secret.
    return LoginStart { ke1, ClientLoginState { std::move(blinded->blind), std::move(keyshare->private_key), ke1 } };
}

Result<ServerLoginStart> generate_ke2(const ServerSetup& setup, std::span<const uint8_t> record,
                                      std::span<const uint8_t> credential_identifier, std::span<const uint8_t> ke1,
                                      const Config& config, std::span<const uint8_t> masking_nonce,
                                      std::span<const uint8_t> server_nonce,
                                      std::span<const uint8_t> server_keyshare_seed, Trace* trace)
{
    if (record.size() != registration_record_size)
        return size_error("registration record", record.size(), registration_record_size);
    if (ke1.size() != ke1_size)
        return size_error("credential request", ke1.size(), ke1_size);
    if (masking_nonce.size() != Nn || server_nonce.size() != Nn)
        return fail("nonces must be 32 bytes");
    // The public key's size matters for the masking loop below, which reads masked_response_size
    // bytes from the key and envelope joined together.
    if (setup.private_key.size() != private_key_size || setup.public_key.size() != public_key_size)
        return fail("server setup is incomplete");
    const View client_public_key = record.first(Npk);
    const View masking_key = record.subspan(Npk, Nh);
    const View envelope = record.subspan(Npk + Nh, envelope_size);
    const View blinded_element = ke1.first(Noe);
    const View client_public_keyshare = ke1.subspan(Noe + Nn, Npk);
    if (!valid_element(client_public_key))
        return fail("invalid client public key in record");

    // CreateCredentialResponse.
    auto oprf_key = oprf_key_for(setup, credential_identifier);
    if (!oprf_key)
        return std::move(oprf_key).error();
    auto evaluated = oprf::blind_evaluate(oprf_key->bytes(), blinded_element);
    if (!evaluated)
        return std::move(evaluated).error();
    // The pad is as long as the text it masks, 128 bytes with a 32-byte key. The client can
    // rebuild it only from the right password, since the masking key comes from the randomized
    // password.
    const SecretBytes pad = expand(masking_key, masking_nonce, "CredentialResponsePad", masked_response_size);
    Bytes credential_response = std::move(*evaluated);
    append(credential_response, masking_nonce);
    Bytes plain = setup.public_key;
    append(plain, envelope);
    for (size_t i = 0; i < masked_response_size; ++i)
        credential_response.push_back(static_cast<uint8_t>(pad.data()[i] ^ plain[i]));

    // AuthServerRespond.
    auto credentials = cleartext_credentials(setup.public_key, client_public_key, config);
    if (!credentials)
        return std::move(credentials).error();
    auto keyshare = derive_diffie_hellman_key_pair(server_keyshare_seed);
    if (!keyshare)
        return std::move(keyshare).error();
    // identities_of returns views into *credentials, which therefore must not be moved or changed
    // before this call returns.
    auto pre = preamble(config, identities_of(*credentials), ke1, credential_response, server_nonce,
                        keyshare->public_key);
    if (!pre)
        return std::move(pre).error();
    // The client lists the same three exchanges in generate_ke3 with the roles swapped. Two of
    // them use the client's ephemeral key and one its registered key, so the result depends on
    // both.
    auto ikm = triple_dh_ikm({ { { keyshare->private_key.bytes(), client_public_keyshare, "client key share" },
                                 { setup.private_key.bytes(), client_public_keyshare, "client key share" },
                                 { keyshare->private_key.bytes(), client_public_key, "client public key" } } });
    if (!ikm)
        return std::move(ikm).error();
    const Bytes preamble_hash = sha512(*pre);
    SessionKeys keys = derive_session_keys(ikm->bytes(), preamble_hash);
    const SecretBytes server_mac = hmac_sha512(keys.server_mac_key.bytes(), preamble_hash);
    // The client's MAC covers the hash of the preamble followed by the server's MAC, so it also
    // confirms the server's answer. preamble_hash had to be computed before *pre is moved from
    // here.
    Bytes transcript = std::move(*pre);
    append(transcript, server_mac.bytes());
    SecretBytes expected_client_mac = hmac_sha512(keys.client_mac_key.bytes(), sha512(transcript));

    if (trace) {
        trace->oprf_key = copy_of(*oprf_key);
        trace->handshake_secret = copy_of(keys.handshake_secret);
        trace->server_mac_key = copy_of(keys.server_mac_key);
        trace->client_mac_key = copy_of(keys.client_mac_key);
    }
    // KE2 is the credential response, server nonce, key share and MAC, starting at offsets 0, 192,
    // 224 and 256 with 32-byte keys. The MAC comes last and is not part of the preamble it
    // authenticates.
    Bytes ke2 = std::move(credential_response);
    append(ke2, server_nonce);
    append(ke2, keyshare->public_key);
    append(ke2, server_mac.bytes());
    // The expected MAC and session key stay on the server until KE3 arrives and server_finish
    // compares them.
    return ServerLoginStart { std::move(ke2), { std::move(expected_client_mac), std::move(keys.session_key) } };
}

Result<LoginFinish> generate_ke3(const ClientLoginState& state, std::span<const uint8_t> password,
                                 std::span<const uint8_t> ke2, const Config& config, Trace* trace)
{
    if (ke2.size() != ke2_size)
        return size_error("credential response", ke2.size(), ke2_size);
    // A default state has no KE1, so finishing a login that was never started is reported here.
    if (state.ke1.size() != ke1_size)
        return fail("no login in progress");
    const View credential_response = ke2.first(credential_response_size);
    const View evaluated = credential_response.first(Noe);
    const View masking_nonce = credential_response.subspan(Noe, Nn);
    const View masked_response = credential_response.subspan(Noe + Nn, masked_response_size);
    const View server_nonce = ke2.subspan(credential_response_size, Nn);
    const View server_public_keyshare = ke2.subspan(credential_response_size + Nn, Npk);
    const View server_mac = ke2.subspan(credential_response_size + Nn + Npk, Nm);

    // RecoverCredentials.
    auto randomized = randomize_password(password, state.blind.bytes(), evaluated, config);
    if (!randomized)
        return std::move(randomized).error();
    // The same label and length as in store(), so the right password gives the masking key that
    // the server holds in the record.
    const SecretBytes masking_key = expand(randomized->bytes(), text("MaskingKey"), Nh);
    const SecretBytes pad = expand(masking_key.bytes(), masking_nonce, "CredentialResponsePad", masked_response_size);
    // The two views taken below point into this buffer, so it has to live until the key agreement
    // is done.
    SecretBytes unmasked(masked_response_size);
    for (size_t i = 0; i < masked_response_size; ++i)
        unmasked.data()[i] = static_cast<uint8_t>(pad.data()[i] ^ masked_response[i]);
    const View server_public_key = unmasked.bytes().first(Npk);
    const View envelope = unmasked.bytes().subspan(Npk, envelope_size);
    // With a wrong password the unmasked bytes are meaningless, so the server key taken from them
    // counts only once the envelope tag matches. This must come before that key is used in the key
    // agreement.
    auto recovered = recover(randomized->bytes(), server_public_key, envelope, config);
    if (!recovered)
        return std::move(recovered).error();

    // AuthClientFinalize.
    auto ikm = triple_dh_ikm({ { { state.client_secret.bytes(), server_public_keyshare, "server key share" },
                                 { state.client_secret.bytes(), server_public_key, "server public key" },
                                 { recovered->client_private_key.bytes(), server_public_keyshare,
                                   "server key share" } } });
    if (!ikm)
        return std::move(ikm).error();
    // Uses the identities from the recovered credentials and the client's own KE1. If the server
    // saw another KE1, context or identity, the hashes differ and its MAC is refused.
    auto pre = preamble(config, identities_of(recovered->cleartext_credentials), state.ke1, credential_response,
                        server_nonce, server_public_keyshare);
    if (!pre)
        return std::move(pre).error();
    const Bytes preamble_hash = sha512(*pre);
    SessionKeys keys = derive_session_keys(ikm->bytes(), preamble_hash);
    const SecretBytes expected_server_mac = hmac_sha512(keys.server_mac_key.bytes(), preamble_hash);
    // The server is authenticated before a client MAC is made, so a failed check returns neither
    // KE3 nor a session key.
    if (sodium_memcmp(expected_server_mac.data(), server_mac.data(), Nm) != 0)
        return fail("server authentication failed");
    Bytes transcript = std::move(*pre);
    // The computed MAC equals the received one after the check above, so both sides hash the same
    // transcript here.
    append(transcript, expected_server_mac.bytes());
    const SecretBytes client_mac = hmac_sha512(keys.client_mac_key.bytes(), sha512(transcript));

    if (trace) {
        trace->randomized_password = copy_of(*randomized);
        trace->masking_key = copy_of(masking_key);
        trace->handshake_secret = copy_of(keys.handshake_secret);
        trace->server_mac_key = copy_of(keys.server_mac_key);
        trace->client_mac_key = copy_of(keys.client_mac_key);
    }
    // The export key is the same one registration returned, since it depends only on the
    // randomized password and the envelope nonce; the session key is new for each login.
    return LoginFinish { copy_of(client_mac), std::move(keys.session_key), std::move(recovered->export_key) };
}

} // namespace detail

} // namespace vh::core::opaque
