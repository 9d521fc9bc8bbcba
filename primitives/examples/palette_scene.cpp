// The gallery's command palette: Ctrl+K toggles it over a focusable host list. The root list has commands (one
// with a Shift+Enter alternate), separators and a "Themes" page whose leave callback counts dismissals. The probe
// reports whether the palette is shown, where the focus is, the query, the rows, the selection, the field's
// placeholder and what ran. With VH_GALLERY_PALETTE_SHOT_DIR the scene saves the screen once the query equals
// VH_GALLERY_PALETTE_SHOT_QUERY.
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/cmdk/cmdk.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>

namespace vh::primitives::gallery {

namespace palette_gallery {

// What the palette's callbacks did, for the probe to print. It is held by shared_ptr because the
// commands, the themes page and the scene refer to the same record, and the callbacks can change
// it without access to the scene entity.
struct Record {
    // The last command run, prefixed with how it was run, as in select:Quit.
    std::string ran = "-";
    int leaves { 0 };
    int highlights { 0 };
    bool shot_taken { false };
};

// Built from the first two members; hosts_focus then takes its default and becomes a tab stop. The
// handle has to live here, since render attaches the same one to the host list each time and the
// probe compares the focus with it.
struct PaletteScene {
    ui::Entity<Cmdk> cmdk;
    std::shared_ptr<Record> record;
    ui::FocusHandle hosts_focus = ui::FocusHandle::create().tab_stop(true);

    // The palette's view is part of the tree whether the palette is open or not; opening and
    // closing is the Cmdk entity's own state.
    ui::AnyElement render(ui::Window&, ui::Context<PaletteScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        return ui::div()
            .size_full()
            .p(ui::px(24))
            .flex()
            .flex_col()
            .gap(ui::px(12))
            .child(ui::div()
                       .id("hosts")
                       .track_focus(hosts_focus)
                       .w(ui::px(360))
                       .p(ui::px(12))
                       .rounded(6)
                       .bg(theme.surface)
                       .child(ui::text("Hosts  ·  press Ctrl+K for commands")))
            .child(ui::view_element(ui::AnyView(cmdk)));
    }
};

// Builds a command that writes its label into the shared record instead of doing real work. With
// alternate set, Copy host address records select:Copy host address on a plain run and
// alternate:Copy host address on the alternate one. Label and record are captured by copy, as the
// item outlives the call.
CmdkItem command(std::string label, std::shared_ptr<Record> record, bool alternate = false)
{
    CmdkItem item = CmdkItem::command(label, [record, label](ui::Window&, ui::App&) { record->ran = "select:" + label; });
    // The pointer can be used without a check because the item was built as a command on the line
    // above. The reference points into item, so the changes below land in the item that is
    // returned.
    CmdkCommand& c = *item.as_command();
    c.on_highlight = std::make_shared<const CmdkCallback>([record](ui::Window&, ui::App&) { record->highlights += 1; });
    if (alternate)
        c.on_alternate
            = std::make_shared<const CmdkCallback>([record, label](ui::Window&, ui::App&) { record->ran = "alternate:" + label; });
    return item;
}

CmdkPage themes_page(std::shared_ptr<Record> record)
{
    CmdkPage page;
    page.placeholder = "Search themes…";
    // Ignores the query and offers the same three themes each time, so any narrowing must happen
    // in the palette. The items are made afresh on each call but write to the same record.
    page.items = std::make_shared<const CmdkItemSource>([record](const std::string&, ui::App&) {
        return std::vector<CmdkItem> { command("Midnight", record), command("Paper", record), command("Solarized", record) };
    });
    // Counts in the shared record, so the number of dismissals survives the page itself.
    page.on_leave = std::make_shared<const std::function<void(ui::App&)>>([record](ui::App&) { record->leaves += 1; });
    return page;
}

// Gathers the palette's look in hooks that each copy the theme, because they are called long after
// this function's reference may have gone.
CmdkSettings themed_settings(const WidgetTheme& theme)
{
    CmdkSettings s;
    s.item_style = std::make_shared<const CmdkStyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.padding_left = r.padding_right = ui::px(10);
        r.padding_top = r.padding_bottom = ui::px(7);
        r.corner_radii = ui::Corners<ui::Pixels>::all(6);
        r.text.color = theme.text;
        return r;
    });
    // Sets just the background, leaving padding, corners and text colour to item_style.
    s.selected_item_style = std::make_shared<const CmdkStyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(theme.selection);
        return r;
    });
    s.separator_style = std::make_shared<const CmdkStyleHook>([theme](ui::StyleRefinement r, ui::App&) {
        r.margin_left = r.margin_right = ui::px(8);
        r.background = ui::solid(theme.border);
        return r;
    });
    s.empty_style = std::make_shared<const CmdkStyleHook>([](ui::StyleRefinement r, ui::App&) {
        r.padding_top = r.padding_bottom = ui::px(16);
        r.padding_left = ui::px(12);
        return r;
    });
    s.input_style = std::make_shared<const std::function<void(SingleLineInput&, ui::App&)>>([theme](SingleLineInput& f, ui::App&) {
        f.style.height = ui::px(40);
        f.style.padding_left = f.style.padding_right = ui::px(12);
        f.style.border_bottom = 1;
        f.style.border_color = theme.border;
        f.style.text.color = theme.text;
        f.selection_color = [c = theme.selection](ui::App&) { return c; };
        f.cursor_color = [c = theme.accent](ui::App&) { return c; };
        f.placeholder_color = [c = theme.text_muted](ui::App&) { return c; };
        // Fills in a text only where there is none, so a page that brings its own placeholder,
        // such as Search themes…, keeps it.
        if (f.placeholder.empty())
            f.placeholder = "Type a command…";
    });
    s.footer = std::make_shared<const CmdkElementBuilder>([theme](ui::Window&, ui::App&) -> ui::AnyElement {
        return ui::div()
            .id("cmdk-footer")
            .px(ui::px(12))
            .py(ui::px(6))
            .border_t(1)
            .border_color(theme.border)
            .text_color(theme.text_muted)
            .text_size(ui::px(12))
            .child(ui::text("Enter to run  ·  Shift+Enter for the alternate  ·  Esc to close"));
    });
    s.match_highlight = theme.accent;
    return s;
}

