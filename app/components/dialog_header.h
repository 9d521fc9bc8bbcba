// The block every application dialog opens with: an icon on a tinted square badge, the title and an optional
// muted description. Also the hook by which a confirmation dialog answers "not confirmed" when it is dismissed.
#pragma once

#include "app/theme/theme.h"
#include "ui/div.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vh::app {

// The same row with the caller's element in the badge's place (a host's own icon, say).
ui::Div dialog_header_with(ui::AnyElement leading, std::string title, std::string description, ui::App& app);
ui::Div dialog_header(std::string_view icon, const Rgba& badge, const Rgba& icon_colour, std::string title,
                      std::string description, ui::App& app);

} // namespace vh::app
