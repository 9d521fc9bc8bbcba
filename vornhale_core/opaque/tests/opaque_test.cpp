/*
 * Checks password registration and login in two ways. The vector tests feed fixed randomness to
 * the detail functions and compare messages, keys and traced intermediates with the RFC's values.
 * The other tests use the public calls with fresh randomness and look at agreement between the
 * sides, at the exact error when something is wrong, and at malformed messages. They follow one
 * order: registration yields a record, then KE1 goes to the server, KE2 to the client and KE3
 * back, with each side's state kept for its next step.
 */
#include "vornhale_core/opaque/opaque.h"

#include "vornhale_core/opaque/tests/test_hex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vh::core::opaque {
namespace {

using testing::hex;
using testing::text_bytes;
using testing::to_hex;

#include "vornhale_core/opaque/tests/opaque_vectors.inc"

// The RFC's vectors and most protocol tests skip Argon2id: it would only slow them down.
Config identity_config(Bytes context = {})
{
    // The context goes into the login transcript, so a client and a server given different ones do
    // not complete a login.
    Config c;
    c.ksf = identity_ksf;
    c.context = std::move(context);
    return c;
}

// Holds a pointer to the map and does not own it, so the map must outlive the parameterised tests.
struct VectorCase {
    const char* name;
    const std::map<std::string_view, std::string_view>* values;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in failure output;
// without it the struct would be printed as raw bytes.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// Inputs are decoded from hex with in(), while expected values stay hex text through out() and are
// compared with to_hex, which makes mismatches readable. Both use at(), so a misspelt key throws
// and fails the test.
class RealVectors : public ::testing::TestWithParam<VectorCase> {
protected:
    std::vector<uint8_t> in(std::string_view key) const { return hex(GetParam().values->at(key)); }
    std::string out(std::string_view key) const { return std::string(GetParam().values->at(key)); }