// Called at each probe while the palette has live content, and saves at most one picture per run.
// It needs a non-empty directory and a query variable that is set, and the comparison is exact,
// including case and blanks.
void maybe_shoot(PaletteScene& s, const std::string& query, ui::App& app)
{
    const char* dir = std::getenv("VH_GALLERY_PALETTE_SHOT_DIR");
    const char* want = std::getenv("VH_GALLERY_PALETTE_SHOT_QUERY");
    if (!dir || !*dir || !want || s.record->shot_taken || query != want)
        return;
    // Set before the task starts: with a poll every 50 ms and a wait of 400 ms, about eight
    // captures would otherwise be under way before the first was saved.
    s.record->shot_taken = true;
    const char* theme = std::getenv("VH_GALLERY_THEME");
    std::string path = std::string(dir) + "/palette-" + (theme && *theme ? theme : "dark") + ".png";
    app.spawn([path](ui::AsyncApp cx) -> ui::Task<void> {
           co_await cx.timer(std::chrono::milliseconds(400));
           if (!ui::save_screen_png(path))
               std::fprintf(stderr, "could not save %s\n", path.c_str());
       })
        .detach();
}

// Pixels of the shown window's area within a small distance of the colour: the matched chars' highlight.
int pixels_like(std::optional<ui::Bounds> area, ui::Hsla colour)
{
    // Returns -1 where nothing could be measured, which keeps it apart from 0, a measured area
    // without a matching pixel.
    if (!area)
        return -1;
    auto pixels = ui::grab_shown_window(*area);
    if (!pixels)
        return -1;
    ui::Rgba c = colour.to_rgba();
    // Scales the colour's 0 to 1 channels to the 0 to 255 range of the grabbed pixels.
    int r = int(c.r * 255), g = int(c.g * 255), b = int(c.b * 255);
    int n = 0;
    for (uint32_t p : pixels->argb) {
        int dr = int((p >> 16) & 0xff) - r, dg = int((p >> 8) & 0xff) - g, db = int(p & 0xff) - b;
        // Compares squared distances and so needs no root. A pixel off by 20 in each channel gives
        // 1200, below 1600, and counts; one off by 25 in each gives 1875 and does not. The margin
        // takes in the blended edges of the letters.
        if (dr * dr + dg * dg + db * db < 40 * 40)
            ++n;
    }
    return n;
}

// The probe's line separates its key=value pairs with blanks, so a value must not contain one:
// Connect to host becomes Connect_to_host.
std::string no_blanks(std::string s)
{
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return s;
}

} // namespace palette_gallery

using namespace palette_gallery;

