/*
 * Tests text from shaping up to drawn pixels: mapping between bytes and x, font choice and
 * fallback, wrapping, truncation, the layout cache and glyph placement. Shaping tests call a
 * helper that shapes a string as one run at 16 px and look at the glyphs; drawing tests open a
 * small window and count or compare pixels. Tests that shape or draw create their TestApp before
 * they use the shared TextSystem. Text offsets are in bytes of UTF-8, so a single character may
 * move an index by several.
 */
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/font_configuration.h"
#include "ui/test/test_app.h"
#include "ui/text.h"
#include "ui/text_system.h"
#include "ui/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace vh::ui;

namespace {

Font mono() { return Font { .family = "DejaVu Sans Mono", .features = {}, .fallbacks = {} }; }

// Shapes the string as one run at 16 px. With a forced advance, clusters are placed on cells of
// that width instead of by the font's own advances.
ShapedLine shape(std::string_view s, std::optional<Pixels> force = std::nullopt, Font font = mono())
{
    // The run's length is in bytes and spans the whole string; for an empty string it is zero.
    TextRun run { s.size(), std::move(font), black(), {}, {}, {} };
    return TextSystem::instance().shape_line(s, 16, std::span(&run, 1), force);
}

// Pixels dark enough to be glyph ink on a white background.
template<typename Frame>
int dark_pixels(const Frame& image)
{
    // Antialiased edges lighter than the limit are not counted, so the number is lower than the
    // area the glyphs touch.
    int dark = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            auto p = image.at(x, y);
            if (p.r < 80 && p.g < 80 && p.b < 80)
                ++dark;
        }
    return dark;
}

// Byte offsets at which clusters start, in rising order. Several glyphs can share one offset, such
// as a letter and its separate accent, and the set folds these into one.
std::vector<size_t> cluster_starts(const ShapedLine& l)
{
    std::set<size_t> s;
    for (auto& g : l.glyphs)
        s.insert(g.index);
    return { s.begin(), s.end() };
}

} // namespace

