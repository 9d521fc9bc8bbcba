/*
 * Builds the palette's root page and its three pickers, and wires them to the application. The
 * pages hold no rows of their own: an item source builds them from the app's globals when the
 * palette asks, and a row's callback looks its target up when it runs, so targets may be filled
 * after the palette is built. The theme page previews by changing the active theme while the base
 * one stays, and leaving the page puts the base back unless a choice was committed. The snippet
 * page shares one flag between its rows and its footer.
 */
#include "app/palette/palette_root.h"

#include "app/actions/action_types.h"
#include "app/components/theme_access.h"
#include "app/keybindings/global_actions.h"
#include "app/keybindings/keybinding_service.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/sorting.h"
#include "base/log.h"
#include "primitives/text/single_line_input.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/unicode.h"

namespace vh::app {

using primitives::CmdkCallback;
using primitives::CmdkElementBuilder;
using primitives::CmdkItem;
using primitives::CmdkItemSource;
using primitives::CmdkPage;
using primitives::CmdkStyleHook;

namespace {

constexpr std::string_view log_target = "vornhale::components::ui::cmdk";

// `PaletteItem` holds its callbacks through shared pointers to const, so copies of a row share one
// closure instead of copying what it captured.
std::shared_ptr<const CmdkCallback> root_callback(CmdkCallback cb) { return std::make_shared<const CmdkCallback>(std::move(cb)); }

// Runs a slot of the global action targets when it is filled.
std::shared_ptr<const CmdkCallback> target_callback(std::function<void(ui::App&)> GlobalActionTargets::*slot)
{
    // The closure keeps which slot to use, not the function in it. The lookup at run time picks up
    // a slot that was filled or replaced after the root page was built, and a missing global or an
    // empty slot makes the row do nothing.
    return root_callback([slot](ui::Window&, ui::App& app) {
        if (auto* targets = app.try_global<GlobalActionTargets>(); targets && targets->*slot)
            (targets->*slot)(app);
    });
}

// Serves both as the predicate of the "Run snippet..." row and as the `has_active_terminal` slot,
// so the two cannot disagree. With no targets or an empty slot the answer is false, which hides
// the row.
bool active_terminal(ui::App& app)
{
    auto* targets = app.try_global<PaletteTargets>();
    return targets && targets->has_active_terminal && targets->has_active_terminal(app);
}

// Takes a command id and not a finished label, because the label can change while the palette
// lives: it depends on the bindings and on what is in front.
std::shared_ptr<const CmdkElementBuilder> shortcut_hint(std::string command_id)
{
    // Runs when the row is drawn, so the label is worked out afresh instead of being fixed when
    // the root page is built.
    return std::make_shared<const CmdkElementBuilder>([id = std::move(command_id)](ui::Window& window, ui::App& app) -> ui::AnyElement {
        // Without the service there is no label to ask for; an empty element still gives the row
        // something valid to draw.
        if (!app.has_global<KeybindingService>())
            return ui::div();
        // Sized from the window's rem so that it scales with the text: a rem of 16 px gives 12 px.
        return ui::div()
            .text_size(ui::px(0.75f * window.rem_size()))
            .text_color(to_hsla(theme_colors(app).muted_foreground))
            .whitespace_nowrap()
            .child(ui::text(KeybindingService::shortcut_label_in_front(app, id)));
    });
}

// Fills in just the look of a row. The caller must add `sub_page` or `select`, or choosing the row
// has nothing to run.
PaletteItem root_entry(std::string icon, std::string label, std::optional<std::string> hint_command)
{
    PaletteItem item;
    item.icon = std::move(icon);
    item.title = std::move(label);
    // With no command the builder stays null, and the row has no hint at all rather than an
    // "Unbound" label.
    if (hint_command)
        item.shortcut = shortcut_hint(std::move(*hint_command));
    return item;
}

// For commands handled as window actions instead of target slots. The action is built with `A {}`,
// so it must be constructible without arguments.
template<typename A>
std::shared_ptr<const CmdkCallback> dispatch_to_window()
{
    return root_callback([](ui::Window& window, ui::App&) { window.dispatch_action(A {}); });
}

// A hook receives the refinement made so far and returns it changed. The hooks below set a few
// fields and hand the rest back untouched, so returning a fresh refinement would lose them.
std::shared_ptr<const std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>> style_hook(
    std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)> fn)
{
    return std::make_shared<const CmdkStyleHook>(std::move(fn));
}

// The look shared by the root page and the pickers. The hooks ask for the theme's colours inside
// their bodies; colours captured here would stay those of the theme that was active at start-up.
primitives::CmdkSettings themed_settings()
{
    primitives::CmdkSettings s;
    s.item_style = style_hook([](ui::StyleRefinement r, ui::App& app) {
        r.padding_left = r.padding_right = ui::px(10);
        r.padding_top = r.padding_bottom = ui::px(7);
        r.corner_radii = ui::Corners<ui::Pixels>::all(6);
        r.text.color = to_hsla(theme_colors(app).foreground);
        return r;
    });
    s.selected_item_style = style_hook([](ui::StyleRefinement r, ui::App& app) {
        r.background = ui::solid(to_hsla(theme_colors(app).surface_strong));
        return r;
    });
    s.separator_style = style_hook([](ui::StyleRefinement r, ui::App& app) {
        r.margin_left = r.margin_right = ui::px(8);
        r.background = ui::solid(to_hsla(theme_colors(app).border));
        return r;
    });
    s.empty_style = style_hook([](ui::StyleRefinement r, ui::App& app) {
        r.padding_top = r.padding_bottom = ui::px(16);
        r.padding_left = ui::px(12);
        r.text.color = to_hsla(theme_colors(app).muted_foreground);
        return r;
    });
    s.chrome_style = style_hook([](ui::StyleRefinement r, ui::App& app) {
        r.text.color = to_hsla(theme_colors(app).foreground);
        return r;
    });
    s.panel_style = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement r, ui::App& app) {
        const ThemeColors& c = theme_colors(app);
        r.background = ui::solid(to_hsla(c.background));
        r.border_color = to_hsla(c.border);
        return r;
    });
    // Sets the field's measures directly but its colours as functions, since the field outlives a
    // theme change made from the palette itself.
    s.input_style = std::make_shared<const std::function<void(primitives::SingleLineInput&, ui::App&)>>(
        [](primitives::SingleLineInput& f, ui::App&) {
            // The palette's tests take the query row to be this high when they look for its
            // glyphs, so the two numbers must change together.
            f.style.height = ui::px(44);
            f.style.padding_left = f.style.padding_right = ui::px(14);
            f.style.border_bottom = 1;
            // Read at every frame: a theme previewed from the palette recolours the query it is typed in.
            f.style_fn = [](ui::StyleRefinement r, ui::App& a) {
                const ThemeColors& shown = theme_colors(a);
                r.border_color = to_hsla(shown.border);
                r.text.color = to_hsla(shown.foreground);
                return r;
            };
            f.selection_color = [](ui::App& a) { return to_hsla(theme_colors(a).selection_background); };
            f.cursor_color = [](ui::App& a) { return to_hsla(theme_colors(a).cursor); };
            f.placeholder_color = [](ui::App& a) { return to_hsla(theme_colors(a).muted_foreground); };
            // Only an empty placeholder is replaced; a text already set on the field stays.
            if (f.placeholder.empty())
                f.placeholder = "Search…";
        });
    // One hint is enough for pages where Enter is the one action. The snippets page sets
    // `page.footer`, because its keys depend on the highlighted row.
    s.footer = std::make_shared<const CmdkElementBuilder>(
        [](ui::Window&, ui::App& app) { return render_footer_hints({ { "Run", "⏎" } }, app); });
    return s;
}


