// libFuzzer target: a program's output through the shell-integration OSC interceptor, fed once whole and once in
// chunks whose size the first byte sets. A sequence split over reads must be seen whole, so both feeds must pass the
// same bytes on to the engine and take out the same number of events.
#include "terminal_ui/osc/osc_interceptor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace vh::term_ui;

namespace {

void collect(const std::vector<InterceptedItem>& items, std::vector<uint8_t>& passed, size_t& events)
{
    for (const auto& item : items) {
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&item))
            passed.insert(passed.end(), bytes->begin(), bytes->end());
        else
            ++events;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 32;
    std::span<const uint8_t> body(data + 1, size - 1);

    std::vector<uint8_t> whole_passed, split_passed;
    size_t whole_events = 0, split_events = 0;
    OscInterceptor whole, split;
    collect(whole.feed(body), whole_passed, whole_events);
    for (size_t at = 0; at < body.size(); at += chunk)
        collect(split.feed(body.subspan(at, std::min(chunk, body.size() - at))), split_passed, split_events);
    if (whole_passed != split_passed || whole_events != split_events || whole.state() != split.state())
        std::abort();
    (void)parse_osc_payload(body);
    return 0;
}