TEST(Text, ByteIndexAndXRoundTrip)
{
    test::TestApp t;
    struct Case {
        const char* name;
        std::string text;
    };
    // Some literals are split before a letter such as "b" because a hex escape takes in every hex
    // digit that follows, so "\xA7b" would be read as one escape.
    const Case cases[] = {
        { "ascii", "hello, world" },
        { "cjk", "\xE4\xB8\xAD\xE6\x96\x87 text" },
        { "emoji zwj family", "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "b" },
        { "combining acute", "e\xCC\x81" "a\xCC\x81x" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedLine line = shape(c.text);
        EXPECT_EQ(line.len, c.text.size());
        auto starts = cluster_starts(line);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0u);
        // Starts below zero so that the first cluster, at x 0, passes the strict comparison.
        Pixels prev = -1;
        for (size_t b : starts) {
            // Every cluster starts on a character boundary.
            EXPECT_NE(static_cast<unsigned char>(c.text[b]) & 0xC0, 0x80);
            Pixels x = line.x_for_index(b);
            EXPECT_GT(x, prev);
            prev = x;
            EXPECT_EQ(line.closest_index_for_x(x), b);
            // A quarter pixel in, the point is inside the cluster and no longer on its edge, so
            // the lookup must still give the same start.
            EXPECT_EQ(line.index_for_x(x + 0.25f), b);
        }
        EXPECT_EQ(line.x_for_index(c.text.size()), line.width);
        // The two lookups differ outside the line: the closest index clamps to the end of the
        // text, while the exact one gives nothing on either side.
        EXPECT_EQ(line.closest_index_for_x(line.width + 5), c.text.size());
        EXPECT_EQ(line.index_for_x(line.width + 1), std::nullopt);
        EXPECT_EQ(line.index_for_x(-1), std::nullopt);
    }
    // The combining mark stays in its base's cluster.
    auto starts = cluster_starts(shape("e\xCC\x81" "a"));
    // The "e" is one byte and its mark two, so the next cluster starts at 3.
    EXPECT_EQ(starts, (std::vector<size_t> { 0, 3 }));
}

TEST(Text, ForcedAdvancePlacesClustersOnCells)
{
    test::TestApp t;
    ShapedLine line = shape("ab\xE4\xB8\xAD" "c", 10.0f);
    std::vector<std::pair<size_t, Pixels>> got;
    for (auto& g : line.glyphs)
        got.push_back({ g.index, g.x });
    // The ideograph starts at byte 2, is three bytes long and takes two cells. So "c" has index 5
    // and x 40, and the line is five cells of 10 wide.
    EXPECT_EQ(got, (std::vector<std::pair<size_t, Pixels>> { { 0, 0 }, { 1, 10 }, { 2, 20 }, { 5, 40 } }));
    EXPECT_EQ(line.width, 50);
}

TEST(Text, SymbolFontCatchesPowerlineGlyphs)
{
    test::TestApp t;
    auto& ts = TextSystem::instance();
    // Set before shaping, since the choice of font for each glyph is made there.
    ts.set_symbol_font("Hack");
    ShapedLine line = shape("a\xEE\x82\xB0");
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(ts.family_of(line.glyphs[0].font), "DejaVu Sans Mono");
    EXPECT_EQ(ts.family_of(line.glyphs[1].font), "Hack");
    // Glyph 0 is a font's missing-glyph box, so a nonzero id shows that the symbol font really has
    // the character.
    EXPECT_NE(line.glyphs[1].id, 0u);
}

TEST(Text, FontsFromMemoryAndMetrics)
{
    test::TestApp t;
    auto& ts = TextSystem::instance();
    // Bytes that are not a font are reported by a result without a value.
    EXPECT_FALSE(ts.add_fonts({ std::string("not a font at all") }).has_value());
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    ASSERT_TRUE(ts.add_fonts({ ss.str() }).has_value());
    FontId bold = ts.resolve_font(Font { .family = "DejaVu Sans Mono", .features = {}, .fallbacks = {}, .weight = 700 });
    EXPECT_EQ(ts.family_of(bold), "DejaVu Sans Mono");
    FontMetrics m = ts.metrics(ts.resolve_font(mono()), 16);
    // The font's advance is about 0.602 of its size, and 0.602 * 16 is about 9.63.
    EXPECT_NEAR(m.advance_m, 9.63f, 0.05f);
    EXPECT_GT(m.ascent, 10);
    EXPECT_GT(m.descent, 2);
    // An empty line with a zero-length run still has metrics.
    ShapedLine empty = shape("");
    EXPECT_EQ(empty.width, 0);
    EXPECT_GT(empty.ascent, 0);
}

TEST(Text, WrapLineBoundaries)
{
    test::TestApp t;
    auto& ts = TextSystem::instance();
    // Widths in the table are in cells of the monospaced font, so the expected breaks do not
    // depend on its exact advance.
    Pixels cell = ts.metrics(ts.resolve_font(mono()), 16).advance_m;
    LineWrapper wrapper = ts.line_wrapper(mono(), 16);
    struct Case {
        const char* name;
        std::string text;
        float width_cells;
        // Byte offsets at which a new line begins. The first line's 0 is not listed, so a text
        // that fits gives an empty list.
        std::vector<size_t> expected;
    };
    // "aa bb" needs five cells: at a width of 4 each word gets its own line (3, 6, 9), at 5.5 two
    // share one (6). Trailing spaces do not count against the width, so "abcd" and its four spaces
    // stay together and the next line begins at 8. Two ideographs fit in 4.5 cells, and at three
    // bytes each the break is at 6.
    const Case cases[] = {
        { "fits", "hello world", 20, {} },
        { "breaks after the space", "hello world", 8, { 6 } },
        { "several words", "aa bb cc dd", 4, { 3, 6, 9 } },
        { "two words per line", "aa bb cc dd", 5.5f, { 6 } },
        { "long word breaks anywhere", "abcdefghij", 4, { 4, 8 } },
        { "spaces hang at the edge", "abcd    efgh", 4, { 8 } },
        { "cjk breaks between ideographs", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87", 4.5f, { 6 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = wrapper.wrap_line(c.text, c.width_cells * cell);
        EXPECT_EQ(got, c.expected);
        // Whatever the case, breaks rise strictly and lie inside the text, so no line is empty.
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_GT(got[i], 0u);
            EXPECT_LT(got[i], c.text.size());
            if (i) {
                EXPECT_GT(got[i], got[i - 1]);
            }
        }
    }
}

TEST(Text, LineLayoutCacheKeepsLinesUsedLastFrame)
{
    test::TestApp t;
    LineLayoutCache cache;
    TextRun run { 5, mono(), black(), {}, {}, {} };
    auto a = cache.layout_line("hello", 16, std::span(&run, 1));
    cache.finish_frame();
    auto b = cache.layout_line("hello", 16, std::span(&run, 1));
    // The same address means the line came from the cache and was not shaped again.
    EXPECT_EQ(a.get(), b.get());
    cache.finish_frame();
    cache.finish_frame(); // not used in a whole frame: dropped
    auto c = cache.layout_line("hello", 16, std::span(&run, 1));
    // The first line is still held here, so its memory cannot have been reused, and a different
    // address proves a new layout.
    EXPECT_NE(a.get(), c.get());

    // Wrapped texts likewise, by width; fonts added in between make everything shaped before stale.
    auto w1 = cache.shape_text("hello world", 16, std::span(&run, 1), 40.0f);
    auto w2 = cache.shape_text("hello world", 16, std::span(&run, 1), 200.0f);
    EXPECT_NE(w1.get(), w2.get());
    // The narrower width must break the text into more lines, which shows that the two entries are
    // really different layouts.
    EXPECT_GT(w1->lines.size(), w2->lines.size());
    cache.finish_frame();
    // One frame has ended since this width was last used, which is not enough to drop it.
    EXPECT_EQ(cache.shape_text("hello world", 16, std::span(&run, 1), 40.0f).get(), w1.get());
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(file);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(TextSystem::instance().add_fonts({ bytes }).has_value());
    EXPECT_NE(cache.shape_text("hello world", 16, std::span(&run, 1), 40.0f).get(), w1.get());
}

TEST(Text, ElementsShapeAnUnchangedLabelOnceAcrossFrames)
{
    test::TestApp t;
    struct View {
        AnyElement render(Window&, Context<View>&) { return AnyElement(div().child(AnyElement("a steady label"))); }
    };
    auto handle = t.open_window<View>({ 300, 100 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    Window& w = *handle.window(t.app());
    t.draw(w);
    // The number of cached layouts after the first frame is the baseline for the later ones.
    size_t kept = w.text_layout_cache().size();
    EXPECT_GT(kept, 0u);
    for (int i = 0; i < 3; ++i) {
        w.refresh();
        t.draw(w);
    }
    // An unchanged count means that redrawing neither piled up new entries for the label nor lost
    // the old one.
    EXPECT_EQ(w.text_layout_cache().size(), kept);
}

TEST(Text, ElementWrapsAndTruncates)
{
    test::TestApp t;
    struct View {
        AnyElement render(Window&, Context<View>&)
        {
            // A line is 16 * 1.25 = 20 px high, which is where the heights checked below come
            // from.
            return div()
                .font_family("DejaVu Sans Mono")
                .text_size(px(16))
                .line_height(1.25f)
                .child(div().id("wrapped").w(px(120)).child(text("hello world again")))
                .child(div().id("cut").w(px(60)).child(text("a long label").id("label")).truncate());
        }
    };
    auto h = t.open_window<View>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    Window& w = *h.window(t.app());
    // 120 px hold 12 cells of about 9.63 px: "hello world" takes 11, so "again" moves to a second
    // line.
    EXPECT_EQ(t.bounds_of(w, "wrapped")->size.height, 40); // two lines of 20
    EXPECT_EQ(t.bounds_of(w, "cut")->size.height, 20);
    std::string cut = TextSystem::instance().truncate_end("a long label", mono(), 16, 60, "\xE2\x80\xA6");
    // 60 px hold six cells, and the ellipsis takes one of them, leaving five for "a lon".
    EXPECT_EQ(cut, "a lon\xE2\x80\xA6");
}

TEST(Text, WavyUnderlineGolden)
{
    test::TestApp t;
    struct View {
        AnyElement render(Window&, Context<View>&)
        {
            HighlightStyle style;
            style.color = black();
            // Red, 1 px thick and wavy. The colour keeps the underline's pixels apart from the
            // black glyphs.
            style.underline = Underline { rgb(0xff0000), 1, true };
            return div().size_full().bg(white()).font_family("DejaVu Sans Mono").text_size(px(16)).child(
                div().p(px(4)).child(text("wavy words").with_highlights({ Highlight { 0, 10, style } })));
        }
    };
    auto h = t.open_window<View>({ 120, 30 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    auto image = t.capture_frame(*h.window(t.app()));
    int red_rows = 0, dark = 0;
    // Distinct rows with red in them, in order, so the size tells how tall the wave is and the
    // first entry is its top.
    std::set<int> red_ys;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            auto p = image.at(x, y);
            if (p.r > 180 && p.g < 120 && p.b < 120)
                red_ys.insert(y);
            if (p.r < 80 && p.g < 80 && p.b < 80)
                ++dark;
        }
    red_rows = int(red_ys.size());
    EXPECT_GT(dark, 40);       // glyphs were drawn
    EXPECT_GE(red_rows, 3);    // a wave spans several rows, a straight 1px line one
    EXPECT_GT(*red_ys.begin(), 14); // below the baseline region
}

// A character the run's font lacks comes from a system font file (mapped, not read whole): it shapes to a real
// glyph of another family, the file's faces are reused for the next such character, and the glyphs draw.
TEST(Text, SystemFallbackShapesAndDraws)
{
    test::TestApp t;
    auto& ts = TextSystem::instance();
    ShapedLine line = shape("a\u65e5\u672c");
    ASSERT_EQ(line.glyphs.size(), 3u);
    EXPECT_EQ(ts.family_of(line.glyphs[0].font), "DejaVu Sans Mono");
    // Whether a fallback exists depends on the fonts installed on the machine, so without one the
    // test is skipped and does not fail.
    if (ts.family_of(line.glyphs[1].font) == "DejaVu Sans Mono" || line.glyphs[1].id == 0)
        GTEST_SKIP() << "no system font covers CJK here";
    // Both ideographs must come from the very same font id, not merely from the same family.
    EXPECT_EQ(line.glyphs[2].font, line.glyphs[1].font);
    EXPECT_NE(line.glyphs[2].id, 0u);

    struct View {
        AnyElement render(Window&, Context<View>&)
        {
            return div().size_full().bg(white()).font_family("DejaVu Sans Mono").text_size(px(24)).child(
                div().p(px(4)).child(text("\u65e5\u672c\u65e5")));
        }
    };
    auto h = t.open_window<View>({ 100, 40 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    auto image = t.capture_frame(*h.window(t.app()));
    EXPECT_GT(dark_pixels(image), 60);
}

// The program starts the font configuration's read on a thread of its own; text drawn while that read may still run
// waits for it, as do other threads that ask for it, and asking again after it ended starts nothing.
TEST(Text, DrawsWhileTheFontConfigurationIsReadAside)
{
    // Called twice in a row to check that a repeated start does no harm, and before the TestApp is
    // made so that its text may meet a read still under way.
    start_reading_font_configuration();
    start_reading_font_configuration();
    test::TestApp t;
    struct View {
        AnyElement render(Window&, Context<View>&)
        {
            return div().size_full().bg(white()).font_family("DejaVu Sans Mono").text_size(px(24)).child(
                div().p(px(4)).child(text("read aside")));
        }
    };
    std::vector<std::thread> others;
    // These threads wait at the same time as the window is opened and drawn on the test's own
    // thread.
    for (int i = 0; i < 3; ++i)
        others.emplace_back([] { wait_for_font_configuration(); });
    auto h = t.open_window<View>({ 160, 40 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    auto image = t.capture_frame(*h.window(t.app()));
    for (auto& other : others)
        other.join();
    EXPECT_GT(dark_pixels(image), 60);
    start_reading_font_configuration();
    wait_for_font_configuration();
}

TEST(Unicode, Helpers)
{
    // Boundaries include both 0 and the length. The accented "e" takes bytes 0 to 3 and "x" ends
    // at 4.
    EXPECT_EQ(unicode::grapheme_boundaries("e\xCC\x81x"), (std::vector<size_t> { 0, 3, 4 }));
    // The space between the words is a segment of its own, from 2 to 3.
    EXPECT_EQ(unicode::word_boundaries("hi there"), (std::vector<size_t> { 0, 2, 3, 8 }));
    EXPECT_EQ(unicode::to_lower("\xC4\xB0X"), "i\xCC\x87x");
    EXPECT_TRUE(unicode::is_white_space(0x3000));
    EXPECT_FALSE(unicode::is_white_space('a'));
}

namespace {

// A line of glyphs drawn at a fraction of a pixel from the window's left edge.
struct OffsetLine {
    float x;
    bool pixel_aligned;
    AnyElement render(Window&, Context<OffsetLine>&)
    {
        return div().size_full().bg(white()).child(
            canvas([](Bounds, Window&, App&) { return 0; },
                   [this](Bounds, int&, Window& w, App&) {
                       // Cells of 9.6 px put the glyphs at fractional positions. The letters are
                       // in the even cells 0, 2, 4 and 6, with spaces in between.
                       ShapedLine line = shape("x x x x", 9.6f);
                       line.pixel_aligned = pixel_aligned;
                       // Painting happens after render has returned and reads the fields through
                       // the captured pointer, so the view must still be alive then.
                       line.paint({ x, 2 }, 20, w);
                   })
                .size_full());
    }
};

} // namespace

// A pixel-aligned line puts each glyph on a whole pixel: at fractional cell positions and a fractional origin, every
// "x" shows the same ink as the first, a whole number of pixels on; a line without it is drawn where it falls.
TEST(Text, PixelAlignedGlyphsStartOnWholePixels)
{
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        test::TestApp t;
        auto frame = [&](float x, bool aligned) {
            auto h = t.open_window<OffsetLine>(
                { 80, 24 }, [=](Window&, App& app) { return app.new_entity<OffsetLine>([=] { return OffsetLine { x, aligned }; }); },
                scale);
            // The same scale goes to the window and to the capture, so that the image is in device
            // pixels, as the offsets below assume.
            return t.capture_frame(*h.window(t.app()), scale);
        };
        // Cells whose ink differs from the first cell's, each compared a whole number of pixels on.
        auto cells_unlike_the_first = [&](float origin, bool aligned) {
            const auto image = frame(origin, aligned);
            const int first = int(std::lround(origin * scale));
            // Slightly less than the 9.6 px cell, so the compared strip does not reach into the
            // next one.
            const int width = int(9 * scale);
            int unlike = 0;
            for (int cell : { 2, 4, 6 }) {
                // With origin 4.2 and scale 1 the first cell is at pixel 4, and cells 2, 4 and 6
                // fall at 23.4, 42.6 and 61.8, compared from pixels 23, 43 and 62.
                const int at = int(std::lround((origin + 9.6f * float(cell)) * scale));
                bool same = true;
                for (int y = 0; y < image.height; ++y)
                    for (int x = 0; x < width; ++x)
                        same = same && image.at(first + x, y) == image.at(at + x, y);
                // Counts a cell once, however many of its pixels differ.
                unlike += !same;
            }
            return unlike;
        };
        EXPECT_EQ(cells_unlike_the_first(4.2f, true), 0) << "an aligned glyph drawn off a whole pixel";
        // The control case: without alignment the letters start at different fractions of a pixel,
        // so at least one must differ. If none did, the check above would prove nothing.
        EXPECT_GT(cells_unlike_the_first(4.2f, false), 0) << "glyphs at fractions of a pixel should look different";
    }
}
