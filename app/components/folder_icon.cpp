#include "app/components/folder_icon.h"

#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vh::app {
namespace {

constexpr std::string_view folder_template =
    "<svg width=\"64\" height=\"49\" viewBox=\"0 0 116 89\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\">\r\n"
    "<path d=\"M102.7 11.6H48.5999C46.3999 11.6 44.4999 10.5 43.2999 8.90003L41.6999 6.90003C40.4999 5.40003 38.5999 4.30003 36.3999 4.30003H13.3999C9.4999 3.70003 6.3999 6.70003 6.3999 10.6V30L109.3 29.9V20.1C109.5 16 106.7 11.6 102.7 11.6Z\" fill=\"url(#folderTabFill)\"/>\r\n"
    "<path d=\"M18.4 21.4H97.2A12 12 0 0 1 109.2 33.4V70.2A12 12 0 0 1 97.2 82.2H18.4A12 12 0 0 1 6.4 70.2V33.4A12 12 0 0 1 18.4 21.4Z\" fill=\"url(#folderBodyFill)\"/>\r\n"
    "<path d=\"M43.2999 8.90003C44.4999 10.5 46.3999 11.6 48.5999 11.6H6.3999V10.6C6.3999 6.70003 9.4999 3.70003 13.3999 4.30003H36.3999C38.5999 4.30003 40.4999 5.40003 41.6999 6.90003L43.2999 8.90003Z\" fill=\"url(#folderTabShine)\"/>\r\n"
    "<defs>\r\n"
    "<linearGradient id=\"folderTabFill\" x1=\"57.8549\" y1=\"4.22339\" x2=\"57.8549\" y2=\"30\" gradientUnits=\"userSpaceOnUse\">\r\n"
    "<stop stop-color=\"__TAB_TOP__\"/>\r\n"
    "<stop offset=\"1\" stop-color=\"__TAB_BOTTOM__\"/>\r\n"
    "</linearGradient>\r\n"
    "<linearGradient id=\"folderBodyFill\" x1=\"58.6831\" y1=\"21.8755\" x2=\"58.6831\" y2=\"82.1206\" gradientUnits=\"userSpaceOnUse\">\r\n"
    "<stop stop-color=\"__BODY_0__\"/>\r\n"
    "<stop offset=\"0.04\" stop-color=\"__BODY_04__\"/>\r\n"
    "<stop offset=\"0.1\" stop-color=\"__BODY_10__\"/>\r\n"
    "<stop offset=\"0.22\" stop-color=\"__BODY_22__\"/>\r\n"
    "<stop offset=\"0.4\" stop-color=\"__BODY_40__\"/>\r\n"
    "<stop offset=\"0.62\" stop-color=\"__BODY_62__\"/>\r\n"
    "<stop offset=\"0.82\" stop-color=\"__BODY_82__\"/>\r\n"
    "<stop offset=\"1\" stop-color=\"__BODY_100__\"/>\r\n"
    "</linearGradient>\r\n"
    "<linearGradient id=\"folderTabShine\" x1=\"57.8549\" y1=\"4.22339\" x2=\"57.8549\" y2=\"30\" gradientUnits=\"userSpaceOnUse\">\r\n"
    "<stop stop-color=\"white\" stop-opacity=\"0.3\"/>\r\n"
    "<stop offset=\"0.149038\" stop-color=\"white\" stop-opacity=\"0\"/>\r\n"
    "</linearGradient>\r\n"
    "</defs>\r\n"
    "</svg>\r\n";

// Each placeholder keeps the lightness offset of its reference colour from the mid grey 127/255.
constexpr std::array<std::pair<std::string_view, uint32_t>, 10> folder_stops { {
    { "__TAB_TOP__", 0x008AF3 },
    { "__TAB_BOTTOM__", 0x007AD9 },
    { "__BODY_0__", 0x79AFF9 },
    { "__BODY_04__", 0x62A4FF },
    { "__BODY_10__", 0x4E9DFF },
    { "__BODY_22__", 0x2995FF },
    { "__BODY_40__", 0x0091FE },
    { "__BODY_62__", 0x008DF8 },
    { "__BODY_82__", 0x0087EE },
    { "__BODY_100__", 0x007BDA },
} };

constexpr std::array<std::pair<std::string_view, std::string_view>, 36> folder_glyphs { {
    { "home", "house" },
    { "ssh", "key" },
    { ".ssh", "key" },
    { "src", "brackets-curly" },
    { "code", "brackets-curly" },
    { "project", "brackets-curly" },
    { "projects", "brackets-curly" },
    { "developer", "brackets-curly" },
    { "workspace", "brackets-curly" },
    { "apps", "app-store" },
    { "applications", "app-store" },
    { "music", "music-note" },
    { "my music", "music-note" },
    { "trash", "trash-2" },
    { ".trash", "trash-2" },
    { "cloud", "cloud" },
    { "icloud", "cloud" },
    { "dropbox", "cloud" },
    { "onedrive", "cloud" },
    { "icloud drive", "cloud" },
    { "google drive", "cloud" },
    { "photos", "circle-image" },
    { "pictures", "circle-image" },
    { "my pictures", "circle-image" },
    { "movies", "movie" },
    { "videos", "movie" },
    { "my movies", "movie" },
    { "my videos", "movie" },
    { "desktop", "monitor" },
    { "library", "book-open" },
    { "document", "file" },
    { "documents", "file" },
    { "my documents", "file" },
    { "download", "import" },
    { "downloads", "import" },
    { "my downloads", "import" },
} };

struct Hsl {
    double h { 0 }; // 0 <= h < 1
    double s { 0 };
    double l { 0 };
};

Hsl rgb_to_hsl(double r, double g, double b)
{
    double mx = std::max({ r, g, b });
    double mn = std::min({ r, g, b });
    Hsl out;
    out.l = (mx + mn) / 2;
    if (mx == mn)
        return out;
    double d = mx - mn;
    out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (mx == r)
        h = 60 * ((g - b) / d + (g < b ? 6 : 0));
    else if (mx == g)
        h = 60 * ((b - r) / d + 2);
    else
        h = 60 * ((r - g) / d + 4);
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360;
    out.h = h / 360;
    return out;
}

double hue_channel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

int channel_byte(double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); }

