// The grid: screen rows plus the history above them, kept in a ring so scrolling moves no cells.
// Owned by the Terminal (one for the main screen, one for the alternate screen); read it under the terminal lock.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "term_engine/cell.h"

namespace vh::term {

// A grid point: lines run from -history_size() to screen_lines()-1, columns from 0.
struct Point {
    int32_t line = 0;
    size_t column = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr std::strong_ordering operator<=>(const Point& a, const Point& b)
    {
        if (auto c = a.line <=> b.line; c != 0)
            return c;
        return a.column <=> b.column;
    }
};

// Combining (zero-width) characters attached to one cell of a row.
struct ZeroWidth {
    uint16_t column = 0;
    std::u32string chars;
    friend bool operator==(const ZeroWidth&, const ZeroWidth&) = default;
};

// Spare buffers of the history, by capacity class, so that rows scrolling through a full history reuse
// the buffers of the rows it drops instead of going through the allocator for each line.
template <typename T, size_t ClassSize>
class BufferPool {
public:
    // An empty buffer with room for at least n elements (its capacity rounded up to the class size).
    std::vector<T> take(size_t n);
    void give(std::vector<T> buffer);

private:
    static constexpr size_t max_per_class = 32;
    std::vector<std::vector<std::vector<T>>> m_classes;
};

struct HistoryPools {
    BufferPool<Cell, 16> cells;
    BufferPool<uint8_t, 64> bytes;
    std::vector<uint8_t> scratch; // characters of the row being packed
};

// One line of cells. Screen rows store every column. Rows in the history are stored compactly: trailing
// blank cells are dropped, and a row of 8-bit characters without combining marks is packed into one
// byte per cell plus its runs of attributes, which keeps a long history small and cheap to write.
// Reading a dropped column gives a blank cell; any write access first brings the row back to full width.
class Row {
public:
    Row() = default;
    Row(size_t columns, const Cell& blank) : m_cells(columns, blank), m_columns(uint32_t(columns)) {}

    size_t size() const { return m_columns; }
    Cell& operator[](size_t c)
    {
        if (m_cells.size() != m_columns) [[unlikely]]
            expand();
        return m_cells[c];
    }
    // Cells are read by value: a packed row has no Cell objects to refer to.
    Cell operator[](size_t c) const
    {
        if (m_packed_cells == 0) [[likely]]
            return c < m_cells.size() ? m_cells[c] : blank_cell;
        return packed_cell(c);
    }
    std::span<Cell> cells()
    {
        expand();
        return m_cells;
    }
    Cell* data()
    {
        if (m_cells.size() != m_columns) [[unlikely]]
            expand();
        return m_cells.data();
    }
    // Cells actually stored: all columns for a screen row, fewer for a compact history row.
    size_t stored() const { return m_packed_cells != 0 ? m_packed_cells : m_cells.size(); }
    bool is_compact() const { return stored() != m_columns || m_packed_cells != 0; }
    bool is_packed() const { return m_packed_cells != 0; }
    // Bytes of cell storage this row holds (for memory accounting).
    size_t storage_bytes() const { return m_cells.capacity() * sizeof(Cell) + m_packed.capacity(); }

    // The row continues on the next one (the wrap flag of its last cell).
    bool wraps() const
    {
        return m_columns != 0 && stored() == m_columns && (*this)[m_columns - 1].has(CellFlags::Wrapline);
    }
    void set_wraps(bool on);

    // Zero-width characters of a cell (empty when it has none).
    std::u32string_view zero_width(size_t column) const;
    void push_zero_width(size_t column, char32_t c);
    void drop_zero_width(size_t column);
    const std::vector<ZeroWidth>& zero_width_list() const { return m_zero_width; }

    // Whether no cell from `column` on is stored: they all read as the default blank cell and hold no
    // wide halves or combining marks, so a run written there needs no repairs.
    bool unstored_from(size_t column) const { return m_packed_cells == 0 && m_cells.size() <= column; }
    // Writes n printable ASCII characters with the attributes of `templ` from `column` on, where
    // unstored_from(column) holds. The cells are appended, so the blank tail is never written first.
    void append_ascii(size_t column, const Cell& templ, const uint8_t* bytes, size_t n);

