/*
 * Turns a text run into a shaped line by copying a cached glyph for each character and shifting it
 * by whole cells. The cache fills on demand, shaping a character alone the first time it is met in
 * a weight. One character that is not a single glyph sends the whole run to the text system. Fonts
 * and sizes must be set by a reset before anything is shaped.
 */
#include "terminal_ui/grid/cell_shaper.h"

#include <algorithm>

#include "terminal_ui/text/text_utils.h"

namespace vh::term_ui {

namespace {

// Decodes the next character of valid UTF-8 (our own runs); returns its length.
size_t next_char(std::string_view s, size_t i, char32_t& c)
{
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    len = std::min(len, s.size() - i);
    // The mask strips the length bits of the lead byte. For 0xC3 0xA9 the length is 2, 0xC3 & 0x1f
    // is 3, and adding the low six bits of 0xA9 gives 0xE9.
    c = len == 1 ? b : char32_t(b & (0xff >> (len + 1)));
    for (size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return len;
}

} // namespace

void CellShaper::reset(ui::Font regular, ui::Font bold, float font_size, float cell_width)
{
    m_regular = std::move(regular);
    m_bold = std::move(bold);
    m_font_size = font_size;
    m_cell_width = cell_width;
    m_glyphs.clear();
}

const CellShaper::Entry& CellShaper::lookup(char32_t c, bool bold)
{
    // Code points stay below bit 32, so the weight bit keeps regular and bold entries apart.
    const uint64_t key = uint64_t(c) | (uint64_t(bold) << 32);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return it->second;
    std::string text;
    append_utf8(text, c);
    ui::TextRun run;
    run.len = text.size();
    run.font = bold ? m_bold : m_regular;
    ui::ShapedLine line = ui::TextSystem::instance().shape_line(text, m_font_size, std::span(&run, 1), m_cell_width);
    Entry e;
    e.simple = line.glyphs.size() == 1 && line.glyphs[0].index == 0;
    if (e.simple)
        e.glyph = line.glyphs[0];
    e.ascent = line.ascent;
    e.descent = line.descent;
    // Characters that are not simple are stored too, so they are not shaped again just to learn
    // that. References into the map survive rehashing, until a reset clears it.
    return m_glyphs.emplace(key, e).first->second;
}

ui::ShapedLine CellShaper::shape(std::string_view text, bool bold, ui::Hsla color,
                                 const std::optional<ui::Underline>& underline)
{
    ui::ShapedLine line;
    line.len = text.size();
    line.font_size = m_font_size;
    size_t cells = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const size_t len = next_char(text, i, c);
        const Entry& e = lookup(c, bold);
        if (!e.simple) {
            ui::TextRun run;
            run.len = text.size();
            run.font = bold ? m_bold : m_regular;
            run.color = color;
            run.underline = underline;
            return ui::TextSystem::instance().shape_line(text, m_font_size, std::span(&run, 1), m_cell_width);
        }
        ui::ShapedGlyph g = e.glyph;
        g.x += float(cells) * m_cell_width;
        // The index is the byte offset in the run, not the cell number.
        g.index = i;
        line.glyphs.push_back(g);
        line.glyph_colors.push_back(color);
        line.ascent = std::max(line.ascent, e.ascent);
        line.descent = std::max(line.descent, e.descent);
        ++cells;
        i += len;
    }
    line.width = float(cells) * m_cell_width;
    if (underline)
        line.decorations.push_back({0, line.width, color, std::nullopt, underline, std::nullopt});
    return line;
}

} // namespace vh::term_ui