std::string stop_colour(const Hsl& tint, uint32_t reference)
{
    double rr = double((reference >> 16) & 0xFF) / 255, rg = double((reference >> 8) & 0xFF) / 255,
           rb = double(reference & 0xFF) / 255;
    double lr = (std::max({ rr, rg, rb }) + std::min({ rr, rg, rb })) / 2;
    double l = std::clamp(tint.l + lr - 127.0 / 255.0, 0.0, 1.0);
    double r, g, b;
    if (tint.s == 0) {
        r = g = b = l;
    } else {
        double q = l < 0.5 ? l * (1 + tint.s) : l + tint.s - l * tint.s;
        double p = 2 * l - q;
        r = hue_channel(p, q, tint.h + 1.0 / 3);
        g = hue_channel(p, q, tint.h);
        b = hue_channel(p, q, tint.h - 1.0 / 3);
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel_byte(r), channel_byte(g), channel_byte(b));
    return text;
}

void replace_all(std::string& text, std::string_view from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

struct FolderImageSlot {
    uint32_t key { 0 };
    std::shared_ptr<const std::vector<uint8_t>> image;
};

} // namespace

std::optional<std::string_view> folder_glyph(std::optional<std::string_view> name)
{
    if (!name)
        return std::nullopt;
    std::string_view n = *name;
    while (!n.empty() && (n.back() == '/' || n.back() == '\\'))
        n.remove_suffix(1);
    if (size_t slash = n.find_last_of("/\\"); slash != std::string_view::npos)
        n = n.substr(slash + 1);
    if (n.empty())
        return std::nullopt;
    std::string lower(n);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const auto& [folder, glyph] : folder_glyphs)
        if (folder == lower)
            return glyph;
    return std::nullopt;
}

uint32_t folder_tint_key(const Rgba& tint)
{
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFF; };
    return byte(tint.r) << 24 | byte(tint.g) << 16 | byte(tint.b) << 8 | byte(tint.a);
}

std::string tinted_folder_svg(const Rgba& tint)
{
    Hsl hsl = rgb_to_hsl(tint.r, tint.g, tint.b);
    std::string svg(folder_template);
    for (const auto& [placeholder, reference] : folder_stops)
        replace_all(svg, placeholder, stop_colour(hsl, reference));
    return svg;
}

std::shared_ptr<const std::vector<uint8_t>> fig_folder_image(uint32_t tint_key, const Rgba& tint)
{
    thread_local FolderImageSlot slot;
    if (slot.image && slot.key == tint_key)
        return slot.image;
    std::string svg = tinted_folder_svg(tint);
    slot.image = std::make_shared<const std::vector<uint8_t>>(svg.begin(), svg.end());
    slot.key = tint_key;
    return slot.image;
}

ui::AnyElement folder_icon(std::optional<std::string_view> name, ui::Window&, ui::App& app)
{
    const Rgba& tint = theme_colors(app).bright_blue;
    auto picture = fig_folder_image(folder_tint_key(tint), tint);
    auto box = ui::div()
                   .relative()
                   .size(ui::rems(1.15f))
                   .flex_none()
                   .child(ui::Img(ui::ImageSource::bytes(std::move(picture))).size(ui::rems(1.15f)));
    if (auto glyph = folder_glyph(name)) {
        std::move(box).child(ui::div()
                                       .absolute()
                                       .inset(ui::px(0))
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .content_center()
                                       .pt(ui::px(2))
                                       .child(primitives::icon(*glyph, ui::rems(0.5f), ui::hsla(0, 0, 0, 0.5f))));
    }
    return box;
}

} // namespace vh::app
