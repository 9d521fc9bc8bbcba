// The gallery's popovers: a select of colour schemes and a host row whose right-click opens a context menu at the
// pointer. The probe reports the trigger, the open list's first option, the chosen value and the row's menu. With
// VH_GALLERY_OVERLAYS_SHOT_DIR the scene saves the screen once the select's list and once the row's menu first show.
#include "primitives/context_menu/context_menu.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/select/select.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <cstdlib>

namespace vh::primitives::gallery {

namespace overlays_gallery {

// Shared by the select's list and the row's context menu, so the two look alike. Each hook
// captures its own copy of the theme because it is stored in the styles and called after this
// function has returned.
ContextMenuStyles themed_menu_styles(const WidgetTheme& theme)
{
    ContextMenuStyles s;
    s.panel_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        // A hook changes the fields it cares about on the refinement it receives and returns the
        // rest untouched.
        r.background = ui::solid(theme.surface);
        r.border_top = r.border_right = r.border_bottom = r.border_left = 1;
        r.border_color = theme.border;
        r.text.color = theme.text;
        return r;
    });
    s.highlighted_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.selection);
        return r;
    });
    s.item_hover_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.surface_hover);
        return r;
    });
    s.separator_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.border);
        return r;
    });
    return s;
}

// fields_scene's counterpart for popovers: it is built from the first two members in order and
// leaves the rest at their defaults, so a new member belongs after row_menu unless that
// initializer changes too.
struct OverlaysScene {
    ui::Entity<SelectState<std::string>> scheme;
    // Kept in the entity because render rebuilds its elements. The right-click handler opens the
    // menu through this handle, the ContextMenu element is attached to it and the probe asks it
    // whether the menu is open.
    ContextMenuHandle row_menu;
    // Holds the key of the last menu entry that ran, such as copy. The dash stands for none yet
    // and keeps the probe's value from being blank.
    std::string chosen = "-";
    // Set once and not cleared, so opening the list again does not overwrite the first picture.
    bool select_shot { false };
    bool menu_shot { false };

    ui::AnyElement render(ui::Window&, ui::Context<OverlaysScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        ui::StyleRefinement look;
        look.width = ui::px(220);
        look.height = ui::px(32);
        look.padding_left = look.padding_right = ui::px(10);
        look.border_top = look.border_right = look.border_bottom = look.border_left = 1;
        look.border_color = theme.border;
        look.corner_radii = ui::Corners<ui::Pixels>::all(6);
        look.background = ui::solid(theme.surface);
        look.justify_content = ui::Justify::SpaceBetween;

        // Produces a click handler for one menu entry. It stores the bare pointer what, so callers
        // must pass text that outlives the menu; the string literals below do. The weak handle
        // keeps a menu entry from holding the scene alive.
        auto choose = [weak = cx.weak_entity()](const char* what) {
            return [weak, what](ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](OverlaysScene& s, ui::Context<OverlaysScene>& scx) {
                    s.chosen = what;
                    scx.notify();
                });
            };
        };
        MenuItem copy = menu_item_new();
        copy.label = "Copy address";
        copy.on_click = choose("copy");
        MenuItem rename = menu_item_new();
        rename.label = "Rename";
        rename.on_click = choose("rename");
        // Disabled, yet given a handler: if the entry ever ran, the probe would show
        // chosen=delete.
        MenuItem remove = menu_item_new();
        remove.label = "Delete";
        remove.disabled = true;
        remove.on_click = choose("delete");

        // A local copy for the mouse handler. Naming the member in the lambda instead would
        // capture this, and the handler outlives the render call.
        ContextMenuHandle menu = row_menu;
        return ui::div()
            .flex()
            .flex_col()
            .gap(ui::px(24))
            .p(ui::px(32))
            .child(ui::div().flex().child(
                Select<std::string>("scheme", scheme).placeholder("Colour scheme").style(look).styles(themed_menu_styles(theme)).into_element()))
            .child(ui::div()
                       .id("host-row")
                       .flex()
                       .items_center()
                       .w(ui::px(360))
                       .h(ui::px(40))
                       .px(ui::px(12))
                       .rounded(6)
                       .bg(theme.surface)
                       .child("web-1  ·  203.0.113.7")
                       .on_mouse_down(ui::MouseButton::Right,
                                      [menu](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
                                          // Stops the press here so that other mouse handlers
                                          // along its path do not also react to the click that
                                          // opens the menu.
                                          w.stop_propagation();
                                          menu.open_at(e.position, w, a);
                                      })
                       .child(ContextMenu("host-row-menu")
                                  .handle(row_menu)
                                  .styles(themed_menu_styles(theme))
                                  .entries({ MenuLabel { "web-1", true }, copy, rename, MenuSeparator {}, remove })
                                  .into_element()));
    }
};

