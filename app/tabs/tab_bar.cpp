/*
 * Draws the tab bar from a copy of the TabManager's state and sends clicks, drags, renames and
 * menu choices back to the manager as updates. Fixed tabs go into a group that stays put, and
 * closable ones into a strip that scrolls, so a tab's place in the strip is its index minus the
 * fixed count. TabBar is rebuilt for each render; what must last between renders (scroll position,
 * pending reveal, rename field, menu handles) lives in the window's keyed state. Handlers hold a
 * weak manager reference and a tab id, since indexes may shift before they run.
 */
#include "app/tabs/tab_bar.h"

#include "app/components/app_button.h"
#include "app/components/controls.h"
#include "app/components/menu_styles.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "base/utf8.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "primitives/text/single_line_input.h"
#include "ui/div.h"
#include "ui/lists.h"

#include <algorithm>
#include <cmath>

namespace vh::app {

namespace {

// Used twice: as the input's placeholder and as the hidden text that gives an empty rename field
// its width.
constexpr std::string_view rename_placeholder = "Tab name";

// A copy of the manager's state for one render. With it, the render can update entities through
// the app without holding a reference into the manager.
struct Snapshot {
    struct Entry {
        std::string title;
        TabId id;
        TabIcon icon;
    };
    std::vector<Entry> tabs;
    size_t active = 0;
    // Number of fixed tabs, which come first: with 2 fixed tabs, indexes 0 and 1 are fixed and
    // index 2 is the first child of the scrolling strip.
    size_t fixed = 0;
    // The tab being renamed, or empty when there is none.
    std::optional<TabId> renaming;
};

Snapshot snapshot(const TabManager& m)
{
    Snapshot s;
    s.tabs.reserve(m.tabs().size());
    for (const auto& t : m.tabs())
        s.tabs.push_back({ t.title, t.id, t.icon });
    // With no tabs the active index isn't asked for and 0 is stored, so users of this field must
    // still compare it with the number of tabs.
    s.active = m.tabs().empty() ? 0 : m.active_index();
    s.fixed = m.fixed_count();
    s.renaming = m.renaming();
    return s;
}

template<typename F>
void update_manager(const ui::Entity<TabManager>& manager, ui::App& app, F fn)
{
    manager.update(app, [&](TabManager& m, ui::Context<TabManager>& cx) { fn(m, cx); });
}

// The colours of one render.
struct Palette {
    // The mix colours blend background and foreground by the given percentage. faint scales the
    // foreground's own alpha, so a foreground with alpha 0.8 gives 0.04.
    Rgba foreground, background, blue, mix10, mix20, mix50, faint;
};


Palette palette(ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return { c.foreground,
             c.background,
             c.blue,
             mix_colors(c.background, c.foreground, 0.10f),
             mix_colors(c.background, c.foreground, 0.20f),
             mix_colors(c.background, c.foreground, 0.50f),
             with_alpha(c.foreground, c.foreground.a * 0.05f) };
}

ui::AnyElement tab_icon(const TabIcon& icon, Rgba colour, ui::Window& window, ui::App& app)
{
    if (icon.kind == TabIcon::Kind::Host)
        // The small size fills the 1 rem icon box as a named icon does.
        return HostIcon { icon.name, colour, HostIconSize::Small }.render(window, app);
    return primitives::icon(icon.name, ui::rems(1), to_hsla(colour));
}

// Limits a title twice: first by characters in tab_title_label, then by width, where 180 pixels or
// a narrower row cuts it again. The zero minimum width is what lets it shrink below its text in a
// flex row.
ui::AnyElement title_label(std::string_view title)
{
    return ui::div()
        .min_w(ui::px(0))
        .max_w(ui::px(180))
        .overflow_hidden()
        .truncate()
        .child(ui::AnyElement(tab_title_label(title)));
}

// One input field serves all tabs. session remembers whose title was loaded into it, and
// rename_step compares that with the manager's current rename to tell a new edit from one under
// way.
struct RenameState {
    ui::Entity<primitives::SingleLineInput> input;
    ui::Entity<std::optional<TabId>> session;
};

// Loads the shared field for the tab whose edit just started (or moved to another tab).
void rename_step(const RenameState& rename, const Snapshot& snap, const ui::Entity<TabManager>& manager,
                 ui::Window& window, ui::App& app)
{
    std::optional<TabId> session = rename.session.read(app);
    if (!snap.renaming) {
        // Forgetting the session lets the same tab be renamed again: without this, a second edit
        // of tab 7 would look like the first one still running and show its old text.
        if (session)
            rename.session.update(app, [](std::optional<TabId>& s, auto&) { s.reset(); });
        return;
    }
    // The edit is already under way. Loading the title again here would overwrite what the user
    // has typed at the next render.
    if (session == snap.renaming)
        return;
    TabId id = *snap.renaming;
    // Recorded before the tab is looked up, so an id with no matching tab is tried once and not at
    // each render.
    rename.session.update(app, [&](std::optional<TabId>& s, auto&) { s = id; });
    auto entry = std::find_if(snap.tabs.begin(), snap.tabs.end(), [&](const auto& e) { return e.id == id; });
    if (entry == snap.tabs.end())
        return;
    // The input lives in window state and keeps these callbacks after this render, so they hold
    // the manager weakly and don't extend its life.
    auto weak_manager = manager.downgrade();
    // Serves both Enter and loss of focus. The id is fixed when the edit starts, so a late blur
    // still names the tab that was being edited, even if the rename has moved on to another.
    auto commit = [weak_manager, id](const std::string& text, ui::Window&, ui::App& a) {
        (void)weak_manager.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.commit_rename(id, text, cx); });
    };
    rename.input.update(app, [&](primitives::SingleLineInput& input, ui::Context<primitives::SingleLineInput>& cx) {
        input.set_text(entry->title, cx);
        // Changes nothing in the manager; it only asks for a new render, because the field's width
        // comes from a hidden copy of the text that must follow each keystroke.
        input.on_change = [weak_manager](const std::string&, ui::Window&, ui::App& a) {
            (void)weak_manager.update(a, [](TabManager&, ui::Context<TabManager>& cx) { cx.notify(); });
        };
        input.on_blur = commit;
        input.on_submit = commit;
    });
    ui::FocusHandle focus = rename.input.read(app).focus_handle;
    // The field's element is built later in this same render, so focus is requested now and once
    // more from the deferred call, when the current work is done.
    focus.focus(window);
    window.defer([focus](ui::Window& w, ui::App&) { focus.focus(w); });
}

