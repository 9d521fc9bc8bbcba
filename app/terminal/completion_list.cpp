/*
 * Places the terminal's completion popup, decides how the icon of a suggestion is drawn, and
 * builds the popup's elements. render_completion_list starts from completion_geometry, works out
 * how many whole rows fit in the height it returns, and builds those rows from
 * suggestion_icon_spec, which picks a drawing kind, and icon_element, which turns that kind into
 * an element. The scroll place is a RevealState held by the window: rendering corrects it and
 * writes it back, and the wheel and scrollbar handlers change it and ask for a refresh. The
 * geometry and the icon choice don't touch that state, so they can be called without a window.
 */
#include "app/terminal/completion_list.h"

#include "app/components/dialog_records.h"
#include "app/components/folder_icon.h"
#include "app/components/scroll_lists.h"
#include "app/assets/app_assets.h"
#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "app/vault_lists/row_data.h"
#include "base/hex.h"
#include "primitives/icon/icon.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/img.h"
#include "ui/window.h"
#include "ui/text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vh::app {

namespace {

using term_ui::SuggestionKind;

// fig_icon_name accepts a name only if it is in this table, and suggestion_icon_spec then builds
// "icons/fig/NAME.png" from it. A new name therefore needs a picture under that path, unless it
// gets its own branch there as the folder names and "command" have. The search is linear, so the
// order is free, but the array's size must follow the number of names.
constexpr std::array<std::string_view, 47> fig_icon_names {
    "alert",    "android",  "apple",   "asterisk", "aws",      "azure",        "box",        "carrot",
    "characters", "command", "commandkey", "commit", "cpu",    "database",     "default-file-icon",
    "default-folder-icon", "discord", "docker", "file", "firebase", "flag", "folder", "gcloud", "gear", "git",
    "github",   "gitlab",   "gradle",  "heroku",   "invite",   "kubernetes",   "netlify",    "node",
    "npm",      "okteto",   "option",  "package",  "q",        "red-flag",     "slack",      "statusbar",
    "string",   "symlink",  "template", "twitter", "vercel",   "yarn",
};

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view s)
{
    // std::isspace is undefined for negative values other than EOF, and a plain char above 0x7f
    // may be negative; hence the cast.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Decodes "%41" to "A" (4 * 16 + 1 = 65). A percent sign without two hex digits after it is kept
// as it stands, and so is "+". Returns nullopt when the decoded bytes don't have the shape of
// UTF-8, so the check has to come after decoding: "%C3" alone is half a character, while "%C3%A9"
// passes.
std::optional<std::string> percent_decode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out.push_back(char(h * 16 + l));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    // Valid UTF-8 only.
    for (size_t i = 0; i < out.size();) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. Zero
        // marks a byte that can't start a character, such as a stray continuation byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > out.size())
            return std::nullopt;
        // Bytes after the lead must look like 10xxxxxx. The bounds test above has to come first,
        // since this loop reads up to out[i + len - 1].
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(out[i + k]) & 0xc0) != 0x80)
                return std::nullopt;
        i += len;
    }
    return out;
}

// The switch has no default, so a compiler with switch warnings on can point out a SuggestionKind
// that is not handled. The return after it serves Other.
uint32_t kind_colour(SuggestionKind kind, const KindColours& c)
{
    switch (kind) {
    case SuggestionKind::Command:
    case SuggestionKind::Subcommand: return c.command;
    case SuggestionKind::Option: return c.option;
    case SuggestionKind::Arg: return c.arg;
    case SuggestionKind::File:
    case SuggestionKind::Folder: return c.file;
    case SuggestionKind::Other: break;
    }
    return c.other;
}

std::string kind_glyph(SuggestionKind kind)
{
    switch (kind) {
    case SuggestionKind::Command:
    case SuggestionKind::Subcommand: return "$";
    case SuggestionKind::Option: return "-";
    case SuggestionKind::Arg: return "A";
    case SuggestionKind::File: return "F";
    case SuggestionKind::Folder: return "";
    case SuggestionKind::Other: break;
    }
    return "?";
}

// Folders leave here as their own kind, because icon_element draws them from the item's name
// rather than from a glyph; the empty string kind_glyph gives for Folder is not used on this path.
SuggestionIcon glyph_for(SuggestionKind kind, const KindColours& c)
{
    if (kind == SuggestionKind::Folder)
        return { SuggestionIcon::Kind::Folder, {}, kind_colour(kind, c), false };
    return { SuggestionIcon::Kind::Glyph, kind_glyph(kind), kind_colour(kind, c), false };
}

