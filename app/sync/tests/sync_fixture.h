// An account on the reference server (registered, or a second device logged in) and a local application database
// holding its vault, with a sync engine whose requests are signed as that device.
#pragma once

#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/storage/database.h"
#include "app/storage/tests/temp_dir.h"
#include "app/sync/sync_cycle.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_store.h"
#include "devserver/testing/dev_server_process.h"
#include "platform/device_key/device_signer.h"
#include "platform/secret_store/secret_store.h"
#include "sqlite/digest.h"
#include "vornhale_core/opaque/opaque.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vh::app::testing {

struct DeviceSession {
    Uuid user_id;
    Uuid vault_id;
    DeviceToken token {};
    std::shared_ptr<platform::DeviceSigner> key;

    // Makes this device the one every signed request speaks for.
    void activate() const
    {
        // Token and key are replaced together. A test with two sessions calls this again before
        // the other device's requests, since the latest call wins.
        set_current_device_token(token);
        set_current_device_signing_key(key);
    }
};

// A fresh reference server that every API call reaches; the sync flags an earlier test left behind are cleared.
inline Result<std::unique_ptr<devserver::DevServerProcess>> start_sync_server()
{
    SYNC_RUNNING = false;
    SYNC_RERUN_REQUESTED = false;
    auto started = devserver::DevServerProcess::start();
    // The base URL changes only when the server came up. After a failed start the caller gets the
    // error and the previous URL stays in place.
    if (started)
        set_api_base_url((*started)->base_url());
    return started;
}

// Account names unique across tests and test processes sharing one server.
inline std::string unique_name(std::string_view base)
{
    static std::atomic<int> counter { 0 };
    // The process id separates test processes and the counter separates calls: base "sam" in
    // process 4711 gives "sam4711x0", then "sam4711x1". The "x" keeps the two numbers apart, so
    // process 12 with counter 34 cannot produce the same name as process 123 with counter 4.
    return std::string(base) + std::to_string(::getpid()) + "x" + std::to_string(counter++);
}

inline std::vector<uint8_t> text_bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Sends `body` as JSON text and parses the checked reply. A failed send, a reply that
// check_api_response turns down and a body that is not JSON all come back as the error of the
// Result, so callers test it once.
inline Result<json::Value> post_json(HttpClient& client, std::string_view path, const json::Value& body)
{
    auto reply = send_api_request(client, ApiMethod::Post, path, text_bytes(json::write(body)));
    if (!reply)
        return std::move(reply).error();
    auto checked = check_api_response(*reply, path);
    if (!checked)
        return std::move(checked).error();
    return json::parse(std::string_view(reinterpret_cast<const char*>(checked->data()), checked->size()));
}

// Builds the "device" object that registration and login both send. It fails only when the signer
// cannot give its public key.
inline Result<json::Value> device_record(platform::DeviceSigner& key)
{
    auto public_key = key.public_key();
    if (!public_key)
        return std::move(public_key).error();
    // A fixed filler of 16 bytes, the same for every device made here, so the fingerprint cannot
    // be used to tell two test devices apart.
    std::vector<uint8_t> fingerprint(16, 7);
    json::Value device = json::Value::object();
    device["signing_public_key"] = base64_encode(*public_key);
    device["name"] = "test device";
    device["fingerprint"] = json::to_value(fingerprint);
    return device;
}

// Turns the last reply of either flow into a session; registration and login share it because both
// replies carry the user id, the vault id and the device token under the same names.
inline Result<DeviceSession> session_from(const json::Value& reply, std::shared_ptr<platform::DeviceSigner> key)
{
    DeviceSession session;
    auto user = Uuid::parse(reply.value("user_id", ""));
    auto vault = Uuid::parse(reply["vault"].value("id", ""));
    auto token = json::from_value<std::vector<uint8_t>>(reply["device_token"]);
    // The length is checked before the copy below, as std::copy writes whatever it is given into
    // the fixed-size token array. A missing or malformed id or token ends here too, so a session
    // is never half filled.
    if (!user || !vault || !token || token->size() != 32)
        return fail("unexpected sign-in reply", ErrorKind::Parse);
    session.user_id = *user;
    session.vault_id = *vault;
    std::copy(token->begin(), token->end(), session.token.begin());
    session.key = std::move(key);
    return session;
}

// Cheap key stretching keeps the tests fast; the server only stores the record.
inline core::opaque::Config test_opaque_config()
{
    core::opaque::Config config;
    // Registration and login both take their config from here. The stretched password goes into
    // the keys of the exchange, so a different function on one side would make the login of a
    // registered account fail.
    config.ksf = core::opaque::identity_ksf;
    return config;
}