// Null when the settings state was never set, as in a bare test app. The pickers then fall back to
// newest first.
const AppSettings* settings_of(ui::App& app) { return app.has_global<AppSettingsState>() ? &app_settings(app) : nullptr; }

// The closure shares ownership of the theme, so the colours stay valid for as long as the row
// does.
std::shared_ptr<const CmdkElementBuilder> theme_swatches(std::shared_ptr<const Theme> theme)
{
    return std::make_shared<const CmdkElementBuilder>([theme](ui::Window& window, ui::App& app) -> ui::AnyElement {
        const ThemeColors& c = theme->colors;
        // The negative gap makes the dots overlap by a quarter of their width: with a rem of 16
        // px, five dots of 16 px overlap by 4 px four times and span 64 px.
        float rem = window.rem_size();
        // Five overlapping dots: background, foreground, red, green, blue.
        auto row = ui::div().flex().flex_row().gap(ui::px(-0.25f * rem));
        // The fill comes from the row's own theme but the border from the theme on screen, which
        // keeps a dot visible when its fill equals the palette's background. `child` adds to `row`
        // in place, so its result can be dropped.
        for (const Rgba& colour : { c.background, c.foreground, c.red, c.green, c.blue })
            (void)std::move(row).child(ui::div().w(ui::px(rem)).h(ui::px(rem)).flex_shrink_0().rounded(9999).bg(to_hsla(colour)).border(1).border_color(
                to_hsla(theme_colors(app).border)));
        return row;
    });
}

} // namespace

