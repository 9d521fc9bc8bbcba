#include "term_engine/grid.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vh::term {

const Cell Row::blank_cell{};

namespace {

// One attribute run of a packed row: the colours and flags of the cells from `start` on.
struct PackedRun {
    uint16_t start;
    CellFlags flags;
    Color fg;
    Color bg;
};
static_assert(sizeof(PackedRun) == 12);

// The attribute part of a cell (everything after the character), compared as bytes.
constexpr size_t attr_offset = offsetof(Cell, fg);
constexpr size_t attr_size = sizeof(Cell) - attr_offset;
static_assert(offsetof(Cell, ch) == 0 && attr_offset == 4);

// The attribute bytes of a cell as two integers, so that runs are found with plain compares.
struct Attributes {
    uint64_t a;
    uint32_t b;
    friend bool operator==(const Attributes&, const Attributes&) = default;
};

[[maybe_unused]] Attributes attributes_of(const Cell& cell)
{
    Attributes out;
    const char* p = reinterpret_cast<const char*>(&cell) + attr_offset;
    std::memcpy(&out.a, p, 8);
    std::memcpy(&out.b, p + 8, 4);
    return out;
}

} // namespace

template <typename T, size_t ClassSize>
std::vector<T> BufferPool<T, ClassSize>::take(size_t n)
{
    if (n == 0)
        return {};
    const size_t cls = (n + ClassSize - 1) / ClassSize;
    std::vector<T> out;
    if (cls < m_classes.size() && !m_classes[cls].empty()) {
        out = std::move(m_classes[cls].back());
        m_classes[cls].pop_back();
        out.clear();
    } else {
        out.reserve(cls * ClassSize);
    }
    return out;
}

template <typename T, size_t ClassSize>
void BufferPool<T, ClassSize>::give(std::vector<T> buffer)
{
    const size_t cap = buffer.capacity();
    // Buffers of other sizes (a row compacted in one go, an odd width) go back to the allocator.
    if (cap == 0 || cap % ClassSize != 0)
        return;
    const size_t cls = cap / ClassSize;
    if (cls >= m_classes.size())
        m_classes.resize(cls + 1);
    if (m_classes[cls].size() < max_per_class)
        m_classes[cls].push_back(std::move(buffer));
}

template class BufferPool<Cell, 16>;
template class BufferPool<uint8_t, 64>;

void Row::set_wraps(bool on)
{
    if (m_columns == 0)
        return;
    if (on)
        (*this)[m_columns - 1].flags |= CellFlags::Wrapline;
    else if (wraps())
        (*this)[m_columns - 1].flags &= ~CellFlags::Wrapline;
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
    Cell& cell = (*this)[column];
    auto it = std::lower_bound(m_zero_width.begin(), m_zero_width.end(), column,
                               [](const ZeroWidth& z, size_t col) { return z.column < col; });
    if (it == m_zero_width.end() || it->column != column)
        it = m_zero_width.insert(it, ZeroWidth{uint16_t(column), {}});
    if (it->chars.size() < max_zero_width_per_cell)
        it->chars.push_back(c);
    cell.flags |= CellFlags::HasZeroWidth;
}

void Row::drop_zero_width(size_t column)
{
    std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column == column; });
    // A packed row has no marks, and a dropped column has no flags to clear.
    if (column < m_cells.size())
        m_cells[column].flags &= ~CellFlags::HasZeroWidth;
}

void Row::drop_zero_width_from(size_t column)
{
    std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column >= column; });
}

namespace {

// Makes the cells of an ASCII run on the fly, so that appending them writes each cell once.
struct AsciiCells {
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cell*;
    using reference = Cell;

    const uint8_t* p;
    Cell templ;

    Cell operator*() const
    {
        Cell c = templ;
        c.ch = *p;
        return c;
    }
    AsciiCells& operator++()
    {
        ++p;
        return *this;
    }
    AsciiCells operator++(int)
    {
        AsciiCells t = *this;
        ++p;
        return t;
    }
    friend bool operator==(const AsciiCells& a, const AsciiCells& b) { return a.p == b.p; }
};

// Copies of one cell, made on the fly: appending through it keeps the cell in a register (filling with a
// cell passed by reference reloads it for every store).
struct RepeatedCell {
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cell*;
    using reference = Cell;

    size_t i;
    Cell cell;

    Cell operator*() const { return cell; }
    RepeatedCell& operator++()
    {
        ++i;
        return *this;
    }
    RepeatedCell operator++(int)
    {
        RepeatedCell t = *this;
        ++i;
        return t;
    }
    friend bool operator==(const RepeatedCell& a, const RepeatedCell& b) { return a.i == b.i; }
};

void append_cells(std::vector<Cell>& cells, size_t n, const Cell& cell)
{
    cells.insert(cells.end(), RepeatedCell{0, cell}, RepeatedCell{n, cell});
}

} // namespace

