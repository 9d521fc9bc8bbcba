// libFuzzer target: the server's replies and records as the client reads them. The first byte picks the reply's
// type, the rest is its body. Any crash or sanitizer report is a finding; a decoding error is the expected answer.
#include "app/sync/sync_bodies.h"
#include "app/vault/records.h"
#include "base/fuzz/fuzz_input.h"
#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using namespace vh;
using namespace vh::app;

namespace {

template<typename T>
void read_and_rewrite(std::string_view text)
{
    auto read = json::from_text<T>(text);
    if (read)
        (void)json::to_text(*read); // what was accepted is written back without fault
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto input = vh::fuzz::picked_input(data, size);
    if (!input)
        return 0;
    const auto [pick, body, text] = *input;
    switch (pick % 12) {
    case 0: read_and_rewrite<PullResponse>(text); break;
    case 1: read_and_rewrite<PushResponse>(text); break;
    case 2: read_and_rewrite<DeviceRefreshResponse>(text); break;
    case 3: read_and_rewrite<ServerVaultItem>(text); break;
    case 4: read_and_rewrite<VaultChanged>(text); break;
    case 5: read_and_rewrite<UpsertPayload>(text); break;
    case 6: read_and_rewrite<SshHost>(text); break;
    case 7: read_and_rewrite<SshKey>(text); break;
    case 8: read_and_rewrite<SshKnownHost>(text); break;
    case 9: read_and_rewrite<Snippet>(text); break;
    case 10: read_and_rewrite<PushRequest>(text); break;
    default: {
        ApiError error = parse_api_error(uint16_t(400 + pick % 100), body);
        (void)parse_sync_conflict(error);
        (void)parse_history_compacted(error);
        break;
    }
    }
    return 0;
}
