#include "terminal_ui/grid_text/grid_text.h"

#include "terminal_ui/text/text_utils.h"

#include <algorithm>

namespace vh::term_ui {

namespace {

bool line_in_grid(const term::Grid& grid, int64_t line)
{
    int64_t screen = int64_t(grid.screen_lines());
    int64_t total = int64_t(grid.total_lines());
    if (screen == 0 || total == 0 || screen > INT32_MAX || total > INT32_MAX)
        return false;
    return line >= screen - total && line < screen;
}

char32_t cell_char(const term::Cell& cell)
{
    if (cell.has(term::CellFlags::WideCharSpacer) && !cell.has(term::CellFlags::LeadingWideCharSpacer))
        return SPACER_MARK;
    if (cell.has(term::CellFlags::Hidden) || cell.has(term::CellFlags::LeadingWideCharSpacer))
        return U' ';
    char32_t c = cell.ch;
    if (c == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return U' ';
    return c;
}

bool is_space_or_spacer(char32_t c) { return c == SPACER_MARK || is_white_space(c); }

} // namespace

std::optional<std::vector<char32_t>> grid_row_chars(const term::Grid& grid, int32_t line, size_t width)
{
    if (!line_in_grid(grid, line))
        return std::nullopt;
    std::vector<char32_t> chars(width, U' ');
    const auto& row = grid[line];
    size_t n = std::min({ grid.columns(), width, row.size() });
    for (size_t c = 0; c < n; ++c)
        chars[c] = cell_char(row[c]);
    return chars;
}

std::optional<bool> grid_row_wraps(const term::Grid& grid, int32_t line, size_t width)
{
    if (!line_in_grid(grid, line))
        return std::nullopt;
    size_t n = std::min(grid.columns(), width);
    const auto& row = grid[line];
    if (n == 0 || n > row.size())
        return std::nullopt;
    return row[n - 1].has(term::CellFlags::Wrapline);
}

std::optional<size_t> grid_row_content_len(const term::Grid& grid, int32_t line, size_t width)
{
    auto chars = grid_row_chars(grid, line, width);
    if (!chars)
        return std::nullopt;
    size_t len = chars->size();
    while (len > 0 && is_space_or_spacer((*chars)[len - 1]))
        --len;
    return len;
}

std::vector<char32_t> grid_row_chars_or_blank(RuntimeShared& shared, uint64_t row, size_t width)
{
    auto guard = shared.term_lock.lock();
    int64_t line = int64_t(row) - int64_t(shared.term.display_offset());
    if (row > uint64_t(INT32_MAX) || line < INT32_MIN)
        return std::vector<char32_t>(width, U' ');
    auto chars = grid_row_chars(shared.term.grid(), int32_t(line), width);
    return chars ? std::move(*chars) : std::vector<char32_t>(width, U' ');
}

std::string grid_row_text(RuntimeShared& shared, uint64_t row)
{
    size_t width;
    {
        auto guard = shared.term_lock.lock();
        width = std::max<size_t>(shared.term.columns(), 1);
    }
    std::string out;
    for (char32_t c : grid_row_chars_or_blank(shared, row, width))
        if (c != SPACER_MARK)
            append_utf8(out, c);
    return out;
}

std::optional<std::string> grid_text_between(RuntimeShared& shared, ViewportPoint a, ViewportPoint b)
{
    if (b.row < a.row || (b.row == a.row && b.column < a.column))
        std::swap(a, b);
    size_t width;
    {
        auto guard = shared.term_lock.lock();
        width = std::max<size_t>(shared.term.columns(), 1);
    }
    size_t last_column = std::min(b.column, width - 1);
    std::vector<std::string> rows;
    for (uint64_t row = a.row; row <= b.row; ++row) {
        auto chars = grid_row_chars_or_blank(shared, row, width);
        size_t from = row == a.row ? a.column : 0;
        size_t to = row == b.row ? last_column : width - 1;
        if (from > to)
            continue;
        std::vector<char32_t> taken;
        for (size_t c = from; c <= to && c < chars.size(); ++c)
            if (chars[c] != SPACER_MARK)
                taken.push_back(chars[c]);
        bool all_blank = std::all_of(taken.begin(), taken.end(), [](char32_t c) { return is_white_space(c); });
        if (!all_blank)
            while (!taken.empty() && is_white_space(taken.back()))
                taken.pop_back();
        rows.push_back(to_utf8(taken));
        if (row == b.row)
            break;
    }
    if (rows.empty())
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += rows[i];
    }
    return out;
}

std::optional<std::vector<RowSpan>> wrapped_span_rows(int32_t first_line, uint64_t display_offset, size_t width,
                                                      size_t first_index, size_t last_index)
{
    if (width == 0 || last_index < first_index)
        return std::nullopt;
    std::vector<RowSpan> spans;
    size_t first_row = first_index / width, last_row = last_index / width;
    for (size_t i = first_row; i <= last_row; ++i) {
        int64_t row = int64_t(first_line) + int64_t(i) + int64_t(display_offset);
        if (row > INT32_MAX)
            return std::nullopt;
        if (row < 0)
            continue;
        spans.push_back({ row, i == first_row ? first_index % width : 0, i == last_row ? last_index % width : width - 1 });
    }
    if (spans.empty())
        return std::nullopt;
    return spans;
}

std::optional<std::vector<RowSpan>> input_span_rows(const term::Grid& grid, int32_t first_line, int32_t last_line,
                                                    size_t start_column, int32_t cursor_line, size_t cursor_column,
                                                    size_t width)
{
    if (last_line < first_line)
        return std::nullopt;
    std::vector<RowSpan> spans;
    for (int32_t line = first_line; line <= last_line; ++line) {
        if (line < 0 || !line_in_grid(grid, line))
            return std::nullopt;
        size_t start = line == first_line ? std::min(start_column, width) : 0;
        size_t end = std::min(grid_row_content_len(grid, line, width).value_or(0), width);
        if (line == cursor_line && end < std::min(cursor_column, width))
            end = std::min(cursor_column, width);
        if (line != last_line && grid_row_wraps(grid, line, width).value_or(false))
            end = width;
        end = std::max(end, start);
        spans.push_back({ line, start, end });
    }
    return spans;
}

term::Point cursor_point_locked(RuntimeShared& shared)
{
    auto guard = shared.term_lock.lock();
    return shared.term.cursor_point();
}

std::optional<TypedCommand> typed_command_text(RuntimeShared& shared, size_t width,
                                               const std::vector<term::Point>& marks_in)
{
    if (marks_in.empty())
        return std::nullopt;
    width = std::max<size_t>(width, 1);
    term::Point cursor = cursor_point_locked(shared);
    auto guard = shared.term_lock.lock();
    const auto& grid = shared.term.grid();
    if (grid.total_lines() == 0 || grid.screen_lines() == 0 || grid.total_lines() > INT32_MAX)
        return std::nullopt;

    std::vector<term::Point> marks;
    for (const auto& m : marks_in)
        if (m.column <= width && line_in_grid(grid, m.line))
            marks.push_back(m);
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    if (marks.empty() || cursor < marks.front())
        return std::nullopt;

    int32_t bottom = int32_t(grid.screen_lines()) - 1;
    std::vector<char32_t> text;
    std::optional<size_t> cursor_index;
    bool first_segment = true;
    for (size_t i = 0; i < marks.size(); ++i) {
        const auto& mark = marks[i];
        bool last_mark = i + 1 == marks.size();
        int32_t last_line;
        if (!last_mark) {
            last_line = marks[i + 1].line - 1;
            if (last_line < mark.line)
                continue;
        } else {
            last_line = std::max(mark.line, cursor.line);
            while (last_line < bottom && grid_row_wraps(grid, last_line, width).value_or(false))
                ++last_line;
        }
        auto content = grid_row_content_len(grid, last_line, width);
        if (!content)
            continue;
        size_t end = *content;
        if (last_mark && last_line == cursor.line)
            end = std::max(end, std::min(cursor.column, width));
        if (last_line == mark.line && end < mark.column)
            continue;

        if (!first_segment)
            text.push_back(U'\n');
        first_segment = false;
        for (int32_t line = mark.line; line <= last_line; ++line) {
            auto chars = grid_row_chars(grid, line, width);
            if (!chars)
                return std::nullopt;
            size_t from = line == mark.line ? std::min(mark.column, width) : 0;
            size_t to = line == last_line ? end : width;
            for (size_t c = from; c < to && c < chars->size(); ++c) {
                if (!cursor_index && line == cursor.line && c == cursor.column)
                    cursor_index = text.size();
                if ((*chars)[c] != SPACER_MARK)
                    text.push_back((*chars)[c]);
            }
            if (!cursor_index && line == cursor.line && cursor.column == to)
                cursor_index = text.size();
            if (line != last_line && !grid_row_wraps(grid, line, width).value_or(false))
                text.push_back(U'\n');
        }
    }
    if (first_segment)
        return std::nullopt;
    return TypedCommand { to_utf8(text), cursor_index.value_or(text.size()) };
}

} // namespace vh::term_ui
