// The view shown inside a context menu's popover while it is open: the keyboard highlight, the list's scroll
// position, the menu's focus and its closing. Closing is two-step: the menu is marked dismissed (a choice, Escape,
// focus leaving, a press outside), and after the close delay it emits DismissEvent, on which the popover hides it.
#pragma once

#include "primitives/context_menu/context_menu_entry.h"
#include "ui/app.h"
#include "ui/focus.h"
#include "ui/lists.h"
#include "ui/subscription.h"
#include "ui/task.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>

namespace vh::primitives {

// The next (or previous) actionable entry after `from`, wrapping round; none when no entry is actionable.
std::optional<size_t> next_actionable(const std::vector<ContextMenuEntry>& entries, std::optional<size_t> from,
                                      bool forward);
std::optional<size_t> first_actionable(const std::vector<ContextMenuEntry>& entries);
std::optional<size_t> last_actionable(const std::vector<ContextMenuEntry>& entries);

// The list's vertical offset (0 or negative) that shows `child` at least `inset` px inside the viewport, moving
// as little as possible.
float reveal_offset(ui::Bounds child, ui::Bounds viewport, float offset, float max_offset, float inset = 4);

class ContextMenuView {
public:
    ContextMenuView(ContextMenuEntries entries, std::optional<ContextMenuStyles> styles,
                    std::shared_ptr<ContextMenuPanelWrapper> panel_wrapper, std::function<ui::Point()> content_origin);

    ui::FocusHandle focus_handle() const { return m_focus_handle; }
    ui::AnyElement render(ui::Window& window, ui::Context<ContextMenuView>& cx);

    // True when the key was the menu's (it then goes no further).
    bool handle_key(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<ContextMenuView>& cx);
    void set_highlighted(std::optional<size_t> index, ui::Context<ContextMenuView>& cx);
    // Runs the entry's handler and starts closing; nothing for entries that are not actionable.
    void activate(size_t index, ui::Window& window, ui::Context<ContextMenuView>& cx);
    // Marks the menu dismissed (once); the next render starts the close task.
    void dismiss(ui::Context<ContextMenuView>& cx);
    // The close task's end: reports the dismissal if the menu is still dismissed.
    void finish_close(ui::Context<ContextMenuView>& cx);

    std::optional<size_t> highlighted() const { return m_highlighted; }
    bool is_dismissed() const { return m_dismissed; }
    bool has_close_task() const { return m_close_task.has_value(); }
    const ui::ScrollHandle& scroll_handle() const { return m_scroll_handle; }

private:
    ui::AnyElement render_entry(size_t index, ui::Window& window, ui::Context<ContextMenuView>& cx);

    std::optional<size_t> m_highlighted;
    std::optional<ContextMenuStyles> m_styles;
    ui::FocusHandle m_focus_handle;
    std::optional<ui::Task<void>> m_close_task;
    ContextMenuEntries m_entries;
    std::function<ui::Point()> m_content_origin;
    ui::ScrollHandle m_scroll_handle;
    std::shared_ptr<ui::Duration> m_close_delay;
    std::shared_ptr<ContextMenuPanelWrapper> m_panel_wrapper;
    bool m_dismissed { false };
    bool m_blur_registered { false };
    ui::Subscription m_blur;
};

} // namespace vh::primitives
