// The gallery's combo box: 2,000 hosts (some named in other scripts, one with control characters and one very long
// name) behind a themed trigger that holds the focus at the start, and a plain focusable box beside it. The probe
// reports whether the list is open, the choice, where the focus is, how many rows match and where the first option's
// row and the trigger lie. With VH_GALLERY_COMBOBOX_SHOT_DIR the scene saves the screen once a typed filter has narrowed
// the list for the first time.
#include "primitives/actions/tab_focus.h"
#include "primitives/combobox/combobox.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/text/text_bindings.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <cstdlib>

namespace vh::primitives::gallery {

namespace combobox_gallery {

// The stems repeat every nine hosts, and the number keeps each name unique: 0 gives "web-0", 9
// gives "web-9". The names therefore work as option values as well as labels.
std::string host_name(size_t i)
{
    // Latin with diacritics, Cyrillic, Greek and CJK among plain names.
    static const char* stems[] = { "web", "db", "M\xC3\xBC" "nchen", "cache", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                                   "queue", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "edge", "\xE6\x9D\xB1\xE4\xBA\xAC" };
    return std::string(stems[i % std::size(stems)]) + "-" + std::to_string(i);
}

// Each hook receives a refinement, changes only what it needs and hands it back, so settings made
// before it survive. The theme is captured by value because the hooks are stored and run after
// this function has returned.
ComboBoxStyles themed_styles(const WidgetTheme& theme)
{
    ComboBoxStyles s;
    s.panel_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.surface);
        r.border_top = r.border_right = r.border_bottom = r.border_left = 1;
        r.border_color = theme.border;
        r.text.color = theme.text;
        return r;
    });
    // Only the background changes; a highlighted row keeps the text colour it already had.
    s.highlighted_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.selection);
        return r;
    });
    s.empty_style = std::make_shared<StyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.text.color = theme.text_muted;
        return r;
    });
    return s;
}

// Holds what must outlast a single render. The options and the choice live in the `hosts` entity,
// `handle` lets the probe reach the popover while it exists, and the two focus handles are created
// once with the scene, so a redraw does not swap them for new ones.
struct ComboBoxScene {
    ui::Entity<ComboBoxState<std::string>> hosts;
    ComboBoxHandle<std::string> handle;
    // Both handles are tab stops, so Tab can travel between the trigger and the box beside it.
    ui::FocusHandle trigger = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle other = ui::FocusHandle::create().tab_stop(true);

    // The trigger gets no id of its own in render, so the probe finds its bounds through the id
    // derived from its focus handle.
    std::string trigger_id() const { return ui::ElementId::focus_handle(trigger.id()).to_string(); }
    bool first_render { true };
    // Set by the probe, which may run many times while the filter stays narrow; it limits the
    // scene to one capture.
    bool shot { false };

    ui::AnyElement render(ui::Window&, ui::Context<ComboBoxScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        ui::StyleRefinement look;
        look.width = ui::px(260);
        look.height = ui::px(32);
        look.padding_left = look.padding_right = ui::px(10);
        look.border_top = look.border_right = look.border_bottom = look.border_left = 1;
        look.border_color = theme.border;
        look.corner_radii = ui::Corners<ui::Pixels>::all(6);
        look.background = ui::solid(theme.surface);
        // True for the first render only. Asking for the focus on each render would pull it back
        // to the trigger whenever the scene redraws, even with the user in the search field.
        bool focus_now = std::exchange(first_render, false);
        return ui::div()
            .flex()
            .flex_col()
            .items_start()
            .gap(ui::px(16))
            .p(ui::px(32))
            .child(ui::div().text_color(theme.text_muted).child("Host"))
            .child(ComboBox<std::string>("host", hosts)
                       .handle(handle)
                       .focus_handle(trigger)
                       .placeholder("Pick a host")
                       .search_placeholder("Search hosts")
                       .placeholder_color([c = theme.text_muted](ui::App&) { return c; })
                       .icon_color([c = theme.text_muted](ui::App&) { return c; })
                       .search_field_color([c = theme.background](ui::App&) { return c; })
                       .search_field_hook([theme](SingleLineInput& f, ui::App&) {
                           // These colours belong to the text field itself and are set on it
                           // through this hook. Placeholder, cursor and selection take functions,
                           // each holding its own copy of one colour.
                           f.style.text.color = theme.text;
                           f.placeholder_color = [c = theme.text_muted](ui::App&) { return c; };
                           f.cursor_color = [c = theme.accent](ui::App&) { return c; };
                           f.selection_color = [c = theme.selection](ui::App&) { return c; };
                       })
                       .styles(themed_styles(theme))
                       .style(look)
                       .focus_requested(focus_now)
                       .into_element())
            .child(ui::div()
                       .id("other")
                       .track_focus(other)
                       .w(ui::px(260))
                       .h(ui::px(32))
                       .rounded(6)
                       .bg(theme.surface_hover)
                       .flex()
                       .items_center()
                       .px(ui::px(10))
                       .child("Somewhere else"));
    }
};

