// The searchable chooser's open part: a search field over the list of the combo box's entries, narrowed by the
// search text. It keeps the keyboard highlight, writes a confirmed option into the owner's state after the current
// update, and marks itself closing; after the exit delay it reports DismissEvent and the popover forgets it.
#pragma once

#include "primitives/context_menu/context_menu_entry.h"
#include "primitives/dialog/dialog_overlay.h"
#include "primitives/popover/element_listeners.h"
#include "primitives/scroll/scrollbar_style.h"
#include "primitives/text/single_line_input.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/task.h"
#include "ui/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

// An account or group of a remote host: its name and number. Two are the same only when both match.
struct AccountOption {
    std::string name;
    uint32_t id { 0 };
    bool operator==(const AccountOption&) const = default;
};

// The text the filter matches when an option has no label of its own.
std::string combobox_display_text(const std::string& value);
// "name (id)", or the number alone when the name is empty.
std::string combobox_display_text(const AccountOption& value);

// Full Unicode lower case, as the filter compares.
std::string combobox_lower(std::string_view text);
// Whether `text` contains `lower_query` (already lower-cased) once `text` is lower-cased too.
bool combobox_matches(std::string_view text, std::string_view lower_query);

template<typename T>
struct ComboBoxOption {
    // What the row and the trigger show: the label children, else the label text.
    MenuItem item;
    // Merged over the row's container.
    ui::StyleRefinement style;
    std::optional<T> value;
    // The text the filter matches; the value's display text when absent.
    std::optional<std::string> label;
    // For an option without a value: confirming it clears the owner's choice.
    bool action { false };
};

template<typename T>
using ComboBoxEntry = std::variant<ComboBoxOption<T>, MenuLabel, MenuSeparator>;

template<typename T>
ComboBoxOption<T> combobox_option(std::string text, T value)
{
    MenuItem item = menu_item_new();
    item.label = text;
    return ComboBoxOption<T> { std::move(item), {}, std::move(value), std::nullopt, false };
}

// Owned by the screen that shows the combo box; the open list writes a confirmed choice here.
template<typename T>
struct ComboBoxState {
    std::vector<ComboBoxEntry<T>> options;
    std::optional<T> selected;
    std::function<void(const T&, ui::Window&, ui::App&)> on_change;
    std::function<void(ui::Window&, ui::App&)> on_clear;
};

// The presentation hooks of a combo box; absent ones leave the built-in look.
struct ComboBoxStyles {
    // The panel's height; the list gets 32 px less, never under 64 px.
    std::optional<float> max_height;
    std::shared_ptr<StyleHook> panel_style;
    std::shared_ptr<StyleHook> empty_style;
    std::shared_ptr<StyleHook> entry_style;
    std::shared_ptr<StyleHook> highlighted_style;
    std::shared_ptr<StyleHook> separator_style;
    std::shared_ptr<StyleHook> label_style;
    std::function<VerticalScrollbarStyle(ui::App&)> scrollbar_style;
};

// Receives the panel before its children are added and returns the panel to use (an opening and closing
// animation); one that animates the exit raises `info.exit_duration` while `info.open` is false.
using ComboBoxPanelDecorator = std::function<ui::Div(ui::Div panel, const OverlayInfo& info, ui::Window&, ui::App&)>;

// What the trigger hands its popover when it opens.
struct ComboBoxPopoverSettings {
    float width { 210 };
    std::string search_placeholder;
    std::string empty_text { "No results" };
    std::optional<ComboBoxStyles> styles;
    std::shared_ptr<ComboBoxPanelDecorator> panel_decorator;
    std::shared_ptr<ui::Point> transition_origin = std::make_shared<ui::Point>(0.5f, 0.0f);
    ColorHook search_field_color;
    // Runs on the search field once it is made (its look).
    std::function<void(SingleLineInput&, ui::App&)> search_field_hook;
};

