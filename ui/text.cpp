/*
 * Draws a styled string in two passes that share one State. request_layout captures the inherited
 * style, resolves the runs and registers a measuring callback, which wraps the text at the width
 * the layout offers. paint wraps at the final bounds and draws line by line, so it relies on
 * request_layout having run first. The last wrap is kept, which saves reshaping when both passes
 * ask for the same width.
 */
#include "ui/text.h"

#include "ui/drawn_texts.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>

namespace vh::ui {

struct StyledText::State {
    std::string text;
    std::vector<Highlight> highlights;
    std::optional<std::vector<TextRun>> runs;
    TextStyle style;
    Pixels font_size { 14 };
    Pixels line_height { 18 };
    std::vector<TextRun> resolved_runs;
    // The window's cache, and the last wrap by width.
    LineLayoutCache* cache { nullptr };
    std::optional<Pixels> wrapped_at;
    std::shared_ptr<const WrappedText> wrapped;

    // Explicit runs win outright and highlights are then ignored. The style must be set before
    // this runs, since the base run copies its font and colours.
    void resolve_runs()
    {
        if (runs) {
            resolved_runs = *runs;
            return;
        }
        TextRun base { text.size(), style.font, style.color, style.background, style.underline, style.strikethrough };
        if (highlights.empty()) {
            resolved_runs = { base };
            return;
        }
        // Split at every highlight edge; later highlights win over earlier ones.
        std::vector<size_t> cuts { 0, text.size() };
        // Steps back from a UTF-8 continuation byte to the start of its character, so no cut
        // splits one. In "aéb" (4 bytes) index 2 becomes 1, and 9 is clamped to 4.
        auto on_boundary = [&](size_t i) {
            while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                --i;
            return std::min(i, text.size());
        };
        for (auto& h : highlights) {
            cuts.push_back(on_boundary(h.start));
            cuts.push_back(on_boundary(h.end));
        }
        std::sort(cuts.begin(), cuts.end());
        // Duplicate cuts would give zero-length runs. Highlights 2..6 and 4..8 over 10 bytes leave
        // cuts 0, 2, 4, 6, 8, 10, so five runs, with 4..6 styled by both. Empty text leaves one
        // cut and no runs.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        resolved_runs.clear();
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            size_t a = cuts[i], b = cuts[i + 1];
            TextRun r = base;
            r.len = b - a;
            for (auto& h : highlights) {
                // Both edges of a highlight are cuts, so a piece lies wholly inside or wholly
                // outside it. A highlight that ends at or before its start matches nothing.
                if (on_boundary(h.start) <= a && b <= on_boundary(h.end)) {
                    if (h.style.color)
                        r.color = *h.style.color;
                    if (h.style.background)
                        r.background = h.style.background;
                    if (h.style.underline)
                        r.underline = h.style.underline;
                    if (h.style.strikethrough)
                        r.strikethrough = h.style.strikethrough;
                    if (h.style.weight)
                        r.font.weight = *h.style.weight;
                    if (h.style.style)
                        r.font.style = *h.style.style;
                }
            }
            resolved_runs.push_back(std::move(r));
        }
    }

    const WrappedText& wrap(std::optional<Pixels> width)
    {
        // Dropping the width lets every request for unwrapped text share one stored result.
        if (style.white_space == WhiteSpace::NoWrap)
            width.reset();
        if (wrapped && wrapped_at == width)
            return *wrapped;
        wrapped = cache ? cache->shape_text(text, font_size, resolved_runs, width)
                        : std::make_shared<const WrappedText>(
                              TextSystem::instance().shape_text(text, font_size, resolved_runs, width));
        wrapped_at = width;
        return *wrapped;
    }
};

StyledText::StyledText(std::string text) : m_state(std::make_shared<State>())
{
    m_state->text = std::move(text);
}
StyledText::StyledText(StyledText&&) noexcept = default;
StyledText::~StyledText() = default;

StyledText&& StyledText::with_highlights(std::vector<Highlight> highlights) &&
{
    m_state->highlights = std::move(highlights);
    return std::move(*this);
}

StyledText&& StyledText::with_runs(std::vector<TextRun> runs) &&
{
    m_state->runs = std::move(runs);
    return std::move(*this);
}

StyledText&& StyledText::id(ElementId id) &&
{
    m_id = std::move(id);
    return std::move(*this);
}

