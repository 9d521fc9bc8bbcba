// The wrapped lines of a text area. Hard lines (split at line feeds) are shaped and wrapped once and kept; after an
// edit only the hard lines it touched are shaped again, so typing into a long text costs one line's work.
#pragma once

#include "primitives/text/shared_text.h"
#include "primitives/text/text_utils.h"
#include "ui/style.h"
#include "ui/text_system.h"

#include <memory>
#include <optional>
#include <vector>

namespace vh::primitives {

struct VisualLine {
    std::shared_ptr<const ui::ShapedLine> layout;
    size_t start { 0 };
    size_t end { 0 };
    float top { 0 };
    float height { 0 };
};

using VisualLines = std::shared_ptr<const std::vector<VisualLine>>;

struct TextAreaLayoutStyle {
    ui::Font font;
    float font_size { 16 };
    ui::Hsla color;
    float wrap_width { 0 }; // the largest finite float when wrapping is off
    bool operator==(const TextAreaLayoutStyle&) const = default;
};

class TextAreaLayout {
public:
    // The visual lines of `text` (one more empty line after a non-empty text; the empty text has one line
    // [0, 0)). The composition in `marked` is underlined.
    VisualLines update(const SharedText& text, const std::optional<ByteRange>& marked, const TextAreaLayoutStyle& style,
                       float line_height);
    const VisualLines& lines() const { return m_lines; }

private:
    struct Segment {
        std::shared_ptr<const ui::ShapedLine> layout;
        size_t start { 0 }; // within the hard line
        size_t end { 0 };
    };
    struct HardLine {
        size_t length { 0 }; // bytes, without the line feed
        std::vector<Segment> segments;
        bool underlined { false };
    };
    HardLine build_line(std::string_view line, size_t line_start, const std::optional<ByteRange>& marked) const;
    void rebuild_all(std::string_view text, const std::optional<ByteRange>& marked);
    VisualLines flatten(float line_height);

    std::vector<HardLine> m_hard;
    SharedText m_text;
    std::optional<ByteRange> m_marked;
    TextAreaLayoutStyle m_style;
    float m_line_height { 0 };
    bool m_valid { false };
    VisualLines m_lines;
};

// Style runs cut to [a, b).
std::vector<ui::TextRun> text_runs_for_range(const std::vector<ui::TextRun>& runs, size_t a, size_t b);

} // namespace vh::primitives
