// Painting's shortcuts (quads and text skipped outside the mask, unrounded quads as rectangles, rounded quads from a
// kept raster) must give the pixels the general way gives: every scene here is drawn both ways and compared.
#include "ui/div.h"
#include "ui/paint.h"
#include "ui/private/paint_context.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

namespace paint_shortcuts_test {

// Root view for the test windows. render calls build each time it runs, so build must be callable
// repeatedly and return a fresh element tree.
struct ShortcutScene {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<ShortcutScene>&) { return build(); }
};

struct ShortcutCase {
    const char* name;
    std::function<AnyElement()> build;
};

// Three cards of one size and colour: the second sighting makes the raster, the third and the later frames use it.
Div cards(std::function<Div()> card)
{
    // card is called once per child, so each child is its own element with an equal style. Cards
    // wrap where the width runs out: 40 px cards in a 100 px window with 3 px of left padding sit
    // two to a row, as a third would need 126 px.
    return div().flex().flex_row().flex_wrap().gap(px(3)).child(card()).child(card()).child(card()).child(card());
}

Div backdrop() { return div().size_full().bg(rgb(0x20303a)).pl(px(3)).pt(px(2)); }

std::vector<ShortcutCase> shortcut_cases()
{
    return {
        { "opaque rounded cards at whole pixels",
          [] { return AnyElement(backdrop().child(cards([] { return div().w(px(40)).h(px(22)).rounded(8).bg(rgb(0xe0e4ea)); }))); } },
        { "translucent rounded tiles at fractional positions",
          [] {
              // By these numbers the cards start at x = 2.5, 23, 43.5 and 64, so equal cards meet
              // the pixel grid at different offsets. At scale 2 the left edges become whole, while
              // the top edge, 1.25, becomes 2.5 and stays between pixels.
              return AnyElement(backdrop().pl(px(2.5f)).pt(px(1.25f)).child(cards([] {
                  return div().w(px(17.5f)).h(px(16)).rounded(5.5f).bg(rgba(0x80c0ff2b));
              })));
          } },
        { "rounded cards with a translucent border",
          [] {
              return AnyElement(backdrop().child(cards([] {
                  return div().w(px(36)).h(px(20)).rounded(7).border(2).border_color(rgba(0xff804080)).bg(rgb(0x303848));
              })));
          } },
        { "per-corner radii and per-side borders, border only",
          [] {
              // The right side gets no border width and there is no fill, so the ring is open on
              // one side and the backdrop shows through the middle.
              return AnyElement(backdrop().child(cards([] {
                  return div().w(px(34)).h(px(24)).corner_radii({ 0, 10, 4, 12 }).border_t(1).border_l(3).border_b(2)
                      .border_color(rgb(0xffcc00));
              })));
          } },
        { "unrounded quads: aligned with a translucent border, fractional, borders that meet",
          [] {
              // In the last group the borders take 4 + 4 = 8 px out of a box of 6 by 5, so
              // opposite sides overlap. Their colour is translucent, so a pixel blended twice
              // would show as a difference.
              return AnyElement(backdrop().flex().flex_col().gap(px(2))
                                    .child(cards([] { return div().w(px(30)).h(px(10)).bg(rgb(0x00aa55)).border(2).border_color(rgba(0xffffff60)); }))
                                    .child(cards([] { return div().w(px(20.3f)).h(px(7.6f)).bg(rgba(0xff000090)); }))
                                    .child(cards([] { return div().w(px(6)).h(px(5)).border(4).border_color(rgba(0x0000ff80)); })));
          } },
        { "a rectangular clip cuts cards and hides others wholly, text included",
          [] {
              // Two 30 px cards fit in a 70 px row, so each group is 14 + 3 + 14 = 31 px high and
              // the groups start at -26, 9, 44 and 79 inside a clip that runs from 0 to 30. The
              // first group has a hidden row and a cut one, the second a whole row and a cut one,
              // and the last two lie wholly outside.
              return AnyElement(backdrop().child(div().w(px(70)).h(px(30)).mt(px(5)).overflow_hidden().child(
                  div().flex().flex_col().gap(px(4)).mt(px(-26))
                      .child(cards([] { return div().w(px(30)).h(px(14)).rounded(6).bg(rgb(0xe0e4ea)).text_color(rgb(0x101010)).child("Ag"); }))
                      .child(cards([] { return div().w(px(30)).h(px(14)).rounded(6).bg(rgb(0xc0c4ca)).text_color(rgb(0x101010)).child("Ag"); }))
                      .child(cards([] { return div().w(px(30)).h(px(14)).rounded(6).bg(rgb(0xa0a4aa)).text_color(rgb(0x101010)).child("Ag"); }))
                      .child(cards([] { return div().w(px(30)).h(px(14)).rounded(6).bg(rgb(0x80848a)).text_color(rgb(0x101010)).child("Ag"); })))));
          } },
        { "inside a rounded clip, a faded group and a moved group",
          [] {
              // Three 26 px cards take 84 of the 90 px; the fourth wraps to y = 23, below the 20
              // px high clip. The clip's radius of 10 is half its height, so its ends are half
              // circles that cut into the outer cards.
              return AnyElement(backdrop().flex().flex_col().gap(px(3))
                                    .child(div().w(px(90)).h(px(20)).rounded(10).overflow_hidden().child(
                                        cards([] { return div().w(px(26)).h(px(20)).rounded(4).bg(rgb(0xe0e4ea)); })))
                                    .child(div().opacity(0.6f).child(
                                        cards([] { return div().w(px(26)).h(px(12)).rounded(4).bg(rgb(0xe0e4ea)); })))
                                    .child(div().transform(Transformation { 1, { 0.5f, 0.5f }, { 3, 1 }, 0 }).child(
                                        cards([] { return div().w(px(26)).h(px(12)).rounded(4).bg(rgb(0xe0e4ea)); }))));
          } },
    };
}

