// libFuzzer target: an events-stream body split into chunks as the network might deliver it, through the line
// reader and the event builder. The first byte sets the chunk size.
#include "app/sync/sse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace vh::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    std::span<const uint8_t> body(data + 1, size - 1);
    SseLineReader reader;
    SseEventBuilder builder;
    auto take = [&](std::optional<vh::Result<std::string>> line) {
        if (!line)
            return false;
        if (*line) {
            if ((*line)->size() > max_sse_line_bytes)
                std::abort();
            auto event = builder.feed_sse_line(**line);
            if (event && *event && (*event)->data.size() > max_sse_event_bytes)
                std::abort();
        }
        return true;
    };
    for (size_t at = 0; at < body.size(); at += chunk) {
        reader.feed(body.subspan(at, std::min(chunk, body.size() - at)));
        while (take(reader.next_line())) {
        }
    }
    take(reader.finish());
    return 0;
}
