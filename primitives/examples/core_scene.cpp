// The core scene: buttons (one disabled, one with a tooltip, one that shows a toast), a tab switcher, the library's
// icons and a scroll area whose scrollbar shows on the wheel and fades a second later.
#include "primitives/button/button.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "primitives/overlay/tooltip_view.h"
#include "primitives/scroll/scroll_area.h"
#include "primitives/tab_switcher/tab_switcher.h"
#include "primitives/theme/widget_theme.h"

#include <memory>

namespace vh::primitives::gallery {

namespace {

using ui::px;

constexpr auto toast_duration = std::chrono::milliseconds(2500);

// Builds the same toast for the button and for the screenshot hook. The key is fixed, so repeated
// calls all refer to one toast and not to a new one each time.
ToastOptions saved_toast(ui::App&)
{
    ToastOptions o;
    o.duration = toast_duration;
    o.key = ToastKey("gallery-toast");
    o.mark_update = true;
    // Runs when the toast is drawn, not when it is built, and looks the theme up then. It captures
    // nothing, so it depends on no scene being alive.
    o.content = [](const ToastRenderContext&, ui::Window&, ui::App& app) -> ui::AnyElement {
        const WidgetTheme& theme = widget_theme(app);
        return ui::div()
            .id("gallery-toast")
            .flex()
            .items_center()
            .gap(px(10))
            .p(px(14))
            .rounded(10)
            .bg(theme.surface)
            .border(1)
            .border_color(theme.border)
            .text_color(theme.text)
            .font_family(theme.font_family)
            .shadow({ ui::BoxShadow { ui::rgba(0x00000040), { 0, 8 }, 24, 0 } })
            .child(ui::div().flex_1().flex_col().gap(px(2))
                       .child(ui::div().font_weight(600).child("Host saved"))
                       .child(ui::div().text_color(theme.text_muted).child("deploy@build-07 was added to the vault.")))
            .child(icon("xmark", px(14), theme.text_muted));
    };
    return o;
}

// Stacks a small muted title above a section's content. The body is taken by value and moved into
// the column, so the caller gives it up.
ui::AnyElement labelled(const char* title, ui::AnyElement body, const WidgetTheme& theme)
{
    return ui::div()
        .flex_col()
        .gap(px(8))
        .child(ui::div().text_size(px(12)).font_weight(600).text_color(theme.text_muted).child(title))
        .child(std::move(body));
}

// Keeps the state that clicks change. The handlers built in render write `saves` and `tab` back
// through the scene's entity and ask for a redraw, and the probe reads the same two fields.
struct CoreScene {
    int saves { 0 };
    int tab { 0 };
    // Shared pointers because the Button and its click handler need the same flag: both follow a
    // change to it without being built again.
    std::shared_ptr<bool> disabled { std::make_shared<bool>(true) };
    std::shared_ptr<bool> enabled { std::make_shared<bool>(false) };

    // Builds the layout and the click handler as a plain div, then wraps it in a Button that adds
    // the state styles. Colours are picked from the theme here and copied into the style hooks, so
    // no hook keeps a reference to the theme.
    ui::AnyElement button(const char* id, std::string label, bool primary, std::shared_ptr<bool> off,
                          std::function<void(ui::Window&, ui::App&)> on_click, std::optional<std::string> tip,
                          const WidgetTheme& theme)
    {
        ui::Div content = ui::div()
                              .flex()
                              .items_center()
                              .justify_center()
                              .h(px(32))
                              .px(px(14))
                              .rounded(8)
                              .border(1)
                              .on_click([off, on_click](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                  // The flag is read at the time of the click, so a button
                                  // disabled after it was drawn ignores the click too.
                                  if (!*off)
                                      on_click(w, a);
                              })
                              .when(tip.has_value(), [&](ui::Div&& d) -> ui::Div&& { return std::move(d).tooltip(text_tooltip(*tip)); })
                              .child(ui::AnyElement(std::move(label)));
        // The div is moved into the button, so its layout, tooltip and label have to be complete
        // before this line.
        Button b { std::move(content), ui::ElementId(id), off, {}, {}, {}, {} };
        ui::Hsla bg = primary ? theme.accent : theme.surface;
        ui::Hsla hover = primary ? theme.accent_hover : theme.surface_hover;
        ui::Hsla fg = primary ? theme.accent_text : theme.text;
        // A primary button's border matches its fill, so at rest it shows no outline.
        ui::Hsla border = primary ? theme.accent : theme.border;
        b.base_style = [=](ui::StyleRefinement r, ui::App&) {
            r.background = ui::solid(bg);
            r.text.color = fg;
            r.border_color = border;
            return r;
        };
        // Replaces only the background; the text and border colours of the base style stay.
        b.hover_style = [=](ui::StyleRefinement r, ui::App&) {
            r.background = ui::solid(hover);
            return r;
        };
        // Fades the whole button instead of changing colours, so one rule suits primary and plain
        // buttons alike.
        b.disabled_style = [](ui::StyleRefinement r, ui::App&) {
            r.opacity = 0.45f;
            return r;
        };
        return ui::component(std::move(b));
    }

