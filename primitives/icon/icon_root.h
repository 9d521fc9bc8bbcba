// Where icons live among the assets: a process-wide root folder ("icons" unless the application sets another) and
// the rule that turns an icon name into an asset path.
#pragma once

#include <string>
#include <string_view>

namespace vh::primitives {

void set_icon_root(std::string root);
std::string icon_root();
// Both texts lose their leading and trailing forward slashes; ".svg" is added unless the name already ends with
// exactly ".svg"; an empty root gives the name alone.
std::string icon_path(std::string_view root, std::string_view name);

} // namespace vh::primitives
