// The text printed on the key cap of one key name of a keystroke ("secondary-shift-z" has three): symbols for a
// few modifiers and keys, otherwise the name with its first character upper-cased.
#pragma once

#include <string>
#include <string_view>

namespace vh::app {

std::string key_display_text(std::string_view key_name);
// The first character in full upper case (ß gives SS), the rest unchanged; invalid UTF-8 stays as it is.
std::string capitalize_first(std::string_view text);

} // namespace vh::app
