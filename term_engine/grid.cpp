#include "term_engine/grid.h"

#include <algorithm>

namespace vh::term {

void Row::set_wraps(bool on)
{
    if (m_cells.empty())
        return;
    if (on)
        m_cells.back().flags |= CellFlags::Wrapline;
    else
        m_cells.back().flags &= ~CellFlags::Wrapline;
}

std::u32string_view Row::zero_width(size_t column) const
{
    for (const auto& z : m_zero_width)
        if (z.column == column)
            return z.chars;
    return {};
}

void Row::push_zero_width(size_t column, char32_t c)
{
    // A handful of combining marks per cell is plenty; more is a flood from a hostile stream.
    constexpr size_t max_zero_width_per_cell = 16;
    auto it = std::lower_bound(m_zero_width.begin(), m_zero_width.end(), column,
                               [](const ZeroWidth& z, size_t col) { return z.column < col; });
    if (it == m_zero_width.end() || it->column != column)
        it = m_zero_width.insert(it, ZeroWidth{uint16_t(column), {}});
    if (it->chars.size() < max_zero_width_per_cell)
        it->chars.push_back(c);
    m_cells[column].flags |= CellFlags::HasZeroWidth;
}

void Row::drop_zero_width(size_t column)
{
    std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column == column; });
    if (column < m_cells.size())
        m_cells[column].flags &= ~CellFlags::HasZeroWidth;
}

void Row::drop_zero_width_from(size_t column)
{
    std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column >= column; });
}

void Row::reset(size_t from, size_t to, const Cell& blank)
{
    to = std::min(to, m_cells.size());
    if (from >= to)
        return;
    std::fill(m_cells.begin() + ptrdiff_t(from), m_cells.begin() + ptrdiff_t(to), blank);
    if (!m_zero_width.empty())
        std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column >= from && z.column < to; });
}

void Row::resize(size_t columns, const Cell& blank)
{
    if (columns < m_cells.size())
        drop_zero_width_from(columns);
    m_cells.resize(columns, blank);
}

size_t Row::occupied() const
{
    size_t n = m_cells.size();
    while (n > 0 && m_cells[n - 1].is_empty())
        --n;
    return n;
}

Grid::Grid(size_t columns, size_t screen_lines, size_t max_history)
    : m_columns(std::max<size_t>(columns, 1)), m_screen_lines(std::max<size_t>(screen_lines, 1)),
      m_max_history(max_history)
{
    m_rows.reserve(m_screen_lines);
    for (size_t i = 0; i < m_screen_lines; ++i)
        m_rows.emplace_back(m_columns, Cell{});
}

void Grid::normalize()
{
    if (m_start == 0)
        return;
    std::rotate(m_rows.begin(), m_rows.begin() + ptrdiff_t(m_start), m_rows.end());
    m_start = 0;
}

size_t Grid::scroll_up(size_t top, size_t bottom, size_t n, const Cell& blank, bool into_history)
{
    bottom = std::min(bottom, m_screen_lines);
    if (top >= bottom || n == 0)
        return 0;
    n = std::min(n, bottom - top);

    if (top == 0 && bottom == m_screen_lines && (into_history || history_size() == 0)) {
        // Whole screen: rotate the ring instead of moving rows.
        size_t entered = 0;
        for (size_t i = 0; i < n; ++i) {
            if (into_history && history_size() < m_max_history) {
                normalize();
                m_rows.emplace_back(m_columns, blank);
            } else {
                // The oldest line (top of the history, or of the screen without one) is recycled.
                m_start = m_start + 1 == m_rows.size() ? 0 : m_start + 1;
                (*this)[bottommost_line()].reset(blank);
            }
            if (into_history && m_max_history > 0)
                ++entered;
        }
        return entered;
    }

    for (size_t i = top; i + n < bottom; ++i)
        std::swap((*this)[int32_t(i)], (*this)[int32_t(i + n)]);
    for (size_t i = bottom - n; i < bottom; ++i)
        (*this)[int32_t(i)].reset(blank);
    return 0;
}

void Grid::scroll_down(size_t top, size_t bottom, size_t n, const Cell& blank)
{
    bottom = std::min(bottom, m_screen_lines);
    if (top >= bottom || n == 0)
        return;
    n = std::min(n, bottom - top);
    for (size_t i = bottom; i-- > top + n;)
        std::swap((*this)[int32_t(i)], (*this)[int32_t(i - n)]);
    for (size_t i = top; i < top + n; ++i)
        (*this)[int32_t(i)].reset(blank);
}

void Grid::clear_history()
{
    size_t h = history_size();
    if (h == 0)
        return;
    normalize();
    m_rows.erase(m_rows.begin(), m_rows.begin() + ptrdiff_t(h));
    // Give the memory of the dropped lines back; the history regrows on demand.
    m_rows.shrink_to_fit();
}

void Grid::set_max_history(size_t lines)
{
    m_max_history = lines;
    if (history_size() > lines) {
        normalize();
        m_rows.erase(m_rows.begin(), m_rows.begin() + ptrdiff_t(history_size() - lines));
    }
}

std::vector<Row> Grid::take_rows()
{
    normalize();
    std::vector<Row> out = std::move(m_rows);
    m_rows.clear();
    return out;
}

void Grid::assign(std::vector<Row> rows, size_t columns, size_t screen_lines)
{
    screen_lines = std::max<size_t>(screen_lines, 1);
    columns = std::max<size_t>(columns, 1);
    while (rows.size() < screen_lines)
        rows.emplace_back(columns, Cell{});
    m_rows = std::move(rows);
    m_start = 0;
    m_columns = columns;
    m_screen_lines = screen_lines;
    if (history_size() > m_max_history)
        m_rows.erase(m_rows.begin(), m_rows.begin() + ptrdiff_t(history_size() - m_max_history));
}

void Grid::resize_plain(size_t columns, size_t screen_lines, const Cell& blank)
{
    columns = std::max<size_t>(columns, 1);
    screen_lines = std::max<size_t>(screen_lines, 1);
    std::vector<Row> rows = take_rows();
    for (auto& r : rows) {
        r.set_wraps(false);
        r.resize(columns, blank);
    }
    // Lines are added or cut at the bottom; the caller scrolls first when the cursor must stay visible.
    if (screen_lines > m_screen_lines)
        for (size_t i = m_screen_lines; i < screen_lines; ++i)
            rows.emplace_back(columns, blank);
    else
        rows.resize(rows.size() - (m_screen_lines - screen_lines));
    assign(std::move(rows), columns, screen_lines);
}

} // namespace vh::term
