// Shaping for terminal text runs: every character sits in its own cell, so a run of simple characters (one glyph
// each, no joining) is laid out from glyphs looked up once per character instead of shaping the run again.
// Characters that shape into several glyphs or join with neighbours send their run to the full shaper.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "ui/style.h"
#include "ui/text_system.h"

namespace vh::term_ui {

class CellShaper {
public:
    // Forgets every glyph (fonts, size or cell width changed).
    void reset(ui::Font regular, ui::Font bold, float font_size, float cell_width);
    ui::ShapedLine shape(std::string_view text, bool bold, ui::Hsla color, const std::optional<ui::Underline>& underline);
    // Characters looked up so far (a test hook).
    size_t cached() const { return m_glyphs.size(); }

private:
    struct Entry {
        bool simple = false;
        ui::ShapedGlyph glyph;
        float ascent = 0, descent = 0;
    };
    const Entry& lookup(char32_t c, bool bold);

    ui::Font m_regular, m_bold;
    float m_font_size = 0, m_cell_width = 0;
    std::unordered_map<uint64_t, Entry> m_glyphs;
};

} // namespace vh::term_ui