    Config config() const
    {
        Config c = identity_config(text_bytes("OPAQUE-POC"));
        // One key decides for both identities: a vector that has client_identity must have
        // server_identity too, or at() throws. Without them the fields stay empty, which stands
        // for the public keys.
        if (GetParam().values->contains("client_identity")) {
            c.client_identity = in("client_identity");
            c.server_identity = in("server_identity");
        }
        return c;
    }
};

// Each step takes the output of the one before, not the vector's copy, so the first failing
// comparison points to the step that went wrong. ASSERT guards a result that is dereferenced next;
// EXPECT lets the remaining comparisons run.
TEST_P(RealVectors, RegistrationAndLoginMatchEveryValue)
{
    const Config cfg = config();
    auto setup = restore_server_setup(in("oprf_seed"), in("server_private_key"));
    ASSERT_TRUE(setup.has_value()) << setup.error().to_string();
    EXPECT_EQ(to_hex(setup->public_key), out("server_public_key"));
    const auto password = in("password");
    const auto credential_identifier = in("credential_identifier");

    // Registration.
    auto start = detail::create_registration_request(password, in("blind_registration"));
    ASSERT_TRUE(start.has_value()) << start.error().to_string();
    EXPECT_EQ(to_hex(start->request), out("registration_request"));

    detail::Trace server_trace;
    auto response = detail::create_registration_response(*setup, start->request, credential_identifier, &server_trace);
    ASSERT_TRUE(response.has_value()) << response.error().to_string();
    EXPECT_EQ(to_hex(*response), out("registration_response"));
    EXPECT_EQ(to_hex(server_trace.oprf_key), out("oprf_key"));

    detail::Trace client_trace;
    // The envelope nonce is passed in because it is part of the uploaded record; with a random one
    // the upload could not be compared.
    auto finish = detail::finalize_registration_request(start->state, password, *response, cfg, in("envelope_nonce"),
                                                        &client_trace);
    ASSERT_TRUE(finish.has_value()) << finish.error().to_string();
    EXPECT_EQ(to_hex(finish->record), out("registration_upload"));
    EXPECT_EQ(to_hex(finish->export_key.bytes()), out("export_key"));
    EXPECT_EQ(to_hex(client_trace.randomized_password), out("randomized_password"));
    EXPECT_EQ(to_hex(client_trace.auth_key), out("auth_key"));
    EXPECT_EQ(to_hex(client_trace.envelope), out("envelope"));
    EXPECT_EQ(to_hex(client_trace.client_public_key), out("client_public_key"));

    // Login.
    auto ke1 = detail::generate_ke1(password, in("blind_login"), in("client_nonce"), in("client_keyshare_seed"));
    ASSERT_TRUE(ke1.has_value()) << ke1.error().to_string();
    EXPECT_EQ(to_hex(ke1->ke1), out("KE1"));

    detail::Trace ke2_trace;
    auto ke2 = detail::generate_ke2(*setup, finish->record, credential_identifier, ke1->ke1, cfg, in("masking_nonce"),
                                    in("server_nonce"), in("server_keyshare_seed"), &ke2_trace);
    ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
    EXPECT_EQ(to_hex(ke2->ke2), out("KE2"));
    EXPECT_EQ(to_hex(ke2_trace.handshake_secret), out("handshake_secret"));
    EXPECT_EQ(to_hex(ke2_trace.server_mac_key), out("server_mac_key"));
    EXPECT_EQ(to_hex(ke2_trace.client_mac_key), out("client_mac_key"));

    detail::Trace ke3_trace;
    auto ke3 = detail::generate_ke3(ke1->state, password, ke2->ke2, cfg, &ke3_trace);
    ASSERT_TRUE(ke3.has_value()) << ke3.error().to_string();
    EXPECT_EQ(to_hex(ke3->ke3), out("KE3"));
    EXPECT_EQ(to_hex(ke3->session_key.bytes()), out("session_key"));
    EXPECT_EQ(to_hex(ke3->export_key.bytes()), out("export_key"));
    // Login has its own blind, yet must arrive at the randomized password seen at registration,
    // since unblinding removes the blind. The handshake secret and client MAC key are compared
    // with the same vector entries as on the server side, which shows that both sides derived
    // equal values.
    EXPECT_EQ(to_hex(ke3_trace.randomized_password), out("randomized_password"));
    EXPECT_EQ(to_hex(ke3_trace.handshake_secret), out("handshake_secret"));
    EXPECT_EQ(to_hex(ke3_trace.client_mac_key), out("client_mac_key"));

    auto session_key = server_finish(ke2->state, ke3->ke3);
    ASSERT_TRUE(session_key.has_value()) << session_key.error().to_string();
    EXPECT_EQ(to_hex(session_key->bytes()), out("session_key"));
}

// The lambda supplies the suffix of the test name, giving for example
// Rfc/RealVectors.RegistrationAndLoginMatchEveryValue/NoIdentities. GoogleTest accepts letters,
// digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Rfc, RealVectors,
                         ::testing::Values(VectorCase { "NoIdentities", &real_vector_1 },
                                           VectorCase { "WithIdentities", &real_vector_2 }),
                         [](const auto& info) { return std::string(info.param.name); });

// Ends at KE2, because the vector covers the server's reply to a login for an account it does not
// know. The server runs the same generate_ke2 as for a real record.
TEST(FakeVector, UnknownAccountReplyMatchesTheRfc)
{
    const auto& v = fake_vector_1;
    Config cfg = identity_config(text_bytes("OPAQUE-POC"));
    cfg.client_identity = hex(v.at("client_identity"));
    cfg.server_identity = hex(v.at("server_identity"));
    auto setup = restore_server_setup(hex(v.at("oprf_seed")), hex(v.at("server_private_key")));
    ASSERT_TRUE(setup.has_value()) << setup.error().to_string();
    EXPECT_EQ(to_hex(setup->public_key), v.at("server_public_key"));

    // The fake record: a public key and masking key of the server's choosing and an all-zero envelope.
    Bytes record = hex(v.at("client_public_key"));
    const Bytes masking_key = hex(v.at("masking_key"));
    record.insert(record.end(), masking_key.begin(), masking_key.end());
    // The public key takes 32 bytes and the masking key 64, so this adds the 96 zero bytes that
    // stand in the envelope's place and brings the record to 192.
    record.resize(registration_record_size, 0);

    auto ke2 = detail::generate_ke2(*setup, record, hex(v.at("credential_identifier")), hex(v.at("KE1")), cfg,
                                    hex(v.at("masking_nonce")), hex(v.at("server_nonce")),
                                    hex(v.at("server_keyshare_seed")), nullptr);
    ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
    EXPECT_EQ(to_hex(ke2->ke2), v.at("KE2"));
}

// A registered account on a fresh server, for the protocol tests below.
struct Account {
    // Every Account made this way gets its own server secrets. A record works only with the setup
    // and credential identifier it was registered under, so the tests keep them together.
    ServerSetup setup = generate_server_setup();
    Bytes credential_identifier = text_bytes("user-7f3a");
    Bytes record;
    SecretBytes export_key;
};

// Runs the three registration steps against a new server. EXPECT is used because the ASSERT macros
// return without a value and do not compile in a function that returns one. Later logins need a
// client configuration with the same stretching function, or the envelope does not open.
Account register_account(std::string_view password, const Config& config)
{
    Account account;
    auto start = create_registration_request(text_bytes(password));
    EXPECT_TRUE(start.has_value());
    auto response = create_registration_response(account.setup, start->request, account.credential_identifier);
    EXPECT_TRUE(response.has_value());
    auto finish = finalize_registration_request(start->state, text_bytes(password), *response, config);
    EXPECT_TRUE(finish.has_value()) << finish.error().to_string();
    account.record = finish->record;
    account.export_key = finish->export_key;
    return account;
}

const Config fast = identity_config();

// Leaves out the config argument throughout the first login, so the account defaults apply,
// Argon2id included.
TEST(OpaqueRoundTrip, Argon2idRegistrationAndLoginAgreeOnKeys)
{
    const std::string password = " pässword with spaces ";
    auto start = create_registration_request(text_bytes(password));
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->request.size(), registration_request_size);

