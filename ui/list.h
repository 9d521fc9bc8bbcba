// list(ListState, fn): a list of rows of differing heights. Only rows near the viewport are built; each row's height
// is measured the first time it is laid out and kept until the width changes, the list is reset, or its owner says
// the row changed (splice, remeasure). The scroll position is logical (an item and an offset into it), so it
// survives resizes and rows changing height elsewhere.
#pragma once

#include "ui/element.h"
#include "ui/lists.h"
#include "ui/style.h"
#include "ui/unique_function.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vh::ui {

enum class ListAlignment : uint8_t { Top, Bottom };

// Rows [start, end).
struct ItemRange {
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const ItemRange&) const = default;
};

struct ListOffset {
    size_t item_ix { 0 };
    Pixels offset_in_item { 0 };
    bool operator==(const ListOffset&) const = default;
};

class ListState {
public:
    // `overdraw`: how far beyond the viewport rows are still built. Bottom alignment starts (and stays, while
    // nobody scrolls away) at the end, as a log or chat does.
    ListState(size_t count, ListAlignment alignment, Pixels overdraw);

    void reset(size_t count);
    size_t item_count() const;
    // The rows in `old_range` were replaced by `count` new ones (an insertion when the range is empty, a removal when
    // count is 0). Every other row keeps its measured height, and the top stays on the row it showed: rows after
    // the range shift with it, and a top inside the range moves to the range's first row at offset 0.
    void splice(ItemRange old_range, size_t count);
    // These rows' content changed: their heights are measured again when next laid out. The scroll top stays.
    void remeasure_items(ItemRange range);
    void remeasure();
    void scroll_to(ListOffset offset);
    ListOffset logical_scroll_top() const;
    // Scrolls as little as needed to show the item; its height is measured at the next layout if unknown.
    void scroll_to_reveal_item(size_t index);
    Bounds viewport_bounds() const;
    // Heights measured so far (rows never laid out count as nothing).
    Pixels measured_height() const;
    // For a scrollbar: the offset in pixels (negative when scrolled down), its range, and setting it. Rows not
    // measured yet count at the mean measured height. While a drag runs, the content height stays fixed so the
    // thumb does not jump as new rows get measured.
    Pixels scrollbar_offset() const;
    Pixels max_scrollbar_offset() const;
    void set_scrollbar_offset(Pixels offset);
    void scrollbar_drag_started();
    void scrollbar_drag_ended();
    // Called after each wheel scroll with the new top.
    void set_scroll_handler(std::function<void(ListOffset)> handler);

    struct State {
        ListAlignment alignment { ListAlignment::Top };
        Pixels overdraw { 0 };
        std::vector<std::optional<Pixels>> heights;
        Pixels measured_width { -1 };
        ListOffset top;
        bool follow_end { false }; // Bottom alignment, still at the end
        std::optional<size_t> reveal;
        Pixels pending_scroll { 0 }; // wheel movement not yet applied (positive: towards later rows)
        Bounds viewport;
        std::function<void(ListOffset)> on_scroll;
        std::optional<Pixels> frozen_content_height;

        size_t count() const { return heights.size(); } // one height slot per row
    };
    std::shared_ptr<State> state() const { return m_state; }

private:
    // What a row not measured yet counts as: the mean measured height (20 px before any is measured). Worked out
    // once per call, not once per row, so a scrollbar over a long list stays linear.
    Pixels unmeasured_height() const;
    Pixels content_height() const;

    std::shared_ptr<State> m_state;
};

using RenderItem = UniqueFunction<AnyElement(size_t index, Window&, App&)>;

class List final : public Element, public Styled<List> {
public:
    List(ListState state, RenderItem render);
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Pixels measure(size_t index, Window& window, App& app);

    ListState m_state;
    RenderItem m_render;
    std::vector<AnyElement> m_items;
    std::optional<Hitbox> m_hitbox;
};

List list(ListState state, RenderItem render);

} // namespace vh::ui
