// OPAQUE-3DH (RFC 9807) with ristretto255 and SHA-512: password registration and login for the account flows (client)
// and the reference server (server). Messages travel as the byte strings returned here; states stay in memory on the
// side that made them. The key-stretching function and the context are parameters, so the RFC's own vectors apply.
#pragma once

#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vh::core::opaque {

using Bytes = std::vector<uint8_t>;

// Sizes of the serialized messages of this suite.
inline constexpr size_t registration_request_size = 32;  // blinded element
inline constexpr size_t registration_response_size = 64; // evaluated element, server public key
inline constexpr size_t registration_record_size = 192;  // client public key, masking key, envelope
inline constexpr size_t ke1_size = 96;                   // credential request, client nonce, client key share
inline constexpr size_t ke2_size = 320;                  // credential response, server nonce, key share, server MAC
inline constexpr size_t ke3_size = 64;                   // client MAC
inline constexpr size_t oprf_seed_size = 64;
inline constexpr size_t private_key_size = 32;
inline constexpr size_t public_key_size = 32;
inline constexpr size_t export_key_size = 64;
inline constexpr size_t session_key_size = 64;

// Stretch(msg): the key-stretching function applied to the OPRF output. Returns 64 bytes.
using Ksf = std::function<Result<SecretBytes>(std::span<const uint8_t> oprf_output)>;

// Argon2id v0x13, 65536 KiB, 3 passes, 4 lanes, 16 zero bytes of salt, 64-byte output: the account configuration.
Result<SecretBytes> argon2id_ksf(std::span<const uint8_t> oprf_output);
// Stretch(msg) = msg, as the RFC's test vectors use; never for real accounts.
Result<SecretBytes> identity_ksf(std::span<const uint8_t> oprf_output);

// What both sides must agree on. The defaults are the account configuration: Argon2id, no context, no identities
// (an empty identity means "the party's public key", as the RFC's default).
struct Config {
    Ksf ksf = argon2id_ksf; // client only
    Bytes context;          // bound into the login transcript; empty by default
    Bytes client_identity;  // empty: the client's public key
    Bytes server_identity;  // empty: the server's public key
};

// The server's long-term secrets: one OPRF seed and one AKE key pair for all accounts.
struct ServerSetup {
    SecretBytes oprf_seed;   // oprf_seed_size bytes
    SecretBytes private_key; // private_key_size bytes
    Bytes public_key;        // public_key_size bytes
};
ServerSetup generate_server_setup();
// Rebuilds a setup from stored secrets (the public key is derived); rejects wrong sizes or an invalid key.
Result<ServerSetup> restore_server_setup(std::span<const uint8_t> oprf_seed, std::span<const uint8_t> private_key);

// ---- Registration ----

struct ClientRegistrationState {
    SecretBytes blind;
};
struct RegistrationStart {
    Bytes request; // registration_request_size bytes, to the server
    ClientRegistrationState state;
};
struct RegistrationFinish {
    Bytes record; // registration_record_size bytes: the upload the server stores for the account
    SecretBytes export_key;
};

// Client: CreateRegistrationRequest(password).
Result<RegistrationStart> create_registration_request(std::span<const uint8_t> password);
// Server: CreateRegistrationResponse. `credential_identifier` names the account and must stay fixed for it (the
// server derives the account's OPRF key from it); returns registration_response_size bytes.
Result<Bytes> create_registration_response(const ServerSetup& setup, std::span<const uint8_t> request,
                                           std::span<const uint8_t> credential_identifier);
// Client: FinalizeRegistrationRequest. Fails on a response of the wrong size or with invalid elements.
Result<RegistrationFinish> finalize_registration_request(const ClientRegistrationState& state,
                                                         std::span<const uint8_t> password,
                                                         std::span<const uint8_t> response,
                                                         const Config& config = {});

// ---- Login ----

struct ClientLoginState {
    SecretBytes blind;
    SecretBytes client_secret; // ephemeral key share
    Bytes ke1;
};
struct LoginStart {
    Bytes ke1; // ke1_size bytes: the credential request, to the server
    ClientLoginState state;
};
struct LoginFinish {
    Bytes ke3; // ke3_size bytes: the login finalization, to the server
    SecretBytes session_key;
    SecretBytes export_key;
};

struct ServerLoginState {
    SecretBytes expected_client_mac;
    SecretBytes session_key;
};
struct ServerLoginStart {
    Bytes ke2; // ke2_size bytes: the credential response, to the client
    ServerLoginState state;
};

// Client: GenerateKE1(password).
Result<LoginStart> generate_ke1(std::span<const uint8_t> password);
// Server: GenerateKE2 for a stored record. For an unknown account pass a fake record (below), so the reply does not
// tell the client whether the account exists.
Result<ServerLoginStart> generate_ke2(const ServerSetup& setup, std::span<const uint8_t> record,
                                      std::span<const uint8_t> credential_identifier, std::span<const uint8_t> ke1,
                                      const Config& config = {});
// Client: GenerateKE3. A wrong password fails here ("envelope recovery failed"), as does a server that does not hold
// the record ("server authentication failed").
Result<LoginFinish> generate_ke3(const ClientLoginState& state, std::span<const uint8_t> password,
                                 std::span<const uint8_t> ke2, const Config& config = {});
// Server: ServerFinish. Returns the session key, or "client authentication failed".
Result<SecretBytes> server_finish(const ServerLoginState& state, std::span<const uint8_t> ke3);

// A record of the right shape with a random public key and masking key, for logins of unknown accounts.
Bytes fake_registration_record();
// The same, derived from the server's OPRF seed and the account name: every login attempt for one unknown name gets
// the same record without the server storing anything, as the RFC asks.
Bytes fake_registration_record(const ServerSetup& setup, std::span<const uint8_t> credential_identifier);

// Deterministic forms with the randomness given, and the intermediate values, for known-answer tests.
namespace detail {
struct Trace {
    Bytes oprf_key;
    Bytes randomized_password;
    Bytes auth_key;
    Bytes envelope;
    Bytes client_public_key;
    Bytes masking_key;
    Bytes handshake_secret;
    Bytes server_mac_key;
    Bytes client_mac_key;
};
Result<RegistrationStart> create_registration_request(std::span<const uint8_t> password,
                                                      std::span<const uint8_t> blind);
Result<Bytes> create_registration_response(const ServerSetup& setup, std::span<const uint8_t> request,
                                           std::span<const uint8_t> credential_identifier, Trace* trace);
Result<RegistrationFinish> finalize_registration_request(const ClientRegistrationState& state,
                                                         std::span<const uint8_t> password,
                                                         std::span<const uint8_t> response, const Config& config,
                                                         std::span<const uint8_t> envelope_nonce, Trace* trace);
Result<LoginStart> generate_ke1(std::span<const uint8_t> password, std::span<const uint8_t> blind,
                                std::span<const uint8_t> client_nonce, std::span<const uint8_t> client_keyshare_seed);
Result<ServerLoginStart> generate_ke2(const ServerSetup& setup, std::span<const uint8_t> record,
                                      std::span<const uint8_t> credential_identifier, std::span<const uint8_t> ke1,
                                      const Config& config, std::span<const uint8_t> masking_nonce,
                                      std::span<const uint8_t> server_nonce,
                                      std::span<const uint8_t> server_keyshare_seed, Trace* trace);
Result<LoginFinish> generate_ke3(const ClientLoginState& state, std::span<const uint8_t> password,
                                 std::span<const uint8_t> ke2, const Config& config, Trace* trace);
} // namespace detail

} // namespace vh::core::opaque
