// Recognises a chunk of terminal output that erases the screen and then only moves the cursor home after a line
// break. Pure; used by the terminal runtime to drop history after a clear.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vh::core {

bool is_clear_screen_only(std::span<const uint8_t> chunk);
bool is_clear_screen_only(std::string_view chunk);

} // namespace vh::core
