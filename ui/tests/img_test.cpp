/*
 * Tests images from their source text to the painted pixel: parsing data URLs, telling source
 * kinds apart, decoding, fitting, loading in the background and caching. The element tests open a
 * window on a Scene, capture a frame and probe single pixels against a white ground. Files and web
 * URLs load in jobs, so those tests capture a frame, call run_until_parked to let the job finish,
 * and capture again. The decode cache is shared by all apps in the process, and the ImageElement
 * fixture therefore empties it around each test.
 */
#include "ui/img.h"

#include "ui/div.h"
#include "ui/private/image_cache.h"
#include "ui/test/test_app.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace vh::ui;
using vh::ui::test::Pixel;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace img_test {

namespace {

const Pixel white_px { 255, 255, 255, 255 };
const Pixel red { 255, 0, 0, 255 };
const Pixel green { 0, 255, 0, 255 };
const Pixel blue { 0, 0, 255, 255 };
const Pixel yellow { 255, 255, 0, 255 };

// A root view that calls `build` again at each render, so a test changes what is shown by changing
// a captured variable between frames.
struct Scene {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<Scene>&) { return build(); }
};

// A white window showing `content` at its top left.
std::function<AnyElement()> on_white(std::function<AnyElement()> content)
{
    // items_start keeps the content at its own height; stretched to the window's height, it could
    // cover points that the tests expect to be white.
    return [content] { return AnyElement(div().size_full().bg(white()).flex().items_start().child(content())); };
}

// Quality 100 keeps the lossy formats close to the source colour. When Qt cannot write the format,
// the writer's message is reported here and the bytes may come back empty, which callers that
// depend on them check for.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// RGB32 has no alpha channel, so the painted picture must hide the white behind it completely.
QImage solid_image(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// 40×20: four 10 px stripes, red, green, blue, yellow from the left.
QImage stripes()
{
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colors[] = { Qt::red, Qt::green, Qt::blue, Qt::yellow };
    // Stripe i covers x from 10·i to 10·i + 9 over the full height.
    for (int i = 0; i < 4; ++i)
        p.fillRect(i * 10, 0, 10, 20, colors[i]);
    return image;
}

// The payload is base64, so binary bytes, zeros included, fit into the text of a URL.
std::string data_url(const char* mime, const QByteArray& bytes)
{
    return std::string("data:") + mime + ";base64," + bytes.toBase64().toStdString();
}

std::string describe(Pixel p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Opens windows on a Scene and keeps pictures, and remembered failures, from passing between tests
// through the shared cache.
class ImageElement : public ::testing::Test {
protected:
    // The decode cache outlives a test; every test starts from an empty one.
    void SetUp() override { detail::image_cache().clear(); }
    // Emptied afterwards too, so tests outside this fixture do not find these pictures.
    void TearDown() override { detail::image_cache().clear(); }

    // The scene gets its own copy of `build`, but whatever that function captured by reference
    // must live for as long as the window renders.
    WindowHandle<Scene> open(test::TestApp& t, std::function<AnyElement()> build, Size size = { 60, 40 })
    {
        return t.open_window<Scene>(size, [&](Window&, App& app) { return app.new_entity<Scene>([&] { return Scene { build }; }); });
    }
};

} // namespace

TEST(DataUrl, ParsesTypeAndPayload)
{
    // For a URL that must be refused only `ok` is compared; the type and bytes are left blank.
    struct Case {
        const char* name;
        const char* url;
        bool ok;
        const char* mime;
        std::string bytes;
    };
    // Percent escapes are undone before the base64 is read, so %3D serves as padding. "AAAA" is 24
    // zero bits and so three zero bytes. The percent in "100%" has no hex digits after it and
    // stays as text, a missing type reads as text/plain, and a letter after the "=" padding spoils
    // the payload.
    const Case cases[] = {
        { "base64", "data:text/plain;base64,SGVsbG8=", true, "text/plain", "Hello" },
        { "no padding, no type", "data:;base64,SGVsbG8", true, "text/plain", "Hello" },
        { "white space inside base64", "data:image/png;base64,SGVs bG8=\n", true, "image/png", "Hello" },
        { "percent-encoded base64", "data:;base64,SGVsbG8%3D", true, "text/plain", "Hello" },
        { "percent-encoded text", "data:image/svg+xml,%3Csvg%2F%3E", true, "image/svg+xml", "<svg/>" },
        { "parameters and raw text", "data:image/svg+xml;charset=utf-8,<svg/>", true, "image/svg+xml", "<svg/>" },
        { "any case", "DATA:Image/PNG;BASE64,AAAA", true, "image/png", std::string(3, '\0') },
        { "stray percent stays", "data:,100%", true, "text/plain", "100%" },
        { "no comma", "data:image/png;base64", false, "", "" },
        { "character outside the alphabet", "data:image/png;base64,AA*A", false, "", "" },
        { "one character too many", "data:;base64,SGVsbG8=A", false, "", "" },
        { "not a data URL", "https://example.invalid/a.png", false, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_data_url(c.url);
        // An assertion that ends the test, since the lines below read the parsed value and there
        // must be one.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(parsed->mime_type, c.mime);
        // Built from the byte range, not from a C string, because a payload may contain zero
        // bytes.
        EXPECT_EQ(std::string(parsed->bytes.begin(), parsed->bytes.end()), c.bytes);
    }
    // The type is compared without regard to case and against the known formats; the prefix
    // "image/" is not enough, as image/avif shows.
    EXPECT_TRUE(is_image_mime_type("image/x-portable-anymap"));
    EXPECT_TRUE(is_image_mime_type("IMAGE/WEBP"));
    EXPECT_TRUE(is_image_mime_type("image/ico"));
    EXPECT_FALSE(is_image_mime_type("text/plain"));
    EXPECT_FALSE(is_image_mime_type("image/avif"));
}

TEST(ImageSource, IsKnownByItsLook)
{
    // `location` is what a loader would be given. Data and web URLs stay as written, down to the
    // case of the scheme, while a file URL loses its scheme and has its escapes undone, so "a%20b"
    // becomes "a b".
    struct Case {
        const char* text;
        ImageSource::Kind kind;
        const char* location;
    };
    // Without a scheme the first character decides: a leading slash means a file on disk, anything
    // else an asset path.
    const Case cases[] = {
        { "data:image/png;base64,AAAA", ImageSource::Kind::DataUrl, "data:image/png;base64,AAAA" },
        { "https://example.invalid/a.png", ImageSource::Kind::Url, "https://example.invalid/a.png" },
        { "HTTP://example.invalid/a.png", ImageSource::Kind::Url, "HTTP://example.invalid/a.png" },
        { "file:///tmp/a%20b.png", ImageSource::Kind::File, "/tmp/a b.png" },
        { "/tmp/a.png", ImageSource::Kind::File, "/tmp/a.png" },
        { "icons/fig/docker.png", ImageSource::Kind::Asset, "icons/fig/docker.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ImageSource s(c.text);
        EXPECT_EQ(s.kind(), c.kind);
        EXPECT_EQ(s.location(), c.location);
    }
    auto a = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t> { 1, 2, 3 });
    auto b = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t> { 1, 2, 4 });
    // The key comes from the content, not from the pointer: a separate copy of 1, 2, 3 has the
    // same key, while one changed byte gives another. Equal pictures held in different buffers can
    // thus share a cache entry.
    EXPECT_EQ(ImageSource::bytes(a).key(), ImageSource::bytes(std::make_shared<const std::vector<uint8_t>>(*a)).key());
    EXPECT_NE(ImageSource::bytes(a).key(), ImageSource::bytes(b).key());
}

// A red picture in every format a data: URL may carry decodes and paints.
TEST_F(ImageElement, EveryFormatDecodesFromADataUrl)
{
    QImage red_image = solid_image(8, 8, Qt::red);
    // Qt writes no GIF; this one is a single red pixel.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIABAP8AAP///yH5BAEAAAEALAAAAAABAAEAAAICRAEAOw==");
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#f00"/></svg>)";
    struct Case {
        const char* mime;
        QByteArray bytes;
        // How far the painted colour may be from pure red. JPEG and WebP are written lossily and
        // get 12; the others need only a little room for rounding.
        int tolerance;
    };
    const Case cases[] = {
        { "image/png", encode(red_image, "png"), 2 },
        { "image/jpeg", encode(red_image, "jpeg"), 12 },
        { "image/webp", encode(red_image, "webp"), 12 },
        { "image/gif", gif, 2 },
        { "image/svg+xml", svg, 2 },
        { "image/bmp", encode(red_image, "bmp"), 2 },
        { "image/tiff", encode(red_image, "tiff"), 2 },
        { "image/ico", encode(red_image, "ico"), 2 },
        { "image/x-portable-anymap", encode(red_image, "ppm"), 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        // Without this, an encoder that wrote nothing would look like a decoder that failed.
        ASSERT_FALSE(c.bytes.isEmpty());
        test::TestApp t;
        std::string url = data_url(c.mime, c.bytes);
        auto h = open(t, on_white([url] { return AnyElement(img(url).size(px(20))); }));
        auto image = t.capture_frame(*h.window(t.app()));
        // The picture covers x and y from 0 to 19, so (10, 10) is its middle. The point at x = 30
        // lies beside it and must still be the window's exact white.
        EXPECT_TRUE(test::near(image.at(10, 10), red, c.tolerance)) << describe(image.at(10, 10));
        EXPECT_TRUE(test::near(image.at(30, 10), white_px, 0));
    }
}

TEST_F(ImageElement, PngAndSvgDataUrlsPaintAtScaleOneAndTwo)
{
    std::string png = data_url("image/png", encode(solid_image(4, 4, Qt::blue), "png"));
    // Percent-encoded, not base64: the SVG text as a browser would take it.
    std::string svg = "data:image/svg+xml,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%20viewBox%3D%220%200%2010%2010%22%3E"
                      "%3Ccircle%20cx%3D%225%22%20cy%3D%225%22%20r%3D%225%22%20fill%3D%22%2300ff00%22%2F%3E%3C%2Fsvg%3E";
    // The cache is not emptied between the two scales, so the frame at 2 is drawn with whatever
    // the one at 1 left there.
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        test::TestApp t;
        auto h = open(t, on_white([&] {
            return AnyElement(div().flex().child(img(png).size(px(20))).child(img(svg).size(px(20))));
        }));
        auto image = t.capture_frame(*h.window(t.app()), scale);
        // Probes are given in logical pixels and turned into frame pixels here: (20.5, 0.5) reads
        // pixel (20, 0) at scale 1 and (41, 1) at scale 2, both in the corner of the circle's
        // square.
        auto at = [&](float x, float y) { return image.at(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(test::near(at(10, 10), blue, 2)) << describe(at(10, 10));
        EXPECT_TRUE(test::near(at(30, 10), green, 2)) << describe(at(30, 10));
        // The circle leaves its square's corner white: the SVG is drawn as a shape, not a filled box.
        EXPECT_TRUE(test::near(at(20.5f, 0.5f), white_px, 2)) << describe(at(20.5f, 0.5f));
        EXPECT_TRUE(test::near(at(50, 10), white_px, 0));
    }
}

TEST_F(ImageElement, CoverCropsAndContainLetterboxes)
{
    std::string url = data_url("image/png", encode(stripes(), "png"));
    struct Probe {
        float x, y;
        Pixel expected;
    };
    struct Case {
        const char* name;
        ObjectFit fit;
        // Zero leaves the corners square. A radius above half the side, which is 10 here, must act
        // like 10: the point (1, 1) is then about 12 px from the centre and stays white, while (5,
        // 10) is 5 px away and painted.
        Pixels radius;
        std::vector<Probe> probes;
    };
    // Contain takes the smaller ratio, min(20/40, 20/20) = 0.5: the picture fills y from 5 to 14
    // and each stripe is 5 px wide, so x = 2, 7, 12 and 17 meet the four colours in turn. Cover
    // takes the larger ratio, 1, and cuts (40 − 20) / 2 = 10 px from each side, which is just the
    // red and the yellow stripe.
    const Case cases[] = {
        // 40×20 into 20×20: halved to 20×10 and centred, so bands of white above and below; all four stripes show.
        { "contain", ObjectFit::Contain, 0,
          { { 2, 2, white_px }, { 2, 18, white_px }, { 2, 10, red }, { 7, 10, green }, { 12, 10, blue }, { 17, 10, yellow } } },
        // Scaled to 40×20 and cropped to its middle: only the green and blue stripes, top to bottom.
        { "cover", ObjectFit::Cover, 0, { { 2, 1, green }, { 2, 18, green }, { 17, 1, blue }, { 17, 18, blue } } },
        // Rounded into a circle: the corners stay white.
        { "cover, fully rounded", ObjectFit::Cover, 9999, { { 1, 1, white_px }, { 18, 18, white_px }, { 5, 10, green }, { 15, 10, blue } } },
    };
    for (const auto& c : cases) {
        for (float scale : { 1.0f, 2.0f }) {
            SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(int(scale)) + "x");
            test::TestApp t;
            ObjectFit fit = c.fit;
            Pixels radius = c.radius;
            auto h = open(t, on_white([url, fit, radius] { return AnyElement(img(url).size(px(20)).rounded(radius).object_fit(fit)); }));
            auto image = t.capture_frame(*h.window(t.app()), scale);
            for (const auto& p : c.probes) {
                Pixel got = image.at(int(p.x * scale), int(p.y * scale));
                EXPECT_TRUE(test::near(got, p.expected, 3)) << "at " << p.x << "," << p.y << " got " << describe(got);
            }
        }
    }
}

TEST_F(ImageElement, AssetAndBytesSourcesPaintAndAreDecodedOnce)
{
    test::TestApp t;
    // Shared with the loader, which the app holds, so the test can read the count after the
    // frames.
    auto loads = std::make_shared<int>(0);
    QByteArray png = encode(solid_image(4, 4, Qt::red), "png");
    t->set_asset_source({ [loads, png](std::string_view path) -> std::optional<std::string> {
                             ++*loads;
                             if (path != "pictures/red.png")
                                 return std::nullopt;
                             return png.toStdString();
                         },
                          nullptr });
    // The same PNG without a path, so this source never goes through the asset loader and does not
    // add to the count.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(png.begin(), png.end());
    auto h = open(t, on_white([bytes] {
        return AnyElement(div().flex().child(img("pictures/red.png").size(px(20))).child(img(ImageSource::bytes(bytes)).size(px(20))));
    }));
    Window& w = *h.window(t.app());
    // Several frames of one window: a picture loaded anew in each frame would raise the count to
    // 3.
    for (int i = 0; i < 3; ++i) {
        auto image = t.capture_frame(w);
        EXPECT_TRUE(test::near(image.at(10, 10), red, 2));
        EXPECT_TRUE(test::near(image.at(30, 10), red, 2));
    }
    EXPECT_EQ(*loads, 1);
}

TEST_F(ImageElement, FileLoadsInTheBackgroundThenTheWindowRedraws)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string path = dir.filePath("green.png").toStdString();
    ASSERT_TRUE(solid_image(4, 4, Qt::green).save(QString::fromStdString(path)));
    for (std::string source : { path, "file://" + path }) {
        SCOPED_TRACE(source);
        // Both spellings lead to the same path. Without emptying the cache, the second could find
        // the first one's picture, and its first frame would not be white.
        detail::image_cache().clear();
        test::TestApp t;
        // The window opens without the picture, so the capture below is the first frame that asks
        // for it.
        bool show = false;
        auto h = open(t, on_white([&] { return show ? AnyElement(img(source).size(px(20))) : AnyElement(div()); }));
        Window& w = *h.window(t.app());
        show = true;
        auto first = t.capture_frame(w);
        EXPECT_TRUE(test::near(first.at(10, 10), white_px, 0)); // nothing until it has loaded
        t.run_until_parked();
        // The finished load must ask for the redraw itself; otherwise the picture would stay
        // hidden until something else changed the window.
        EXPECT_TRUE(w.is_dirty());
        auto loaded = t.capture_frame(w);
        EXPECT_TRUE(test::near(loaded.at(10, 10), green, 2)) << describe(loaded.at(10, 10));
    }
}

TEST_F(ImageElement, UrlImageComesThroughTheAppsFetchOnce)
{
    test::TestApp t;
    bool show = false;
    auto h = open(t, on_white([&] {
        if (!show)
            return AnyElement(div());
        return AnyElement(div().flex().child(img("https://example.invalid/a.png").size(px(20))).child(img("https://example.invalid/gone.png").size(px(20))));
    }));
    Window& w = *h.window(t.app());

    // No HTTP client yet: nothing shows and nothing is remembered.
    show = true;
    t.capture_frame(w);
    t.run_until_parked();
    // A failure remembered at this point would keep the picture away even after a client is set.
    EXPECT_EQ(detail::image_cache().find("url:https://example.invalid/a.png"), nullptr);

    // Atomic because the fetch counts from a background job while the test reads the number.
    auto fetches = std::make_shared<std::atomic<int>>(0);
    QByteArray png = encode(solid_image(4, 4, Qt::blue), "png");
    // The client is a mere placeholder integer; the image element needs only the fetch function
    // set beside it.
    t->set_http_client(std::make_shared<int>(0), [fetches, png](const std::string& url) -> vh::Result<std::vector<uint8_t>> {
        ++*fetches;
        if (url != "https://example.invalid/a.png")
            return vh::fail("404 not found", vh::ErrorKind::NotFound);
        return std::vector<uint8_t>(png.begin(), png.end());
    });
    auto before = t.capture_frame(w);
    EXPECT_TRUE(test::near(before.at(10, 10), white_px, 0));
    EXPECT_EQ(fetches->load(), 0); // the fetch runs on a background job, not in the frame
    t.run_until_parked();
    EXPECT_TRUE(w.is_dirty());
    for (int i = 0; i < 3; ++i) {
        auto image = t.capture_frame(w);
        // Running the jobs after each frame gives a wrongly repeated fetch the chance to run and
        // show up in the count.
        t.run_until_parked();
        EXPECT_TRUE(test::near(image.at(10, 10), blue, 2)) << describe(image.at(10, 10));
        EXPECT_TRUE(test::near(image.at(30, 10), white_px, 0));
    }
    // One fetch each: the picture is cached, the failure remembered.
    EXPECT_EQ(fetches->load(), 2);
    // The cache key is the source kind, a colon and the URL. The entry keeps the fetch's own
    // message, so the cause of the failure is not lost.
    auto* failed = detail::image_cache().find("url:https://example.invalid/gone.png");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->state, detail::ImageCache::State::Failed);
    EXPECT_EQ(failed->error, "404 not found");
}

// The cache outlives the app, so a load the first app noted as under way has no job left to finish
// it. The second app must start the load again and not wait for the lost one.
TEST_F(ImageElement, ALoadLostWithItsAppStartsAgainInTheNext)
{
    QTemporaryDir dir;
    std::string path = dir.filePath("red.png").toStdString();
    ASSERT_TRUE(solid_image(4, 4, Qt::red).save(QString::fromStdString(path)));
    {
        test::TestApp t;
        bool show = false;
        auto h = open(t, on_white([&] { return show ? AnyElement(img(path).size(px(20))) : AnyElement(div()); }));
        show = true;
        t.capture_frame(*h.window(t.app())); // the load is queued, and the app goes before it runs
    }
    test::TestApp t;
    auto h = open(t, on_white([&] { return AnyElement(img(path).size(px(20))); }));
    // Lets the second app's own load finish, so the capture below must already show the picture.
    t.run_until_parked();
    auto image = t.capture_frame(*h.window(t.app()));
    EXPECT_TRUE(test::near(image.at(10, 10), red, 2)) << describe(image.at(10, 10));
}

TEST_F(ImageElement, BadPicturesFailCleanlyAndAreNotRetried)
{
    // The first four bytes match a PNG signature and the rest does not, so a look at the beginning
    // alone would accept it.
    auto garbage = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t> { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    struct Case {
        const char* name;
        ImageSource source;
    };
    const Case cases[] = {
        { "PNG type, bytes that are no PNG", ImageSource("data:image/png;base64,AAAAAAAA") },
        { "truncated PNG", ImageSource::bytes(garbage) },
        { "malformed base64", ImageSource("data:image/png;base64,@@@") },
        { "not an image type", ImageSource("data:text/html,<b>hi</b>") },
        { "broken SVG", ImageSource("data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'><rect") },
        { "missing asset", ImageSource("pictures/none.png") },
        { "missing file", ImageSource("/nonexistent/picture.png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty cache, so the entry found at the end belongs to this
        // case.
        detail::image_cache().clear();
        test::TestApp t;
        auto asset_loads = std::make_shared<int>(0);
        t->set_asset_source({ [asset_loads](std::string_view) -> std::optional<std::string> {
                                 ++*asset_loads;
                                 return std::nullopt;
                             },
                              nullptr });
        ImageSource source = c.source;
        auto h = open(t, on_white([source] { return AnyElement(img(source).size(px(20))); }));
        Window& w = *h.window(t.app());
        // A file fails in a job, during run_until_parked, so a later frame is needed to meet the
        // remembered failure. All frames must stay white, whichever way the source fails.
        for (int i = 0; i < 3; ++i) {
            auto image = t.capture_frame(w);
            t.run_until_parked();
            EXPECT_TRUE(test::near(image.at(10, 10), white_px, 0));
        }
        // A failed source keeps an entry with its reason; that entry is what stops later frames
        // from trying again.
        auto* entry = detail::image_cache().find(source.key());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->state, detail::ImageCache::State::Failed);
        EXPECT_FALSE(entry->error.empty());
        // Zero for the sources that are not assets and one for the missing asset; a retry in each
        // frame would make it 3.
        EXPECT_LE(*asset_loads, 1);
    }
}

TEST_F(ImageElement, TheDecodeCacheIsBounded)
{
    auto& cache = detail::image_cache();
    // 1024×1024 pictures cost 4 MiB each: the byte bound holds long before the entry bound.
    QImage big = solid_image(1024, 1024, Qt::red);
    QByteArray png = encode(big, "png");
    // Each picture has its own key, so equal pixels still count 40 times, 160 MiB in all. The
    // checks below need a byte limit of at least 4 MiB and less than 160 MiB.
    for (int i = 0; i < 40; ++i)
        detail::decode_into_cache("key:" + std::to_string(i), png, false);
    EXPECT_LE(cache.bytes(), detail::ImageCache::max_bytes);
    // Exact, not only an upper bound: the cache gives up no more pictures than it must and stays
    // filled to the last whole one that fits.
    EXPECT_EQ(cache.size(), detail::ImageCache::max_bytes / (4u << 20));
    EXPECT_NE(cache.find("key:39"), nullptr); // the newest stays
    EXPECT_EQ(cache.find("key:0"), nullptr);  // the oldest went
    QByteArray tiny = encode(solid_image(1, 1, Qt::red), "png");
    // Tiny pictures hardly count in bytes, so now the number of entries is the limit. Ten more
    // than fit must push out the big pictures left from above and then the first tiny ones.
    for (size_t i = 0; i < detail::ImageCache::max_entries + 10; ++i)
        detail::decode_into_cache("tiny:" + std::to_string(i), tiny, false);
    EXPECT_EQ(cache.size(), detail::ImageCache::max_entries);
}

} // namespace img_test