// Packs the colour as 0xRRGGBB and drops alpha. Channels are clamped before scaling, so one
// outside 0 to 1 can't spill into its neighbour's bits; 0.5 becomes 128.
uint32_t rgb_of(const Rgba& c)
{
    auto ch = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// The way back from rgb_of, with alpha set to 1.
ui::Hsla hsla_of(uint32_t rgb) { return to_hsla(Rgba { ((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1 }); }

// Counts code points by skipping continuation bytes, so a two-byte letter counts as one. An emoji
// joined from several code points counts as several, which matters for the limit of four in
// suggestion_icon_spec.
size_t utf8_chars(std::string_view s)
{
    size_t n = 0;
    for (unsigned char b : s)
        n += (b & 0xc0) != 0x80;
    return n;
}

} // namespace

CompletionGeometry completion_geometry(const term_ui::CompletionListProps& p)
{
    CompletionGeometry g;
    size_t n = p.items.size();
    // A selection past the end falls on the last item: 9 of 4 items gives 3. For an empty list it
    // is 0, which is not a valid index, so the test against n below guards the access.
    g.selected = std::min<size_t>(p.selected, n == 0 ? 0 : n - 1);
    // A max_rows of 0 counts as 1, and an empty list still takes the height of one row. This is
    // the number of rows wanted; the number that fits is worked out in render_completion_list from
    // list_height.
    g.rows = std::max<size_t>(1, std::min<size_t>(std::max<uint64_t>(p.max_rows, 1), n));
    if (g.selected < n) {
        const auto& item = p.items[g.selected];
        // The item's own description wins; without one the argument labels stand in, joined with
        // spaces. With neither, description stays unset and no height is set aside for the panel.
        if (item.description)
            g.description = *item.description;
        else if (!item.arg_labels.empty()) {
            std::string joined;
            for (const auto& l : item.arg_labels)
                joined += (joined.empty() ? "" : " ") + l;
            g.description = joined;
        }
    }
    float d = g.description ? completion_description_height : 0;
    const auto& v = p.view_bounds;
    g.width = std::min(v.size.width, completion_max_width);
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    g.x = std::clamp(p.anchor_x, v.origin.x, std::max(v.origin.x, v.origin.x + v.size.width - g.width));
    // The 8 is the list's padding, 4 px above and 4 px below the rows. It must agree with the
    // padding set on the list element and with the 8 taken off again when the fitting rows are
    // counted. Five rows want 5 * 24 + 8 = 128 px.
    float list = float(g.rows) * completion_row_height + 8;
    float bottom = v.origin.y + v.size.height;
    float below = std::max(bottom - p.anchor_bottom, 0.0f);
    float chosen = below;
    // The popup goes over the cursor's line only when it doesn't fit below and there is more room
    // above. If both sides are too small, the larger one is used and the list shrinks.
    if (below < list + d) {
        float above = std::max((p.anchor_bottom - p.line_height) - v.origin.y, 0.0f);
        if (above > below) {
            g.above = true;
            chosen = above;
        }
    }
    // The description keeps its full height and the list takes the rest. With 100 px chosen, a 28
    // px description and five rows wanted, the list gets 72 px, and rendering then shows (72 - 8)
    // / 24, rounded down to 2 rows.
    g.list_height = std::min(std::max(chosen - d, 0.0f), list);
    g.total_height = d + g.list_height;
    float y = g.above ? (p.anchor_bottom - p.line_height) - g.total_height : p.anchor_bottom;
    // Keeps the popup's bottom inside the view first and its top second, so a popup taller than
    // the view starts at the view's top edge.
    g.y = std::max(v.origin.y, std::min(y, bottom - g.total_height));
    return g;
}

std::optional<std::string> fig_icon_name(std::string_view icon)
{
    constexpr std::string_view prefix = "fig://icon?";
    if (icon.size() <= 10 || !icon.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = icon.substr(prefix.size());
    while (true) {
        size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        if (part.starts_with("type=")) {
            std::string_view value = trim(part.substr(5));
            if (value.empty())
                return std::nullopt;
            if (std::find(fig_icon_names.begin(), fig_icon_names.end(), value) != fig_icon_names.end())
                return std::string(value);
            return std::nullopt;
        }
        if (amp == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

// Takes the first parameter of that name whose value decodes. One that doesn't is passed over:
// "color=%ff&color=red" gives "red", since 0xff can't start a UTF-8 character. "badge=" gives an
// empty string, which differs from the nullopt of a missing parameter. The name itself is compared
// without decoding.
std::optional<std::string> fig_icon_query_param(std::string_view query, std::string_view name)
{
    while (true) {
        size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name)
            if (auto value = percent_decode(part.substr(eq + 1)))
                return value;
        if (amp == std::string_view::npos)
            return std::nullopt;
        query = query.substr(amp + 1);
    }
}

// Weighs the channels as stored, without undoing gamma. Yellow 0xffff00 gives 0.2126 + 0.7152 =
// 0.9278, so black text; blue 0x0000ff gives 0.0722, so white.
bool glyph_text_is_black(uint32_t rgb)
{
    float r = ((rgb >> 16) & 0xff) / 255.0f, g = ((rgb >> 8) & 0xff) / 255.0f, b = (rgb & 0xff) / 255.0f;
    return 0.2126f * r + 0.7152f * g + 0.0722f * b > 0.6f;
}

std::string remote_icon_asset_path(std::string_view address)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole address is the
    // segment.
    std::string_view segment = address.substr(address.rfind('/') + 1);
    // The query goes before the dot is looked for: in "logo.svg?v=1.2" the last dot would
    // otherwise give "2" rather than "svg".
    segment = segment.substr(0, segment.find('?'));
    size_t dot = segment.rfind('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : segment.substr(dot + 1);
    static constexpr std::array<std::string_view, 6> known { "png", "svg", "ico", "jpg", "jpeg", "webp" };
    if (std::find(known.begin(), known.end(), extension) == known.end())
        extension = "png";
    return "icons/fig/remote/" + ascii_name(address) + "." + std::string(extension);
}

// Tests the icon's forms in a fixed order: no icon, a template badge, a built-in name, a web
// address, a data address, then short text. A form that can't be used ends in the glyph of the
// item's kind, so a row still gets an icon. The built-in name may first override that kind, so an
// item with the "folder" icon is drawn as a folder whatever kind it came with.
SuggestionIcon suggestion_icon_spec(const term_ui::CompletionItem& item, const KindColours& colours)
{
    SuggestionKind kind = item.kind;
    std::optional<std::string> name;
    std::string icon = item.icon ? std::string(trim(*item.icon)) : std::string();
    if (item.icon) {
        name = fig_icon_name(icon);
        if (name) {
            if (*name == "file" || *name == "symlink" || *name == "default-file-icon")
                kind = SuggestionKind::File;
            else if (*name == "folder" || *name == "default-folder-icon")
                kind = SuggestionKind::Folder;
            else if (*name == "option")
                kind = SuggestionKind::Option;
            else if (*name == "command")
                kind = SuggestionKind::Command;
        }
    }
    if (!item.icon)
        return glyph_for(kind, colours);
    if (icon.starts_with("fig://template?")) {
        std::string_view query = std::string_view(icon).substr(std::string_view("fig://template?").size());
        // The kind's colour is the fill until a usable "color" replaces it. Without a "badge"
        // parameter the text stays empty and icon_element draws a plain coloured box.
        SuggestionIcon out { SuggestionIcon::Kind::Badge, {}, kind_colour(kind, colours), false };
        if (auto colour = fig_icon_query_param(query, "color")) {
            std::string_view hex = *colour;
            while (!hex.empty() && hex.front() == '#')
                hex.remove_prefix(1);
            // Six hex digits exactly, checked before std::stoul, which would throw on text that is
            // no number. "#ff8800" loses its "#" and becomes 0xff8800; "#f80" is ignored and
            // badge_colour_given stays false.
            if (hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
                out.rgb = uint32_t(std::stoul(std::string(hex), nullptr, 16));
                out.badge_colour_given = true;
            }
        }
        if (auto badge = fig_icon_query_param(query, "badge"))
            out.text = *badge;
        return out;
    }
    if (name) {
        if (*name == "folder" || *name == "default-folder-icon")
            return { SuggestionIcon::Kind::Folder, {}, kind_colour(kind, colours), false };
        if (*name == "command")
            return glyph_for(kind, colours);
        return { SuggestionIcon::Kind::Asset, "icons/fig/" + *name + ".png", 0, false };
    }
    // Pictures on the web are never fetched (a completion list must not reach out to addresses a spec names): a
    // picture the program carries is drawn, and the kind's own glyph stands in for any other.
    if (icon.starts_with("http://") || icon.starts_with("https://")) {
        std::string path = remote_icon_asset_path(icon);
        // Loading serves as the test for whether the picture is carried; the icon keeps just the
        // path, which icon_element hands to ui::img.
        if (AppAssets().load(path))
            return { SuggestionIcon::Kind::Asset, std::move(path), 0, false };
        return glyph_for(kind, colours);
    }
    if (icon.starts_with("data:")) {
        size_t comma = icon.find(',');
        // Needs at least one character after the comma, so a data address without content falls
        // through to the glyph.
        if (comma != std::string::npos && comma + 1 < icon.size()) {
            std::vector<std::string_view> parts;
            // Splits the header between "data:" and the comma: "data:image/png;base64,AAAA" gives
            // "image/png" and "base64". A part is pushed before the loop can end, so parts.front()
            // below exists even for an empty header.
            for (std::string_view rest = std::string_view(icon).substr(5, comma - 5);;) {
                size_t semi = rest.find(';');
                parts.push_back(rest.substr(0, semi));
                if (semi == std::string_view::npos)
                    break;
                rest.remove_prefix(semi + 1);
            }
            static constexpr std::array<std::string_view, 9> types { "image/png", "image/jpeg", "image/webp",
                                                                     "image/gif", "image/svg+xml", "image/bmp",
                                                                     "image/tiff", "image/ico", "image/x-portable-anymap" };
            if (std::find(types.begin(), types.end(), parts.front()) != types.end() && data_url_header_is_base64(parts))
                return { SuggestionIcon::Kind::DataImage, icon, 0, false };
        }
    }
    // Lets an emoji or a few letters through as the icon itself. The "://" test keeps a short
    // address from being printed as text.
    if (utf8_chars(icon) <= 4 && icon.find("://") == std::string::npos)
        return { SuggestionIcon::Kind::Text, icon, 0, false };
    return glyph_for(kind, colours);
}

namespace {

// Draws what suggestion_icon_spec chose, in a box of 1 rem that doesn't shrink, so the names line
// up whatever the kind. For Asset and DataImage, spec.text is the image's source rather than text
// to show.
ui::AnyElement icon_element(const term_ui::CompletionItem& item, const SuggestionIcon& spec, ui::App& app)
{
    auto box = ui::div().size(ui::rems(1)).flex_shrink_0().flex().items_center().justify_center();
    switch (spec.kind) {
    case SuggestionIcon::Kind::Glyph:
    case SuggestionIcon::Kind::Badge: {
        // The result of this chain is dropped and box is used again below, so the code counts on
        // these calls changing box in place. The row, list and popup builders are used the same
        // way.
        std::move(box).rounded(4).bg(hsla_of(spec.rgb));
        if (!spec.text.empty()) {
            ui::Hsla ink = glyph_text_is_black(spec.rgb) ? ui::Hsla { 0, 0, 0, 1 } : ui::Hsla { 0, 0, 1, 1 };
            std::move(box).child(ui::div()
                                     .font_weight(500)
                                     .text_size(ui::rems(spec.kind == SuggestionIcon::Kind::Badge ? 0.75f : 0.875f))
                                     .text_color(ink)
                                     .child(ui::text(spec.text)));
        }
        return box;
    }
    case SuggestionIcon::Kind::Folder:
        // folder_icon needs a window; with none active the box stays empty but keeps its place in
        // the row.
        if (ui::Window* w = app.active_window())
            return std::move(box).child(folder_icon(item.name, *w, app));
        return box;
    case SuggestionIcon::Kind::Asset:
    case SuggestionIcon::Kind::DataImage:
        return std::move(box).child(ui::img(spec.text).size(ui::rems(1)));
    case SuggestionIcon::Kind::Text:
        return std::move(box).text_size(ui::rems(0.875f)).child(ui::text(spec.text));
    }
    return box;
}

// The list's place, kept in the window while the popup shows (a popup that closes forgets it, so the next one
// starts by revealing its selection): the first row shown, the reveal key, and the wheel's part of a row not yet
// scrolled.
struct RevealState {
    // Rendering and both handlers keep this at or below n - fit, so the rows shown don't run past
    // the end of the list.
    size_t first = 0;
    // Selected index, item count and selected name as of the last reveal. The count and name
    // notice a new set of suggestions even when the index is the same.
    std::optional<std::tuple<size_t, size_t, std::string>> key;
    // After a wheel event this is smaller than one row height, and it carries the direction's
    // sign.
    float wheel_remainder = 0;
};

} // namespace

ui::AnyElement render_completion_list(const term_ui::CompletionListProps& props, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    CompletionGeometry g = completion_geometry(props);
    // Filled by position in the order command, option, arg, file, other; reordering the fields of
    // KindColours would swap colours without an error.
    KindColours kinds { rgb_of(c.magenta), rgb_of(c.yellow), rgb_of(c.green), rgb_of(c.cyan), rgb_of(c.muted_foreground) };
    Rgba panel = mix_colors(c.background, c.foreground, 0.03f);
    Rgba selection = with_alpha(c.blue, 0.25f);
    std::string family = app.has_global<AppSettingsState>() ? app_settings(app).terminal.font_family
                                                            : std::string(default_terminal_font_family);

    // Rows that fit, moved only as far as needed to keep the selected one in view.
    ui::Entity<RevealState> reveal_state =
        window.use_keyed_state<RevealState>("terminal-fig-autocomplete-reveal-key", [] { return RevealState {}; });
    size_t n = props.items.size();
    // Counts whole rows: a list of 128 px holds (128 - 8) / 24 = 5. At least one row is tried
    // however small the view is, and the next line lowers that to 0 for an empty list.
    size_t fit = std::max<size_t>(1, size_t(std::max(0.0f, g.list_height - 8) / completion_row_height));
    fit = std::min(fit, n);
    // A working copy, written back below once corrected, so the handlers start from the row that
    // is really drawn first.
    RevealState reveal = reveal_state.read(app);
    // Forgetting the key makes the next suggestions reveal their selection again, even if they
    // equal the earlier ones.
    if (n == 0)
        reveal.key.reset();
    else {
        std::tuple<size_t, size_t, std::string> key { g.selected, n, props.items[g.selected].name };
        // The selection is brought into view only when the key changes. Doing it on every render
        // would undo the wheel and the scrollbar, as both refresh the window. With five rows
        // fitting and first at 0, selecting index 7 gives 7 + 1 - 5 = 3, so rows 3 to 7 show.
        if (!reveal.key || *reveal.key != key) {
            if (g.selected < reveal.first)
                reveal.first = g.selected;
            else if (g.selected >= reveal.first + fit)
                reveal.first = g.selected + 1 - fit;
            reveal.key = key;
        }
        // Pulls the place back when the list got shorter or more rows fit; n - fit can't wrap
        // because fit was limited to n.
        reveal.first = std::min(reveal.first, n - fit);
    }
    reveal_state.update(app, [&](RevealState& r, auto&) { r = reveal; });
    // The wheel moves the rows a whole row at a time and stays with the list (the terminal under it keeps still).
    auto on_wheel = [reveal_state, n, fit](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App& a) {
        // Comes before the early return, so a list too short to scroll also keeps the event from
        // the terminal.
        w.stop_propagation();
        if (n <= fit)
            return;
        bool moved = false;
        reveal_state.update(a, [&](RevealState& r, auto&) {
            // Small touchpad steps add up here until they make a whole row. A delta of 30 px moves
            // one row and leaves 6; the cast rounds toward zero, so the other direction works
            // alike.
            r.wheel_remainder += e.delta.pixel_delta(completion_row_height).y;
            const auto rows = int64_t(r.wheel_remainder / completion_row_height);
            if (rows == 0)
                return;
            r.wheel_remainder -= float(rows) * completion_row_height;
            // A positive delta shows earlier rows.
            const int64_t first = std::clamp<int64_t>(int64_t(r.first) - rows, 0, int64_t(n - fit));
            moved = size_t(first) != r.first;
            r.first = size_t(first);
        });
        if (moved)
            w.refresh();
    };
    auto list = ui::div()
                    .id("terminal-fig-autocomplete-list")
                    .flex()
                    .flex_col()
                    .py(ui::px(4))
                    .h(ui::px(g.list_height))
                    .overflow_hidden()
                    .on_scroll_wheel(std::move(on_wheel));
    // Builds elements just for the visible rows, so a long list costs no more than a short one
    // here.
    for (size_t i = reveal.first; i < std::min(n, reveal.first + fit); ++i) {
        const auto& item = props.items[i];
        auto row = ui::div()
                       .h(ui::px(completion_row_height))
                       .w_full()
                       .flex()
                       .flex_row()
                       .items_center()
                       .px(ui::rems(0.5f))
                       .gap(ui::rems(0.5f))
                       .overflow_hidden()
                       .text_color(to_hsla(c.foreground))
                       .child(icon_element(item, suggestion_icon_spec(item, kinds), app))
                       .child(ui::div().font_weight(500).text_size(ui::rems(0.875f)).whitespace_nowrap().child(ui::text(item.name)));
        if (!item.arg_labels.empty()) {
            std::string labels;
            for (const auto& l : item.arg_labels)
                labels += (labels.empty() ? "" : " ") + l;
            // One line like the name: a long label list is clipped by the row rather than wrapped into the next one.
            std::move(row).child(ui::div().text_size(ui::rems(0.875f)).whitespace_nowrap().text_color(to_hsla(c.muted_foreground)).child(ui::text(labels)));
        }
        if (i == g.selected) {
            // Rounded only where the row meets the popup's own rounded edge: the top of the rows shown, and their
            // bottom when no description panel follows.
            const ui::Pixels r = 0.5f * window.rem_size();
            const ui::Pixels top = i == reveal.first ? r : 0;
            const ui::Pixels bottom = i + 1 == std::min(n, reveal.first + fit) && !g.description ? r : 0;
            std::move(row).bg(to_hsla(selection)).corner_radii({ top, top, bottom, bottom });
        }
        std::move(list).child(std::move(row));
    }
    if (n > fit) {
        // The bar shows where the visible rows sit in the whole list; dragging it moves them.
        auto metrics = primitives::new_scroll_metrics_cell();
        metrics->viewport_height = float(fit) * completion_row_height;
        metrics->content_height = float(n) * completion_row_height;
        metrics->offset = float(reveal.first) * completion_row_height;
        auto on_scroll = [reveal_state, n, fit](float offset, ui::Window& w, ui::App& a) {
            // Snaps to the nearest row: an offset of 60 px is 2.5 rows and gives row 3. The limit
            // to n - fit below keeps a drag past the end on the last full set of rows.
            const auto row = size_t(std::lround(std::max(0.0f, offset) / completion_row_height));
            reveal_state.update(a, [&](RevealState& r, auto&) { r.first = std::min(row, n - fit); });
            w.refresh();
        };
        auto style = tinted_palette(panel, app);
        std::move(list).relative().child(ui::div()
                                             .absolute()
                                             .top(ui::px(0))
                                             .right(ui::px(0))
                                             .bottom(ui::px(0))
                                             .w(ui::px(style.gutter_width()))
                                             .child(primitives::VerticalScrollbar("terminal-fig-autocomplete-scrollbar",
                                                                                  metrics, on_scroll)
                                                        .style(style)));
    }
    // The geometry shares view_bounds' coordinates, while left and top count from the view itself,
    // so its origin is taken off: x 260 in a view starting at 200 gives left 60.
    auto popup = ui::div()
                     .id("terminal-fig-autocomplete")
                     .absolute()
                     .left(ui::px(g.x - props.view_bounds.origin.x))
                     .top(ui::px(g.y - props.view_bounds.origin.y))
                     .w(ui::px(g.width))
                     .border(1)
                     .border_color(to_hsla(c.border))
                     .rounded(8)
                     .overflow_hidden()
                     .bg(to_hsla(panel))
                     .text_color(to_hsla(c.foreground))
                     .font_family(family)
                     .shadow({ ui::BoxShadow { { 0, 0, 0, 0.1f }, { 0, 4 }, 6, -1 },
                               ui::BoxShadow { { 0, 0, 0, 0.1f }, { 0, 2 }, 4, -2 } })
                     .flex()
                     .flex_col()
                     .child(std::move(list));
    // Cut to one line by truncate, because completion_geometry sets aside a fixed height for this
    // panel however long the description is.
    if (g.description)
        std::move(popup).child(ui::div()
                                   .border_t(1)
                                   .border_color(to_hsla(c.border))
                                   .bg(to_hsla(with_alpha(c.surface_strong, c.surface_strong.a * 0.55f)))
                                   .py(ui::rems(0.25f))
                                   .px(ui::rems(0.5f))
                                   .text_size(ui::rems(0.875f))
                                   .text_color(to_hsla(c.muted_foreground))
                                   .truncate()
                                   .child(ui::text(*g.description)));
    return popup;
}

} // namespace vh::app