// Draws one case in a new app and window and returns its third frame.
test::Image capture(const ShortcutCase& c, bool shortcuts, float scale)
{
    // The switch is not tied to the app or the window, so it is set before either exists and put
    // back to true at the end for whatever test runs next.
    detail::set_paint_shortcuts(shortcuts);
    test::TestApp t;
    auto build = c.build;
    auto h = t.open_window<ShortcutScene>({ 100, 80 }, [&](Window&, App& app) {
        return app.new_entity<ShortcutScene>([&] { return ShortcutScene { build }; });
    });
    test::Image image;
    // Each pass overwrites image, so the frame compared is one drawn after two others have had the
    // chance to fill whatever painting keeps.
    for (int frame = 0; frame < 3; ++frame)
        image = t.capture_frame(*h.window(t.app()), scale);
    detail::set_paint_shortcuts(true);
    return image;
}

} // namespace paint_shortcuts_test

TEST(PaintShortcuts, GiveThePixelsOfTheGeneralWay)
{
    using namespace paint_shortcuts_test;
    for (auto& c : shortcut_cases()) {
        for (float scale : { 1.0f, 2.0f }) {
            SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(int(scale)) + "x");
            test::Image general = capture(c, false, scale);
            test::Image quick = capture(c, true, scale);
            // The loops below take their bounds from general and index both images, so the sizes
            // must agree before any pixel is read.
            ASSERT_EQ(general.width, quick.width);
            ASSERT_EQ(general.height, quick.height);
            // differing is raised only for unequal pixels, and the match has to be exact. The
            // first five are reported one by one and the rest only counted: with 12 unequal pixels
            // there are five messages, and the last check shows 12.
            int differing = 0;
            for (int y = 0; y < general.height; ++y)
                for (int x = 0; x < general.width; ++x)
                    if (!(general.at(x, y) == quick.at(x, y)) && differing++ < 5) {
                        test::Pixel g = general.at(x, y), q = quick.at(x, y);
                        ADD_FAILURE() << "at " << x << "," << y << ": general " << int(g.r) << "," << int(g.g) << ","
                                      << int(g.b) << "," << int(g.a) << " shortcut " << int(q.r) << "," << int(q.g)
                                      << "," << int(q.b) << "," << int(q.a);
                    }
            EXPECT_EQ(differing, 0);
        }
    }
}
