// The tab bar of the workspace window: the fixed tabs as square icon buttons, a divider, and the closable tabs as
// pills in a strip that scrolls sideways, reveals the active tab when it changes and scrolls by itself while a tab
// is dragged near its ends. Built anew every frame by its owner over the `TabManager`; what lasts between frames is
// in the manager or in window state kept under fixed keys (scroll handle, last revealed tab, rename field and
// session, one context-menu handle per tab). Clicks, the context menu, renaming and dragging all end in
// operations of the manager.
#pragma once

#include "app/tabs/tab_manager.h"
#include "ui/style.h"

#include <optional>
#include <string>

namespace vh::app {

// The value a tab drag carries.
struct DraggedTab {
    TabIcon icon;
    std::string title;
    TabId id { 0 };
};

// The view that follows the pointer while a tab is dragged: the tab as it looked, at its last size when known.
struct DragTabPreview {
    std::string title;
    TabIcon icon;
    std::optional<ui::Size> size;
    ui::AnyElement render(ui::Window& window, ui::Context<DragTabPreview>& cx);
};

// "Duplicate Tab" opens a tab like the given one through the terminal component, which fills this in.
struct TabOpeners {
    std::function<void(TabId, ui::App&)> duplicate_tab;
};

// Titles longer than 48 characters show their first 48 followed by "...".
std::string tab_title_label(std::string_view title);

// One edge-scroll step for a pointer at `x` over a strip whose viewport starts at `left` and is `width` wide, at
// offset `offset` (0 at the start, -max at the end): within 48 px of an edge the strip moves 1.5 + 6.5·t² px
// towards it (t the depth into the zone, 0..1). Nothing (no change) outside the zones or when nothing scrolls.
std::optional<float> edge_scroll_offset(float x, float left, float width, float offset, float max_offset);

inline constexpr float tab_edge_zone = 48;
inline constexpr size_t tab_title_max_chars = 48;

class TabBar {
public:
    explicit TabBar(ui::Entity<TabManager> manager) : m_manager(std::move(manager)) {}
    TabBar&& style(ui::StyleRefinement s) &&
    {
        m_style = std::move(s);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;

private:
    ui::Entity<TabManager> m_manager;
    ui::StyleRefinement m_style;
};

} // namespace vh::app