    // Resets columns [from, to) to the blank cell.
    void reset(size_t from, size_t to, const Cell& blank);
    void reset(const Cell& blank) { reset(0, m_columns, blank); }
    // Sets every column to `cell` (reading as reset(cell) would). A character of 8 bits is stored packed, one
    // byte per column, so filling a screen costs bytes, not cells, and the row enters the history as it is.
    void fill(const Cell& cell, HistoryPools* pools = nullptr);
    void resize(size_t columns, const Cell& blank);
    // Number of columns up to the last cell that is not empty.
    size_t occupied() const;
    bool is_blank() const { return occupied() == 0; }

    // Stores the row compactly (it is entering the history).
    void compact();
    // Stores every column as a Cell again.
    void expand();
    // Moves this full screen row into the history in compact form. Its full-width buffer goes to
    // `recycled`, which becomes a blank row of the same width; the buffers `recycled` held before are
    // reused for the compact form, so a full history scrolls without allocating.
    void retire_into(Row& recycled, const Cell& blank, HistoryPools& pools);

    friend bool operator==(const Row& a, const Row& b);

private:
    static const Cell blank_cell;
    void drop_zero_width_from(size_t column);
    size_t cells_to_keep() const;
    // Start of the trailing empty cells; `pristine` tells whether they are all the default cell.
    size_t trailing_blanks_start(bool& pristine) const;
    Cell packed_cell(size_t c) const;
    // Packs the first n cells of m_cells when they allow it; returns whether it did.
    bool pack(size_t n, HistoryPools* pools);

    std::vector<Cell> m_cells;            // empty while the row is packed
    std::vector<uint8_t> m_packed;        // packed row: one byte per cell, then the attribute runs
    std::vector<ZeroWidth> m_zero_width;  // sorted by column; empty for nearly every row
    uint32_t m_columns = 0;
    uint16_t m_packed_cells = 0;          // cells in the packed form (0: not packed)
    uint16_t m_packed_runs = 0;
};

// Rows of one screen plus its history. Line 0 is the top screen line.
class Grid {
public:
    Grid(size_t columns, size_t screen_lines, size_t max_history);

    size_t columns() const { return m_columns; }
    size_t screen_lines() const { return m_screen_lines; }
    size_t history_size() const { return m_rows.size() - m_screen_lines; }
    size_t max_history() const { return m_max_history; }
    // All stored lines: history plus screen.
    size_t total_lines() const { return m_rows.size(); }
    int32_t topmost_line() const { return -int32_t(history_size()); }
    int32_t bottommost_line() const { return int32_t(m_screen_lines) - 1; }
    bool contains_line(int32_t line) const { return line >= topmost_line() && line <= bottommost_line(); }

    Row& operator[](int32_t line) { return m_rows[physical(line)]; }
    const Row& operator[](int32_t line) const { return m_rows[physical(line)]; }

    // Row::fill of a line, its buffer taken from the history's pools.
    void fill_line(int32_t line, const Cell& cell) { (*this)[line].fill(cell, &m_pools); }

    // Scrolls the region [top, bottom) up by n lines. When the region starts at the top of the screen and
    // `into_history` is set, the lines that leave it go into the history. New lines take `blank`.
    // Returns how many lines entered the history.
    size_t scroll_up(size_t top, size_t bottom, size_t n, const Cell& blank, bool into_history);
    // Scrolls the region [top, bottom) down by n lines (new lines at the top).
    void scroll_down(size_t top, size_t bottom, size_t n, const Cell& blank);

    void clear_history();
    void set_max_history(size_t lines);

    // Resize without reflow: rows are cut or padded, lines are added at or removed from the bottom.
    void resize_plain(size_t columns, size_t screen_lines, const Cell& blank);

    // Replaces all lines (oldest first) and the screen size; used by reflow.
    void assign(std::vector<Row> rows, size_t columns, size_t screen_lines);
    // Moves all lines out, oldest first, leaving the grid empty until assign().
    std::vector<Row> take_rows();

private:
    size_t physical(int32_t line) const
    {
        size_t logical = size_t(int64_t(history_size()) + line);
        size_t p = m_start + logical;
        return p >= m_rows.size() ? p - m_rows.size() : p;
    }
    void normalize();

    HistoryPools m_pools;
    std::vector<Row> m_rows; // ring of all lines; grows until the history is full, then rotates
    size_t m_start = 0;      // physical index of the oldest line
    size_t m_columns;
    size_t m_screen_lines;
    size_t m_max_history;
};

} // namespace vh::term