LayoutId StyledText::request_layout(Window& window, App&)
{
    auto& s = *m_state;
    s.style = window.text_style();
    s.font_size = s.style.font_size_px(window.rem_size());
    s.line_height = s.style.line_height_px(window.rem_size());
    s.resolve_runs();
    s.cache = &window.text_layout_cache();
    Style style;
    // The callback holds its own reference to the state, so it stays valid when this element is
    // moved.
    return window.request_measured_layout(style, [state = m_state](std::optional<Pixels> kw, std::optional<Pixels>,
                                                                   AvailableSpace aw, AvailableSpace) {
        std::optional<Pixels> width = kw;
        if (!width) {
            if (aw.kind == AvailableSpace::Kind::Definite)
                width = aw.value;
            else if (aw.kind == AvailableSpace::Kind::MinContent)
                width = 0.5f; // every break opportunity taken: the longest word
        }
        const WrappedText& w = state->wrap(width);
        // Rounded up so that a box of the measured size holds the text: 41.3 becomes 42, where 41
        // could make paint wrap it again.
        Pixels measured = std::ceil(w.width);
        // A known width is returned as given, even if the text is wider. Empty text still takes
        // one line's height.
        return Size { kw ? *kw : measured, state->line_height * std::max<size_t>(1, w.lines.size()) };
    });
}

void StyledText::prepaint(Bounds, Window&, App&) {}

void StyledText::paint(Bounds bounds, Window& window, App&)
{
    auto& s = *m_state;
    const WrappedText& w = s.wrap(bounds.size.width);
    for (size_t i = 0; i < w.lines.size(); ++i) {
        Point origin { bounds.left(), bounds.top() + s.line_height * i };
        const ShapedLine* line = &w.lines[i];
        ShapedLine truncated;
        std::string truncated_text;
        // Half a pixel of overflow is tolerated: in a box 100 wide, a line of 100.4 is painted
        // whole and one of 100.6 is cut.
        if (s.style.white_space == WhiteSpace::NoWrap && s.style.ellipsis && line->width > bounds.size.width + 0.5f) {
            std::string cut = TextSystem::instance().truncate_end(s.text, s.style.font, s.font_size, bounds.size.width,
                                                                  *s.style.ellipsis);
            // The cut line is shaped as a single run in the first run's style, with its length
            // reset to the bytes of the cut text. Empty text with highlights has no runs, hence
            // the fallback.
            TextRun run = s.resolved_runs.empty() ? TextRun {} : s.resolved_runs.front();
            run.len = cut.size();
            truncated = TextSystem::instance().shape_line(cut, s.font_size, std::span(&run, 1));
            truncated_text = cut;
            line = &truncated;
        }
        // Negative when the line overflows; the clamps below then keep it at the left edge. A line
        // of 60 in a box of 100 moves by 20 when centred and by 40 when right-aligned.
        Pixels free = bounds.size.width - line->width;
        if (s.style.align == TextAlign::Center)
            origin.x += std::max(0.0f, free / 2);
        else if (s.style.align == TextAlign::Right)
            origin.x += std::max(0.0f, free);
        line->paint(origin, s.line_height, window);
        if (records_drawn_texts(window)) {
            if (line == &truncated) {
                record_drawn_text(window, truncated_text, Bounds { origin, { line->width, s.line_height } });
            } else {
                size_t start = i < w.line_starts.size() ? w.line_starts[i] : 0;
                size_t end = i + 1 < w.line_starts.size() ? w.line_starts[i + 1] : s.text.size();
                // The start is clamped because substr throws when it lies past the end of the
                // text.
                std::string_view part = std::string_view(s.text).substr(std::min(start, s.text.size()),
                                                                        end > start ? end - start : 0);
                // A line's byte range runs up to the next line's start, so it includes the space
                // or newline at the break: "one " is recorded as "one".
                while (!part.empty() && (part.back() == '\n' || part.back() == ' '))
                    part.remove_suffix(1);
                record_drawn_text(window, part, Bounds { origin, { line->width, s.line_height } });
            }
        }
    }
}

AnyElement::AnyElement(const char* s) : AnyElement(StyledText(std::string(s))) {}
AnyElement::AnyElement(std::string s) : AnyElement(StyledText(std::move(s))) {}

} // namespace vh::ui