// The colours are read once per call, so the function has to run again at each draw to follow the
// theme; the footer builders do that.
ui::AnyElement render_footer_hints(const std::vector<FooterHint>& hints, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    auto row = ui::div()
                   .id("cmdk-footer")
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_end()
                   .gap(ui::px(14))
                   .px(ui::px(12))
                   .py(ui::px(7))
                   .border_t(1)
                   .border_color(to_hsla(c.border))
                   .text_size(ui::px(12))
                   .text_color(to_hsla(c.muted_foreground));
    // The hints keep the order they are given in and sit at the right end. An empty list still
    // draws the strip with its top border.
    for (const FooterHint& hint : hints)
        (void)std::move(row).child(ui::div()
                                       .flex()
                                       .flex_row()
                                       .items_center()
                                       .gap(ui::px(6))
                                       .child(ui::text(hint.label))
                                       .child(ui::div()
                                                  .px(ui::px(5))
                                                  .rounded(4)
                                                  .bg(to_hsla(c.surface_strong))
                                                  .text_color(to_hsla(c.foreground))
                                                  .child(ui::text(hint.key))));
    return row;
}

// Mirrors the actions of a snippet row. A template has no secondary action and its Enter pastes,
// so offering Shift+Enter or "Run" for it would be wrong. For a plain snippet Enter runs and
// Shift+Enter pastes.
std::vector<FooterHint> snippet_footer_hints(bool highlighted_is_template)
{
    if (highlighted_is_template)
        return { { "Paste", "⏎" } };
    return { { "Paste", "⇧⏎" }, { "Run", "⏎" } };
}

// The order of the `push_back` calls is the order of the rows while no query is typed, and the
// tests compare against it.
primitives::Cmdk command_palette_root_items()
{
    primitives::Cmdk cmdk;
    cmdk.settings = themed_settings();
    std::vector<PaletteItem> entries;

    PaletteItem hosts = root_entry("server", "Connect to host...", "app.hosts.open_cmdk");
    // The page object is made now but reads no vault yet: its item source does that when the page
    // is shown, so hosts added later still appear.
    hosts.sub_page = open_hosts_picker();
    entries.push_back(std::move(hosts));

    PaletteItem snippets = root_entry("brackets-curly", "Run snippet...", "app.snippets.open_cmdk");
    snippets.sub_page = open_snippets_picker();
    // The row is always in the list and the predicate decides whether it shows. Testing for a
    // terminal here instead would freeze the answer at start-up.
    snippets.predicate = std::make_shared<const std::function<bool(ui::App&)>>(active_terminal);
    entries.push_back(std::move(snippets));

    PaletteItem themes = root_entry("palette", "Open theme selector...", "app.theme.open_selector");
    themes.sub_page = open_cmdk_themes();
    entries.push_back(std::move(themes));

    PaletteItem settings = root_entry("gear", "Open settings", "app.settings.open");
    settings.select = target_callback(&GlobalActionTargets::open_settings);
    entries.push_back(std::move(settings));

    PaletteItem update = root_entry("import", "Check for Updates...", std::nullopt);
    // `check_for_updates` belongs to `PaletteTargets`, which `target_callback` cannot reach, so
    // the same guarded lookup is written out.
    update.select = root_callback([](ui::Window&, ui::App& app) {
        if (auto* targets = app.try_global<PaletteTargets>(); targets && targets->check_for_updates)
            targets->check_for_updates(app);
    });
    entries.push_back(std::move(update));

    PaletteItem local = root_entry("terminal", "Open a local terminal", "app.terminal.open_local");
    local.select = target_callback(&GlobalActionTargets::open_local_terminal);
    entries.push_back(std::move(local));

    PaletteItem logs = root_entry("finder", "Reveal logs in file manager", "app.logs.reveal");
    logs.select = dispatch_to_window<actions::RevealLogs>();
    entries.push_back(std::move(logs));

    PaletteItem discord = root_entry("discord", "Join Discord", std::nullopt);
    // Keywords replace the title as the search text instead of adding to it, so the title's words
    // are repeated here. Without them "join" would no longer be found through the search text.
    discord.keywords = "join discord report bug feedback support community help";
    discord.select = dispatch_to_window<actions::JoinDiscord>();
    entries.push_back(std::move(discord));

    PaletteItem lock = root_entry("lock", "Lock account", std::nullopt);
    // Locking one account goes through `PaletteTargets`, while the row below locks them all
    // through `GlobalActionTargets`. The two rows depend on different globals being filled.
    lock.select = root_callback([](ui::Window&, ui::App& app) {
        if (auto* targets = app.try_global<PaletteTargets>(); targets && targets->lock_account)
            targets->lock_account(app);
    });
    entries.push_back(std::move(lock));

    PaletteItem lock_all = root_entry("lock", "Lock all accounts", "app.account.lock");
    lock_all.select = target_callback(&GlobalActionTargets::lock_all_accounts);
    entries.push_back(std::move(lock_all));

    // The entries are moved into the type-erased items the palette works with, so `entries` must
    // not be read after this loop.
    std::vector<CmdkItem> rows;
    for (auto& e : entries)
        rows.push_back(palette_row(std::move(e)));
    cmdk.set_root_items(std::move(rows));
    return cmdk;
}