    Account account;
    auto response = create_registration_response(account.setup, start->request, account.credential_identifier);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->size(), registration_response_size);
    auto finish = finalize_registration_request(start->state, text_bytes(password), *response);
    ASSERT_TRUE(finish.has_value()) << finish.error().to_string();
    EXPECT_EQ(finish->record.size(), registration_record_size);

    auto ke1 = generate_ke1(text_bytes(password));
    ASSERT_TRUE(ke1.has_value());
    EXPECT_EQ(ke1->ke1.size(), ke1_size);
    auto ke2 = generate_ke2(account.setup, finish->record, account.credential_identifier, ke1->ke1);
    ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
    EXPECT_EQ(ke2->ke2.size(), ke2_size);
    auto ke3 = generate_ke3(ke1->state, text_bytes(password), ke2->ke2);
    ASSERT_TRUE(ke3.has_value()) << ke3.error().to_string();
    EXPECT_EQ(ke3->ke3.size(), ke3_size);
    auto server_key = server_finish(ke2->state, ke3->ke3);
    ASSERT_TRUE(server_key.has_value()) << server_key.error().to_string();

    EXPECT_EQ(server_key->size(), session_key_size);
    EXPECT_TRUE(*server_key == ke3->session_key);
    EXPECT_EQ(ke3->export_key.size(), export_key_size);
    // The session key belongs to one login, but the export key must be the same at registration
    // and at each login with that password, or data encrypted under it would be lost.
    EXPECT_TRUE(ke3->export_key == finish->export_key);

    // The same password stretched without Argon2id gives another key, so the stretch is really applied.
    auto unstretched = generate_ke1(text_bytes(password));
    ASSERT_TRUE(unstretched.has_value());
    // The server call needs no matching stretching function, since that is applied by the client
    // alone; the mismatch therefore shows up in generate_ke3 and not here.
    auto ke2b = generate_ke2(account.setup, finish->record, account.credential_identifier, unstretched->ke1);
    ASSERT_TRUE(ke2b.has_value());
    auto ke3b = generate_ke3(unstretched->state, text_bytes(password), ke2b->ke2, fast);
    ASSERT_FALSE(ke3b.has_value());
    EXPECT_EQ(ke3b.error().message(), "envelope recovery failed");
}