void Row::append_ascii(size_t column, const Cell& templ, const uint8_t* bytes, size_t n)
{
    if (m_cells.capacity() < m_columns)
        m_cells.reserve(m_columns);
    if (m_cells.size() < column)
        append_cells(m_cells, column - m_cells.size(), blank_cell);
    m_cells.insert(m_cells.end(), AsciiCells{bytes, templ}, AsciiCells{bytes + n, templ});
}

void Row::reset(size_t from, size_t to, const Cell& blank)
{
    to = std::min<size_t>(to, m_columns);
    if (from >= to)
        return;
    if (from == 0 && to == m_columns && blank == blank_cell) {
        // A wholly blank row stores nothing; writing to it later stores only what is written.
        m_zero_width.clear();
        if (is_packed()) {
            m_packed = std::vector<uint8_t>();
            m_packed_cells = 0;
            m_packed_runs = 0;
        }
        m_cells.clear();
        return;
    }
    if (!m_zero_width.empty())
        std::erase_if(m_zero_width, [&](const ZeroWidth& z) { return z.column >= from && z.column < to; });
    if (is_packed())
        expand();
    if (m_cells.size() != m_columns) {
        // Blanking the tail of a compact row only shortens what it stores.
        if (blank == blank_cell && to == m_columns) {
            if (from < m_cells.size())
                m_cells.resize(from);
            return;
        }
        expand();
    }
    std::fill(m_cells.begin() + ptrdiff_t(from), m_cells.begin() + ptrdiff_t(to), blank);
}

void Row::fill(const Cell& cell, HistoryPools* pools)
{
    if (cell.ch > 0xff || m_columns == 0 || m_columns > UINT16_MAX) {
        reset(cell);
        return;
    }
    m_zero_width.clear();
    m_cells.clear(); // its capacity stays for when the row is written again
    // The form pack() gives a row of identical cells: the characters, then one run.
    if (pools && m_packed.capacity() < m_columns + sizeof(PackedRun)) {
        pools->bytes.give(std::move(m_packed));
        m_packed = pools->bytes.take(m_columns + sizeof(PackedRun));
    }
    m_packed.assign(m_columns, uint8_t(cell.ch));
    uint8_t run[sizeof(PackedRun)] {};
    std::memcpy(run + offsetof(PackedRun, flags), &cell.flags, sizeof(CellFlags));
    std::memcpy(run + offsetof(PackedRun, fg), &cell.fg, sizeof(Color));
    std::memcpy(run + offsetof(PackedRun, bg), &cell.bg, sizeof(Color));
    m_packed.insert(m_packed.end(), run, run + sizeof(PackedRun));
    m_packed_cells = uint16_t(m_columns);
    m_packed_runs = 1;
}

void Row::resize(size_t columns, const Cell& blank)
{
    if (columns < m_columns)
        drop_zero_width_from(columns);
    if (is_packed() && columns < m_packed_cells)
        expand();
    if (is_packed()) {
        // Packed cells all lie below the new width.
    } else if (m_cells.size() != m_columns) {
        if (m_cells.size() > columns)
            m_cells.resize(columns);
    } else {
        m_cells.resize(columns, blank);
    }
    m_columns = uint32_t(columns);
}

size_t Row::occupied() const
{
    if (is_packed()) {
        size_t n = m_packed_cells;
        while (n > 0 && packed_cell(n - 1).is_empty())
            --n;
        return n;
    }
    bool pristine = false;
    return trailing_blanks_start(pristine);
}

size_t Row::trailing_blanks_start(bool& pristine) const
{
    // Most trailing cells are the default cell byte for byte; the fuller emptiness test is the fallback.
    pristine = true;
    size_t n = m_cells.size();
    const Cell* cells = m_cells.data();
#if defined(__SSE2__)
    const __m128i blank = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&blank_cell));
    auto same = [&](size_t c) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + c)), blank);
    };
    // Four cells per step while whole groups are the default cell, then one at a time.
    while (n >= 4) {
        const __m128i all = _mm_and_si128(_mm_and_si128(same(n - 1), same(n - 2)), _mm_and_si128(same(n - 3), same(n - 4)));
        if (_mm_movemask_epi8(all) != 0xffff)
            break;
        n -= 4;
    }
    while (n > 0) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + n - 1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)) != 0xffff)
            break;
        --n;
    }
#endif
    while (n > 0) {
        if (std::memcmp(&cells[n - 1], &blank_cell, sizeof(Cell)) != 0) {
            if (!cells[n - 1].is_empty())
                break;
            pristine = false;
        }
        --n;
    }
    return n;
}

