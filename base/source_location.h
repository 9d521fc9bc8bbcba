// The caller's source location for fatal messages. std::source_location where the standard library offers it; clang
// 14 with this system's library does not (the terminal fuzz build uses it), and gets one that names no place.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace vh {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
    static constexpr SourceLocation current() noexcept { return {}; }
    constexpr const char* file_name() const noexcept { return "?"; }
    constexpr const char* function_name() const noexcept { return "?"; }
    constexpr uint_least32_t line() const noexcept { return 0; }
};
#endif

} // namespace vh
