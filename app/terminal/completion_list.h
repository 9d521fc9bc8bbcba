// The completion popup a terminal view shows under (or over) the cursor: where it goes and how tall it is, its
// rows, and each row's icon from the Fig specs' icon vocabulary. The view owns the suggestions and the keys.
#pragma once

#include "terminal_ui/view/terminal_view.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

inline constexpr float completion_row_height = 24;
inline constexpr float completion_description_height = 28;
inline constexpr float completion_max_width = 320;

struct CompletionGeometry {
    size_t selected = 0;   // clamped
    size_t rows = 1;       // rows shown at once
    float x = 0, y = 0, width = 0;
    float list_height = 0; // L'
    float total_height = 0;
    bool above = false;
    std::optional<std::string> description;
};
CompletionGeometry completion_geometry(const term_ui::CompletionListProps& props);

// The name in "fig://icon?type=NAME" when it is one of the built-in icons.
std::optional<std::string> fig_icon_name(std::string_view icon);
// The percent-decoded value of `name` in a query text.
std::optional<std::string> fig_icon_query_param(std::string_view query, std::string_view name);

// What a row's icon is drawn as.
struct SuggestionIcon {
    enum class Kind : uint8_t { Glyph, Folder, Badge, Asset, Text, DataImage };
    Kind kind = Kind::Glyph;
    std::string text;  // the glyph, badge letter or text; the asset path; the data address
    uint32_t rgb = 0;  // the box's fill for Glyph and Badge
    bool badge_colour_given = false;
};
// `colours`: the kinds' colours as 0xRRGGBB (command, option, arg, file/folder, other).
struct KindColours {
    uint32_t command = 0, option = 0, arg = 0, file = 0, other = 0;
};
SuggestionIcon suggestion_icon_spec(const term_ui::CompletionItem& item, const KindColours& colours);
// Where the program keeps the picture of a web address a spec names: "icons/fig/remote/", the address with every
// character but an ASCII letter or digit made "_", a dot and the extension of its last path segment (png, svg, ico,
// jpg, jpeg or webp; any other, or none, gives png).
std::string remote_icon_asset_path(std::string_view address);
// Black on light fills (luminance over 0.6), else white.
bool glyph_text_is_black(uint32_t rgb);

// The list's scroll place lives in the window's state while the popup shows; the wheel and the scrollbar move it.
ui::AnyElement render_completion_list(const term_ui::CompletionListProps& props, ui::Window& window, ui::App& app);

} // namespace vh::app