// The empty braces select the default configuration. KE2 must still succeed: the blinded request
// does not tell the server that the password is wrong, so the client is the first to notice.
TEST(OpaqueRoundTrip, WrongPasswordFailsAtTheClientWithArgon2id)
{
    Account account = register_account("right password", {});
    auto ke1 = generate_ke1(text_bytes("wrong password"));
    ASSERT_TRUE(ke1.has_value());
    auto ke2 = generate_ke2(account.setup, account.record, account.credential_identifier, ke1->ke1);
    ASSERT_TRUE(ke2.has_value());
    auto ke3 = generate_ke3(ke1->state, text_bytes("wrong password"), ke2->ke2);
    ASSERT_FALSE(ke3.has_value());
    EXPECT_EQ(ke3.error().message(), "envelope recovery failed");
}

TEST(OpaqueLogin, ServerRejectsAFinalizationNotMadeForItsSession)
{
    Account account = register_account("secret", fast);
    auto ke1 = generate_ke1(text_bytes("secret"));
    ASSERT_TRUE(ke1.has_value());
    auto ke2 = generate_ke2(account.setup, account.record, account.credential_identifier, ke1->ke1, fast);
    ASSERT_TRUE(ke2.has_value());

    // A second, complete login gives a KE3 that is valid, but for another transcript.
    auto other_ke1 = generate_ke1(text_bytes("secret"));
    auto other_ke2 = generate_ke2(account.setup, account.record, account.credential_identifier, other_ke1->ke1, fast);
    auto other_ke3 = generate_ke3(other_ke1->state, text_bytes("secret"), other_ke2->ke2, fast);
    ASSERT_TRUE(other_ke3.has_value());

    auto genuine = generate_ke3(ke1->state, text_bytes("secret"), ke2->ke2, fast);
    ASSERT_TRUE(genuine.has_value());
    Bytes flipped = genuine->ke3;
    flipped[10] ^= 0x01;

    struct Case {
        const char* name;
        Bytes ke3;
        const char* error;
    };
    // The first three entries have the right length and must fail at the MAC comparison. The last
    // has 64 - 1 = 63 bytes and must be stopped by the length check, which has its own message.
    const Case cases[] = {
        { "other session", other_ke3->ke3, "client authentication failed" },
        { "one bit flipped", flipped, "client authentication failed" },
        { "wrong password guess", Bytes(ke3_size, 0x42), "client authentication failed" },
        { "short", Bytes(ke3_size - 1, 0), "login finalization has 63 bytes, expected 64" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = server_finish(ke2->state, c.ke3);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error().message(), c.error);
    }
    // The state is passed as const and survives the failed attempts, so accepting the real KE3
    // here shows that the rejections were caused by the messages and not by a broken state.
    EXPECT_TRUE(server_finish(ke2->state, genuine->ke3).has_value());
}

