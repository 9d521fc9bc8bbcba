/*
 * Builds a draggable title bar and its caption buttons. Rendering asks the window which controls
 * it offers, builds those buttons and reserves their width as padding in the content row, because
 * the buttons float over the bar's right end. The button group and the reserved width are computed
 * by separate functions from the same offered controls, so the two must count alike. A themed bar
 * is prepared first, filled by the caller and then consumed by render.
 */
#include "app/components/title_bar.h"

#include "app/components/theme_access.h"
#include "app/theme/app_theme.h"
#include "primitives/icon/icon.h"

namespace vh::app {

namespace {

struct CaptionKindInfo {
    const char* id;
    const char* icon;
    ui::WindowControlArea area;
};

CaptionKindInfo info(CaptionButtonKind kind)
{
    // Restore and Maximize differ in id and icon but share the Max area, so the window sees one
    // control in both states. Close leaves the switch, and the return below it also covers any
    // value outside the enumeration.
    switch (kind) {
    case CaptionButtonKind::Minimize: return { "minimize", "generic_minimize", ui::WindowControlArea::Min };
    case CaptionButtonKind::Restore: return { "restore", "generic_restore", ui::WindowControlArea::Max };
    case CaptionButtonKind::Maximize: return { "maximize", "generic_maximize", ui::WindowControlArea::Max };
    case CaptionButtonKind::Close: break;
    }
    return { "close", "generic_close", ui::WindowControlArea::Close };
}

} // namespace

ui::AnyElement caption_button(CaptionButtonKind kind, ui::App& app)
{
    CaptionKindInfo k = info(kind);
    ui::Hsla hover_bg;
    ui::Hsla hover_fg;
    ui::Hsla pressed_bg;
    ui::Hsla pressed_fg;
    // Close has its own red in every theme and fades to 80 percent while pressed. The other
    // buttons look the same pressed as hovered.
    if (kind == CaptionButtonKind::Close) {
        hover_bg = ui::Hsla::from_rgba({ 232 / 255.0f, 17 / 255.0f, 32 / 255.0f, 1 });
        hover_fg = ui::white();
        pressed_bg = hover_bg.opacity(0.8f);
        pressed_fg = ui::white().opacity(0.8f);
    } else {
        // With no theme installed the button still gets visible hover colours: a 5 percent white
        // wash under white.
        const Theme* theme = app.has_global<AppTheme>() ? &active_theme(app) : nullptr;
        hover_bg = theme ? to_hsla(theme->colors.hover_overlay) : ui::white().opacity(0.05f);
        hover_fg = theme ? to_hsla(theme->colors.foreground) : ui::white();
        pressed_bg = hover_bg;
        pressed_fg = hover_fg;
    }
    return ui::div()
        .id(k.id)
        .flex()
        .items_center()
        .justify_center()
        .content_center()
        .w(ui::px(caption_button_width))
        .h_full()
        .hover([&](ui::Refinement s) { return std::move(s).bg(hover_bg).text_color(hover_fg); })
        .active([&](ui::Refinement s) { return std::move(s).bg(pressed_bg).text_color(pressed_fg); })
        .window_control_area(k.area)
        .child(primitives::icon(k.icon, ui::px(10)));
}

ui::AnyElement window_caption_controls(bool is_maximized, const ui::WindowControls& controls, ui::App& app)
{
    std::vector<ui::AnyElement> buttons;
    if (controls.minimize)
        buttons.push_back(caption_button(CaptionButtonKind::Minimize, app));
    if (controls.maximize)
        buttons.push_back(caption_button(is_maximized ? CaptionButtonKind::Restore : CaptionButtonKind::Maximize, app));
    buttons.push_back(caption_button(CaptionButtonKind::Close, app));
    return ui::div()
        .id("windows-window-controls")
        .flex_row()
        .items_stretch()
        .justify_center()
        .h_full()
        .children(std::move(buttons));
}

// Must follow the conditions in window_caption_controls. With both controls offered it is 36 × 3 =
// 108 px; with neither, close alone leaves 36 px.
float caption_inset(const ui::WindowControls& controls)
{
    return caption_button_width * float(1 + (controls.maximize ? 1 : 0) + (controls.minimize ? 1 : 0));
}

ui::AnyElement Titlebar::render(ui::Window& window, ui::App& app) &&
{
    float inset = 0;
    std::optional<ui::AnyElement> controls;
    // The offer is read once, so the inset and the buttons agree within a render. Without window
    // controls the inset stays 0 and no padding is set.
    if (window_controls) {
        ui::WindowControls offered = window.window_controls();
        inset = caption_inset(offered);
        controls = window_caption_controls(window.is_maximized(), offered, app);
    }
    ui::Div content = ui::div().flex().items_center().flex_1().h_full().min_w(ui::px(0)).children(std::move(children));
    // With no_caption_inset the content may run under the buttons. The caller's content style is
    // applied after this padding, and root_style is likewise applied last to the bar.
    if (inset != 0 && !no_caption_inset)
        content.style().padding_right = ui::px(inset);
    content.style().refine(content_style);

    std::vector<ui::AnyElement> parts;
    if (leading)
        parts.push_back(ui::div().h_full().flex().items_center().flex_shrink_0().child(std::move(*leading)));
    parts.push_back(std::move(content));
    // Absolute positioning takes the group out of the row's flow, so it does not push the content
    // aside; the bar is relative so that the group is placed against its edges.
    if (controls)
        parts.push_back(
            ui::div().absolute().top(ui::px(0)).right(ui::px(0)).bottom(ui::px(0)).child(std::move(*controls)));
    ui::Div bar = ui::div()
                      .id(id)
                      .flex()
                      .items_center()
                      .relative()
                      .flex_shrink_0()
                      .window_control_area(ui::WindowControlArea::Drag)
                      .children(std::move(parts));
    bar.style().refine(root_style);
    return bar;
}

// The colours are copied into the style here, so a bar kept across a theme change would keep the
// old ones. Build it anew for each render.
Titlebar themed_titlebar(ui::ElementId id, float height, ui::App& app)
{
    const ThemeColors& colours = theme_colors(app);
    Titlebar bar;
    bar.id = std::move(id);
    bar.window_controls = true;
    bar.root_style.height = ui::px(height);
    bar.root_style.width = ui::full();
    bar.root_style.background = ui::solid(to_hsla(colours.surface_subtle));
    bar.root_style.border_bottom = 1;
    bar.root_style.border_color = to_hsla(colours.border);
    return bar;
}

} // namespace vh::app
