// The application's command palette content: the root page's ten commands, the host, snippet and theme pickers,
// and the footer hint rows. The palette itself (dialog, field, matching, page stack) is the widget library's.
#pragma once

#include "app/palette/palette_item.h"
#include "app/theme/theme.h"
#include "primitives/cmdk/cmdk.h"

#include <string>
#include <vector>

namespace vh::app {

struct FooterHint {
    std::string label;
    std::string key;
};

// The palette state with the root page's items, look and footer.
primitives::Cmdk command_palette_root_items();
primitives::CmdkPage open_hosts_picker();
primitives::CmdkPage open_snippets_picker();
primitives::CmdkPage open_cmdk_themes();

ui::AnyElement render_footer_hints(const std::vector<FooterHint>& hints, ui::App& app);
std::vector<FooterHint> snippet_footer_hints(bool highlighted_is_template);

// Makes the theme on screen the committed one too, so a later leave of the theme page keeps it.
void commit_app_theme(ui::App& app, std::shared_ptr<const Theme> theme);

// Creates the palette, installs it as `CmdkGlobal` (which registers the toggle action) and points the three
// picker slots of `GlobalActionTargets` at it. The set-up calls it once the global action targets exist.
ui::Entity<primitives::Cmdk> install_app_palette(ui::App& app);

} // namespace vh::app