// Runs the two-step OPAQUE registration: the start call exchanges the blinded request for the
// server's response, and the finish call uploads the record made from it. The password itself is
// not part of either body.
inline Result<DeviceSession> register_account(HttpClient& plain, const std::string& name)
{
    // The store lives only for this call; the session returned at the end holds the signing key
    // through its own shared_ptr.
    platform::MemorySecretStore store;
    auto key = platform::load_or_create_device_signing_key(store);
    if (!key)
        return std::move(key).error();
    auto device = device_record(**key);
    if (!device)
        return std::move(device).error();
    // login_device uses the same literal. The two must stay equal, or a second device can no
    // longer log in to an account made here.
    auto password = text_bytes("correct horse");
    auto start = core::opaque::create_registration_request(password);
    if (!start)
        return std::move(start).error();
    json::Value body = json::Value::object();
    body["username"] = name;
    body["email"] = name + "@example.org";
    // The salt, the wrapped key and the vault name are filler bytes that this fixture never
    // decrypts. LocalDevice sets its own vault key instead of unwrapping one.
    body["kdf_salt"] = json::to_value(std::vector<uint8_t>(32, 1));
    body["wrapped_vault_key"] = json::to_value(std::vector<uint8_t>(48, 2));
    body["encrypted_personal_vault_name"] = json::to_value(std::vector<uint8_t>(24, 3));
    body["opaque_registration_request"] = json::to_value(start->request);
    body["device"] = *device;
    auto started = post_json(plain, "auth/register/start", body);
    if (!started)
        return std::move(started).error();
    auto response = json::from_value<std::vector<uint8_t>>((*started)["opaque_registration_response"]);
    if (!response)
        return std::move(response).error();
    // Needs the state kept from create_registration_request: the response answers that one blinded
    // request and cannot be combined with another.
    auto finish = core::opaque::finalize_registration_request(start->state, password, *response, test_opaque_config());
    if (!finish)
        return std::move(finish).error();
    json::Value upload = json::Value::object();
    // Hands back the id from the start reply, which ties this upload to the registration the
    // server began there.
    upload["registration_state_id"] = (*started)["registration_state_id"];
    upload["opaque_registration_upload"] = json::to_value(finish->record);
    auto done = post_json(plain, "auth/register/finish", upload);
    if (!done)
        return std::move(done).error();
    return session_from(*done, *key);
}

// A second device of the same account.
inline Result<DeviceSession> login_device(HttpClient& plain, const std::string& name)
{
    platform::MemorySecretStore store;
    auto key = platform::load_or_create_device_signing_key(store);
    if (!key)
        return std::move(key).error();
    auto device = device_record(**key);
    if (!device)
        return std::move(device).error();
    auto password = text_bytes("correct horse");
    auto ke1 = core::opaque::generate_ke1(password);
    if (!ke1)
        return std::move(ke1).error();
    json::Value body = json::Value::object();
    body["identifier"] = name;
    body["opaque_credential_request"] = json::to_value(ke1->ke1);
    body["device"] = *device;
    auto started = post_json(plain, "auth/login/start", body);
    if (!started)
        return std::move(started).error();
    auto ke2 = json::from_value<std::vector<uint8_t>>((*started)["opaque_credential_response"]);
    if (!ke2)
        return std::move(ke2).error();
    // The state from generate_ke1 and the same password are needed again here. A wrong password
    // shows up at this step as an error, before the finish request is sent.
    auto ke3 = core::opaque::generate_ke3(ke1->state, password, *ke2, test_opaque_config());
    if (!ke3)
        return std::move(ke3).error();
    json::Value finish = json::Value::object();
    finish["login_state_id"] = (*started)["login_state_id"];
    finish["opaque_credential_finalization"] = json::to_value(ke3->ke3);
    auto done = post_json(plain, "auth/login/finish", finish);
    if (!done)
        return std::move(done).error();
    return session_from(*done, *key);
}

// The local side of one device: its own database with the account's vault.
struct LocalDevice {
    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<VaultContext> context;
    // Read through the load_sync_gate hook each time the gate is asked, so a test can close or
    // reopen it at any moment by setting this field.
    bool gate_open = true;

    // Opens or creates the database in `dir`, puts in the account and vault rows, then builds the
    // context on top. The context is declared after the database and so is destroyed before it.
    static Result<std::unique_ptr<LocalDevice>> open(const std::filesystem::path& dir, const Uuid& vault_id)
    {
        auto device = std::make_unique<LocalDevice>();
        device->dir = dir;
        std::filesystem::create_directories(dir);
        auto connection = open_app_database_at(dir / "app.sqlite");
        if (!connection)
            return std::move(connection).error();
        device->database = std::make_unique<AppDatabase>(std::move(*connection));
        {
            // The inner block gives the lock back before the context is built and load_vault_items
            // works on the same database.
            auto db = device->database->lock();
            // OR IGNORE lets a test open the same directory again: the rows from the first time
            // stay as they are. The account goes in first because the vault row refers to its id
            // x'01'.
            if (auto r = db->execute_batch(
                    "INSERT OR IGNORE INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                    "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, last_used_at) "
                    "VALUES (x'01', 'alice', 'blue', 0, x'00', 19456, 2, 1, x'00', 'password', 0)");
                !r)
                return std::move(r).error();
            auto insert = db->prepare("INSERT OR IGNORE INTO vaults (id, account_id, name, key) VALUES (?1, x'01', x'00', x'00')");
            if (!insert)
                return std::move(insert).error();
            (void)bind_uuid(*insert, 1, vault_id);
            if (auto r = insert->run(); !r)
                return std::move(r).error();
        }
        device->context = std::make_unique<VaultContext>(*device->database);
        core::Key32 key;
        // Every LocalDevice gets the same key, so two of them opened on one vault id can read each
        // other's items.
        key.fill(0x42);
        device->context->vault = Vault { "Personal", vault_id, key };
        device->context->sync_status = SyncStatus {};
        device->context->conflicts.emplace();
        // The raw pointer stays good when the unique_ptr is moved to the caller, since the
        // LocalDevice itself does not move. The hook belongs to the context, which the device
        // owns.
        device->context->hooks.load_sync_gate = [d = device.get()] { return d->gate_open; };
        load_vault_items(*device->context);
        return device;
    }
};

} // namespace vh::app::testing
