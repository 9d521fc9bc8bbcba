// Text elements: a string, or StyledText with highlighted byte ranges or explicit runs. Text takes the inherited
// text style, wraps at its width by default, and can stay on one line (nowrap) or be cut with an ellipsis.
#pragma once

#include "ui/element.h"
#include "ui/style.h"
#include "ui/text_system.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

struct HighlightStyle {
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    std::optional<uint16_t> weight;
    std::optional<FontStyle> style;
};

struct Highlight {
    size_t start { 0 }, end { 0 }; // byte range
    HighlightStyle style;
};

class StyledText final : public Element {
public:
    explicit StyledText(std::string text);
    StyledText(StyledText&&) noexcept;
    ~StyledText() override;

    // Highlights over the inherited style; byte ranges outside the text or inside a character are clipped.
    StyledText&& with_highlights(std::vector<Highlight> highlights) &&;
    // Explicit runs replace the inherited style.
    StyledText&& with_runs(std::vector<TextRun> runs) &&;
    StyledText&& id(ElementId id) &&;

    std::optional<ElementId> id() const override { return m_id; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct State;

private:
    std::optional<ElementId> m_id;
    std::shared_ptr<State> m_state;
};

inline StyledText text(std::string s) { return StyledText(std::move(s)); }

} // namespace vh::ui