// Saves one picture named after the popover and the theme: with the directory shots, the name
// select-open and no theme set, the path is shots/select-open-dark.png. Without a directory it
// does nothing. It is called from the probe, so pictures need VH_GALLERY_PROBE as well.
void shoot(const char* name, ui::App& app)
{
    const char* dir = std::getenv("VH_GALLERY_OVERLAYS_SHOT_DIR");
    if (!dir || !*dir)
        return;
    const char* theme = std::getenv("VH_GALLERY_THEME");
    std::string path = std::string(dir) + "/" + name + "-" + (theme && *theme ? theme : "dark") + ".png";
    app.spawn([path](ui::AsyncApp cx) -> ui::Task<void> {
           // The popover has only just been found open, so the capture waits 300 ms to let it
           // finish appearing. The wait runs in a task and does not hold up the probe.
           co_await cx.timer(std::chrono::milliseconds(300));
           if (!ui::save_screen_png(path))
               std::fprintf(stderr, "could not save %s\n", path.c_str());
       })
        .detach();
}

} // namespace overlays_gallery

using namespace overlays_gallery;

GalleryScene overlays_scene(ui::Window&, ui::App& app)
{
    auto scheme = app.new_entity<SelectState<std::string>>([] {
        SelectState<std::string> s;
        // The label takes index 0, which makes Nord entry 1. The probe looks for
        // context-menu-entry#1, so putting another row in front would make it measure a different
        // one.
        s.entries = { MenuLabel { "Schemes", true }, select_option<std::string>("Nord", "nord"),
                      select_option<std::string>("Solarized", "solarized"), MenuSeparator {},
                      select_option<std::string>("Gruvbox", "gruvbox") };
        return s;
    });
    auto scene = app.new_entity<OverlaysScene>([&] { return OverlaysScene { scheme, ContextMenuHandle() }; });

    GalleryScene out;
    out.view = ui::AnyView(scene);
    // Uses update and not read because it also sets the two picture flags. The text is built
    // inside the callback and handed out through line.
    out.probe = [scene](ui::Window& w, ui::App& a) {
        std::string line;
        scene.update(a, [&](OverlaysScene& s, ui::Context<OverlaysScene>&) {
            const SelectState<std::string>& st = s.scheme.read(a);
            bool menu_open = s.row_menu.is_open();
            // The select's list and the row's menu name their rows alike, and in both a label
            // comes first, so this id finds Nord in one and Copy address in the other.
            std::optional<ui::Bounds> first = w.bounds_of("context-menu-entry#1");
            // Since the id fits both popovers, the menu's handle decides: a first row on screen
            // while the menu is closed must belong to the select.
            bool list_open = first && !menu_open;
            if (list_open && !s.select_shot) {
                // The flag goes up before the capture is started, because the probe runs again
                // after 50 ms while the capture is still waiting.
                s.select_shot = true;
                shoot("select-open", a);
            }
            // Also asks for the row's bounds: the handle may report the menu open before its
            // entries have been laid out.
            if (menu_open && first && !s.menu_shot) {
                s.menu_shot = true;
                shoot("context-menu", a);
            }
            line = std::string("select=") + (list_open ? "open" : "closed") + " selected=" + st.selected.value_or("-")
                + " menu=" + (menu_open ? "open" : "closed") + " chosen=" + s.chosen + " trigger=" + bounds_text(w.bounds_of("scheme"))
                + " row=" + bounds_text(w.bounds_of("host-row")) + " first=" + bounds_text(first);
        });
        return line;
    };
    return out;
}

} // namespace vh::primitives::gallery