// Sizes the field to its text: an invisible copy of the text takes up the room, up to 180 pixels,
// and the real input lies over it, reaching 6 pixels further right. An empty text is measured by
// its placeholder.
ui::AnyElement rename_field(const RenameState& rename, TabId id, const ui::Entity<TabManager>& manager, ui::App& app)
{
    const std::string& text = rename.input.read(app).text.str();
    // Keeps presses and clicks inside the field away from the tab around it, whose handlers would
    // activate the tab, close it on a middle press or open its menu.
    auto stop = [](const auto&, ui::Window& w, ui::App&) { w.stop_propagation(); };
    auto weak_manager = manager.downgrade();
    return ui::div()
        .id("tab-rename-" + std::to_string(id))
        .relative()
        .max_w(ui::px(180))
        .on_mouse_down(ui::MouseButton::Left, stop)
        .on_mouse_down(ui::MouseButton::Right, stop)
        .on_mouse_down(ui::MouseButton::Middle, stop)
        .on_click(stop)
        .on_key_down([weak_manager](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            // Other keys pass on untouched. Escape is stopped here so that it cancels the rename
            // and nothing further out reacts to it as well.
            if (e.keystroke.key != "escape")
                return;
            w.stop_propagation();
            (void)weak_manager.update(a, [](TabManager& m, ui::Context<TabManager>& cx) { m.cancel_rename(cx); });
        })
        .child(ui::div().opacity(0).whitespace_nowrap().overflow_hidden().child(
            ui::AnyElement(text.empty() ? std::string(rename_placeholder) : text)))
        .child(ui::div()
                   .absolute()
                   .top(ui::px(0))
                   .bottom(ui::px(0))
                   .left(ui::px(0))
                   .right(ui::px(-6))
                   .child(ui::view_element(ui::AnyView(rename.input))));
}