// The expected message tells how far the client got: "envelope recovery failed" means the OPRF
// output did not match the record, while "server authentication failed" means the envelope opened
// and the server MAC was wrong.
TEST(OpaqueLogin, ClientRejectsAServerThatDoesNotHoldItsKeyOrContext)
{
    Account account = register_account("secret", fast);

    struct Case {
        const char* name;
        ServerSetup server;
        Config server_config;
        const char* error;
    };
    // Keeping the seed and public key lets the envelope open as usual, so the wrong private key
    // first shows in the key exchange.
    ServerSetup other_key = account.setup;
    other_key.private_key = generate_server_setup().private_key; // same OPRF seed and public key, wrong private key
    // A new seed changes the account's OPRF key, so even the right password produces another OPRF
    // output and looks to the client like a wrong one.
    ServerSetup other_seed = account.setup;
    other_seed.oprf_seed = generate_server_setup().oprf_seed;
    const Case cases[] = {
        { "wrong server private key", other_key, fast, "server authentication failed" },
        { "different context", account.setup, identity_config(text_bytes("other")),
          "server authentication failed" },
        { "different OPRF seed", other_seed, fast, "envelope recovery failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ke1 = generate_ke1(text_bytes("secret"));
        ASSERT_TRUE(ke1.has_value());
        auto ke2 = generate_ke2(c.server, account.record, account.credential_identifier, ke1->ke1, c.server_config);
        ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
        auto ke3 = generate_ke3(ke1->state, text_bytes("secret"), ke2->ke2, fast);
        ASSERT_FALSE(ke3.has_value());
        EXPECT_EQ(ke3.error().message(), c.error);
    }
}

TEST(OpaqueLogin, TamperedCredentialResponseIsRejected)
{
    Account account = register_account("secret", fast);
    struct Case {
        const char* name;
        size_t offset; // into KE2
    };
    // KE2 holds the evaluated element in bytes 0-31, the masking nonce in 32-63, the masked
    // response in 64-191, the server nonce in 192-223, the key share in 224-255 and the MAC in
    // 256-319. Offset 100 thus falls on the masked envelope. A change in the layout means new
    // offsets here.
    const Case cases[] = {
        { "masked response", 100 },
        { "server nonce", 200 },
        { "server MAC", 300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ke1 = generate_ke1(text_bytes("secret"));
        auto ke2 = generate_ke2(account.setup, account.record, account.credential_identifier, ke1->ke1, fast);
        ASSERT_TRUE(ke2.has_value());
        Bytes tampered = ke2->ke2;
        tampered[c.offset] ^= 0x80;
        // Checks for failure without a message, because the stage differs: a damaged envelope
        // fails at recovery, a damaged nonce or MAC at server authentication.
        EXPECT_FALSE(generate_ke3(ke1->state, text_bytes("secret"), tampered, fast).has_value());
    }
}

TEST(OpaqueLogin, UnknownAccountGetsAWellFormedResponseThatFailsAtTheClient)
{
    const ServerSetup setup = generate_server_setup();
    const Bytes fake = fake_registration_record();
    ASSERT_EQ(fake.size(), registration_record_size);
    auto ke1 = generate_ke1(text_bytes("anything"));
    auto ke2 = generate_ke2(setup, fake, text_bytes("nobody"), ke1->ke1, fast);
    ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
    EXPECT_EQ(ke2->ke2.size(), ke2_size);
    auto ke3 = generate_ke3(ke1->state, text_bytes("anything"), ke2->ke2, fast);
    ASSERT_FALSE(ke3.has_value());
    // The same message as for a wrong password on a real account, so the client's error does not
    // reveal that the name is unknown.
    EXPECT_EQ(ke3.error().message(), "envelope recovery failed");
}

// The record must depend on both the name and the server's seed: equal inputs repeat it, and
// changing either one changes it. A record that varied between attempts would let a client tell
// unknown names from registered ones.
TEST(OpaqueLogin, DerivedFakeRecordIsStablePerNameAndWellFormed)
{
    const ServerSetup setup = generate_server_setup();
    const Bytes first = fake_registration_record(setup, text_bytes("nobody"));
    EXPECT_EQ(first, fake_registration_record(setup, text_bytes("nobody")));
    EXPECT_NE(first, fake_registration_record(setup, text_bytes("someone else")));
    EXPECT_NE(first, fake_registration_record(generate_server_setup(), text_bytes("nobody")));

    auto ke1 = generate_ke1(text_bytes("guess"));
    auto ke2 = generate_ke2(setup, first, text_bytes("nobody"), ke1->ke1, fast);
    ASSERT_TRUE(ke2.has_value()) << ke2.error().to_string();
    auto ke3 = generate_ke3(ke1->state, text_bytes("guess"), ke2->ke2, fast);
    ASSERT_FALSE(ke3.has_value());
    EXPECT_EQ(ke3.error().message(), "envelope recovery failed");
}

TEST(OpaqueMessages, MalformedMessagesAreErrors)
{
    Account account = register_account("secret", fast);
    auto start = create_registration_request(text_bytes("secret"));
    auto ke1 = generate_ke1(text_bytes("secret"));
    ASSERT_TRUE(start.has_value() && ke1.has_value());

    // 32 zero bytes have the right length and encode the identity element, so this reaches the
    // element check; the 31-byte request below stops at the size.
    Bytes identity_request(registration_request_size, 0);
    EXPECT_FALSE(create_registration_response(account.setup, identity_request, account.credential_identifier));
    EXPECT_FALSE(create_registration_response(account.setup, Bytes(31, 1), account.credential_identifier));

    EXPECT_FALSE(finalize_registration_request(start->state, text_bytes("secret"), Bytes(63, 1), fast));
    Bytes bad_server_key = *create_registration_response(account.setup, start->request, account.credential_identifier);
    // Bytes 32 to 63 of the response are the server public key. The evaluated element before them
    // stays valid, so the refusal must come from the key.
    std::fill(bad_server_key.begin() + 32, bad_server_key.end(), 0);
    EXPECT_FALSE(finalize_registration_request(start->state, text_bytes("secret"), bad_server_key, fast));

    Bytes bad_keyshare = ke1->ke1;
    // KE1 is request, nonce and key share of 32 bytes each, so the share starts at 64. All 0xff is
    // not a canonical element encoding.
    std::fill(bad_keyshare.begin() + 64, bad_keyshare.end(), 0xff);
    struct Case {
        const char* name;
        Bytes record;
        Bytes ke1;
    };
    Bytes bad_record = account.record;
    // The record starts with the client public key; zeroing it gives the identity element while
    // the length stays right.
    std::fill(bad_record.begin(), bad_record.begin() + 32, 0);
    const Case cases[] = {
        { "short KE1", account.record, Bytes(ke1_size - 1, 1) },
        { "invalid client key share", account.record, bad_keyshare },
        { "short record", Bytes(registration_record_size - 1, 1), ke1->ke1 },
        { "record with identity public key", bad_record, ke1->ke1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(generate_ke2(account.setup, c.record, account.credential_identifier, c.ke1, fast).has_value());
    }

    EXPECT_FALSE(generate_ke3(ke1->state, text_bytes("secret"), Bytes(ke2_size - 1, 1), fast).has_value());
    // This state did not come from generate_ke2 and has no expected MAC from a login, so even a
    // KE3 of the correct size must be refused.
    EXPECT_FALSE(server_finish(ServerLoginState {}, Bytes(ke3_size, 0)).has_value());
}

TEST(OpaqueServerSetup, RestoreDerivesThePublicKeyAndRejectsBadKeys)
{
    const ServerSetup setup = generate_server_setup();
    auto restored = restore_server_setup(setup.oprf_seed.bytes(), setup.private_key.bytes());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->public_key, setup.public_key);

    // Three separate refusals: a seed one byte short of 64, a private key equal to zero, and a
    // private key above the group order, which is a little over 2^252.
    EXPECT_FALSE(restore_server_setup(Bytes(63, 1), setup.private_key.bytes()).has_value());
    EXPECT_FALSE(restore_server_setup(setup.oprf_seed.bytes(), Bytes(32, 0)).has_value());
    EXPECT_FALSE(restore_server_setup(setup.oprf_seed.bytes(), Bytes(32, 0xff)).has_value());
}

TEST(OpaqueServerSetup, EachAccountGetsItsOwnOprfKey)
{
    const ServerSetup setup = generate_server_setup();
    auto start = create_registration_request(text_bytes("same password"));
    auto a = create_registration_response(setup, start->request, text_bytes("alice"));
    auto b = create_registration_response(setup, start->request, text_bytes("bob"));
    ASSERT_TRUE(a.has_value() && b.has_value());
    // Both replies answer the same blinded request, so a difference in the first 32 bytes, the
    // evaluated element, can come only from the account's OPRF key. The other half is the server
    // public key and is equal for both names.
    EXPECT_NE(Bytes(a->begin(), a->begin() + 32), Bytes(b->begin(), b->begin() + 32));
}

} // namespace
} // namespace vh::core::opaque