// The built-in look's pieces that do not depend on the option type.
namespace combobox_detail {
void apply_hook(ui::StyleRefinement& style, const std::shared_ptr<StyleHook>& hook, ui::App& app);
const ComboBoxStyles* styles_of(const std::optional<ComboBoxStyles>& styles);
ui::AnyElement label_row(const MenuLabel& label, const ComboBoxStyles* styles, float rem, ui::App& app);
ui::AnyElement separator_row(const ComboBoxStyles* styles, float rem, ui::App& app);
// The option row; listeners are the caller's.
ui::Div option_row(const MenuItem& item, const ui::StyleRefinement& own_style, size_t position, bool highlighted,
                   const ComboBoxStyles* styles, float rem, ui::App& app);
// Panel, search field, list or empty row, as the render lays them out. `rows` empty shows the empty text.
ui::AnyElement popover_panel(ui::AnyElement search_field, std::vector<ui::AnyElement> rows, bool any_rows,
                             const ComboBoxPopoverSettings& settings, const OverlayInfo& info,
                             ui::FocusId list_owner, ui::ScrollHandle scroll,
                             ui::Listener<ui::KeyDownEvent> key_listener, ui::Window& window, ui::App& app);
enum class RowKind : uint8_t { Option, Label, Separator };

// Where each listed row lies in the list's content: every kind of row has a fixed height (option 1.75 rem, label
// 0.5 rem plus its 1.25 line, separator 1.25 rem and 1 px), so the list knows its rows without laying them out.
class RowGeometry {
public:
    RowGeometry(const std::vector<RowKind>& kinds, float rem);
    size_t size() const { return m_tops.size() - 1; }
    float top(size_t position) const { return m_tops[position]; }
    float height(size_t position) const { return m_tops[position + 1] - m_tops[position]; }
    float total() const { return m_tops.back(); }
    // The positions a list scrolled down by `offset` with `viewport` px shows, and a viewport more either side.
    std::pair<size_t, size_t> window(float offset, float viewport) const;

private:
    std::vector<float> m_tops;
};

// The list's height limit: the styles' panel maximum less 32 px (at least 64), else 224 px.
float list_height_limit(const ComboBoxStyles* styles);
ui::AnyElement spacer(float height);
// Moves the offset so that the row lies at least 4 px inside the list, as little as possible.
void reveal_row(ui::ScrollHandle& scroll, const RowGeometry& rows, size_t position, float list_limit);
ui::Task<void> close_after(ui::Duration delay, std::function<void(ui::App&)> finish, ui::AsyncApp async);
} // namespace combobox_detail

template<typename T>
class ComboBoxPopoverView {
public:
    using Entries = std::shared_ptr<const std::vector<ComboBoxEntry<T>>>;