size_t Row::cells_to_keep() const
{
    // The wrap flag lives on the last column, so a wrapping row keeps all of them.
    return wraps() ? m_columns : occupied();
}

Cell Row::packed_cell(size_t c) const
{
    if (c >= m_packed_cells)
        return blank_cell;
    const uint8_t* runs = m_packed.data() + m_packed_cells;
    // The last run starting at or before c.
    size_t lo = 0, hi = m_packed_runs;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        uint16_t start;
        std::memcpy(&start, runs + mid * sizeof(PackedRun), sizeof(start));
        if (start <= c)
            lo = mid;
        else
            hi = mid;
    }
    PackedRun run;
    std::memcpy(&run, runs + lo * sizeof(PackedRun), sizeof(run));
    Cell out;
    out.ch = m_packed[c];
    out.fg = run.fg;
    out.bg = run.bg;
    out.flags = run.flags;
    return out;
}

bool Row::pack(size_t n, HistoryPools* pools)
{
    // Rows with more runs than this stay as cells: packing would save little.
    constexpr size_t max_runs = 32;
    if (n == 0 || n > UINT16_MAX || !m_zero_width.empty())
        return false;
    std::vector<uint8_t> local_text;
    std::vector<uint8_t>& text = pools ? pools->scratch : local_text;
    if (text.size() < n)
        text.resize(n);
    // One pass finds the runs, checks the characters and narrows them.
    const Cell* cells = m_cells.data();
    uint8_t* chars_out = text.data();
    uint16_t starts[max_runs];
    size_t runs = 1;
    starts[0] = 0;
    char32_t chars = cells[0].ch;
    chars_out[0] = uint8_t(cells[0].ch);
#if defined(__SSE2__)
    // A cell is one 16-byte load; the three words after the character must match the previous cell's.
    __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    size_t c = 1;
    // Four cells per step while they share the attributes of the cell before them (nearly every row is
    // one or a few long runs): their characters are gathered and narrowed together.
    __m128i wide = _mm_setzero_si128();
    for (; c + 4 <= n; c += 4) {
        auto load = [&](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i)); };
        const __m128i a = load(c), b = load(c + 1), d = load(c + 2), e = load(c + 3);
        const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(a, prev), _mm_cmpeq_epi32(b, prev)),
                                         _mm_and_si128(_mm_cmpeq_epi32(d, prev), _mm_cmpeq_epi32(e, prev)));
        if ((_mm_movemask_ps(_mm_castsi128_ps(eq)) | 1) != 0xf)
            break;
        // The first words of the four cells: their characters.
        const __m128i chs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(d, e));
        wide = _mm_or_si128(wide, chs);
        // Narrowed with saturation; a character above 0xff fails the check below anyway.
        const __m128i bytes4 = _mm_packus_epi16(_mm_packs_epi32(chs, chs), _mm_setzero_si128());
        const uint32_t four = uint32_t(_mm_cvtsi128_si32(bytes4));
        std::memcpy(chars_out + c, &four, 4);
        prev = e;
    }
    {
        // Fold the gathered characters' bits into `chars`.
        const __m128i h = _mm_or_si128(wide, _mm_srli_si128(wide, 8));
        chars |= char32_t(uint32_t(_mm_cvtsi128_si32(_mm_or_si128(h, _mm_srli_si128(h, 4)))));
    }
    for (; c < n; ++c) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + c));
        const uint32_t ch = uint32_t(_mm_cvtsi128_si32(cur));
        chars |= ch;
        chars_out[c] = uint8_t(ch);
        if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(cur, prev))) | 1) != 0xf) [[unlikely]] {
            if (runs == max_runs)
                return false;
            starts[runs++] = uint16_t(c);
        }
        prev = cur;
    }
#else
    Attributes prev = attributes_of(cells[0]);
    for (size_t c = 1; c < n; ++c) {
        chars |= cells[c].ch;
        chars_out[c] = uint8_t(cells[c].ch);
        Attributes cur = attributes_of(cells[c]);
        if (!(cur == prev)) [[unlikely]] {
            if (runs == max_runs)
                return false;
            starts[runs++] = uint16_t(c);
        }
        prev = cur;
    }
