/*
 * Paints a terminal grid while redoing as little as possible for rows that did not change. Each
 * frame first turns damage, cursor moves, blinking and link changes into a list of dirty rows; a
 * dirty row takes a kept layout with equal content or is built anew. Painting then shapes the text
 * still missing, keeps the finished rows by content for later frames, and draws each row in a
 * group whose key stands for its pixels. The cache carries everything from one frame to the next,
 * including the previous cursor and links, so the layout update must come before the painting and
 * see the frames in order.
 */
#include "terminal_ui/grid/grid_paint.h"

#include "primitives/highlight/selection_highlight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/check.h"
#include "terminal_ui/grid/cell_shaper.h"
#include "ui/paint.h"
#include "ui/paint_key.h"
#include "ui/rect_fill.h"
#include "ui/window.h"

namespace vh::term_ui {

namespace {

GridLayoutKey key_of(const GridFrame& f)
{
    // The values are given by position, so their order must match the members of the key. A change
    // in one of them makes each kept layout useless.
    return {f.cell_width, f.line_height, f.font_size, f.columns, f.rows, f.font_family, f.font_fallbacks,
            f.block_cursor, f.background_fill, f.default_background, f.highlights};
}

ui::Font make_font(const GridFrame& f, uint16_t weight)
{
    ui::Font font;
    font.family = f.font_family;
    for (const auto& tag : f.font_features)
        font.features.push_back({tag, 1});
    if (f.font_fallbacks)
        font.fallbacks = *f.font_fallbacks;
    font.weight = weight;
    font.style = f.font_style;
    return font;
}

ui::Hsla scaled_alpha(ui::Hsla c, float factor) { return c.opacity(factor); }

// A pixel-snapped box: x0 = round(x), width = round(x + w) - x0.
ui::Bounds snapped(float x, float y, float w, float h)
{
    // Rounding both edges, and not the width, makes neighbours meet without gap or overlap. With
    // cells 8.4 wide, the first covers 0 to 8 and the second 8 to 17.
    const float x0 = std::round(x), y0 = std::round(y);
    return {{x0, y0}, {std::round(x + w) - x0, std::round(y + h) - y0}};
}

void stroke_arc_or_diagonal(char32_t ch, float x, float y, const GridFrame& f, const ui::Hsla& color,
                            ui::Window& window)
{
    const float W = f.cell_width, H = f.line_height;
    const float L = light_line_width(f.font_size);
    const float left = std::round(x), right = std::round(x + W), top = std::round(y), bottom = std::round(y + H);
    auto builder = ui::PathBuilder::stroke(L);
    // From 0x2571 on the characters are diagonals; the smaller codes are the four rounded corners.
    if (ch >= 0x2571) {
        // The ends reach a little past the cell's corners so that diagonals of touching cells
        // join. The two offsets have the same ratio as the cell's sides, which keeps the slope:
        // for a cell of 8 by 16 they are 0.25 and 0.5.
        const float ox = 0.5f * std::min(W / H, 1.f), oy = 0.5f * std::min(H / W, 1.f);
        const float l = x - ox, r = x + W + ox, t = y - oy, b = y + H + oy;
        // 0x2573 is the cross, so it takes both this branch and the next.
        if (ch == 0x2571 || ch == 0x2573) {
            builder.move_to({r, t});
            builder.line_to({l, b});
        }
        if (ch == 0x2572 || ch == 0x2573) {
            builder.move_to({l, t});
            builder.line_to({r, b});
        }
    } else {
        const float mx = x + W / 2, my = y + H / 2;
        const float cx = 0.5f * (std::round(mx - L / 2) + std::round(mx + L / 2));
        const float cy = 0.5f * (std::round(my - L / 2) + std::round(my + L / 2));
        // Half the shorter side less the line: 3.5 for a cell of 8 by 16 and a line of 1. The
        // lower bound of 0 covers a line thicker than the cell.
        const float r = 0.5f * std::max(std::min(right - left, bottom - top) - L, 0.f);
        // Each arc: the vertical end, the curve, the horizontal end (sign of the x and y directions).
        const float sx = (ch == 0x256d || ch == 0x2570) ? 1.f : -1.f; // towards the right edge or the left
        // Example: 0x256d starts at the bottom edge, runs up and bends towards the right edge, so
        // both signs are positive.
        const bool from_bottom = ch == 0x256d || ch == 0x256e;
        const float edge_y = from_bottom ? bottom : top;
        const float sy = from_bottom ? 1.f : -1.f;
        builder.move_to({cx, edge_y});
        builder.line_to({cx, cy + sy * r});
        builder.cubic_to({cx, cy + sy * r / 4}, {cx + sx * r / 4, cy}, {cx + sx * r, cy});
        // The straight end goes on to the cell's rounded edge, where the line of the neighbouring
        // cell begins.
        builder.line_to({sx > 0 ? right : left, cy});
    }
    // The builder may yield no path, in which case nothing is drawn.
    if (auto path = std::move(builder).build(); path.has_value())
        window.paint_path(*path, color);
}

// The columns run from first up to, but not including, end.
void paint_highlight_span(uint64_t row, uint64_t first, uint64_t end, const ui::Hsla& color, float radius,
                          const GridFrame& f, ui::Point origin, ui::Window& window)
{
    ui::PaintQuad q = ui::fill({{origin.x + float(first) * f.cell_width, origin.y + float(row) * f.line_height},
                                {float(end - first) * f.cell_width, f.line_height}},
                               color);
    q.corner_radii = {radius, radius, radius, radius};
    window.paint_quad(q);
}

// The selection as one outline around its consecutive rows (two where a row's part lies wholly right of the
// next row's), not a rounded box per row.
void paint_selection_outlines(const std::vector<RenderRow>& snapshot, const GridFrame& f, float radius, ui::Point origin,
                              ui::Window& window)
{
    std::vector<primitives::LineSpan> spans;
    uint64_t first_row = 0;
    // Paints the rows gathered so far as one group and empties the list. With nothing gathered it
    // does nothing, so several unselected rows in a row are harmless.
    auto flush = [&] {
        if (spans.empty())
            return;
        const float top = origin.y + float(first_row) * f.line_height;
        for (const auto& path : primitives::selection_highlight_paths(spans, true, top, f.line_height, radius))
            window.paint_path(path, f.highlights.selection);
        spans.clear();
    };
    for (uint64_t r = 0; r < snapshot.size(); ++r) {
        const auto& cells = *snapshot[r];
        uint64_t c = 0;
        // Takes the first stretch of selected cells in the row, so a row is expected to hold its
        // selection in one piece.
        while (c < cells.size() && !cells[c].selected)
            ++c;
        if (c == cells.size()) {
            // A row without selected cells ends the current outline; a later selected row starts a
            // new one.
            flush();
            continue;
        }
        uint64_t e = c;
        while (e < cells.size() && cells[e].selected)
            ++e;
        // Set only when a new outline starts, because the top edge is computed from it when the
        // outline is painted.
        if (spans.empty())
            first_row = r;
        spans.push_back({origin.x + float(c) * f.cell_width, origin.x + float(e) * f.cell_width});
    }
    // A selection that reaches the last row has no unselected row after it to end it.
    flush();
}

// Adds a glyph rectangle, widening an earlier opaque one of the same colour and rows of pixels that it
// continues (a line of box drawing is then one fill instead of one per cell). Only the last few fills
// are looked at; opaque fills of one colour cover the same pixels whichever order they come in.
void push_glyph_fill(std::vector<ui::RectFill>& fills, size_t from, float x0, float y0, float x1, float y1,
                     const ui::Hsla& color)
{
    // Where translucent fills overlap, their order shows in the blended colour, so only opaque
    // ones are widened.
    if (color.a >= 1) {
        constexpr size_t look_back = 4;
        // The lower limit keeps the cells' backgrounds and the cursor's box, which are in the same
        // list, from being widened. Looking back several fills lets a character made of two bars
        // find the matching bar of the cell before it.
        for (size_t k = fills.size(), seen = 0; k > from && seen < look_back; --k, ++seen) {
            ui::RectFill& f = fills[k - 1];
            // Comparing floats for equality works here because the caller has rounded the edges to
            // whole pixels.
            if (f.bounds.origin.y == y0 && f.bounds.size.height == y1 - y0 &&
                f.bounds.origin.x + f.bounds.size.width == x0 && f.color == color) {
                // A fill from 0 to 8 followed by one from 8 to 17 becomes a single fill from 0 to
                // 17.
                f.bounds.size.width = x1 - f.bounds.origin.x;
                return;
            }
            // A fill reaching into the new rectangle must stay under it: no widening past it.
            if (f.bounds.origin.x + f.bounds.size.width > x0)
                break;
        }
    }
    fills.push_back({{{x0, y0}, {x1 - x0, y1 - y0}}, color});
}

// Shapes the row's text runs whose slots are empty, then joins them into one line at the row's origin.
std::shared_ptr<const ui::ShapedLine> merge_row_text(GridLayoutCache& cache, RowLayout& layout, const GridFrame& f)
{
    auto out = std::make_shared<ui::ShapedLine>();
    out->font_size = f.font_size;
    // Cells are as wide as the font's advance, a fraction of a pixel: each glyph starts on a whole pixel, as the
    // cells' backgrounds do, so a letter typed in any column is drawn from the one image of it.
    out->pixel_aligned = true;
    for (size_t i = 0; i < layout.runs.size(); ++i) {
        const auto* text = std::get_if<run::Text>(&layout.runs[i]);
        // Runs of other kinds are painted as rectangles or strokes and have no part in the text
        // line.
        if (!text)
            continue;
        // The shaped run stays in the layout, so a merge of a layout whose slots are already
        // filled shapes nothing again.
        auto& slot = layout.shaped[i];
        if (!slot) {
            slot = std::make_shared<const ui::ShapedLine>(
                cache.shaper.shape(text->text, text->bold, text->color, text->underline));
            ++cache.shaped_runs;
        }
        const float dx = float(text->first_column) * f.cell_width;
        for (size_t g = 0; g < slot->glyphs.size(); ++g) {
            ui::ShapedGlyph glyph = slot->glyphs[g];
            glyph.x += dx;
            // The index moves by the text length joined so far, so the length may only be
            // increased after the run's glyphs are copied.
            glyph.index += out->len;
            out->glyphs.push_back(glyph);
            out->glyph_colors.push_back(slot->glyph_colors[g]);
        }
        for (auto d : slot->decorations) {
            d.x0 += dx;
            d.x1 += dx;
            out->decorations.push_back(d);
        }
        out->len += slot->len;
        out->ascent = std::max(out->ascent, slot->ascent);
        out->descent = std::max(out->descent, slot->descent);
        // The width is the right edge of the farthest run, gaps included, and not a sum. With
        // cells 8 wide, 3 cells of text at column 10 give 80 + 24 = 104.
        out->width = std::max(out->width, dx + slot->width);
    }
    return out;
}

// One count for every grid's rows: a view's cache replaced by a new one, or another view drawn at the same
// place, must not give a row's paint group the key of a row it does not draw the same.
uint64_t next_row_generation()
{
    // The first value handed out is 1. The atomic increment gives distinct values even if grids
    // are updated on different threads.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Hash of a row's cells, their line aside (a row that moved keeps its content).
uint64_t row_content_hash(const std::vector<RenderCell>& cells)
{
    // The cell count goes into the start value, so rows of different lengths start from different
    // states.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ cells.size();
    auto mix = [&h](uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    };
    // Takes the float's bit pattern; converting the value to an integer would drop the fraction.
    auto bits = [](float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, sizeof(u));
        return uint64_t(u);
    };
    for (const RenderCell& c : cells) {
        // The character fills the low 32 bits and each flag has a bit of its own from 32 to 39, so
        // they do not mix before hashing.
        mix(uint64_t(c.character) | uint64_t(c.default_background) << 32 | uint64_t(c.bold) << 33 |
            uint64_t(c.drawable) << 34 | uint64_t(c.selected) << 35 | uint64_t(c.current_match) << 36 |
            uint64_t(c.match) << 37 | uint64_t(c.active_placeholder) << 38 | uint64_t(c.placeholder) << 39);
        mix(bits(c.foreground.h) | bits(c.foreground.s) << 32);
        mix(bits(c.foreground.l) | bits(c.foreground.a) << 32);
        // For a cell on the default background the stored colour is left out of the hash. Equal
        // hashes are only a first test, since a lookup also compares the cells themselves.
        if (!c.default_background) {
            mix(bits(c.background.h) | bits(c.background.s) << 32);
            mix(bits(c.background.l) | bits(c.background.a) << 32);
        }
    }
    // Zero marks an empty pending slot, so a real hash of 0 is turned into 1.
    return h == 0 ? 1 : h;
}

bool same_cells_on_any_line(const std::vector<RenderCell>& a, const std::vector<RenderCell>& b)
{
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Copying the cell and giving it the other's line lets the full comparison run on
        // everything but the line, including members added later.
        RenderCell x = b[i];
        x.line = a[i].line;
        if (!(x == a[i]))
            return false;
    }
    return true;
}

// What of the frame, besides its cells, a row's layout depends on (the rest is in the layout key).
struct RowState {
    // The largest value means that no block cursor is drawn on the row, so rows without one can
    // share a layout.
    uint64_t cursor_column = UINT64_MAX;
    std::vector<std::pair<uint64_t, uint64_t>> links;
    bool rounded = false;
};

RowState row_state(const GridFrame& f, uint64_t row)
{
    RowState s;
    // Only a block cursor that is currently shown counts. The thin cursor is painted on top of the
    // finished row and leaves the layout alone.
    if (f.cursor_visible && f.block_cursor && f.cursor_blink_shown && f.cursor_line == row)
        s.cursor_column = f.cursor_column;
    for (const auto& r : f.link_ranges)
        if (r.line == row)
            s.links.emplace_back(r.first_column, r.last_column);
    s.rounded = f.rounded.enabled && f.rounded.radius > 0;
    return s;
}

void set_run_lines(RowLayout& layout, uint64_t row)
{
    // A kept layout may have been built for a different row, and each run stores its line, so the
    // lines are rewritten after copying.
    for (auto& r : layout.runs)
        std::visit([row](auto& x) { x.line = row; }, r);
}

// Stores the row just built and merged under its content, in place of the least recently used entry
// once about two screens are kept.
void remember_row_content(GridLayoutCache& cache, uint64_t r, uint64_t rows)
{
    // Has to run after the row's text is merged, because the entry takes over the joined line
    // together with the layout.
    RowContentEntry& pending = cache.pending_content[r];
    for (auto& e : cache.content)
        if (e.hash == pending.hash && e.cursor_column == pending.cursor_column && e.links == pending.links &&
            e.rounded == pending.rounded && same_cells_on_any_line(*pending.cells, *e.cells)) {
            // Another row of this frame with the same content (blank lines) is kept already.
            e.used = cache.content_clock;
            pending = RowContentEntry{};
            return;
        }
    pending.layout = cache.rows[r];
    pending.line = cache.row_lines[r];
    pending.used = cache.content_clock;
    // For 24 rows this keeps up to 56 entries.
    const size_t capacity = size_t(2 * rows + 8);
    if (cache.content.size() < capacity) {
        cache.content.push_back(std::move(pending));
    } else {
        // Entries used in one frame carry the same clock value, so the choice among them is simply
        // the first in the list.
        auto oldest = std::min_element(cache.content.begin(), cache.content.end(),
                                       [](const RowContentEntry& a, const RowContentEntry& b) { return a.used < b.used; });
        *oldest = std::move(pending);
    }
    pending = RowContentEntry{};
}

} // namespace