// Sets up key bindings, the shared record, the palette and the scene in that order, since the
// commands need the record and the scene needs both the record and the palette.
GalleryScene palette_scene(ui::Window& window, ui::App& app)
{
    // Leaves Escape to the palette, which closes on it; main's interceptor then quits on Ctrl+Q
    // instead.
    scene_keeps_escape = true;
    install_tab_focus(app);
    app.bind_keys(tab_focus_key_bindings(std::nullopt));
    single_line_input_bindings(app);
    std::vector<ui::KeyBinding> toggle;
    toggle.push_back(ui::bind<ToggleCmdk>("ctrl-k"));
    app.bind_keys(std::move(toggle));

    auto record = std::make_shared<Record>();
    auto cmdk = app.new_entity<Cmdk>([&] {
        Cmdk c;
        // This order is what the probe's rows show. Copy host address is the one command with an
        // alternate, and Themes leads to a page instead of running something.
        c.set_root_items({
            command("Connect to host", record),
            command("New host", record),
            command("Copy host address", record, true),
            CmdkItem::separator(),
            CmdkItem::page_entry("Themes", themes_page(record)),
            command("Open settings", record),
            CmdkItem::separator(),
            command("Quit", record),
        });
        c.settings = themed_settings(widget_theme(app));
        return c;
    });
    install_cmdk(app, cmdk);
    auto scene = app.new_entity<PaletteScene>([&] { return PaletteScene { cmdk, record }; });
    // Gives the focus a known home before the palette first opens, so the probe can tell hosts
    // from field and show where the focus goes after closing.
    scene.read(app).hosts_focus.focus(window);

    GalleryScene out;
    out.view = ui::AnyView(scene);
    out.probe = [scene](ui::Window& w, ui::App& a) {
        std::string line;
        scene.update(a, [&](PaletteScene& s, ui::Context<PaletteScene>&) {
            const Cmdk& c = s.cmdk.read(a);
            // No view means closed. A view that is marked as closing still exists, so the probe
            // reports the time in between as a state of its own.
            auto view = c.dialog.view();
            std::string state = !view ? "closed" : view->read(a).closing ? "closing" : "open";
            std::string focus = !w.focused() ? "none" : s.hosts_focus.is_focused(w) ? "hosts" : "other";
            std::string query = "-", rows = "-", selected = "-", placeholder = "-", field = "-";
            std::string selected_box = "-";
            bool no_results = false;
            int highlight_px = -1;
            // The values above stay at their dashes, 0 and -1 when there is no live content, so
            // the line keeps the same keys in any state.
            if (auto content = c.live_content()) {
                const CmdkDialog& d = content->read(a);
                // Refines the earlier answer: without this check a focused query field would be
                // reported as other.
                if (d.focus_handle().is_focused(w))
                    focus = "field";
                query = d.query.empty() ? "-" : d.query;
                rows.clear();
                for (size_t i = 0; i < d.matches.size(); ++i) {
                    const CmdkItem& item = d.matches[i].item;
                    // A separator prints as a bar, so New host, a separator and Themes become
                    // New_host,|,Themes in the final line. The separator test must come first,
                    // because as_command is dereferenced for the remaining rows.
                    rows += (i ? "," : "") + (item.is_separator() ? std::string("|") : item.as_command()->label.value_or(""));
                }
                if (rows.empty())
                    rows = "-";
                // selected is an optional index into matches and is used only when set; the row it
                // names must be a command, not a separator.
                if (d.selected)
                    selected = d.matches[*d.selected].item.as_command()->label.value_or("");
                placeholder = d.input->read(a).placeholder;
                // Read from the input itself, while query comes from the dialog, so a difference
                // between what was typed and what was searched is visible.
                field = d.input->read(a).text.str();
                if (field.empty())
                    field = "-";
                // The element's bounds serve as the sign that the no-results row is on screen.
                no_results = w.bounds_of("cmdk-empty").has_value();
                // Rows carry their index in matches as part of their id, so the third row is
                // cmd-item#2.
                if (d.selected)
                    selected_box = bounds_text(w.bounds_of("cmd-item#" + std::to_string(*d.selected)));
                // The last row's matched chars in the highlight colour (the selected row's background differs).
                if (!d.query.empty() && !d.matches.empty())
                    highlight_px = pixels_like(w.bounds_of("cmd-item#" + std::to_string(d.matches.size() - 1)),
                                               widget_theme(a).accent);
                // Comes last and inside the live-content block, so the picture depends on the same
                // query that this line reports.
                maybe_shoot(s, d.query, a);
            }
            line = "palette=" + state + " focus=" + focus + " query=" + no_blanks(query) + " rows=" + no_blanks(rows)
                + " selected=" + no_blanks(selected) + " placeholder=" + no_blanks(placeholder) + " field=" + no_blanks(field)
                + " no_results=" + (no_results ? "1" : "0") + " ran=" + no_blanks(s.record->ran)
                + " leaves=" + std::to_string(s.record->leaves) + " selected_box=" + selected_box
                + " panel=" + bounds_text(w.bounds_of("dialog-panel")) + " highlight_px=" + std::to_string(highlight_px)
                + " panel_ink=" + std::to_string(ink_in(w.bounds_of("dialog-panel").value_or(ui::Bounds {})));
        });
        return line;
    };
    return out;
}

} // namespace vh::primitives::gallery
