/*
 * Draws small element trees through a test app and compares single pixels of the captured frames
 * with expected colours, within a tolerance. A table pairs each tree with its probe points, and
 * one test walks it at two scales, with a new app and window for each run. The other tests cover
 * path building, which needs no window, the colour an icon is painted in, and how often an icon's
 * asset is loaded. The tests that draw share one scene type, which only forwards to a stored
 * callable.
 */
#include "ui/paint.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/svg.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;
using vh::ui::test::Pixel;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace paint_test {

namespace {

struct Scene {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<Scene>&) { return build(); }
};

// One pixel to check. The tolerance is handed to test::near and is wide where a probe falls on a
// blurred or curved edge, narrow on flat colour.
struct Probe {
    float x, y; // logical pixels
    Pixel expected;
    int tolerance;
};

struct Case {
    const char* name;
    std::function<AnyElement()> build;
    std::vector<Probe> probes;
};

const Pixel clear { 0, 0, 0, 0 };
const Pixel red { 255, 0, 0, 255 };
const Pixel blue { 0, 0, 255, 255 };
const Pixel white_px { 255, 255, 255, 255 };

std::vector<Case> cases()
{
    return {
        { "rounded border: corners stay clear, edges take the border colour",
          [] {
              // The box covers x 10 to 70 and y 10 to 50. The top-left arc is centred on (22,22)
              // with radius 12, and the middle of pixel (11,11) is about 14.8 px from there, so
              // the white behind must show.
              return AnyElement(div().size_full().bg(white()).child(
                  div().ml(px(10)).mt(px(10)).w(px(60)).h(px(40)).rounded(12).border(3).border_color(rgb(0xff0000)).bg(rgb(0x0000ff))));
          },
          { { 11, 11, white_px, 8 }, { 40, 11, red, 8 }, { 40, 30, blue, 8 }, { 11, 30, red, 8 }, { 68, 48, white_px, 8 } } },
        { "two-layer shadow darkens outside the box, strongest near it",
          [] {
              // The probe at y = 72 is just below the box, which ends at 70. Its range, 100 to
              // 200, asks for a clear darkening without fixing the blur's exact values. The centre
              // probe checks that the box's own white covers its shadow.
              return AnyElement(div().size_full().bg(white()).child(
                  div().ml(px(30)).mt(px(30)).w(px(40)).h(px(40)).bg(white()).shadow(
                      { BoxShadow { rgba(0x00000080), { 0, 4 }, 8, 0 }, BoxShadow { rgba(0x00000040), { 0, 0 }, 2, 2 } })));
          },
          { { 50, 50, white_px, 2 }, { 50, 72, { 150, 150, 150, 255 }, 50 }, { 5, 5, white_px, 2 } } },
        { "gradient at 90 degrees runs left to right",
          [] {
              // The probes sit just inside the ends. With a straight mix, the middle of pixel 1 is
              // 1.5% along, about (251,0,4), which is within 12 of pure red.
              return AnyElement(div().w(px(100)).h(px(20)).bg(linear_gradient(90, rgb(0xff0000), 0, rgb(0x0000ff), 1)));
          },
          { { 1, 10, red, 12 }, { 98, 10, blue, 12 } } },
        { "gradient at 270 degrees runs right to left",
          [] {
              return AnyElement(div().w(px(100)).h(px(20)).bg(linear_gradient(270, rgb(0xff0000), 0, rgb(0x0000ff), 1)));
          },
          { { 1, 10, blue, 12 }, { 98, 10, red, 12 } } },
        { "group opacity blends overlapping children once",
          [] {
              // The children overlap from x = 30 to 50. Were each faded by itself, red and then
              // blue at 50% over white would give about (128,64,191) at x = 40, far outside the
              // tolerance of 3.
              return AnyElement(div().size_full().bg(white()).child(
                  div().relative().w(px(80)).h(px(40)).opacity(0.5f)
                      .child(div().absolute().left(px(0)).top(px(0)).w(px(50)).h(px(40)).bg(rgb(0xff0000)))
                      .child(div().absolute().left(px(30)).top(px(0)).w(px(50)).h(px(40)).bg(rgb(0x0000ff)))));
          },
          // In the overlap, blue covers red inside the layer; then one 50% blend over white.
          { { 10, 20, { 255, 128, 128, 255 }, 3 }, { 40, 20, { 128, 128, 255, 255 }, 3 }, { 70, 20, { 128, 128, 255, 255 }, 3 } } },
        { "overflow hidden with rounded corners keeps a child out of the corners",
          [] {
              return AnyElement(div().size_full().bg(white()).child(
                  div().ml(px(10)).mt(px(10)).w(px(60)).h(px(40)).rounded(16).overflow_hidden().child(
                      div().size_full().bg(rgb(0xff0000)))));
          },
          // Corner pixels (outside the 16 px arcs) stay white; the straight edges and the middle are the child's.
          { { 11, 11, white_px, 2 }, { 68, 11, white_px, 2 }, { 68, 48, white_px, 2 }, { 11, 48, white_px, 2 },
            { 40, 11, red, 2 }, { 11, 30, red, 2 }, { 40, 30, red, 2 } } },
        { "rounded clip sits inside the border, so a child does not cover the border's arcs",
          [] {
              // The ring's arcs share the centre (26,26), with radius 16 outside and 13 inside.
              // The middle of pixel (15,15) is about 14.8 px away, so it is on the ring; a clip
              // along the outer arc would let the red child cover it.
              return AnyElement(div().size_full().bg(white()).child(
                  div().ml(px(10)).mt(px(10)).w(px(60)).h(px(40)).rounded(16).border(3).border_color(rgb(0x0000ff))
                      .overflow_hidden().child(div().w(px(80)).h(px(60)).bg(rgb(0xff0000)))));
          },
          // (15,15) lies on the top-left arc of the 3 px ring; the oversized child is clipped inside the border too.
          { { 15, 15, blue, 40 }, { 11, 11, white_px, 2 }, { 40, 11, blue, 2 }, { 68, 30, blue, 2 }, { 40, 30, red, 2 } } },
    };
}

} // namespace

