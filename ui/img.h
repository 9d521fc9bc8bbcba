// img(src): a raster or SVG picture from an asset, a file, a URL, bytes in memory or a data: URL, scaled to cover or
// to be contained in its bounds and clipped to the style's corner radii. Pictures are decoded once into the shared
// image cache; files and URLs load on a background job, and the element shows nothing until they have loaded.
#pragma once

#include "base/result.h"
#include "ui/element.h"
#include "ui/style.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {

enum class ObjectFit : uint8_t {
    Cover,   // fills the bounds, cropping what sticks out
    Contain, // shows the whole picture, centred, leaving bands
};

// Where a picture comes from. The text form decides by its look: "data:" → an inline picture, "http://" or
// "https://" → a URL, "file://" or an absolute path → a file, anything else → an asset path.
class ImageSource {
public:
    enum class Kind : uint8_t { Asset, File, Url, Bytes, DataUrl };

    ImageSource(std::string text);
    ImageSource(const char* text) : ImageSource(std::string(text)) {}
    static ImageSource asset(std::string path);
    static ImageSource file(std::string path);
    static ImageSource url(std::string url);
    // Bytes held in memory, known by their hash. Shared and immutable: every frame's element points at the same
    // bytes.
    static ImageSource bytes(std::shared_ptr<const std::vector<uint8_t>> bytes);

    Kind kind() const { return m_kind; }
    // The path, URL or data: URL text (empty for bytes).
    const std::string& location() const { return m_location; }
    const std::shared_ptr<const std::vector<uint8_t>>& data() const { return m_bytes; }
    // The image cache's key: the kind and the location, or the bytes' hash.
    const std::string& key() const { return m_kind == Kind::DataUrl ? m_location : m_key; }

private:
    ImageSource(Kind kind, std::string location);

    Kind m_kind { Kind::Asset };
    std::string m_location;
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    std::string m_key;
};

// A parsed data: URL (RFC 2397): its lower-case MIME type (without parameters) and the decoded payload.
struct DataUrl {
    std::string mime_type;
    std::vector<uint8_t> bytes;
};

// Parses "data:[<type>][;<parameter>]*[;base64],<payload>". The payload is percent-decoded, then (with ";base64")
// decoded from the standard base64 alphabet, white space ignored. Fails when there is no comma or the base64 is
// malformed. A missing type is "text/plain", as in a browser.
vh::Result<DataUrl> parse_data_url(std::string_view url);

// The picture types img() takes from a data: URL: png, jpeg, webp, gif, svg, bmp, tiff, ico and pnm.
bool is_image_mime_type(std::string_view mime_type);

class Img final : public Element, public Styled<Img> {
public:
    explicit Img(ImageSource source) : m_source(std::move(source)) {}
    Img&& object_fit(ObjectFit fit) &&
    {
        m_fit = fit;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ImageSource m_source;
    ObjectFit m_fit { ObjectFit::Contain };
    Corners<Pixels> m_radii;
    bool m_visible { true };
};

inline Img img(ImageSource source) { return Img(std::move(source)); }

} // namespace vh::ui