    // Snapshots nothing itself: `entries` is the copy taken when the popover opened.
    ComboBoxPopoverView(ui::Entity<ComboBoxState<T>> state, Entries entries, ComboBoxPopoverSettings settings,
                        ui::Window& window, ui::Context<ComboBoxPopoverView>& cx)
        : m_state(std::move(state)), m_entries(std::move(entries)), m_settings(std::move(settings)),
          m_focus_handle(ui::FocusHandle::create().tab_stop(true)),
          m_exit_duration(std::make_shared<ui::Duration>(ui::Duration::zero()))
    {
        ui::App& app = cx.app();
        for (size_t i = 0; i < m_entries->size(); ++i)
            m_filtered.push_back(i);
        m_highlighted = preferred_highlight(app);
        m_scroll_pending = m_highlighted.has_value();
        ui::Hsla field_colour = m_settings.search_field_color ? m_settings.search_field_color(app) : ui::hsla(0, 0, 0, 0.08f);
        ui::WeakEntity<ComboBoxPopoverView> weak = cx.weak_entity();
        m_search_input = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& icx) {
            SingleLineInput f(icx.app());
            f.placeholder = m_settings.search_placeholder;
            f.style.background = ui::solid(field_colour);
            // The field's text fills its height: it needs one of its own.
            f.style.height = ui::px(32);
            f.style.flex_shrink = 0;
            f.style.padding_left = f.style.padding_right = ui::px(10);
            f.on_change = [weak](const std::string& text, ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) { v.set_query(text, vcx); });
            };
            f.on_submit = [weak](const std::string&, ui::Window& w, ui::App& a) {
                (void)weak.update(a, [&](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) { v.confirm(w, vcx); });
            };
            if (m_settings.search_field_hook)
                m_settings.search_field_hook(f, icx.app());
            return f;
        });
        m_search_focus = m_search_input->read(app).focus_handle;
        m_blur = window.on_blur(m_search_focus, [weak](ui::Window&, ui::App& a) {
            (void)weak.update(a, [](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) { v.dismiss(vcx); });
        });
    }

    // The popover's focus target: the search field.
    ui::FocusHandle focus_handle() const { return m_search_focus; }

    void set_query(const std::string& text, ui::Context<ComboBoxPopoverView>& cx)
    {
        m_filtered.clear();
        if (text.empty()) {
            for (size_t i = 0; i < m_entries->size(); ++i)
                m_filtered.push_back(i);
        } else {
            std::string query = combobox_lower(text);
            for (size_t i = 0; i < m_entries->size(); ++i) {
                const auto* option = std::get_if<ComboBoxOption<T>>(&(*m_entries)[i]);
                if (!option)
                    continue;
                if (option->label ? combobox_matches(*option->label, query)
                                  : option->value && combobox_matches(combobox_display_text(*option->value), query))
                    m_filtered.push_back(i);
            }
        }
        m_highlighted = preferred_highlight(cx.app());
        if (m_highlighted)
            reveal_position(*m_highlighted);
        cx.notify();
    }

    // True when the key was the list's: it then goes no further.
    bool on_key_down(const ui::KeyDownEvent& event, ui::Context<ComboBoxPopoverView>& cx)
    {
        if (event.is_held)
            return false;
        const std::string& key = event.keystroke.key;
        if (key == "down" || key == "up") {
            int step = key == "down" ? 1 : -1;
            if (m_filtered.empty()) {
                m_highlighted.reset();
            } else if (m_highlighted) {
                if (std::optional<size_t> next = next_selectable(*m_highlighted, step))
                    m_highlighted = next;
                reveal_position(*m_highlighted);
            } else {
                m_highlighted = step > 0 ? first_option_from_start() : first_option_from_end();
                if (m_highlighted)
                    reveal_position(*m_highlighted);
            }
            cx.notify();
            return true;
        }
        if (key == "escape") {
            dismiss(cx);
            return true;
        }
        return false;
    }

    // The next position holding an option, `step` at a time with wrap-round; none once back at `start`.
    std::optional<size_t> next_selectable(size_t start, int step) const
    {
        auto n = int32_t(m_filtered.size());
        if (n == 0)
            return std::nullopt;
        int32_t p = int32_t(start);
        for (;;) {
            p = ((p + step) % n + n) % n;
            if (p == int32_t(start))
                return std::nullopt;
            if (is_option(size_t(p)))
                return size_t(p);
        }
    }

    // Scrolls the list as little as needed to show the row 4 px inside it.
    void reveal_position(size_t position)
    {
        if (position >= m_filtered.size() || m_rem <= 0)
            return;
        combobox_detail::RowGeometry rows = row_geometry();
        combobox_detail::reveal_row(m_scroll_handle, rows, position, list_limit());
    }

    void confirm(ui::Window& window, ui::Context<ComboBoxPopoverView>& cx)
    {
        if (!m_highlighted || *m_highlighted >= m_filtered.size() || m_filtered[*m_highlighted] >= m_entries->size())
            return;
        const auto* option = std::get_if<ComboBoxOption<T>>(&(*m_entries)[m_filtered[*m_highlighted]]);
        if (!option)
            return;
        std::optional<T> value = option->value;
        bool clears = !value && option->action;
        if (value || clears) {
            // The owner may be the one updating now; its change waits for the end of this update.
            cx.defer([state = m_state, value, window_id = window.id()](ComboBoxPopoverView&,
                                                                        ui::Context<ComboBoxPopoverView>& dcx) {
                ui::App& app = dcx.app();
                ui::Window* window = app.window_by_id(window_id);
                state.update(app, [&](ComboBoxState<T>& s, ui::Context<ComboBoxState<T>>& scx) {
                    s.selected = value;
                    scx.notify();
                    if (window && value && s.on_change)
                        s.on_change(*value, *window, app);
                    else if (window && !value && s.on_clear)
                        s.on_clear(*window, app);
                });
            });
        }
        dismiss(cx);
    }

    void choose(size_t position, ui::Window& window, ui::Context<ComboBoxPopoverView>& cx)
    {
        m_highlighted = position;
        confirm(window, cx);
    }

    void dismiss(ui::Context<ComboBoxPopoverView>& cx)
    {
        if (m_closing)
            return;
        m_closing = true;
        cx.notify();
    }

    // The close task's end: reports the dismissal unless the closing was undone meanwhile.
    void finish_close(ui::Context<ComboBoxPopoverView>& cx)
    {
        if (!m_closing)
            return;
        m_close_task.reset();
        cx.emit(DismissEvent {});
    }

    // The rows of positions [begin, end) of `filtered`, in order.
    std::vector<ui::AnyElement> render_items(size_t begin, size_t end, ui::Context<ComboBoxPopoverView>& cx)
    {
        ui::App& app = cx.app();
        const ComboBoxStyles* styles = combobox_detail::styles_of(m_settings.styles);
        std::vector<ui::AnyElement> rows;
        rows.reserve(end - begin);
        for (size_t p = begin; p < end; ++p) {
            const ComboBoxEntry<T>& entry = (*m_entries)[m_filtered[p]];
            if (const auto* option = std::get_if<ComboBoxOption<T>>(&entry)) {
                ui::Div row = combobox_detail::option_row(option->item, option->style, p, m_highlighted == p, styles, m_rem, app);
                row.interactivity().hover.push_back([weak = cx.weak_entity(), p](bool hovered, ui::Window&, ui::App& a) {
                    if (!hovered)
                        return;
                    (void)weak.update(a, [&](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) {
                        if (v.m_highlighted == p)
                            return;
                        v.m_highlighted = p;
                        vcx.notify();
                    });
                });
                row.interactivity().click.push_back([weak = cx.weak_entity(), p](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                    (void)weak.update(a, [&](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) { v.choose(p, w, vcx); });
                });
                rows.push_back(std::move(row));
            } else if (const auto* label = std::get_if<MenuLabel>(&entry)) {
                rows.push_back(combobox_detail::label_row(*label, styles, m_rem, app));
            } else {
                rows.push_back(combobox_detail::separator_row(styles, m_rem, app));
            }
        }
        return rows;
    }

    ui::AnyElement render(ui::Window& window, ui::Context<ComboBoxPopoverView>& cx)
    {
        ui::App& app = cx.app();
        if (m_scroll_pending) {
            m_scroll_pending = false;
            if (m_highlighted)
                window.on_next_frame([view = cx.entity(), p = *m_highlighted](ui::Window&, ui::App& a) {
                    view.update(a, [&](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>&) { v.reveal_position(p); });
                });
        }
        *m_exit_duration = ui::Duration::zero();
        OverlayInfo info { ui::ElementId::focus_handle(m_focus_handle.id()), m_exit_duration, m_settings.transition_origin,
                           !m_closing };
        m_rem = window.rem_size();
        // Rows are built where the list can show them this frame (and a screenful either side); spacers of the
        // same height stand for the rest, so the scroll range and the scrollbar are those of the whole list.
        std::vector<ui::AnyElement> rows;
        if (!m_filtered.empty()) {
            combobox_detail::RowGeometry geometry = row_geometry();
            auto [begin, end] = geometry.window(-m_scroll_handle.offset().y, list_limit());
            if (geometry.top(begin) > 0)
                rows.push_back(combobox_detail::spacer(geometry.top(begin)));
            std::vector<ui::AnyElement> built = render_items(begin, end, cx);
            for (auto& row : built)
                rows.push_back(std::move(row));
            if (geometry.total() > geometry.top(end))
                rows.push_back(combobox_detail::spacer(geometry.total() - geometry.top(end)));
        }
        auto listener = forward_key_down(cx.weak_entity(), [](ComboBoxPopoverView& v, const ui::KeyDownEvent& e, ui::Window&,
                                                               ui::Context<ComboBoxPopoverView>& vcx) { return v.on_key_down(e, vcx); });
        ui::AnyElement panel = combobox_detail::popover_panel(ui::view_element(ui::AnyView(*m_search_input)), std::move(rows),
                                                              !m_filtered.empty(), m_settings, info,
                                                              m_focus_handle.id(), m_scroll_handle, std::move(listener),
                                                              window, app);
        if (m_closing && !m_close_task)
            m_close_task = app.spawn([weak = cx.weak_entity(), delay = *m_exit_duration](ui::AsyncApp async) {
                return combobox_detail::close_after(delay, [weak](ui::App& a) {
                    (void)weak.update(a, [](ComboBoxPopoverView& v, ui::Context<ComboBoxPopoverView>& vcx) { v.finish_close(vcx); });
                }, async);
            });
        return panel;
    }

    // The scrolling list's id: "combobox-scroll" under the view's own focus handle.
    ui::ElementId list_id() const { return ui::ElementId::child(ui::ElementId::focus_handle(m_focus_handle.id()), "combobox-scroll"); }
    const std::vector<size_t>& filtered() const { return m_filtered; }
    std::optional<size_t> highlighted() const { return m_highlighted; }
    bool is_closing() const { return m_closing; }
    bool has_close_task() const { return m_close_task.has_value(); }
    bool scroll_pending() const { return m_scroll_pending; }
    float width() const { return m_settings.width; }
    const ui::Entity<SingleLineInput>& search_input() const { return *m_search_input; }
    const ui::ScrollHandle& scroll_handle() const { return m_scroll_handle; }
    const Entries& entries() const { return m_entries; }
    const std::shared_ptr<ui::Duration>& exit_duration() const { return m_exit_duration; }

