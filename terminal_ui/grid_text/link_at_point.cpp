#include "terminal_ui/grid_text/link_at_point.h"

#include "terminal_ui/links/links.h"

namespace vh::term_ui {

std::optional<HoveredLink> link_at_point(RuntimeShared& shared, std::optional<std::string_view> working_directory,
                                         size_t column, int64_t viewport_row)
{
    auto guard = shared.term_lock.lock();
    const auto& term = shared.term;
    const auto& grid = term.grid();
    size_t width = std::max<size_t>(term.columns(), 1);
    uint64_t offset = term.display_offset();
    if (column >= width)
        return std::nullopt;
    int64_t line = viewport_row - int64_t(offset);
    int64_t screen = int64_t(grid.screen_lines()), total = int64_t(grid.total_lines());
    if (line < INT32_MIN || line > INT32_MAX || screen == 0 || total == 0 || screen > INT32_MAX
        || total > INT32_MAX || line < screen - total || line >= screen)
        return std::nullopt;

    int32_t first = int32_t(line);
    while (first > grid.topmost_line() && grid_row_wraps(grid, first - 1, width).value_or(false))
        --first;
    int32_t last = int32_t(line);
    while (last < grid.bottommost_line() && grid_row_wraps(grid, last, width).value_or(false))
        ++last;

    std::vector<char32_t> joined;
    joined.reserve(size_t(last - first + 1) * width);
    for (int32_t l = first; l <= last; ++l) {
        auto chars = grid_row_chars(grid, l, width);
        if (!chars)
            return std::nullopt;
        for (char32_t c : *chars)
            joined.push_back(c == SPACER_MARK ? U' ' : c);
    }
    size_t index = size_t(line - first) * width + column;
    auto link = find_terminal_links(joined, index, working_directory);
    if (!link)
        return std::nullopt;
    auto ranges = wrapped_span_rows(first, offset, width, link->start_column, link->end_column);
    if (!ranges)
        return std::nullopt;
    return HoveredLink { std::move(*ranges), std::move(link->target) };
}

} // namespace vh::term_ui