TEST(Paint, ProbeTableAtScaleOneAndTwo)
{
    for (auto& c : cases()) {
        for (float scale : { 1.0f, 2.0f }) {
            SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(int(scale)) + "x");
            test::TestApp t;
            auto build = c.build;
            auto h = t.open_window<Scene>({ 100, 100 }, [&](Window&, App& app) {
                return app.new_entity<Scene>([&] { return Scene { build }; });
            });
            auto image = t.capture_frame(*h.window(t.app()), scale);
            // Checked before the probes, which are scaled to this size: at scale 2 the image must
            // be 200 pixels wide.
            ASSERT_EQ(image.width, int(100 * scale));
            for (auto& p : c.probes) {
                // Probes are in logical pixels, so they are scaled and truncated: x = 11 reads
                // column 11 at scale 1 and column 22 at scale 2.
                Pixel got = image.at(int(p.x * scale), int(p.y * scale));
                EXPECT_TRUE(test::near(got, p.expected, p.tolerance))
                    << "at " << p.x << "," << p.y << " got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                    << "," << int(got.a);
            }
        }
    }
}

TEST(Paint, PathBuilderRejectsPathsWithoutAStart)
{
    // Both a segment with no move_to before it and a builder with no segments give an empty result
    // from build. build is called on an rvalue, so a builder is not used again afterwards.
    auto bad = PathBuilder::fill();
    bad.line_to({ 1, 1 });
    EXPECT_FALSE(std::move(bad).build().has_value());
    EXPECT_FALSE(PathBuilder::fill().build().has_value());
    auto good = PathBuilder::stroke(2);
    good.move_to({ 0, 0 });
    good.cubic_to({ 1, 1 }, { 2, 2 }, { 3, 0 });
    EXPECT_TRUE(std::move(good).build().has_value());
}

TEST(Paint, SvgIconTakesTheTextColour)
{
    test::TestApp t;
    t->set_asset_source({ [](std::string_view path) -> std::optional<std::string> {
                             if (path != "icons/square.svg")
                                 return std::nullopt;
                             // The file's own fill is black, so the green and red expected below
                             // can only come from the text colour.
                             return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="10" height="10" fill="black"/></svg>)");
                         },
                          nullptr });
    // The same icon in two colours at one size: each keeps its own colour, frame after frame.
    auto h = t.open_window<Scene>({ 60, 20 }, [&](Window&, App& app) {
        // Three 20 px icons fill the 60 px row, with centres at x = 10, 30 and 50. The first
        // inherits green from the parent and the second sets its own red. The third has no asset:
        // it keeps its place in the row but paints nothing, so alpha there is 0.
        return app.new_entity<Scene>([] {
            return Scene { [] {
                return AnyElement(div().flex().text_color(rgb(0x00ff00))
                                      .child(svg().path("icons/square.svg").size(px(20)))
                                      .child(svg().path("icons/square.svg").text_color(rgb(0xff0000)).size(px(20)))
                                      .child(svg().path("icons/missing.svg").size(px(20))));
            } };
        });
    });
    for (int frame = 0; frame < 2; ++frame) {
        auto img = t.capture_frame(*h.window(t.app()));
        EXPECT_TRUE(test::near(img.at(10, 10), { 0, 255, 0, 255 }, 3));
        EXPECT_TRUE(test::near(img.at(30, 10), { 255, 0, 0, 255 }, 3));
        EXPECT_EQ(img.at(50, 10).a, 0);
    }
}

// Icons are painted every frame: the asset is read and decoded once, and a new asset source is read afresh.
TEST(Paint, SvgAssetIsLoadedOncePerAssetSource)
{
    test::TestApp t;
    // Builds a source that answers any path with a square in the given fill, so the colour on
    // screen tells which source was read. The counter is held by reference and must be alive
    // whenever the source is called.
    auto source = [](int& loads, const char* fill) -> App::AssetSource {
        return { [&loads, fill](std::string_view) -> std::optional<std::string> {
                    ++loads;
                    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill=")")
                           + fill + R"("/></svg>)";
                },
                 nullptr };
    };
    int first_loads = 0, second_loads = 0;
    t->set_asset_source(source(first_loads, "red"));
    auto h = t.open_window<Scene>({ 20, 20 }, [&](Window&, App& app) {
        return app.new_entity<Scene>([] {
            // full_color keeps the fill written in the file. The path stays the same under both
            // sources, so an image kept by path alone would still be red after the switch.
            return Scene { [] { return AnyElement(svg().path("icons/shared-name.svg").full_color().size(px(20))); } };
        });
    });
    Window& w = *h.window(t.app());
    for (int i = 0; i < 3; ++i)
        (void)t.capture_frame(w);
    // Three frames have been drawn by now, yet the source has been asked once.
    EXPECT_EQ(first_loads, 1);
    EXPECT_TRUE(test::near(t.capture_frame(w).at(10, 10), { 255, 0, 0, 255 }, 3));

    // Nothing asks the window to redraw here: the very next capture must already show the new
    // source's blue.
    t->set_asset_source(source(second_loads, "blue"));
    EXPECT_TRUE(test::near(t.capture_frame(w).at(10, 10), { 0, 0, 255, 255 }, 3));
    EXPECT_EQ(second_loads, 1);
}

} // namespace paint_test