// Needs i to be at least snap.fixed. The counts below are unsigned, so i = 1 with 2 fixed tabs
// would wrap round to a huge number and enable the wrong entries.
std::vector<primitives::ContextMenuEntry> context_entries(const Snapshot& snap, size_t i,
                                                          const ui::Entity<TabManager>& manager)
{
    // The entries act on the id, which still names the right tab if the order changes while the
    // menu is open. The counts that disable entries are those of this render.
    TabId id = snap.tabs[i].id;
    auto weak = manager.downgrade();
    auto item = [](std::string label, bool disabled, std::function<void(ui::Window&, ui::App&)> fn) {
        primitives::MenuItem m = primitives::menu_item_new();
        m.label = std::move(label);
        m.disabled = disabled;
        m.on_click = std::move(fn);
        return primitives::ContextMenuEntry(std::move(m));
    };
    // Turns a function on the manager into a menu callback. The update's result is dropped, so
    // choosing an entry after the manager has gone does nothing.
    auto op = [weak](auto fn) {
        return [weak, fn](ui::Window&, ui::App& a) {
            (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { fn(m, cx); });
        };
    };
    // The menu of the closable tab at `i` (never a fixed one): the entries count the closable tabs around it.
    size_t count = snap.tabs.size();
    // With 5 tabs, 2 of them fixed, and i = 3, there are 3 closable tabs, 1 to the left and 1 to
    // the right. For a lone closable tab the counts are 1, 0 and 0, which disables the left, right
    // and other entries.
    size_t free_tabs = count - snap.fixed;
    size_t free_left = i - snap.fixed;
    size_t free_right = count - (i + 1);
    std::vector<primitives::ContextMenuEntry> entries;
    entries.push_back(item("Close Tab", false, op([id](TabManager& m, auto& cx) { m.close_tab(id, cx); })));
    entries.push_back(item("Close Tabs to the Left", free_left == 0,
                           op([id](TabManager& m, auto& cx) { m.close_tabs_to_left(id, cx); })));
    entries.push_back(item("Close Tabs to the Right", free_right == 0,
                           op([id](TabManager& m, auto& cx) { m.close_tabs_to_right(id, cx); })));
    entries.push_back(item("Close Other Tabs", free_tabs == 1,
                           op([id](TabManager& m, auto& cx) { m.close_other_tabs(id, cx); })));
    entries.push_back(item("Close All Tabs", free_tabs == 0, op([](TabManager& m, auto& cx) { m.close_all_tabs(cx); })));
    entries.push_back(primitives::MenuSeparator {});
    // Duplicating goes through the TabOpeners global instead of the manager, and does nothing when
    // the global or its callback isn't set.
    entries.push_back(item("Duplicate Tab", false, [id](ui::Window&, ui::App& a) {
        if (auto* openers = a.try_global<TabOpeners>(); openers && openers->duplicate_tab)
            openers->duplicate_tab(id, a);
    }));
    entries.push_back(item("Rename Tab", false, op([id](TabManager& m, auto& cx) { m.start_rename(id, cx); })));
    return entries;
}

// Scrolls the strip as little as needed to show a tab (bounds relative to the strip's content).
void reveal_horizontally(ui::ScrollHandle& handle, ui::Bounds item)
{
    float view = handle.bounds().size.width;
    // Scroll offsets run from 0 down to negative values; x is the same position as a positive
    // distance into the content.
    float x = -handle.offset().x;
    float left = item.origin.x;
    float right = left + item.size.width;
    // With a view of 300 and an offset of -100, the range 100 to 400 is visible. A tab at 380 to
    // 480 moves x to 180, one at 40 to 140 moves it to 40, and one already inside leaves it
    // unchanged.
    if (left < x)
        x = left;
    else if (right > x + view)
        x = right - view;
    handle.set_offset({ -x, handle.offset().y });
}

} // namespace

std::string tab_title_label(std::string_view title)
{
    return truncate_with_ellipsis(title, tab_title_max_chars);
}