#endif
    // Only 8-bit characters fit, and the packed form must be smaller.
    if (chars > 0xff || runs * sizeof(PackedRun) + n >= n * sizeof(Cell))
        return false;
    // Runs are written field by field: a run assembled on the stack and copied out as a whole makes the
    // processor wait for its parts.
    uint8_t run_bytes[max_runs * sizeof(PackedRun)];
    for (size_t r = 0; r < runs; ++r) {
        const Cell& first = cells[starts[r]];
        uint8_t* out = run_bytes + r * sizeof(PackedRun);
        std::memcpy(out + offsetof(PackedRun, start), &starts[r], sizeof(uint16_t));
        std::memcpy(out + offsetof(PackedRun, flags), &first.flags, sizeof(CellFlags));
        std::memcpy(out + offsetof(PackedRun, fg), &first.fg, sizeof(Color));
        std::memcpy(out + offsetof(PackedRun, bg), &first.bg, sizeof(Color));
    }
    const size_t bytes = n + runs * sizeof(PackedRun);
    std::vector<uint8_t> out = pools ? pools->bytes.take(bytes) : std::vector<uint8_t>();
    out.reserve(bytes);
    out.insert(out.end(), chars_out, chars_out + n);
    out.insert(out.end(), run_bytes, run_bytes + runs * sizeof(PackedRun));
    m_packed = std::move(out);
    m_packed_cells = uint16_t(n);
    m_packed_runs = uint16_t(runs);
    return true;
}

void Row::compact()
{
    if (is_packed())
        return;
    const size_t keep = cells_to_keep();
    if (pack(keep, nullptr)) {
        m_cells = std::vector<Cell>();
        return;
    }
    if (keep == m_cells.size())
        return;
    m_cells = std::vector<Cell>(m_cells.begin(), m_cells.begin() + ptrdiff_t(keep));
}

void Row::expand()
{
    if (is_packed()) {
        std::vector<Cell> cells;
        cells.reserve(m_columns);
        for (size_t c = 0; c < m_columns; ++c)
            cells.push_back(packed_cell(c));
        m_cells = std::move(cells);
        m_packed = std::vector<uint8_t>();
        m_packed_cells = 0;
        m_packed_runs = 0;
        return;
    }
    if (m_cells.size() < m_columns) {
        m_cells.reserve(m_columns);
        append_cells(m_cells, m_columns - m_cells.size(), blank_cell);
    }
}

void Row::retire_into(Row& recycled, const Cell& blank, HistoryPools& pools)
{
    // A packed screen row (filled whole, or copied from the history) whose last stored cell shows is already
    // in the form packing would give it: it stays as it is.
    const Cell last = is_packed() ? packed_cell(size_t(m_packed_cells) - 1) : Cell {};
    const bool wraps_on = m_packed_cells == m_columns && last.has(CellFlags::Wrapline);
    const bool stays_packed = is_packed() && (wraps_on || !last.is_empty()) && m_zero_width.empty();
    if (is_packed() && !stays_packed) [[unlikely]]
        expand(); // a packed row copied onto the screen
    pools.cells.give(std::move(recycled.m_cells));
    pools.bytes.give(std::move(recycled.m_packed));
    recycled.m_packed_cells = 0;
    recycled.m_packed_runs = 0;
    std::vector<Cell> store;
    if (!stays_packed) {
        // A compact screen row (its tail never written) is taken as it is: only its stored cells are looked at.
        bool pristine = false;
        const size_t keep = wraps() ? m_columns : trailing_blanks_start(pristine);
        if (!pack(keep, &pools)) {
            store = pools.cells.take(keep);
            store.assign(m_cells.begin(), m_cells.begin() + ptrdiff_t(keep));
        }
    }
    recycled.m_cells = std::move(m_cells);
    recycled.m_columns = m_columns;
    recycled.m_zero_width.clear();
    // A new line of default cells stores none (writes append to it); another blank fills every column.
    if (std::memcmp(&blank, &blank_cell, sizeof(Cell)) == 0) {
        recycled.m_cells.clear();
    } else {
        recycled.m_cells.resize(m_columns);
        std::fill(recycled.m_cells.begin(), recycled.m_cells.end(), blank);
    }
    m_cells = std::move(store);
}

bool operator==(const Row& a, const Row& b)
{
    if (a.size() != b.size() || a.m_zero_width != b.m_zero_width)
        return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (!(a[c] == b[c]))
            return false;
    return true;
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
        // Whole screen: the ring's origin moves; no row is shifted.
        size_t entered = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t next_start = m_start + 1 == m_rows.size() ? 0 : m_start + 1;
            if (into_history && history_size() < m_max_history) {
                normalize();
                Row fresh;
                (*this)[0].retire_into(fresh, blank, m_pools);
                m_rows.push_back(std::move(fresh));
            } else if (into_history && history_size() > 0) {
                // The oldest history line leaves; its slot becomes the new bottom screen line.
                (*this)[0].retire_into(m_rows[m_start], blank, m_pools);
                m_start = next_start;
            } else {
                // No history: the top screen line is recycled at the bottom.
                m_start = next_start;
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
    const size_t history = history_size();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i < history)
            m_rows[i].compact();
        else
            m_rows[i].expand();
    }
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
