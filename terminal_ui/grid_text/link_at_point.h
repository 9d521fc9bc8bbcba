// The link under a cell of the viewport: the logical (wrapped) line around the cell is read from the grid,
// handed to the link finder with the view's working directory, and the link's span mapped back to rows.
#pragma once

#include "terminal_ui/grid_text/grid_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::term_ui {

struct HoveredLink {
    std::vector<RowSpan> ranges; // viewport row, first and last column, per row the link covers
    std::string target;
    friend bool operator==(const HoveredLink&, const HoveredLink&) = default;
};

// Path candidates are checked on the file system while the terminal lock is held.
std::optional<HoveredLink> link_at_point(RuntimeShared& shared, std::optional<std::string_view> working_directory,
                                         size_t column, int64_t viewport_row);

} // namespace vh::term_ui