// Gives the next scroll offset while a tab is dragged near an end of the strip, or nothing when no
// scrolling is due. The step grows with the square of the depth into the edge zone: 1.5 pixels at
// its inner border, 3.125 halfway and 8 at the strip's edge.
std::optional<float> edge_scroll_offset(float x, float left, float width, float offset, float max_offset)
{
    // The content fits, so there is nowhere to scroll.
    if (max_offset <= 0)
        return std::nullopt;
    float step;
    // The left zone is tested first, so it wins where both zones overlap in a very narrow strip.
    if (x <= left + tab_edge_zone) {
        // The clamp holds the step at its maximum when the pointer has gone past the edge of the
        // strip.
        float t = std::clamp((left + tab_edge_zone - x) / tab_edge_zone, 0.0f, 1.0f);
        step = 1.5f + 6.5f * t * t;
    } else if (x >= left + width - tab_edge_zone) {
        float t = std::clamp((x - (left + width - tab_edge_zone)) / tab_edge_zone, 0.0f, 1.0f);
        step = -(1.5f + 6.5f * t * t);
    } else {
        return std::nullopt;
    }
    // Keeps the offset between -max_offset and 0: from -3, a step of 8 stops at 0.
    float next = std::clamp(offset + step, -max_offset, 0.0f);
    // Already at the end. Returning nothing spares the caller a redraw that would show no change.
    if (next == offset)
        return std::nullopt;
    return next;
}

// Draws the tab that follows the pointer. A closable tab passes its measured size, so its preview
// matches the tab it came from; a fixed tab passes none and gets the width of its icon and title.
ui::AnyElement DragTabPreview::render(ui::Window& window, ui::Context<DragTabPreview>& cx)
{
    ui::App& app = cx.app();
    Palette p = palette(app);
    std::string family = app_font_family(app);
    auto root = ui::div()
                    .id("tab-drag-preview")
                    .relative()
                    .flex()
                    .items_center()
                    .gap(ui::rems(0.375f))
                    .px(ui::rems(0.75f))
                    .h(ui::rems(1.75f))
                    .rounded(10)
                    .bg(to_hsla(p.background))
                    .text_size(ui::rems(0.875f))
                    .text_color(to_hsla(p.foreground))
                    .font_family(family);
    // A measured size replaces the height set above. The setters change root in place and the move
    // only picks their rvalue form, so root remains usable after such a statement; the render
    // below relies on the same pattern.
    if (size)
        (void)std::move(root).w(ui::px(size->width)).h(ui::px(size->height));
    (void)std::move(root)
        .child(ui::div().absolute().top(ui::px(0)).left(ui::px(0)).size_full().rounded(10)
                   .bg(to_hsla(with_alpha(p.foreground, 0.20f))))
        .child(ui::div().relative().size(ui::rems(1)).flex().items_center().justify_center()
                   .child(tab_icon(icon, p.foreground, window, app)))
        .child(title_label(title));
    // The window lays the preview out on its own, filling the width from the pointer on: a flex row around it lets
    // a preview with no size of its own (a fixed tab's) be as wide as its content.
    return ui::div().flex().child(std::move(root));
}

