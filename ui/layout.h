// Our own CSS layout: flexbox as CSS Flexible Box Layout Level 1 lays it out (direction, wrap, order, grow/shrink/basis,
// automatic minimum sizes, alignment, gaps, auto margins), block layout with margin collapsing and absolute
// positioning as CSS 2.1 does, a grid of N equal columns and measured leaves (text). Sizes are border-box. The tree is rebuilt every frame: nodes are requested children-first, then one
// compute_layout call sizes everything, measuring each node's intrinsic sizes at most once per call.
#pragma once

#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/unique_function.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace vh::ui {

struct LayoutId {
    uint32_t value { std::numeric_limits<uint32_t>::max() };
    bool is_valid() const { return value != std::numeric_limits<uint32_t>::max(); }
    bool operator==(const LayoutId&) const = default;
};

struct AvailableSpace {
    enum class Kind : uint8_t { Definite, MinContent, MaxContent };
    Kind kind { Kind::MaxContent };
    Pixels value { 0 };
    static AvailableSpace definite(Pixels v) { return { Kind::Definite, v }; }
    static AvailableSpace min_content() { return { Kind::MinContent, 0 }; }
    static AvailableSpace max_content() { return { Kind::MaxContent, 0 }; }
    bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const AvailableSpace&) const = default;
};

// The layout-relevant part of a Style, copied into each node.
struct LayoutStyle {
    Display display { Display::Block };
    Position position { Position::Relative };
    Edges<Length> inset;
    Length width, height, min_width, min_height, max_width, max_height;
    Edges<Length> margin { px(0), px(0), px(0), px(0) };
    Edges<Length> padding { px(0), px(0), px(0), px(0) };
    Edges<Pixels> border;
    Length gap_x { px(0) }, gap_y { px(0) };
    FlexDirection flex_direction { FlexDirection::Row };
    FlexWrap flex_wrap { FlexWrap::NoWrap };
    float flex_grow { 0 }, flex_shrink { 1 };
    Length flex_basis;
    int order { 0 };
    std::optional<Align> align_items, align_self;
    std::optional<Justify> align_content, justify_content;
    Overflow overflow_x { Overflow::Visible }, overflow_y { Overflow::Visible };
    int grid_columns { 0 };

    static LayoutStyle from(const Style& s);
};

// Measures a leaf's content box: known sizes (if the parent fixed them) and the space available.
using MeasureFn = UniqueFunction<Size(std::optional<Pixels> known_width, std::optional<Pixels> known_height,
                                      AvailableSpace available_width, AvailableSpace available_height)>;

// How a root with an auto width is sized: it fills the available width as a document's root does, or fits its
// content within it as an absolutely positioned box does (an overlay anchored at a point).
enum class RootWidth : uint8_t { Fill, FitContent };

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    void clear();
    LayoutId request_layout(const LayoutStyle& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const LayoutStyle& style, MeasureFn measure);
    // A measured leaf's first baseline (its text's first line), from the top of its content box, for baseline
    // alignment. A leaf without one aligns by its bottom border edge.
    void set_first_baseline(LayoutId id, Pixels from_content_top);
    // Sizes the tree under `root` in `available` (the window's content size), resolving rem against `rem_size`.
    void compute_layout(LayoutId root, Size available, Pixels rem_size, RootWidth width = RootWidth::Fill);
    // Absolute bounds in the window, rounded to whole pixels (relative to the root's origin).
    Bounds layout_bounds(LayoutId id) const;
    size_t node_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vh::ui
