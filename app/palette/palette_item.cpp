#include "app/palette/palette_item.h"

#include "app/components/controls.h"
#include "app/components/shared_helpers.h"
#include "app/components/theme_access.h"
#include "app/snippets/snippet_template.h"
#include "primitives/cmdk/match.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/unicode.h"

#include <limits>

namespace vh::app {

using primitives::CmdkCallback;
using primitives::CmdkCustomMatch;

namespace {

std::optional<CmdkCallback> callback_of(const std::shared_ptr<const CmdkCallback>& cb)
{
    if (cb && *cb)
        return *cb;
    return std::nullopt;
}

std::shared_ptr<const CmdkCallback> make_callback(CmdkCallback cb) { return std::make_shared<const CmdkCallback>(std::move(cb)); }

} // namespace

std::optional<CmdkCustomMatch> PaletteItem::match_query(const std::string& query_lower) const
{
    if (query_lower.empty())
        return CmdkCustomMatch { {}, {}, std::numeric_limits<uint32_t>::max() };
    if (title)
        if (auto m = primitives::match_positions(ui::unicode::to_lower(*title), query_lower))
            return CmdkCustomMatch { std::move(m->positions), {}, m->score };
    if (subtitle)
        if (auto m = primitives::match_positions(ui::unicode::to_lower(*subtitle), query_lower))
            return CmdkCustomMatch { {}, std::move(m->positions), m->score };
    if (auto text = search_text())
        if (auto m = primitives::match_positions(ui::unicode::to_lower(*text), query_lower))
            return CmdkCustomMatch { {}, {}, m->score };
    return std::nullopt;
}

std::optional<CmdkCallback> PaletteItem::on_select() const { return callback_of(select); }
std::optional<CmdkCallback> PaletteItem::on_alternate() const { return callback_of(secondary); }
std::optional<CmdkCallback> PaletteItem::on_highlight() const { return callback_of(highlight); }

ui::AnyElement PaletteItem::render(bool, const primitives::CmdkMatch& match, ui::Window& window, ui::App& app) const
{
    const ThemeColors& c = theme_colors(app);
    ui::Hsla text = to_hsla(c.foreground);
    ui::Hsla muted = to_hsla(c.muted_foreground);
    ui::Hsla accent = to_hsla(c.cyan);
    float rem = window.rem_size();
    // A row with a second line keeps its icon beside the first line; a single line is centred.
    auto row = ui::div()
                   .flex()
                   .flex_row()
                   .gap(ui::px(0.625f * rem))
                   .w_full()
                   .min_w(ui::px(0))
                   .when(subtitle.has_value(), [](ui::Div&& d) -> ui::Div&& { return std::move(d).items_start(); })
                   .when(!subtitle.has_value(), [](ui::Div&& d) -> ui::Div&& { return std::move(d).items_center(); });
    if (icon) {
        // A host's operating-system logo keeps its own colours; the icon set's glyphs take the text tint.
        if (icon->starts_with("os/")) {
            primitives::Icon logo = primitives::Icon::image_named(*icon).size(ui::px(rem));
            logo.style.flex_shrink = 0;
            (void)std::move(row).child(ui::div().flex_shrink_0().child(ui::component(std::move(logo))));
        } else {
            (void)std::move(row).child(ui::div().flex_shrink_0().child(primitives::icon(*icon, ui::px(rem), muted)));
        }
    }
    if (title) {
        // The title, and the second line under it.
        auto labels = ui::div().flex().flex_col().min_w(ui::px(0)).overflow_hidden();
        (void)std::move(labels).child(ui::div().text_color(text).truncate().child(
            primitives::highlighted_text(*title, match.label_positions, text, accent, window)));
        if (subtitle)
            (void)std::move(labels).child(ui::div().min_w(ui::px(0)).text_color(muted).text_size(ui::px(0.8125f * rem)).truncate().child(
                primitives::highlighted_text(*subtitle, match.detail_positions, muted, accent, window)));
        (void)std::move(row).child(std::move(labels));
    }
    if (shortcut && *shortcut)
        (void)std::move(row).child(ui::div().ml(ui::auto_length()).flex_shrink_0().child((*shortcut)(window, app)));
    return row;
}

const PaletteItem* as_palette_item(const primitives::CmdkItem& item)
{
    return dynamic_cast<const PaletteItem*>(item.as_custom());
}

primitives::CmdkItem palette_row(PaletteItem item)
{
    return primitives::CmdkItem::custom(std::make_shared<const PaletteItem>(std::move(item)));
}

PaletteItem host_palette_item(const Uuid& id, const SshHost& host)
{
    PaletteItem item;
    item.icon = host_icon_name(host.icon);
    item.title = host.name;
    item.subtitle = host.hostname + ":" + std::to_string(host.port);
    item.keywords = host.name + " " + host.hostname + " " + std::to_string(host.port) + " " + id.to_string();
    item.select = make_callback([id, host](ui::Window& window, ui::App& app) {
        if (auto* targets = app.try_global<PaletteTargets>(); targets && targets->open_ssh_host)
            targets->open_ssh_host(window, app, id, host, true);
    });
    return item;
}

PaletteItem snippet_palette_item(const Snippet& snippet, size_t index, const TemplateFlag& highlighted_is_template)
{
    PaletteItem item;
    item.icon = "brackets-curly";
    item.title = snippet.name;
    // Cut at a character boundary, so a multi-byte character at byte 72 never leaves invalid text.
    item.subtitle = one_line_preview(snippet.text);
    item.keywords = snippet.name + " " + snippet.text;
    bool is_template = snippet_has_placeholders(snippet.text);
    if (index == 0 && highlighted_is_template)
        *highlighted_is_template = is_template;
    item.highlight = make_callback([flag = highlighted_is_template, is_template](ui::Window&, ui::App&) {
        if (flag)
            *flag = is_template;
    });
    auto text = std::make_shared<const std::string>(snippet.text);
    auto insert = [text](bool run) {
        return make_callback([text, run](ui::Window& window, ui::App& app) {
            if (auto* targets = app.try_global<PaletteTargets>(); targets && targets->insert_snippet)
                targets->insert_snippet(window, app, *text, run);
        });
    };
    if (is_template) {
        item.select = insert(false);
    } else {
        item.select = insert(true);
        item.secondary = insert(false);
    }
    return item;
}

bool snippet_has_placeholders(std::string_view text) { return !parse_snippet_template(text).fields.empty(); }

} // namespace vh::app
