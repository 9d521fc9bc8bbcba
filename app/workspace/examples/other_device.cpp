// Another device of an account, for the real-window journeys: signs in as a new device, reads the vault from the
// reference server and pushes one host through the sync API, as another installation would. An existing host of
// that name is changed at its current server version (so a device that changed it meanwhile meets a conflict);
// otherwise a new host is created. Prints "pushed NAME version N". With "unreadable" last, the host is sealed so that
// the account's devices cannot read it.
// Usage: other_device BASE_URL USERNAME PASSWORD HOST_NAME HOSTNAME [unreadable]
#include "app/accounts/auth_flows.h"
#include "app/accounts/key_material.h"
#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/shots/programs.h"
#include "app/workspace/examples/other_device.h"
#include "app/sync/sync_bodies.h"
#include "app/vault/vault_access.h"
#include "http/http_client.h"
#include "platform/device_key/device_signer.h"
#include "platform/secret_store/secret_store.h"
#include "vornhale_core/crypto/protected_string.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace vh;
using namespace vh::app;

namespace {

int failed(const char* step, const Error& error)
{
    std::fprintf(stderr, "other_device: %s: %s\n", step, error.to_string().c_str());
    return 1;
}

json::Value host_content(const std::string& name, const std::string& hostname)
{
    json::Value content = *json::parse(R"({"port":22,"auth":{"type":"Password","username":"u","password":"secret-pw"}})");
    content["name"] = name;
    content["hostname"] = hostname;
    return content;
}

} // namespace

int push_as_other_device(const std::string& base, const std::string& username, const std::string& password,
                         std::vector<OtherDeviceItem> items)
{
    set_api_base_url(base);
    auto plain = AppHttpClient::create();
    if (!plain)
        return failed("http client", plain.error());

    // This device's secrets stay in memory: the server keeps the account and the vault.
    platform::MemorySecretStore secrets;
    auto signed_in = run_sign_in(**plain, secrets, username, password);
    if (!signed_in)
        return failed("sign in", signed_in.error());
    auto* completed = std::get_if<SignInCompleted>(&*signed_in);
    if (!completed)
        return failed("sign in", Error("the account asks for a second factor", ErrorKind::InvalidInput));
    auto unwrapped = core::open_protected_string(completed->material.account_key, account_labels::account_vault_key,
                                                 completed->reply.vault.key);
    if (!unwrapped || unwrapped->size() != 32)
        return failed("vault key", unwrapped ? Error("not 32 bytes", ErrorKind::Crypto) : unwrapped.error());
    core::Key32 key {};
    std::copy(unwrapped->begin(), unwrapped->end(), key.begin());
    const Uuid vault_id = completed->reply.vault.id;

    auto signer = platform::cached_device_signing_key(secrets);
    if (!signer || !*signer)
        return failed("device key", signer ? Error("none made at sign-in", ErrorKind::NotFound) : signer.error());
    set_current_device_token(completed->reply.device_token.value);
    set_current_device_signing_key(*signer);
    DeviceSigningHttpClient client(*plain);

    // The ids and server versions of the vault's hosts, by name.
    std::map<std::string, std::pair<Uuid, int64_t>> hosts;
    int64_t since = -1;
    while (true) {
        auto body = api_call(client, ApiMethod::Get, pull_path(vault_id, since));
        if (!body)
            return failed("pull", body.error());
        auto page = json::from_text<PullResponse>(std::string(body->begin(), body->end()));
        if (!page)
            return failed("pull", page.error());
        for (const auto& item : page->items) {
            if (item.is_deleted)
                continue;
            auto open = decrypt_vault_item(key, vault_id, item.id, item.blob);
            if (open && open->kind == VaultItemKind::SshHost)
                hosts[open->content.value("name", std::string())] = { item.id, item.version };
        }
        if (!page->has_more || page->next_version <= since)
            break;
        since = page->next_version;
    }

    PushRequest request { vault_id, {} };
    for (auto& item : items) {
        PushOp op;
        op.id = Uuid::new_v4();
        op.item_id = item.id.value_or(Uuid::new_v4());
        op.base_version = -1;
        if (item.kind == VaultItemKind::SshHost) {
            if (auto found = hosts.find(item.content.value("name", std::string())); found != hosts.end()) {
                op.item_id = found->second.first;
                op.base_version = found->second.second;
            }
        }
        core::Key32 stranger_key = key; // any other key: the vault's with every bit flipped
        for (auto& byte : stranger_key)
            byte = uint8_t(~byte);
        auto blob = seal_vault_item(item.unreadable ? stranger_key : key, vault_id, op.item_id, item.kind, item.content);
        if (!blob)
            return failed("seal", blob.error());
        op.payload.blob.assign(blob->begin(), blob->end());
        request.ops.push_back(std::move(op));
    }
    std::string text = json::write(json::to_value(request));
    auto reply = api_call(client, ApiMethod::Post, "vaults/push", std::vector<uint8_t>(text.begin(), text.end()));
    if (!reply)
        return failed("push", reply.error());
    auto pushed = json::from_text<PushResponse>(std::string(reply->begin(), reply->end()));
    if (!pushed || pushed->applied.size() != items.size())
        return failed("push", pushed ? Error("not every item applied", ErrorKind::InvalidInput) : pushed.error());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == VaultItemKind::SshHost)
            std::printf("pushed %s version %lld\n", items[i].content.value("name", std::string()).c_str(),
                        static_cast<long long>(pushed->applied[i].version));
    std::fflush(stdout);
    return 0;
}

int other_device_main(int argc, char** argv)
{
    const bool unreadable = argc == 7 && std::string(argv[6]) == "unreadable";
    if (argc != 6 && !unreadable) {
        std::fprintf(stderr, "usage: other_device BASE_URL USERNAME PASSWORD HOST_NAME HOSTNAME [unreadable]\n");
        return 2;
    }
    return push_as_other_device(
        argv[1], argv[2], argv[3],
        { { VaultItemKind::SshHost, host_content(argv[4], argv[5]), std::nullopt, unreadable } });
}