CmdkPage open_hosts_picker()
{
    CmdkPage page;
    page.placeholder = "Search hosts…";
    // The query is ignored: the source returns the full list, and matching is left to the rows'
    // own `match_query`.
    page.items = std::make_shared<const CmdkItemSource>([](const std::string&, ui::App& app) {
        std::vector<CmdkItem> rows;
        const auto* items = app.try_global<VaultItems>();
        if (!items)
            return rows;
        const AppSettings* settings = settings_of(app);
        SortMode mode = settings ? settings->hosts.sort_mode : SortMode::NewToOld;
        // The sort reorders pointers into the vault's entries, not the records. They serve just
        // this call and are gone once the rows are built.
        auto hosts = entry_pointers(items->hosts());
        sort_by_mode(hosts, mode);
        for (const auto* e : hosts)
            rows.push_back(palette_row(host_palette_item(e->id, e->record)));
        return rows;
    });
    return page;
}

CmdkPage open_snippets_picker()
{
    // Shared by the item source, the rows and the footer, and kept alive by their closures after
    // this function returns. A new page gets its own flag, so an earlier page's state cannot leak
    // into it.
    auto flag = std::make_shared<bool>(false);
    CmdkPage page;
    page.placeholder = "Search snippets…";
    page.items = std::make_shared<const CmdkItemSource>([flag](const std::string&, ui::App& app) {
        // The flag is cleared before the early return. A rebuild that finds no snippets must not
        // keep the "template" state of the list before it.
        std::vector<CmdkItem> rows;
        *flag = false;
        const auto* items = app.try_global<VaultItems>();
        if (!items)
            return rows;
        const AppSettings* settings = settings_of(app);
        SortMode mode = settings ? settings->snippets.sort_mode : SortMode::NewToOld;
        // Counted after sorting, so index 0 is the top row. That row sets the flag while being
        // built, which makes the footer right before a highlight callback has run.
        size_t index = 0;
        auto snippets = entry_pointers(items->snippets());
        sort_by_mode(snippets, mode);
        for (const auto* e : snippets)
            rows.push_back(palette_row(snippet_palette_item(e->record, index++, flag)));
        return rows;
    });
    // Reads the flag at draw time, so the hints follow the highlight without rebuilding the page.
    page.footer = std::make_shared<const CmdkElementBuilder>(
        [flag](ui::Window&, ui::App& app) { return render_footer_hints(snippet_footer_hints(*flag), app); });
    return page;
}

// Both members get the same pointer, which is what the theme page's leave hook compares to tell a
// committed theme from a preview.
void commit_app_theme(ui::App& app, std::shared_ptr<const Theme> theme)
{
    app.set_global(AppTheme { theme, theme });
}