ui::AnyElement TabBar::render(ui::Window& window, ui::App& app) &&
{
    // A copy of the handle is taken out of the keyed state. Copies share one scroll position,
    // which is how the wheel and drag handlers further down move the strip that tracks it.
    ui::ScrollHandle handle = window.use_keyed_state<ui::ScrollHandle>(
        ui::ElementId::child("tab-bar-scroll", "auto-horizontal-scroll-handle"), [] { return ui::ScrollHandle(); })
                                  .read(app);
    // Holds a position within the strip, not an index into all tabs, and waits there until the
    // layout knows that child.
    auto reveal_pending = window.use_keyed_state<std::optional<size_t>>(
        ui::ElementId::child("tab-bar-scroll", "pending-reveal"), [] { return std::optional<size_t>(); });
    // Stores an id and not an index, so moving the active tab to another place doesn't count as a
    // change of tab.
    auto last_revealed = window.use_keyed_state<std::optional<TabId>>(
        ui::ElementId::child("tab-bar-scroll", "last-revealed-active-tab"), [] { return std::optional<TabId>(); });
    // The initialisers run when the state is first created; later renders get the same input back,
    // with its text and focus.
    RenameState rename {
        window.use_keyed_state<primitives::SingleLineInput>("tab-rename-input", [](ui::Context<primitives::SingleLineInput>& cx) {
            primitives::SingleLineInput input(cx.app());
            input.placeholder = std::string(rename_placeholder);
            return input;
        }),
        window.use_keyed_state<std::optional<TabId>>("tab-rename-session", [] { return std::optional<TabId>(); }),
    };

    Snapshot snap = snapshot(m_manager.read(app));
    // Must run before the tabs are built, because rename_field reads the input's text to size
    // itself and would otherwise show the previous edit's text for a frame.
    rename_step(rename, snap, m_manager, window, app);
    Palette p = palette(app);
    bool pointer = pointer_cursor_enabled(app);

    auto fixed_group = ui::div().flex().items_center().gap(ui::rems(0.25f));
    auto strip = ui::div()
                     .id("tab-bar-strip")
                     .flex()
                     .items_center()
                     .gap(ui::rems(0.375f))
                     .overflow_x_scroll()
                     .w_full()
                     .track_scroll(handle);
    for (size_t i = 0; i < snap.tabs.size(); ++i) {
        const auto& e = snap.tabs[i];
        bool active = i == snap.active;
        bool closable = i >= snap.fixed;
        // A rename of a fixed tab shows no field, since those tabs draw no title that it could
        // replace.
        bool editing = closable && snap.renaming == e.id;
        Rgba text = active ? p.foreground : p.mix50;
        // The id makes each hover group its own, so pointing at one tab doesn't reveal the close
        // buttons of the others.
        std::string group = "tab-group-" + std::to_string(e.id);
        TabId id = e.id;
        auto weak = m_manager.downgrade();

        auto tab = ui::div()
                       .id(ui::ElementId("tab", int64_t(e.id)))
                       .group(group)
                       .flex()
                       .items_center()
                       .h(ui::rems(1.75f))
                       .rounded(8)
                       .text_size(ui::rems(0.875f))
                       .text_color(to_hsla(text));
        // A closable tab is as wide as its content. A fixed one is a 1.75 rem square showing only
        // its icon, so its title moves to the tooltip.
        if (closable)
            (void)std::move(tab).px(ui::rems(0.75f)).gap(ui::rems(0.375f));
        else
            (void)std::move(tab).w(ui::rems(1.75f)).justify_center().flex_shrink_0().tooltip(primitives::text_tooltip(e.title));
        // The active tab has the strongest background and no hover style, which would otherwise
        // replace it with a weaker one.
        if (active)
            (void)std::move(tab).bg(to_hsla(with_alpha(p.foreground, 0.20f)));
        else {
            if (closable)
                (void)std::move(tab).bg(to_hsla(with_alpha(p.foreground, 0.07f)));
            ui::Hsla hover = to_hsla(with_alpha(p.foreground, 0.12f));
            (void)std::move(tab).hover([hover](ui::Refinement s) { return std::move(s).bg(hover); });
        }
        if (pointer)
            (void)std::move(tab).cursor_pointer();

        // Icon box: on a closable tab the close button takes the icon's place under the pointer.
        auto icon_layer = ui::div().absolute().top(ui::px(0)).left(ui::px(0)).size_full().flex().items_center()
                              .justify_center().child(tab_icon(e.icon, text, window, app));
        // During a rename the icon stays visible and no close button is built, so a click near the
        // field can't close the tab being edited.
        if (closable && !editing)
            (void)std::move(icon_layer).group_hover(group, [](ui::Refinement s) { return std::move(s).opacity(0); });
        auto icon_box = ui::div().relative().size(ui::rems(1)).flex_shrink_0().child(std::move(icon_layer));
        if (closable && !editing) {
            ui::Hsla faint = to_hsla(p.faint);
            // The button is always laid out over the icon and only its opacity changes, so the tab
            // keeps its width when the pointer enters.
            auto close = ui::div()
                             .id(ui::ElementId("tab-close", int64_t(id)))
                             .absolute()
                             .top(ui::px(0))
                             .left(ui::px(0))
                             .size_full()
                             .rounded(4)
                             .flex()
                             .items_center()
                             .justify_center()
                             .opacity(0)
                             .group_hover(group, [](ui::Refinement s) { return std::move(s).opacity(1); })
                             .hover([faint](ui::Refinement s) { return std::move(s).bg(faint); })
                             .on_click([weak, id](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                 // Without this the click would go on to the tab's own handler and
                                 // activate the tab that is being closed.
                                 w.stop_propagation();
                                 (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.close_tab(id, cx); });
                             })
                             .child(primitives::icon("xmark", ui::rems(0.75f), to_hsla(text)));
            if (pointer)
                (void)std::move(close).cursor_pointer();
            (void)std::move(icon_box).child(std::move(close));
        }
        (void)std::move(tab).child(std::move(icon_box));
        if (closable)
            (void)std::move(tab).child(editing ? rename_field(rename, id, m_manager, app) : title_label(e.title));

        (void)std::move(tab)
                  .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                  .on_mouse_down(ui::MouseButton::Middle, [weak, id](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                      (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.close_tab(id, cx); });
                  })
                  .on_click([weak, id](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                      w.stop_propagation();
                      (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.activate_tab(id, cx); });
                  });
        // Only a closable tab has a menu: a fixed tab's would close the tabs around it, live sessions among them.
        if (closable) {
            // Keyed by tab id, so an open menu stays with its tab when the order changes.
            auto menu_handle = window.use_keyed_state<primitives::ContextMenuHandle>(
                ui::ElementId("tab-context-menu", int64_t(id)), [] { return primitives::ContextMenuHandle(); });
            primitives::ContextMenuHandle menu = menu_handle.read(app);
            (void)std::move(tab)
                      .on_mouse_down(ui::MouseButton::Right, [menu](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
                          w.stop_propagation();
                          // A second right-click on the tab closes its menu rather than moving it.
                          menu.toggle_at(ui::Bounds { ev.position, { 0, 0 } }, w, a);
                      })
                      .child(primitives::ContextMenu(ui::ElementId("tab-menu", int64_t(id)))
                                 .handle(menu)
                                 .styles(app_menu_styles())
                                 .entries(context_entries(snap, i, m_manager))
                                 .into_element());
        }
        // A tab being renamed can be neither dragged nor dropped on, so selecting text with the
        // mouse doesn't start a drag.
        if (!editing) {
            size_t fixed = snap.fixed;
            (void)std::move(tab)
                      .on_drag(DraggedTab { e.icon, e.title, id },
                               [weak, id, i, fixed, handle](const DraggedTab& d, ui::Point, ui::Window&, ui::App& a) {
                                   (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.activate_tab(id, cx); });
                                   // Only closable tabs are children of the tracked strip, so only
                                   // they have bounds to look up, at i - fixed. If there are none
                                   // yet, or they are empty, size stays unset and the preview fits
                                   // its content.
                                   std::optional<ui::Size> size;
                                   if (i >= fixed)
                                       if (auto b = handle.bounds_for_item(i - fixed); b && b->size.width > 0 && b->size.height > 0)
                                           size = b->size;
                                   return a.new_entity<DragTabPreview>([&] { return DragTabPreview { d.title, d.icon, size }; });
                               })
                      .drag_over<DraggedTab>([blue = to_hsla(with_alpha(p.blue, 0.25f))](ui::Refinement s, const DraggedTab&) {
                          return std::move(s).bg(blue);
                      })
                      .on_drop<DraggedTab>([weak, id](const DraggedTab& d, ui::Window&, ui::App& a) {
                          (void)weak.update(a, [&](TabManager& m, ui::Context<TabManager>& cx) {
                              // Both positions are looked up at the moment of the drop, because
                              // tabs may have opened, closed or moved during the drag. If either
                              // tab has gone, nothing moves.
                              auto from = m.index_of(d.id);
                              auto to = m.index_of(id);
                              if (from && to)
                                  m.move_tab(*from, *to, cx);
                          });
                      });
        }
        // The strip must receive the closable tabs, and nothing else, in this order: the reveal
        // and the drag preview find a tab's bounds by its position among the strip's children.
        if (closable)
            (void)std::move(strip).child(std::move(tab));
        else
            (void)std::move(fixed_group).child(std::move(tab));
    }

    // Reveal the active tab once each time it changes.
    std::optional<TabId> candidate;
    if (snap.active < snap.tabs.size())
        candidate = snap.tabs[snap.active].id;
    std::optional<TabId> last = last_revealed.read(app);
    // True when the active tab differs from the one last recorded, or when there is one and none
    // was recorded. An unchanged tab gives false, so the user can scroll it out of view without
    // being pulled back.
    bool act = last ? !(candidate && *candidate == *last) : candidate.has_value();
    if (act && candidate && snap.active >= snap.fixed)
        reveal_pending.update(app, [&](std::optional<size_t>& r, auto&) { r = snap.active - snap.fixed; });
    // The request is applied once the strip's layout has placed the tab (the frame after it was made).
    if (std::optional<size_t> pending = reveal_pending.read(app)) {
        // Drops a request whose tab has gone: with 5 tabs and 2 fixed, valid positions are 0 to 2.
        // The min keeps the unsigned subtraction from wrapping if the fixed count exceeds the
        // number of tabs.
        if (*pending >= snap.tabs.size() - std::min(snap.tabs.size(), snap.fixed)) {
            reveal_pending.update(app, [](std::optional<size_t>& r, auto&) { r.reset(); });
        } else if (auto b = handle.bounds_for_item(*pending)) {
            reveal_horizontally(handle, *b);
            reveal_pending.update(app, [](std::optional<size_t>& r, auto&) { r.reset(); });
        } else {
            // The tab has no layout yet, so the request is kept and another frame is asked for to
            // try again.
            window.request_animation_frame();
        }
    }
    // Recorded for fixed tabs too, although they need no reveal: going from tab 7 to a fixed tab
    // and back then counts as a change and reveals tab 7 again.
    if (last != candidate)
        last_revealed.update(app, [&](std::optional<TabId>& l, auto&) { l = candidate; });

    auto root = ui::div().id("tab-bar").flex().items_center().gap(ui::rems(0.375f)).flex_1().min_w(ui::px(0))
                    .child(std::move(fixed_group));
    // The divider separates the two groups, so it is left out when there are no closable tabs.
    if (snap.tabs.size() > snap.fixed)
        (void)std::move(root).child(ui::div().id("tab-bar-divider").w(ui::px(1)).h(ui::rems(1)).flex_shrink_0()
                                         .bg(to_hsla(p.mix20)));
    Rgba fade = snap.active < snap.fixed ? p.mix10 : p.background;
    // A column stretches the faded strip to the area's width and centres it vertically.
    auto area = ui::div()
                    .flex_1()
                    .min_w(ui::px(0))
                    .h_full()
                    .flex()
                    .flex_col()
                    .justify_center()
                    .child(horizontal_scroll_fades(std::move(strip), handle, fade, app))
                    .on_scroll_wheel([handle](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App&) mutable {
                        // A plain mouse wheel turns vertically; on the strip it moves the tabs sideways.
                        ui::Point d = e.delta.pixel_delta(20);
                        // A movement that is mainly sideways, or equal in both directions, isn't
                        // handled here and passes on.
                        if (std::abs(d.y) <= std::abs(d.x))
                            return;
                        ui::Point before = handle.offset();
                        // The vertical distance is added to the horizontal offset: a delta of -60
                        // takes the offset from 0 to -60 and brings tabs further right into view.
                        handle.set_offset({ before.x + d.y, before.y });
                        // The offset is read back after setting it. If it hasn't changed, the
                        // strip has nothing more to show that way and the event is left for
                        // others.
                        if (handle.offset() == before)
                            return;
                        w.refresh();
                        w.stop_propagation();
                    })
                    .on_drag_move<DraggedTab>([handle](const ui::DragMoveEvent<DraggedTab>& e, ui::Window& w, ui::App&) mutable {
                        // One step is taken for each drag movement, so the strip advances while
                        // the pointer moves within an edge zone. The viewport is read anew each
                        // time, as the strip may have been resized since the render.
                        ui::Bounds viewport = handle.bounds();
                        auto next = edge_scroll_offset(e.event.position.x, viewport.origin.x, viewport.size.width,
                                                       handle.offset().x, handle.max_offset().x);
                        if (!next)
                            return;
                        handle.set_offset({ *next, handle.offset().y });
                        w.refresh();
                    });
    (void)std::move(root).child(std::move(area));
    // Applied last, so style values given by the bar's owner override the defaults set above.
    root.style().refine(m_style);
    return root;
}

} // namespace vh::app
