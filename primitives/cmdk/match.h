// Command palette matching: whether a text matches the typed query, at which byte positions and with what score,
// and the text element that shows the matched chars in a highlight colour. Also used by the application's custom
// palette items for their titles and subtitles.
#pragma once

#include "ui/color.h"
#include "ui/element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {
class Window;
}

namespace vh::primitives {

struct MatchPositions {
    std::vector<uint64_t> positions; // byte offsets of the matched chars, increasing
    uint32_t score = 0;              // substring 0..1000, subsequence 0..500
};

// `text` is expected lower-cased by the caller for the substring test; the query is lower-cased here.
std::optional<MatchPositions> match_positions(std::string_view text, std::string_view query);

struct HighlightRange {
    uint64_t start = 0;
    uint64_t end = 0;

    bool operator==(const HighlightRange&) const = default;
};

// Adjacent matched chars joined into byte ranges. Positions that are not char boundaries of `text`, lie past its
// end or do not increase are dropped: they come from the lower-cased label, whose chars may differ in length.
std::vector<HighlightRange> highlight_ranges(std::string_view text, const std::vector<uint64_t>& positions);

// Pure blue.
ui::Hsla default_highlight_colour();
// `over` composited onto `base` by its alpha.
ui::Hsla blend_over(ui::Hsla base, ui::Hsla over);

// The text with its matched chars in the highlight colour over the window's current text style (its colour replaced
// by `base_colour` when given). Without positions it is plain text in the surrounding style.
ui::AnyElement highlighted_text(std::string text, const std::vector<uint64_t>& positions,
                                std::optional<ui::Hsla> base_colour, std::optional<ui::Hsla> highlight_colour,
                                ui::Window& window);

} // namespace vh::primitives