// Does nothing unless the directory variable is set and not empty, so a normal gallery run writes
// no files.
void shoot(ui::App& app)
{
    const char* dir = std::getenv("VH_GALLERY_COMBOBOX_SHOT_DIR");
    if (!dir || !*dir)
        return;
    // The theme is part of the name, with "dark" for an unset or empty variable, so shots of two
    // themes can share a directory: by default the file is combobox-filtered-dark.png.
    const char* theme = std::getenv("VH_GALLERY_THEME");
    std::string path = std::string(dir) + "/combobox-filtered-" + (theme && *theme ? theme : "dark") + ".png";
    // The capture runs as a separate task, so the probe that asked for it is not held up. The 300
    // ms leave time for the narrowed list to be drawn, and a failed save is only reported on
    // stderr.
    app.spawn([path](ui::AsyncApp cx) -> ui::Task<void> {
           co_await cx.timer(std::chrono::milliseconds(300));
           if (!ui::save_screen_png(path))
               std::fprintf(stderr, "could not save %s\n", path.c_str());
       })
        .detach();
}

} // namespace combobox_gallery

using namespace combobox_gallery;

// Installs the key bindings, fills the list and returns the scene as a view with a probe. Both
// hold the same entity, so the probe reports the state that the user's input has changed.
GalleryScene combobox_scene(ui::Window&, ui::App& app)
{
    // Escape closes the list here; the probed gallery quits on Ctrl+Q.
    scene_keeps_escape = true;
    // Without these the search field would not get its editing keys.
    single_line_input_bindings(app);
    // Tab moves the focus on, out of the search field, as in the application.
    app.bind_keys(tab_focus_key_bindings(std::nullopt));
    auto hosts = app.new_entity<ComboBoxState<std::string>>([] {
        ComboBoxState<std::string> s;
        // The label takes index 0, so host i sits at index i + 1. With the separator and the two
        // odd names the list has 2,004 entries.
        s.options.push_back(MenuLabel { "Hosts", true });
        for (size_t i = 0; i < 2000; ++i)
            s.options.push_back(combobox_option<std::string>(host_name(i), host_name(i)));
        s.options.push_back(MenuSeparator {});
        // Bad input stays on one line, cut with an ellipsis.
        s.options.push_back(combobox_option<std::string>("tab\there\nnewline-host", "control-host"));
        // 305 characters, far more than a 260 px trigger can show.
        s.options.push_back(combobox_option<std::string>(std::string("long-") + std::string(300, 'x'), "long-host"));
        return s;
    });
    // The members not listed here take their defaults, which is where the two focus handles are
    // created.
    auto scene = app.new_entity<ComboBoxScene>([&] { return ComboBoxScene { hosts, ComboBoxHandle<std::string>() }; });

    GalleryScene out;
    out.view = ui::AnyView(scene);
    out.probe = [scene](ui::Window& w, ui::App& a) {
        std::string line;
        // update rather than read, because the probe itself writes `shot`.
        scene.update(a, [&](ComboBoxScene& s, ui::Context<ComboBoxScene>&) {
            // Empty while the list is closed; the fields that depend on it then keep their
            // placeholders.
            std::optional<ui::Entity<ComboBoxPopoverView<std::string>>> view = s.handle.content();
            const ComboBoxState<std::string>& st = s.hosts.read(a);
            std::string focus = "none";
            std::string matches = "-";
            // The search field is checked further down, since it can only hold the focus while
            // there is a popover.
            if (s.other.is_focused(w))
                focus = "other";
            else if (s.trigger.is_focused(w))
                focus = "trigger";
            std::optional<ui::Bounds> first;
            // −1 means that no search field was measured, which keeps it apart from 0, a field
            // with nothing drawn in it.
            int search_ink = -1;
            if (view) {
                const ComboBoxPopoverView<std::string>& v = view->read(a);
                if (v.focus_handle().is_focused(w))
                    focus = "search";
                // The typed filter drawn in the search field.
                if (std::optional<ui::Bounds> field = v.search_input().read(a).last_bounds)
                    search_ink = ink_in(*field);
                // Counts whatever rows the filter kept; label rows can be among them, which is why
                // the loop below tests the kind of each.
                matches = std::to_string(v.filtered().size());
                // The first option's row (a label row has no id).
                for (size_t p = 0; p < v.filtered().size() && !first; ++p)
                    if (std::holds_alternative<ComboBoxOption<std::string>>((*v.entries())[v.filtered()[p]]))
                        first = w.bounds_of("combobox-item#" + std::to_string(p));
                // Fewer than 100 of about 2,000 rows can only come from a filter. Requiring
                // `first` as well avoids a shot of a list with no option on screen.
                if (!s.shot && v.filtered().size() < 100 && first) {
                    // Set before the capture starts, so the next probe cannot start a second one
                    // while the first still waits.
                    s.shot = true;
                    shoot(a);
                }
            }
            // The popover still exists while it closes, so there are three states and not two; a
            // reader waiting for "closed" has to let "closing" pass.
            line = std::string("combo=") + (view ? (view->read(a).is_closing() ? "closing" : "open") : "closed")
                + " selected=" + st.selected.value_or("-") + " focus=" + focus + " matches=" + matches
                + " trigger=" + bounds_text(w.bounds_of(s.trigger_id())) +  " first=" + bounds_text(first)
                + " other=" + bounds_text(w.bounds_of("other")) + " search_ink=" + std::to_string(search_ink);
        });
        return line;
    };
    return out;
}

} // namespace vh::primitives::gallery
