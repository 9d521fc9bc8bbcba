// Time for the UI: a monotonic Instant read from an injectable clock, so tests can run on virtual time.
#pragma once

#include <chrono>

namespace vh::ui {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

using namespace std::chrono_literals;

inline double to_seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace vh::ui
