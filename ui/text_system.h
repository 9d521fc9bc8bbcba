// The text system: fonts (registered from memory or found through fontconfig, with fallback for missing
// characters), shaping with HarfBuzz into lines whose glyphs carry their UTF-8 byte index, an optional forced
// per-cell advance for the terminal, wrapping, and a frame-to-frame cache of shaped lines.
#pragma once

#include "base/result.h"
#include "ui/asset_bytes.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {

class Window;

struct FontId {
    uint32_t value { 0 };
    bool operator==(const FontId&) const = default;
};

// One styled stretch of a line: `len` bytes of the text.
struct TextRun {
    size_t len { 0 };
    Font font;
    Hsla color { black() };
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
};

struct ShapedGlyph {
    uint32_t id { 0 };
    FontId font;
    Pixels x { 0 };
    Pixels y_offset { 0 };
    size_t index { 0 }; // UTF-8 byte index of the glyph's cluster
    Pixels advance { 0 }; // the font's own advance (where the glyph's ink ends, short of overhangs)
};

// A styled span of a shaped line (x range with its decorations), for painting.
struct ShapedDecoration {
    Pixels x0 { 0 }, x1 { 0 };
    Hsla color;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
};

class ShapedLine {
public:
    Pixels width { 0 };
    Pixels ascent { 0 };
    Pixels descent { 0 };
    Pixels font_size { 0 };
    size_t len { 0 };
    std::vector<ShapedGlyph> glyphs;
    std::vector<Hsla> glyph_colors; // one per glyph
    std::vector<ShapedDecoration> decorations;
    // The glyphs start on whole device pixels (a grid of cells, as a terminal's): a glyph then shows the same pixels
    // wherever it sits, and is rasterized once, instead of once for each fraction of a pixel it lands on.
    bool pixel_aligned { false };

    // The x of the glyph at byte index `index` (the line width at or past the end).
    Pixels x_for_index(size_t index) const;
    // The byte index of the glyph under x, if x is on the line.
    std::optional<size_t> index_for_x(Pixels x) const;
    // The glyph boundary closest to x (0..len).
    size_t closest_index_for_x(Pixels x) const;
    // Backgrounds, glyphs, then underlines and strikethroughs; `origin` is the top-left of a line box of
    // `line_height`, with the text centred vertically in it.
    void paint(Point origin, Pixels line_height, Window& window) const;
};

// Several shaped lines from wrapping one paragraph.
struct WrappedText {
    std::vector<ShapedLine> lines;
    std::vector<size_t> line_starts; // byte offset of each line in the text
    Pixels width { 0 };
};

struct FontMetrics {
    Pixels ascent { 0 };
    Pixels descent { 0 };
    Pixels line_gap { 0 };
    Pixels advance_m { 0 }; // the terminal's cell width
};

class LineWrapper;

class TextSystem {
public:
    // The process's text system (UI thread).
    static TextSystem& instance();

    // Registers fonts from memory (several files may make one family), keeping the bytes as they are given: built-in
    // ones are used in place, strings are kept, neither is copied. Fails on data that is not a font.
    vh::Result<void> add_fonts(std::vector<AssetBytes> fonts);
    // Goes up whenever the fonts a run may resolve to change (fonts added, the symbol font set): shaped text kept
    // from before is stale.
    uint64_t fonts_generation() const;
    // The family consulted after a run's own fallbacks and before the system's (powerline and icon glyphs).
    void set_symbol_font(std::string family);
    FontId resolve_font(const Font& font);
    std::string family_of(FontId id) const;
    // Metrics at `size` px; advance of "M" falls back to 9.0 when the font has no "M".
    FontMetrics metrics(FontId id, Pixels size);

    ShapedLine shape_line(std::string_view text, Pixels size, std::span<const TextRun> runs,
                          std::optional<Pixels> force_advance = std::nullopt);
    WrappedText shape_text(std::string_view text, Pixels size, std::span<const TextRun> runs,
                           std::optional<Pixels> wrap_width);
    // The shaped width of a label in one font.
    Pixels measure_width(std::string_view text, const Font& font, Pixels size);
    // Cuts `text` to fit `width` with `ellipsis` at the end (the whole text when it fits).
    std::string truncate_end(std::string_view text, const Font& font, Pixels size, Pixels width,
                             std::string_view ellipsis);
    LineWrapper line_wrapper(const Font& font, Pixels size);

    struct Impl;
    Impl& impl() { return *m_impl; }

    TextSystem();
    ~TextSystem();

private:
    std::unique_ptr<Impl> m_impl;
};

// Wraps single lines at a width: boundaries are byte offsets at character boundaries, increasing and strictly
// inside the text. It breaks after spaces and between words, else anywhere.
class LineWrapper {
public:
    LineWrapper(Font font, Pixels size) : m_font(std::move(font)), m_size(size) {}
    std::vector<size_t> wrap_line(std::string_view text, Pixels width) const;

private:
    Font m_font;
    Pixels m_size;
};

// Shaped lines and wrapped texts kept from one frame to the next: what a frame did not use is dropped at its end,
// and everything when the fonts change.
class LineLayoutCache {
public:
    LineLayoutCache();
    ~LineLayoutCache();
    std::shared_ptr<const ShapedLine> layout_line(std::string_view text, Pixels size, std::span<const TextRun> runs,
                                                  std::optional<Pixels> force_advance = std::nullopt);
    std::shared_ptr<const WrappedText> shape_text(std::string_view text, Pixels size, std::span<const TextRun> runs,
                                                  std::optional<Pixels> wrap_width);
    void finish_frame();
    size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vh::ui