bool GridLayoutKey::operator==(const GridLayoutKey& o) const
{
    // The same pointer settles it quickly; otherwise the lists are compared by content. A frame
    // with fallbacks and one without are different.
    const bool same_fallbacks = font_fallbacks == o.font_fallbacks ||
                                (font_fallbacks && o.font_fallbacks && *font_fallbacks == *o.font_fallbacks);
    return cell_width == o.cell_width && line_height == o.line_height && font_size == o.font_size &&
           columns == o.columns && rows == o.rows && font_family == o.font_family && same_fallbacks &&
           block_cursor == o.block_cursor && background_fill == o.background_fill &&
           default_background == o.default_background && highlights == o.highlights;
}

// Brings the layouts up to date with the frame and returns the rows that were redone, in ascending
// order and without duplicates. Joining text and storing rows by content is left to the painting.
std::vector<uint64_t> update_grid_layouts(GridLayoutCache& cache, const GridFrame& frame)
{
    const uint64_t rows = frame.rows;
    // Read before the resize, which would hide whether an earlier frame had left any rows.
    const bool had_rows = !cache.rows.empty();
    cache.rows.resize(rows);
    cache.row_lines.resize(rows);
    cache.row_generations.resize(rows);
    cache.dirty_columns.assign(rows, std::nullopt);

    bool all_dirty = false;
    bool key_changed = false;
    GridLayoutKey key = key_of(frame);
    // The first frame has no key yet, so it also makes every row dirty.
    if (!cache.key || !(*cache.key == key)) {
        if (cache.key)
            cache.background_memo.clear();
        cache.key = std::move(key);
        key_changed = true;
        all_dirty = true;
    }
    std::vector<uint64_t> dirty;
    // Drops lines beyond the grid, such as a previous cursor line after the grid has shrunk.
    // Duplicates are allowed here and removed later.
    auto add = [&](uint64_t line) {
        if (line < rows)
            dirty.push_back(line);
    };
    if (frame.full_damage)
        all_dirty = true;
    for (uint64_t line : frame.damaged_lines)
        add(line);
    if (frame.damage_bounds)
        for (const auto& b : *frame.damage_bounds) {
            if (b.line >= rows)
                continue;
            add(b.line);
            // Several bounds on one line are joined into one range: columns 2 to 5 and 9 to 12
            // become 2 to 12.
            auto& d = cache.dirty_columns[b.line];
            if (d) {
                d->first = std::min(d->first, b.left);
                d->last = std::max(d->last, b.right);
            } else {
                d = DirtyColumns{b.left, b.right};
            }
        }
    const bool cursor_same = cache.previous_cursor_visible && frame.cursor_visible &&
                             cache.previous_cursor_column == frame.cursor_column &&
                             cache.previous_cursor_line == frame.cursor_line;
    // Both lines are redone, the old one to remove the cursor and the new one to draw it. If the
    // cursor was hidden and stays hidden, neither is added.
    if (!cursor_same) {
        if (cache.previous_cursor_visible)
            add(cache.previous_cursor_line);
        if (frame.cursor_visible)
            add(frame.cursor_line);
    }
    // Blinking changes the layout only for a block cursor; for the thin one, the paint key of the
    // row changes instead.
    if (frame.cursor_blink_shown != cache.previous_blink_phase && frame.cursor_visible && frame.block_cursor)
        add(frame.cursor_line);
    // Stored after the comparisons above have used the old values, and before the early return
    // below, so an empty grid does not leave stale state behind.
    cache.previous_cursor_visible = frame.cursor_visible;
    cache.previous_cursor_column = frame.cursor_column;
    cache.previous_cursor_line = frame.cursor_line;
    cache.previous_blink_phase = frame.cursor_blink_shown;
    if (frame.link_ranges != cache.previous_links) {
        // Rows that lose a link need redoing as much as rows that gain one.
        for (const auto& r : cache.previous_links)
            add(r.line);
        for (const auto& r : frame.link_ranges)
            add(r.line);
        cache.previous_links = frame.link_ranges;
    }
    if (rows == 0 || frame.columns == 0)
        return {};
    if (all_dirty) {
        dirty.clear();
        for (uint64_t r = 0; r < rows; ++r)
            dirty.push_back(r);
    }
    // unique removes only neighbouring duplicates, so the list is sorted first: 5, 3, 5 becomes 3,
    // 5.
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());

    // Kept rows were laid out with the old sizes, fonts and colours and cannot be used under the
    // new key.
    if (key_changed)
        cache.content.clear();
    cache.pending_content.resize(rows);
    // Marks each slot as empty, so a row left pending by an earlier update is not stored as if it
    // belonged to this frame.
    for (auto& p : cache.pending_content)
        p.hash = 0;
    if (key_changed || !cache.regular_font) {
        cache.regular_font = make_font(frame, 400);
        cache.bold_font = make_font(frame, 700);
        // Glyphs shaped with the old fonts or size must not be mixed with new ones.
        cache.shaper.reset(*cache.regular_font, *cache.bold_font, frame.font_size, frame.cell_width);
    }
    std::vector<RowLayout> previous;
    std::vector<RowLayout>* offered = nullptr;
    // The old layouts of dirty rows are moved aside and offered to the builder, while clean rows
    // stay where they are. After a key change nothing is offered, since the old layouts were made
    // under other settings.
    if (!key_changed && had_rows) {
        previous.resize(rows);
        for (uint64_t r : dirty)
            previous[r] = std::move(cache.rows[r]);
        offered = &previous;
    }
    const bool by_content = frame.snapshot != nullptr;
    ++cache.content_clock;
    for (uint64_t r : dirty) {
        ++cache.rebuilt_rows;
        // A dirty row gets a new number even if its layout is then reused, so its paint group is
        // run again.
        cache.row_generations[r] = next_row_generation();
        // Without a snapshot, or for a row missing from it, there is nothing to compare, so the
        // row is built directly and not kept by content.
        const RenderRow* cells = by_content && r < frame.snapshot->size() && (*frame.snapshot)[r]
                                     ? &(*frame.snapshot)[r]
                                     : nullptr;
        if (!cells) {
            cache.rows[r] = build_grid_row(r, frame, cache.dirty_columns[r], offered, cache.background_memo);
            // A null line tells the painting to join the row's text again; the old line would show
            // the previous text.
            cache.row_lines[r] = nullptr;
            continue;
        }
        const uint64_t hash = row_content_hash(**cells);
        RowState state = row_state(frame, r);
        RowContentEntry* hit = nullptr;
        // The hash sorts out most entries cheaply. The full comparison behind it keeps a chance
        // collision from showing another row's text.
        for (auto& e : cache.content)
            if (e.hash == hash && e.cursor_column == state.cursor_column && e.links == state.links &&
                e.rounded == state.rounded && same_cells_on_any_line(**cells, *e.cells)) {
                hit = &e;
                break;
            }
        if (hit) {
            hit->used = cache.content_clock;
            // Copied and not moved, because the entry must stay for other rows and later frames.
            // The line numbers are then changed in the copy only.
            cache.rows[r] = hit->layout;
            set_run_lines(cache.rows[r], r);
            // The joined line is relative to the row's origin, so it can be drawn in any row
            // without shaping.
            cache.row_lines[r] = hit->line;
            ++cache.reused_rows;
            continue;
        }
        cache.rows[r] = build_grid_row(r, frame, cache.dirty_columns[r], offered, cache.background_memo);
        cache.row_lines[r] = nullptr;
        // The row is only noted here, since its text is not joined yet. The painting completes the
        // entry and stores it.
        auto& pending = cache.pending_content[r];
        pending.hash = hash;
        pending.cells = *cells;
        pending.cursor_column = state.cursor_column;
        pending.links = std::move(state.links);
        pending.rounded = state.rounded;
    }
    return dirty;
}