    // Builds the whole page anew from the current state on each call. Nothing here changes the
    // scene directly; changes come in later through the handlers, which update the entity and call
    // notify.
    ui::AnyElement render(ui::Window& window, ui::Context<CoreScene>& cx)
    {
        ui::App& app = cx.app();
        const WidgetTheme& theme = widget_theme(app);
        // The handlers end up in elements that belong to the scene's own view. A weak handle lets
        // them reach the scene without keeping it alive, and an update that finds it gone is
        // ignored.
        auto self = cx.weak_entity();

        std::vector<ui::AnyElement> buttons;
        // Reads "Save" until the first click and, after three clicks, "Saved 3×".
        buttons.push_back(button("save-button", saves ? "Saved " + std::to_string(saves) + "×" : std::string("Save"), true,
                                 enabled,
                                 [self](ui::Window&, ui::App& a) {
                                     (void)self.update(a, [](CoreScene& s, ui::Context<CoreScene>& scx) {
                                         ++s.saves;
                                         // Without this the count would go up but the label would
                                         // not be redrawn.
                                         scx.notify();
                                     });
                                 },
                                 std::nullopt, theme));
        // The handler does nothing, and the flag stops the click before reaching it anyway.
        buttons.push_back(button("disabled-button", "Delete", false, disabled, [](ui::Window&, ui::App&) {}, std::nullopt, theme));
        buttons.push_back(button("tooltip-button", "Hover me", false, enabled, [](ui::Window&, ui::App&) {},
                                 std::string("Copies the host's address"), theme));
        // Touches no scene state, so it needs neither the weak handle nor a redraw request.
        buttons.push_back(button("toast-button", "Show toast", false, enabled,
                                 [](ui::Window& w, ui::App& a) { (void)show_toast(a, saved_toast(a), &w); }, std::nullopt,
                                 theme));

        TabSwitcher<int> tabs;
        tabs.style = ui::Refinement().w(px(360)).h(px(32)).p(px(3)).rounded(8).bg(theme.surface).border(1).border_color(theme.border).style();
        tabs.items = { { "General", 0 }, { "Advanced", 1 }, { "Keys", 2 } };
        // The scene owns the selection. A click arrives through on_change, is stored in `tab`, and
        // shows once the next render passes it back in here.
        tabs.selected = tab;
        tabs.on_change = [self](const int& v, ui::Window&, ui::App& a) {
            (void)self.update(a, [&](CoreScene& s, ui::Context<CoreScene>& scx) {
                s.tab = v;
                scx.notify();
            });
        };
        // Layout shared by the tabs; the two hooks below add only what tells a selected tab from
        // the others.
        tabs.tab_style = [](ui::StyleRefinement r, ui::App&) {
            r.display = ui::Display::Flex;
            r.align_items = ui::Align::Center;
            r.justify_content = ui::Justify::Center;
            r.corner_radii = ui::Corners<ui::Pixels>::all(6);
            return r;
        };
        // Local copies, so the [=] captures below hold colours and not a reference to the theme.
        ui::Hsla selected_bg = theme.accent, selected_fg = theme.accent_text, muted = theme.text_muted;
        tabs.selected_tab_style = [=](ui::StyleRefinement r, ui::App&) {
            r.background = ui::solid(selected_bg);
            r.text.color = selected_fg;
            return r;
        };
        tabs.unselected_tab_style = [=](ui::StyleRefinement r, ui::App&) {
            r.text.color = muted;
            return r;
        };

        std::vector<ui::AnyElement> icons;
        for (const char* name : { "xmark", "generic_close", "generic_minimize", "generic_maximize", "generic_restore", "eye-dropper" })
            icons.push_back(ui::div()
                                .flex()
                                .items_center()
                                .justify_center()
                                .size(px(36))
                                .rounded(8)
                                .bg(theme.surface)
                                .border(1)
                                .border_color(theme.border)
                                .child(icon(name, px(20), theme.text)));

        // Forty rows of 28 px make 1,120 px in an area 180 px high, so there is plenty to scroll.
        // flex_shrink_0 matters: without it the column could squeeze the rows to fit instead of
        // overflowing.
        std::vector<ui::AnyElement> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(ui::div()
                               .id(ui::ElementId("row-" + std::to_string(i)))
                               .flex()
                               .items_center()
                               .h(px(28))
                               .px(px(12))
                               .flex_shrink_0()
                               .text_color(i % 2 ? theme.text_muted : theme.text)
                               .child("host-" + std::to_string(i) + ".example.net"));
        VerticalScrollbarStyle style = scrollbar_style_default();
        // The same colour as the area's background, so rows fade into it at the edge.
        style.edge_fade_colour = theme.surface;
        // The thumb is the text colour at rising strength, about 0.18 idle, 0.30 hovered and 0.40
        // while dragged, which keeps it visible on light and dark themes.
        style.idle_thumb_colour = theme.text.opacity(46.0f / 255.0f);
        style.hover_thumb_colour = theme.text.opacity(77.0f / 255.0f);
        style.active_thumb_colour = theme.text.opacity(0.4f);
        // The outer box fixes the size and clips the rows to its rounded border. The scroll area
        // inside fills it and carries the id by which the probe measures it.
        ui::AnyElement scroll = ui::div()
                                    .w(px(420))
                                    .h(px(180))
                                    .rounded(10)
                                    .border(1)
                                    .border_color(theme.border)
                                    .bg(theme.surface)
                                    .overflow_hidden()
                                    .child(auto_vertical_scroll(ui::div().id("gallery-scroll-content").size_full().flex_col().children(std::move(rows)),
                                                                "gallery-scrollbar", style, window, app)
                                               .id("gallery-scroll")
                                               .size_full());

        return ui::div()
            .size_full()
            .flex_col()
            .gap(px(22))
            .p(px(28))
            .child(ui::div().text_size(px(22)).font_weight(600).child("Widget gallery"))
            .child(labelled("BUTTONS", ui::div().flex().gap(px(12)).children(std::move(buttons)), theme))
            .child(labelled("TAB SWITCHER", ui::component(std::move(tabs)), theme))
            .child(labelled("ICONS", ui::div().flex().gap(px(10)).children(std::move(icons)), theme))
            .child(labelled("SCROLL AREA", std::move(scroll), theme));
    }
};

// Reports the scene as one line of name=value fields, taken partly from state and partly from what
// is on screen. Fields can be absent: toast_ink needs a toast with bounds, scroll_top and thumb
// need the scroll area to be laid out.
std::string probe(ui::Window& w, ui::App& app, const ui::Entity<CoreScene>& scene)
{
    const CoreScene& s = scene.read(app);
    std::string out = "saves=" + std::to_string(s.saves) + " tab=" + std::to_string(s.tab);
    bool tooltip = false;
    // No overlay global simply counts as no tooltip; the toast layer below is treated the same
    // way.
    if (auto* g = app.try_global<TooltipOverlayGlobal>()) {
        const auto& o = g->overlay.read(app);
        // A tooltip that is on its way out already counts as gone, even if it is still being
        // drawn.
        tooltip = o.current && !o.closing;
    }
    out += std::string(" tooltip=") + (tooltip ? "shown" : "none");
    size_t toasts = 0;
    if (auto* g = app.try_global<ToastLayerGlobal>())
        toasts = g->layer.read(app).live_count();
    out += " toasts=" + std::to_string(toasts);
    auto stack = w.bounds_of("toast-stack");
    // With no live toast the bounds are reported as missing, even if the window still returns some
    // for the stack.
    out += " toast_stack=" + bounds_text(toasts ? stack : std::nullopt);
    // Bounds only prove that the stack was laid out; counting drawn pixels shows that the toast
    // was painted as well.
    if (toasts && stack)
        out += " toast_ink=" + std::string(ink_in(*stack) > 200 ? "yes" : "no");
    auto area = w.bounds_of("gallery-scroll");
    auto row0 = w.bounds_of("row-0");
    // The distance row 0 has moved above the top of the area: 0 at rest, 56 once two rows of 28 px
    // have scrolled by.
    if (area && row0)
        out += " scroll_top=" + std::to_string(int(area->top() - row0->top()));
    if (area) {
        // The 12 px strip at the right edge, less 2 px at the top and at the bottom.
        ui::Bounds gutter { { area->right() - 12, area->top() + 2 }, { 12, area->size.height - 4 } };
        // Judged from drawn pixels and not from scroll state, so a thumb that has faded out is
        // reported as hidden.
        out += std::string(" thumb=") + (ink_in(gutter, 12) > 20 ? "visible" : "hidden");
    }
    // These ids have to match the ones used in render; an element that has been renamed there
    // would lose its bounds here.
    for (const char* id : { "save-button", "disabled-button", "tooltip-button", "toast-button", "tab-switcher-1", "gallery-scroll" })
        out += std::string(" ") + id + "=" + bounds_text(w.bounds_of(id));
    return out;
}

} // namespace

// Creates the scene once and gives the same entity to the view and the probe, so the probe sees
// the counts that clicks have changed.
GalleryScene core_scene(ui::Window&, ui::App& app)
{
    auto scene = app.new_entity<CoreScene>([] { return CoreScene {}; });
    GalleryScene g;
    g.view = ui::AnyView(scene);
    g.probe = [scene](ui::Window& w, ui::App& a) { return probe(w, a, scene); };
    // Puts the toast into the picture without a click, with the same options the button uses.
    g.before_screenshot = [](ui::Window& w, ui::App& a) { (void)show_toast(a, saved_toast(a), &w); };
    return g;
}

} // namespace vh::primitives::gallery
