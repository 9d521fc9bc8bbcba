// libFuzzer target: the user's known_hosts file as the import screen reads it.
#include "app/storage/known_hosts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vh::app::LocalKnownHosts hosts = vh::app::parse_known_hosts(text);
    for (const auto& entry : hosts.entries) {
        if (entry.host.empty() || entry.fingerprint.rfind("SHA256:", 0) != 0)
            std::abort();
    }
    return 0;
}
