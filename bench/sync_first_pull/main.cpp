// sync_first_pull [--items N]: fills the reference server with N sealed host items (default 10000), then times one
// sync run of a new device into an empty database: every page pulled, decrypted, stored, checkpointed and
// acknowledged. Key derivation is not part of it (the vault key is given).
#include "app/sync/tests/sync_fixture.h"
#include "bench/programs.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace sync_first_pull {

using namespace vh;
using namespace vh::app;

// Returns 0 only when the new device ends up holding as many hosts as were asked for; a failed
// setup step or a differing count gives 1. The time itself is printed and does not affect the
// result.
int run(int argc, char** argv)
{
    int items = 10000;
    // Stopping at i + 1 < argc means the flag has a value after it: a trailing --items is ignored
    // and the default stays. If it is given twice, the later one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--items") == 0)
            items = std::atoi(argv[i + 1]);
    }
    auto server = testing::start_sync_server();
    if (!server) {
        std::fprintf(stderr, "devserver: %s\n", server.error().to_string().c_str());
        return 1;
    }
    auto plain = *AppHttpClient::create();
    auto client = std::make_shared<DeviceSigningHttpClient>(plain);
    auto session = testing::register_account(*plain, "bench");
    if (!session) {
        std::fprintf(stderr, "register: %s\n", session.error().to_string().c_str());
        return 1;
    }
    session->activate();

    // One key seals the items here and is set on the device's vault below; with two different keys
    // the pulled blobs would not decrypt.
    core::Key32 key;
    key.fill(0x42);
    auto content = *json::parse(
        R"({"name":"host","hostname":"server.example.org","port":22,"os":"linux","auth":{"type":"Password","username":"deploy","password":"hunter2"}})");
    const int batch = 500;
    // The last push carries the remainder: 1200 items go up as 500, 500 and 200.
    for (int done = 0; done < items; done += batch) {
        PushRequest push { session->vault_id, {} };
        for (int i = done; i < std::min(items, done + batch); ++i) {
            Uuid id = Uuid::new_v7();
            content["name"] = "host " + std::to_string(i);
            // The blob is sealed with this vault and item id, so the op below has to carry the
            // same id; its other id is fresh for each op.
            auto blob = seal_vault_item(key, session->vault_id, id, VaultItemKind::SshHost, content);
            push.ops.push_back(PushOp { PushOp::Kind::Upsert, Uuid::new_v7(), id, -1,
                                        UpsertPayload { std::vector<uint8_t>(blob->begin(), blob->end()) } });
        }
        // A refused batch ends the run here, before a partly filled vault could be timed.
        auto reply = send_api_request(*client, ApiMethod::Post, "vaults/push", testing::text_bytes(json::to_text(push)));
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "push failed\n");
            return 1;
        }
    }

    // Declared before the device, so the folder is destroyed after it.
    testing::TempDir dir;
    auto device = testing::LocalDevice::open(dir.path(), session->vault_id);
    if (!device) {
        std::fprintf(stderr, "local: %s\n", device.error().to_string().c_str());
        return 1;
    }
    (*device)->context->vault->key = key;
    SyncEngine engine(*(*device)->context, client, SyncHooks {});
    // Filling the server and opening the local database are already done, so the clock covers the
    // sync run alone.
    auto start = std::chrono::steady_clock::now();
    engine.run_vault_sync(session->vault_id, SYNC_EPOCH.load());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t pulled = (*device)->context->items().hosts().size();
    std::printf("sync_first_pull: %zu of %d items in %.3f s (%s)\n", pulled, items, seconds,
                (*device)->context->sync_status->text().c_str());
    return pulled == static_cast<size_t>(items) ? 0 : 1;
}

} // namespace sync_first_pull

int sync_first_pull_main(int argc, char** argv)
{
    return sync_first_pull::run(argc, argv);
}