private:
    combobox_detail::RowGeometry row_geometry() const
    {
        std::vector<combobox_detail::RowKind> kinds;
        kinds.reserve(m_filtered.size());
        for (size_t index : m_filtered) {
            const ComboBoxEntry<T>& e = (*m_entries)[index];
            kinds.push_back(std::holds_alternative<ComboBoxOption<T>>(e) ? combobox_detail::RowKind::Option
                            : std::holds_alternative<MenuLabel>(e)       ? combobox_detail::RowKind::Label
                                                                          : combobox_detail::RowKind::Separator);
        }
        return combobox_detail::RowGeometry(kinds, m_rem);
    }
    float list_limit() const
    {
        const ComboBoxStyles* styles = combobox_detail::styles_of(m_settings.styles);
        return combobox_detail::list_height_limit(styles);
    }
    bool is_option(size_t position) const
    {
        return position < m_filtered.size() && std::holds_alternative<ComboBoxOption<T>>((*m_entries)[m_filtered[position]]);
    }
    std::optional<size_t> first_option_from_start() const
    {
        for (size_t p = 0; p < m_filtered.size(); ++p)
            if (is_option(p))
                return p;
        return std::nullopt;
    }
    std::optional<size_t> first_option_from_end() const
    {
        for (size_t p = m_filtered.size(); p > 0; --p)
            if (is_option(p - 1))
                return p - 1;
        return std::nullopt;
    }
    // The owner's choice when it is listed, else the first option.
    std::optional<size_t> preferred_highlight(ui::App& app) const
    {
        const std::optional<T>& selected = m_state.read(app).selected;
        if (selected)
            for (size_t p = 0; p < m_filtered.size(); ++p)
                if (const auto* o = std::get_if<ComboBoxOption<T>>(&(*m_entries)[m_filtered[p]]); o && o->value && *o->value == *selected)
                    return p;
        return first_option_from_start();
    }

    ui::Entity<ComboBoxState<T>> m_state;
    Entries m_entries;
    ComboBoxPopoverSettings m_settings;
    ui::FocusHandle m_focus_handle;
    ui::FocusHandle m_search_focus { nullptr };
    std::optional<ui::Entity<SingleLineInput>> m_search_input;
    std::vector<size_t> m_filtered;
    std::optional<size_t> m_highlighted;
    ui::ScrollHandle m_scroll_handle;
    std::shared_ptr<ui::Duration> m_exit_duration;
    std::optional<ui::Task<void>> m_close_task;
    ui::Subscription m_blur;
    float m_rem { 0 }; // of the last render; rows have no size before it
    bool m_closing { false };
    bool m_scroll_pending { false };
};

extern template class ComboBoxPopoverView<std::string>;
extern template class ComboBoxPopoverView<AccountOption>;

} // namespace vh::primitives