void paint_terminal_grid(GridLayoutCache& cache, const GridFrame& frame, const ui::Bounds& bounds, ui::Window& window)
{
    // The flag is set for the whole call, so a nested paint with the same cache stops here before
    // it can change rows that are being drawn.
    check(!cache.painting, "the grid layout cache is borrowed twice");
    cache.painting = true;
    update_grid_layouts(cache, frame);
    const ui::Point origin = bounds.origin;
    const float cw = frame.cell_width, lh = frame.line_height;

    if (frame.background_fill.a > 1.1920929e-7f)
        window.paint_quad(ui::fill(bounds, frame.background_fill));

    // Rounded highlights.
    if (frame.rounded.enabled && frame.rounded.radius > 0 && frame.snapshot) {
        // Limited to half a cell, so the corners of a highlight one cell wide cannot overlap: for
        // cells of 8 by 16, a radius of 10 becomes 4.
        const float radius = std::min({frame.rounded.radius, cw / 2, lh / 2});
        if (radius > 0) {
            paint_selection_outlines(*frame.snapshot, frame, radius, origin, window);
            for (uint64_t r = 0; r < frame.snapshot->size(); ++r) {
                const auto& cells = *(*frame.snapshot)[r];
                // Walks the row and paints one box per unbroken stretch of matching cells; the
                // inner loop leaves the index at the first cell after the stretch.
                auto spans = [&](auto pred, const ui::Hsla& color) {
                    uint64_t c = 0;
                    while (c < cells.size()) {
                        if (!pred(cells[c])) {
                            ++c;
                            continue;
                        }
                        uint64_t e = c;
                        while (e < cells.size() && pred(cells[e]))
                            ++e;
                        paint_highlight_span(r, c, e, color, radius, frame, origin, window);
                        c = e;
                    }
                };
                // The current match is left out here and painted by the next call, so its cell
                // does not get both match colours.
                spans([](const RenderCell& x) { return x.match && !x.current_match; }, frame.highlights.match);
                spans([](const RenderCell& x) { return x.current_match; }, frame.highlights.current_match);
                spans([](const RenderCell& x) { return x.placeholder && !x.active_placeholder; },
                      frame.highlights.placeholder);
                spans([](const RenderCell& x) { return x.active_placeholder; }, frame.highlights.active_placeholder);
            }
        }
    }

    // One buffer serves all rows to save allocations, which is why each group clears it before
    // use.
    std::vector<ui::RectFill> fills;
    for (uint64_t r = 0; r < frame.rows && r < cache.rows.size(); ++r) {
        RowLayout& layout = cache.rows[r];
        const float y = origin.y + float(r) * lh;
        // The row's text is merged and kept before its group, which a frame that keeps the row does not run.
        const ui::ShapedLine* merged = nullptr;
        if (r < cache.row_lines.size()) {
            auto& line = cache.row_lines[r];
            // Empty for rows built in this frame. Clean rows and rows taken over by content
            // usually bring their line along.
            if (!line)
                line = merge_row_text(cache, layout, frame);
            // Comes after the merge, since storing the entry copies the line just made.
            if (r < cache.pending_content.size() && cache.pending_content[r].hash != 0)
                remember_row_content(cache, r, frame.rows);
            merged = line.get();
        }
        const bool cursor_here = frame.cursor_visible && frame.cursor_line == r && frame.cursor_blink_shown;
        // Its pixels depend on its layout, which the generation stands for, its place and the cursor on it.
        ui::PaintKey key(cache.row_generations[r]);
        // The position is part of the key because the group's pixels are placed absolutely; the
        // same row drawn elsewhere needs a new group.
        key.add(uint64_t(r)).add(origin.x).add(origin.y).add(cw).add(lh).add(frame.font_size);
        // Added only for the row that shows the cursor, so moving or blinking it leaves the keys
        // of the other rows alone.
        if (cursor_here)
            key.add(uint64_t(frame.cursor_column)).add(uint64_t(frame.block_cursor)).add(frame.cursor_color);
        window.paint_group(key.value(), [&] {
            fills.clear();
            for (const auto& span : layout.backgrounds) {
                auto box = snapped(origin.x + float(span.first_column) * cw, y,
                                   float(span.end_column - span.first_column) * cw, lh);
                if (!box.is_empty())
                    fills.push_back({box, span.color});
            }
            // Follows the backgrounds in the list, so it covers the cell's own colour and still
            // lies under the text.
            if (cursor_here && frame.block_cursor)
                fills.push_back({snapped(origin.x + float(frame.cursor_column) * cw, y, cw, lh), frame.cursor_color});
            // Marks where the glyph rectangles begin, so that widening cannot reach back into the
            // backgrounds or the cursor.
            const size_t glyph_fills_from = fills.size();
            for (size_t i = 0; i < layout.runs.size(); ++i) {
                std::visit(
                    [&](const auto& run) {
                        using T = std::decay_t<decltype(run)>;
                        const float x = origin.x;
                        if constexpr (std::is_same_v<T, run::Glyph>) {
                            const float cx = x + float(run.column) * cw;
                            for (size_t k = 0; k < run.rects.count; ++k) {
                                const GlyphRect& g = run.rects.rects[k];
                                // The rectangles are given in fractions of a cell. Rounding each
                                // edge by itself lets pieces in neighbouring cells meet exactly.
                                const float x0 = std::round(cx + g.x0 * cw), x1 = std::round(cx + g.x1 * cw);
                                const float y0 = std::round(y + g.y0 * lh), y1 = std::round(y + g.y1 * lh);
                                // A piece that rounds to no width or no height is skipped.
                                if (x1 > x0 && y1 > y0)
                                    push_glyph_fill(fills, glyph_fills_from, x0, y0, x1, y1,
                                                    scaled_alpha(run.color, g.opacity));
                            }
                        } else if constexpr (!std::is_same_v<T, run::Text>) {
                            stroke_arc_or_diagonal(run.character, x + float(run.column) * cw, y, frame, run.color,
                                                   window);
                        }
                    },
                    layout.runs[i]);
            }
            ui::paint_rect_fills(window, fills);
            // A row without text, such as a blank line, has no glyphs and needs no paint call, but
            // an underline alone still counts.
            if (merged && (!merged->glyphs.empty() || !merged->decorations.empty()))
                merged->paint({origin.x, y}, lh, window);
            // The thin cursor is painted last and so lies over the text. Its width is the cell's,
            // held between 1 and 2 pixels, so a cell 8 wide gets 2.
            if (cursor_here && !frame.block_cursor)
                window.paint_quad(ui::fill({{origin.x + float(frame.cursor_column) * cw, y},
                                            {std::min(std::max(cw, 1.f), 2.f), lh}},
                                           frame.cursor_color));
        });
    }
    // Cleared only after the last row, so the check at the top covers the row groups as well.
    cache.painting = false;
}

} // namespace vh::term_ui