CmdkPage open_cmdk_themes()
{
    CmdkPage page;
    page.placeholder = "Search themes…";
    page.items = std::make_shared<const CmdkItemSource>([](const std::string& query, ui::App& app) {
        // Unlike the other sources this one filters by itself, on lower-cased substrings: "DaRk"
        // finds "Vornhale Dark". An empty query keeps the whole list.
        std::string lower = ui::unicode::to_lower(query);
        // The active theme may itself be a preview. The name stays empty when no theme is set, and
        // then no row is moved to the front.
        std::string on_screen;
        if (auto* t = app.try_global<AppTheme>(); t && t->active)
            on_screen = t->active->name;
        std::vector<std::shared_ptr<const Theme>> themes;
        for (const auto& theme : builtin_themes())
            if (lower.empty() || ui::unicode::to_lower(theme->name).find(lower) != std::string::npos)
                themes.push_back(theme);
        // Puts the theme on screen first, so a highlight landing on the top row changes nothing.
        // The partition is stable: the other themes keep their built-in order, and if the query
        // dropped the active theme nothing moves.
        std::stable_partition(themes.begin(), themes.end(), [&](const auto& t) { return t->name == on_screen; });
        std::vector<CmdkItem> rows;
        for (const auto& theme : themes) {
            PaletteItem item;
            item.title = theme->name;
            // The preview: it changes the active theme and leaves `base` alone, so there is
            // something to go back to.
            item.highlight = root_callback([theme](ui::Window&, ui::App& a) {
                auto* current = a.try_global<AppTheme>();
                // Already on screen, so there is nothing to preview. Returning also leaves the
                // `active` pointer as it is, and the leave hook compares that pointer with `base`.
                if (current && current->active && current->active->name == theme->name)
                    return;
                set_app_theme(a, *theme);
            });
            // Saves first and commits last, so the commit has the final word on what is shown.
            item.select = root_callback([theme](ui::Window&, ui::App& a) {
                if (a.has_global<AppSettingsState>()) {
                    auto saved = AppSettingsState::set_theme_name(a, theme->name);
                    // A failed save is logged and the commit still goes ahead: the choice holds on
                    // screen although it was not stored.
                    if (!saved.has_value())
                        log::error(log_target, "failed to save theme selection: {}", saved.error().to_string());
                }
                // Saving may keep the old committed theme when the preview already shows this one.
                commit_app_theme(a, theme);
            });
            item.shortcut = theme_swatches(theme);
            rows.push_back(palette_row(std::move(item)));
        }
        return rows;
    });
    // Also run when the palette closes: a preview that was not chosen is undone.
    page.on_leave = std::make_shared<const std::function<void(ui::App&)>>([](ui::App& app) {
        // Equal pointers mean that nothing was previewed or that the choice was committed. Without
        // this test a leave would set the global again for no reason.
        auto* current = app.try_global<AppTheme>();
        if (!current || !current->base || current->active == current->base)
            return;
        // `base` is passed by value, so the theme stays alive while the global it was read from is
        // replaced.
        commit_app_theme(app, current->base);
    });
    return page;
}

ui::Entity<primitives::Cmdk> install_app_palette(ui::App& app)
{
    auto cmdk = app.new_entity<primitives::Cmdk>([] { return command_palette_root_items(); });
    primitives::install_cmdk(app, cmdk);
    // Creates the targets only when they are missing; replacing existing ones would empty slots
    // that other code has already filled.
    if (!app.has_global<GlobalActionTargets>())
        app.set_global(GlobalActionTargets {});
    auto& targets = app.global<GlobalActionTargets>();
    // The slots build a new page at each call rather than reusing one, so a picker starts with
    // fresh state, such as the snippet page's flag.
    targets.open_hosts_picker = [](ui::App& a) { primitives::open_cmdk(a, open_hosts_picker()); };
    targets.open_snippets_picker = [](ui::App& a) { primitives::open_cmdk(a, open_snippets_picker()); };
    targets.has_active_terminal = active_terminal;
    targets.open_theme_selector = [](ui::App& a) { primitives::open_cmdk(a, open_cmdk_themes()); };
    return cmdk;
}

} // namespace vh::app
