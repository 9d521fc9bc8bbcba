/*
 * Turns an image source into a painted picture through the shared image cache. Img::paint asks
 * resolve() for the cache entry under the source's key; on a miss, assets, in-memory bytes and
 * data: URLs are decoded on the spot, while files and URLs get a Loading entry and a background
 * job. finish_load() later replaces that entry and refreshes the windows that waited. Failures are
 * cached too, so a broken picture is neither retried nor logged again while its entry stays.
 * request_layout must run before paint, which uses the radii and visibility it stores.
 */
#include "ui/img.h"

#include "ui/private/image_cache.h"
#include "ui/window.h"

#include "base/base64.h"
#include "base/hex.h"
#include "base/log.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

namespace vh::ui {

namespace {

using detail::ImageCache;

// A file larger than this is not read into memory for a picture.
constexpr qint64 max_file_bytes = 64 << 20;

// The cast matters: std::tolower is undefined for negative values, which a plain char holds for
// bytes above 127 where char is signed.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

bool ends_with_nocase(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix, and substr would then throw.
    return text.size() >= suffix.size() && starts_with_nocase(text.substr(text.size() - suffix.size()), suffix);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is. Output is
        // not scanned again: "%2541" gives "%41", not "A".
        if (s[i] == '%' && i + 2 < s.size() && vh::hex_value(s[i + 1]) >= 0 && vh::hex_value(s[i + 2]) >= 0) {
            out += char(vh::hex_value(s[i + 1]) * 16 + vh::hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Forgiving base64 as browsers decode data: URLs: white space is skipped, the padding is optional and stray bits in
// the last character are let pass; any other character outside the standard alphabet is an error.
vh::Result<std::vector<uint8_t>> forgiving_base64_decode(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!is_ascii_space(c))
            s += c;
    // White space had to go first, as it may stand anywhere in the payload, even inside a group of
    // four characters.
    auto decoded = vh::base64_decode(s, { .padding_required = false, .canonical = false });
    if (!decoded)
        return std::move(decoded).error().with_context("malformed base64 in data: URL");
    return decoded;
}

bool has_svg_extension(std::string_view path)
{
    // A URL's query or fragment is not part of its file name.
    path = path.substr(0, std::min(path.find('?'), path.find('#')));
    // With neither mark present both finds gave npos and the whole path was kept. For
    // "a.svg?v=2#x" they gave 5 and 9, so "a.svg" is tested.
    return ends_with_nocase(path, ".svg") || ends_with_nocase(path, ".svgz");
}

QByteArray to_qbytes(const std::vector<uint8_t>& bytes)
{
    // This QByteArray constructor makes a deep copy, so the result does not depend on the vector's
    // lifetime.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Runs on the background job, so it touches neither the cache nor a window and hands back a plain
// result.
vh::Result<detail::RawImage> load_file(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return vh::fail("cannot open image file: " + file.errorString().toStdString(), vh::ErrorKind::Io);
    // Checked before readAll() so that an oversized file costs no memory; exactly 64 MiB (67108864
    // bytes) still passes.
    if (file.size() > max_file_bytes)
        return vh::fail("image file is too large", vh::ErrorKind::InvalidInput);
    return detail::decode_image(file.readAll(), has_svg_extension(path));
}

vh::Result<detail::RawImage> load_url(const App::HttpFetch& fetch, const std::string& url)
{
    auto bytes = fetch(url);
    if (!bytes.has_value())
        return std::move(bytes).error();
    return detail::decode_image(to_qbytes(*bytes), has_svg_extension(url));
}

std::string_view kind_name(ImageSource::Kind kind)
{
    switch (kind) {
    case ImageSource::Kind::Asset: return "asset";
    case ImageSource::Kind::File: return "file";
    case ImageSource::Kind::Url: return "URL";
    case ImageSource::Kind::Bytes: return "in-memory";
    case ImageSource::Kind::DataUrl: return "data: URL";
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new kind is not handled above.
    return "?";
}

// Logged once, when the failure is remembered; the location is left out (URLs may carry tokens).
ImageCache::Entry& log_failure(const ImageSource& source, ImageCache::Entry& entry)
{
    if (entry.state == ImageCache::State::Failed)
        vh::log::warn("ui::img", "{} image not shown: {}", kind_name(source.kind()), entry.error);
    return entry;
}

// For failures before there is anything to decode, such as a missing asset. Storing the entry
// makes resolve() return it on later paints instead of trying again.
ImageCache::Entry& remember_failure(const ImageSource& source, std::string error)
{
    ImageCache::Entry entry;
    entry.error = std::move(error);
    return log_failure(source, detail::image_cache().put(source.key(), std::move(entry)));
}

ImageCache::Entry& decode_now(const ImageSource& source, const QByteArray& bytes, bool svg_hint)
{
    return log_failure(source, detail::decode_into_cache(source.key(), bytes, svg_hint));
}

void finish_load(App& app, const ImageSource& source, vh::Result<detail::RawImage> raw)
{
    // The waiting list is taken out before put_decoded() stores the result under the same key, or
    // the windows to redraw would be lost with the Loading entry.
    std::vector<uint64_t> waiting;
    if (auto* entry = detail::image_cache().find(source.key()))
        waiting = std::move(entry->waiting_windows);
    log_failure(source, detail::put_decoded(source.key(), std::move(raw)));
    // Windows are kept by id, not by pointer, so one that closed during the load is just skipped.
    for (uint64_t id : waiting)
        if (Window* w = app.window_by_id(id))
            w->refresh();
}

// Files and URLs load on a background job; the windows that showed the picture meanwhile redraw once it is there.
ImageCache::Entry* start_load(const ImageSource& source, Window& window, App& app)
{
    App::HttpFetch fetch;
    if (source.kind() == ImageSource::Kind::Url) {
        fetch = app.http_fetch();
        // No HTTP client yet: nothing to show, and nothing remembered, so the picture appears once there is one.
        if (!fetch)
            return nullptr;
    }
    // The job holds the token; a load dropped with its app leaves an expired one, and the next frame starts anew.
    auto token = std::make_shared<int>(0);
    // Stored before the job is spawned, so later paints find a load in progress and do not start a
    // second one.
    ImageCache::Entry loading;
    loading.state = ImageCache::State::Loading;
    loading.loader = token;
    loading.waiting_windows.push_back(window.id());
    auto& entry = detail::image_cache().put(source.key(), std::move(loading));
    // The source and the fetch function are captured by value: the element that owns the source
    // may be gone long before the load ends.
    app.spawn([source, fetch = std::move(fetch), token](AsyncApp cx) mutable -> Task<void> {
        auto job = cx.background_spawn([source, fetch]() -> vh::Result<detail::RawImage> {
            if (source.kind() == ImageSource::Kind::File)
                return load_file(source.location());
            return load_url(fetch, source.location());
        });
        // Reading and decoding happen in the background job; the cache is updated afterwards
        // through cx.update, which supplies the App.
        vh::Result<detail::RawImage> raw = co_await job;
        (void)cx.update([&](App& a) { finish_load(a, source, std::move(raw)); });
    }).detach();
    return &entry;
}

ImageCache::Entry* resolve(const ImageSource& source, Window& window, App& app)
{
    auto& cache = detail::image_cache();
    auto* entry = cache.find(source.key());
    // An expired loader means that nobody will finish this entry. Treating it as a miss lets the
    // code below load again and overwrite it.
    if (entry && entry->state == ImageCache::State::Loading && entry->loader.expired())
        entry = nullptr;
    if (entry) {
        // A window may paint many times during one load but is listed once, so finish_load()
        // refreshes it once.
        auto& waiting = entry->waiting_windows;
        if (entry->state == ImageCache::State::Loading && std::find(waiting.begin(), waiting.end(), window.id()) == waiting.end())
            waiting.push_back(window.id());
        return entry;
    }
    switch (source.kind()) {
    case ImageSource::Kind::Asset: {
        auto bytes = app.load_asset(source.location());
        if (!bytes)
            return &remember_failure(source, "no asset " + source.location());
        return &decode_now(source, QByteArray(bytes->data(), qsizetype(bytes->size())), has_svg_extension(source.location()));
    }
    case ImageSource::Kind::Bytes:
        // A null pointer is decoded as empty data. Bytes carry no name or type, hence no SVG hint.
        return &decode_now(source, source.data() ? to_qbytes(*source.data()) : QByteArray(), false);
    case ImageSource::Kind::DataUrl: {
        auto parsed = parse_data_url(source.location());
        if (!parsed.has_value())
            return &remember_failure(source, parsed.error().message());
        // The declared type is checked before any decoding, so "data:text/plain,hi" is remembered
        // as a failure.
        if (!is_image_mime_type(parsed->mime_type))
            return &remember_failure(source, "not an image type: " + parsed->mime_type);
        // An exact comparison is enough because parse_data_url() has already lower-cased the type
        // and dropped its parameters.
        return &decode_now(source, to_qbytes(parsed->bytes), parsed->mime_type == "image/svg+xml");
    }
    case ImageSource::Kind::File:
    case ImageSource::Kind::Url:
        return start_load(source, window, app);
    }
    return nullptr;
}

} // namespace

// ---- sources ---------------------------------------------------------------------------------------------------

ImageSource::ImageSource(Kind kind, std::string location) : m_kind(kind), m_location(std::move(location))
{
    // The prefix keeps equal locations of different kinds apart: "/a.png" as a file is
    // "file:/a.png", as an asset "asset:/a.png".
    switch (kind) {
    case Kind::Asset: m_key = "asset:" + m_location; break;
    case Kind::File: m_key = "file:" + m_location; break;
    case Kind::Url: m_key = "url:" + m_location; break;
    case Kind::DataUrl: // the URL is its own key (key() returns it)
    case Kind::Bytes: break;
    }
}

ImageSource::ImageSource(std::string text)
{
    if (starts_with_nocase(text, "data:"))
        *this = ImageSource(Kind::DataUrl, std::move(text));
    else if (starts_with_nocase(text, "http://") || starts_with_nocase(text, "https://"))
        *this = ImageSource(Kind::Url, std::move(text));
    else if (starts_with_nocase(text, "file://"))
        *this = ImageSource(Kind::File, QUrl(QString::fromStdString(text)).toLocalFile().toStdString());
    else if (!text.empty() && text.front() == '/')
        *this = ImageSource(Kind::File, std::move(text));
    else
        *this = ImageSource(Kind::Asset, std::move(text));
}

// The named factories skip that guess, so file("a.png") is a file although the same text alone
// would mean an asset.
ImageSource ImageSource::asset(std::string path) { return ImageSource(Kind::Asset, std::move(path)); }
ImageSource ImageSource::file(std::string path) { return ImageSource(Kind::File, std::move(path)); }
ImageSource ImageSource::url(std::string url) { return ImageSource(Kind::Url, std::move(url)); }

ImageSource ImageSource::bytes(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    ImageSource s(Kind::Bytes, {});
    // A null pointer counts as empty, so both share one key ending in ":0". The hash reads all the
    // bytes, a cost paid on every call.
    std::string_view view = bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                                  : std::string_view();
    // The hash and the length: a different picture under the same key would need a 64-bit collision as well.
    s.m_key = "bytes:" + std::to_string(std::hash<std::string_view>()(view)) + ":" + std::to_string(view.size());
    s.m_bytes = std::move(bytes);
    return s;
}

// ---- data: URLs ------------------------------------------------------------------------------------------------

vh::Result<DataUrl> parse_data_url(std::string_view url)
{
    if (!starts_with_nocase(url, "data:"))
        return vh::fail("not a data: URL", vh::ErrorKind::InvalidInput);
    std::string_view rest = url.substr(5);
    // The first comma ends the header; later ones belong to the payload.
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return vh::fail("data: URL has no comma", vh::ErrorKind::InvalidInput);
    std::string_view header = trim(rest.substr(0, comma));
    std::string_view payload = rest.substr(comma + 1);
    bool base64 = false;
    // Only the last parameter counts, and it must be the whole word: ";BASE64" matches, ";base64x"
    // does not. From "image/PNG;charset=x;base64" the header left is "image/PNG;charset=x" and the
    // type "image/png".
    if (size_t semi = header.rfind(';'); semi != std::string_view::npos && starts_with_nocase(trim(header.substr(semi + 1)), "base64")
                                         && trim(header.substr(semi + 1)).size() == 6) {
        base64 = true;
        header = trim(header.substr(0, semi));
    }
    DataUrl out;
    std::string_view type = trim(header.substr(0, header.find(';')));
    for (char c : type)
        out.mime_type += lower(c);
    if (out.mime_type.empty())
        out.mime_type = "text/plain";
    // Percent-decoding precedes base64, since a payload may write "+" as "%2B" or "=" as "%3D".
    std::string body = percent_decode(payload);
    if (!base64) {
        out.bytes.assign(body.begin(), body.end());
        return out;
    }
    auto decoded = forgiving_base64_decode(body);
    if (!decoded.has_value())
        return std::move(decoded).error();
    out.bytes = std::move(*decoded);
    return out;
}

// Compares the whole type in any case, so a string that still has parameters, such as
// "image/png;q=1", does not match.
bool is_image_mime_type(std::string_view mime_type)
{
    static constexpr std::array<std::string_view, 15> types {
        "image/png", "image/jpeg", "image/jpg", "image/webp", "image/gif", "image/svg+xml", "image/bmp", "image/tiff",
        "image/ico", "image/x-icon", "image/vnd.microsoft.icon", "image/x-portable-anymap", "image/x-portable-bitmap",
        "image/x-portable-graymap", "image/x-portable-pixmap",
    };
    std::string lowered;
    for (char c : mime_type)
        lowered += lower(c);
    return std::find(types.begin(), types.end(), lowered) != types.end();
}

// ---- element ---------------------------------------------------------------------------------------------------

LayoutId Img::request_layout(Window& window, App&)
{
    // Resolved once here and kept for paint. A hidden picture still requests its layout.
    Style s = m_style.resolve();
    m_radii = s.corner_radii;
    m_visible = s.visible && s.display != Display::None;
    return window.request_layout(s, {});
}

void Img::paint(Bounds bounds, Window& window, App& app)
{
    // Leaving before resolve() means that a hidden or empty picture starts no load.
    if (!m_visible || bounds.is_empty())
        return;
    auto* entry = resolve(m_source, window, app);
    // Loading, failed and null entries draw nothing. The source is resolved anew on each paint, so
    // a finished load shows at the next redraw.
    if (entry && entry->state == ImageCache::State::Ready)
        detail::paint_decoded_image(window, bounds, m_radii, entry->image, m_fit == ObjectFit::Cover);
}

} // namespace vh::ui
