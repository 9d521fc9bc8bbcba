// Paint groups: a frame takes over the calls of the last frame's group of the same key, drawn under the same clip
// and transform, without running its paint; the frames it paints so hold what frames painted whole hold.
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/drawn_texts.h"
#include "ui/paint.h"
#include "ui/private/paint_context.h"
#include "ui/private/paint_scene.h"
#include "ui/private/platform_window.h"
#include "ui/rect_fill.h"
#include "ui/test/test_app.h"
#include "ui/tests/headless_frame.h"
#include "ui/text_system.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace paint_group_test {

using namespace vh::ui;

// One of each call a group may hold, so that every kind of replay is taken over into a later frame.
enum class Kind { Quad, RectFills, Path, Glyphs, Svg, Image, Masked, Layer, Transformed, Nested };

// `kind`, `at` and `shade` decide what draw_group paints; `shift` and `clip` are applied by
// BoardView outside the group. Since a group is taken over by its key without its paint being run,
// a spec that draws something else under an old key would show the old drawing.
struct GroupSpec {
    uint64_t key;
    Kind kind;
    Point at;
    int shade = 0; // what the group draws changes with it (and the caller gives another key)
    // Around the group, outside it: another transform or clip puts its calls elsewhere on the device.
    Point shift {};
    // With no value the group is drawn under no clip of its own.
    std::optional<Bounds> clip {};
};

// What a BoardView paints. The view reads it through a pointer while painting, so a test edits it
// in place and draws another frame.
struct Board {
    std::vector<GroupSpec> groups;
    // Kept apart from the keys of the groups: every_kind() gives out 100 to 109, and the cases
    // below add 203 and 209.
    uint64_t inner_key = 900; // the group inside the Nested one
    // At -100 the 30 px band ends at -70, above the window, so it is out of sight until a test
    // moves it.
    float cover_y = -100;     // a translucent band drawn after the groups, outside any group
    bool record_texts = false;
    Size size { 320, 170 };
};

// A 4×4 checkerboard of two opaque colors, encoded as PNG in memory, so the test needs no image
// file.
std::string png_bytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    // Sets all 16 pixels, as a new QImage starts with undefined contents.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xff2060c0u : 0xffe0a020u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The shade picks one of six hues: 0 gives hue 0, 1 gives 1/6, and 6 is the same color as 0. A
// test that wants a visible change has to pick shades that differ modulo 6.
Hsla shade_color(int shade) { return Hsla { float(shade % 6) / 6.f, 0.7f, 0.45f, 1 }; }

// The paint of one group, called from inside paint_group and so skipped when the group is taken
// over. `index` is the group's place in the board and in `runs`.
void draw_group(const GroupSpec& g, const Board& board, std::vector<int>& runs, size_t index, Window& w)
{
    // Counts the run before painting anything: these counts are how the tests tell a group
    // recorded anew from one taken over.
    ++runs[index];
    const Hsla color = shade_color(g.shade);
    const Bounds box { g.at, { 40, 24 } };
    switch (g.kind) {
    case Kind::Quad: {
        PaintQuad q = fill(box, color);
        q.corner_radii = { 6, 6, 6, 6 };
        q.border_widths = Edges<Pixels>::all(2);
        q.border_color = rgb(0x101010);
        w.paint_quad(q);
        break;
    }
    case Kind::RectFills: {
        const RectFill fills[] = { { box, color }, { { { g.at.x + 10, g.at.y + 6 }, { 12, 12 } }, rgb(0xf0f0f0) } };
        paint_rect_fills(w, fills);
        break;
    }
    case Kind::Path: {
        auto path = PathBuilder::stroke(3);
        path.move_to(g.at);
        path.line_to({ g.at.x + 40, g.at.y + 24 });
        path.move_to({ g.at.x, g.at.y + 24 });
        path.cubic_to({ g.at.x + 10, g.at.y }, { g.at.x + 30, g.at.y }, { g.at.x + 40, g.at.y + 24 });
        auto built = std::move(path).build();
        w.paint_path(*built, color);
        break;
    }
    case Kind::Glyphs: {
        const std::string text = "row " + std::to_string(g.shade);
        // The single run spans the whole string, 5 bytes for "row 0", and adds a background and an
        // underline to the glyphs.
        const TextRun run { text.size(), Font {}, color, rgb(0xe0e0e0), Underline { color, 1, true }, {} };
        TextSystem::instance().shape_line(text, 14, std::span(&run, 1)).paint(g.at, 20, w);
        // A side effect of running the paint, not a paint call: RecordingDrawnTextsRunsEveryGroup
        // depends on it happening in each frame that records texts.
        record_drawn_text(w, text, box);
        break;
    }
    case Kind::Svg:
        w.paint_svg(box, "svg:paint-group-test", [] {
            return std::optional<std::string>(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 6">)"
                                              R"(<circle cx="5" cy="3" r="3" fill="black"/></svg>)");
        }, Transformation {}, color);
        break;
    case Kind::Image: {
        // Encoded once, so later frames and the comparison windows all pass the same bytes under
        // the same name.
        static const std::string bytes = png_bytes();
        w.paint_image_bytes(box, { 4, 4, 4, 4 }, "paint-group-test", bytes, true);
        break;
    }
    case Kind::Masked:
        // The mask is 20 px wide and the box 40, so the right half is cut off. This clip opens and
        // closes within the group, unlike GroupSpec::clip, which surrounds it.
        w.with_content_mask(Bounds { g.at, { 20, 24 } }, { 8, 8, 8, 8 }, {}, [&] { w.paint_quad(fill(box, color)); });
        break;
    case Kind::Layer:
        // The two quads overlap by 20×16 px, and the second reaches 20 px right of the box and 8
        // px below it, which still clears the neighboring groups of the grid.
        w.with_layer(0.5f, [&] {
            w.paint_quad(fill(box, color));
            w.paint_quad(fill({ { g.at.x + 20, g.at.y + 8 }, { 40, 24 } }, rgb(0x2040c0)));
        });
        break;
    case Kind::Transformed: {
        // This transform belongs to the group's own calls. GroupSpec::shift is the one in force
        // when the group starts, and a change of that one keeps it from being taken over.
        Transformation turned;
        turned.scale = 0.8f;
        turned.rotate_degrees = 20;
        w.with_transform(turned, box, [&] {
            w.paint_shadows(box, { 4, 4, 4, 4 }, { BoxShadow { rgba(0x00000080), { 0, 3 }, 6, 1 } });
            w.paint_quad(fill(box, color));
        });
        break;
    }
    // When the outer group is taken over, neither closure runs. When the outer one is painted
    // again, the inner one runs with it, though its key is unchanged.
    case Kind::Nested:
        w.paint_quad(fill(box, color));
        w.paint_group(board.inner_key, [&] {
            // The slot after the last group counts the inner one: index 10 for a board of ten.
            // Shown makes `runs` one longer than the board for this.
            ++runs[board.groups.size()];
            w.paint_quad(fill({ { g.at.x + 8, g.at.y + 6 }, { 24, 12 } }, rgb(0xf0f0f0)));
        });
        break;
    }
}

// Holds pointers into the Shown that made it, so that Shown must stay where it is for as long as
// the window can draw.
struct BoardView {
    Board* board;
    std::vector<int>* runs;
    AnyElement render(Window&, Context<BoardView>&)
    {
        // The canvas needs nothing from its prepaint, so that returns a dummy 0, which the paint
        // receives as the unnamed `int&`.
        return AnyElement(canvas([](Bounds, Window&, App&) { return 0; },
                                 [board = board, runs = runs](Bounds bounds, int&, Window& w, App&) {
                                     w.paint_quad(fill(bounds, rgb(0xf8f8f8)));
                                     for (size_t i = 0; i < board->groups.size(); ++i) {
                                         const GroupSpec& g = board->groups[i];
                                         // Transform and clip are entered outside paint_group, so
                                         // changing them alters the state the group starts in
                                         // while its key and its own calls stay the same.
                                         w.with_transform(Transformation { .translate = g.shift }, bounds, [&] {
                                             w.with_content_mask(g.clip, [&] {
                                                 w.paint_group(g.key, [&] { draw_group(g, *board, *runs, i, w); });
                                             });
                                         });
                                     }
                                     // Belongs to no group, so it is painted anew in each frame,
                                     // above the groups.
                                     w.paint_quad(fill({ { 0, board->cover_y }, { bounds.size.width, 30 } },
                                                       rgba(0x20804080)));
                                 })
                              .size_full());
    }
};

// One group of each kind, in the order of the enum. The tests address them by index, such as 3 for
// Glyphs and 9 for Nested, so reordering the kinds changes what the cases test.
Board every_kind()
{
    Board b;
    const Kind kinds[] = { Kind::Quad,  Kind::RectFills, Kind::Path,  Kind::Glyphs,      Kind::Svg,
                           Kind::Image, Kind::Masked,    Kind::Layer, Kind::Transformed, Kind::Nested };
    // Lays the groups out four to a row, 75 px apart across and 50 px down; `i / 4` is an integer
    // division. Group 9 lands in column 1, row 2, at (85, 110).
    for (size_t i = 0; i < std::size(kinds); ++i)
        b.groups.push_back({ 100 + i, kinds[i], { 10 + float(i % 4) * 75, 10 + float(i / 4) * 50 } });
    return b;
}

// A window showing `board`, drawn once.
struct Shown {
    test::TestApp& t;
    Board board;
    std::vector<int> runs;
    Window* window = nullptr;

    // `runs` takes its size from the member `board`, because `b` has been moved from by then. This
    // works as `board` is declared before `runs`.
    Shown(test::TestApp& app, Board b) : t(app), board(std::move(b)), runs(board.groups.size() + 1)
    {
        auto h = t.open_window<BoardView>(board.size, [this](Window& w, App& a) {
            // Set before the view is made, so the first frame already follows the board's setting.
            set_records_drawn_texts(w, board.record_texts);
            return a.new_entity<BoardView>([this] { return BoardView { &board, &runs }; });
        });
        window = h.window(t.app());
    }
    void draw()
    {
        // Nothing tells the window that the plain `board` was edited, so a new frame is asked for
        // first.
        window->refresh();
        t.draw(*window);
    }
    // Pixels that differ from a new window drawing the same board whole.
    int differing_from_whole()
    {
        // A new window has no last frame to take groups from, so each paint runs there. It works
        // on a copy of the board and counts in its own `runs`, leaving the counts of this Shown
        // alone.
        Shown whole(t, board);
        const int n = test::differing_pixels(test::headless_frame(*window), test::headless_frame(*whole.window));
        // The view points into `whole`, so its window is closed, and the pending work run, before
        // `whole` goes out of scope.
        whole.window->remove_window();
        t.run_until_parked();
        return n;
    }
};

// Compares two things for each case: which paints ran in the frame after the change, and whether
// the pixels equal those of a window painted whole.
TEST(PaintGroup, GroupsTakenOverPaintWhatGroupsRecordedAgainPaint)
{
    const size_t nested = 9, inner = 10; // `runs` indices: the Nested group and the group inside it
    struct Case {
        const char* name;
        std::function<void(Board&)> before; // the board of the first frame, from every_kind()
        std::function<void(Board&)> change;
        std::vector<size_t> run_again; // the groups whose paint runs in the frame after the change
    };
    const std::vector<Case> cases {
        { "nothing changed: every group taken over", {}, [](Board&) {}, {} },
        { "a changed key repaints that group only", {},
          [](Board& b) {
              // Key and shade change together: the group now draws "row 1" instead of "row 0".
              b.groups[3].key = 203;
              b.groups[3].shade = 1;
          },
          { 3 } },
        { "a group under another transform is recorded anew", {}, [](Board& b) { b.groups[2].shift = { 7, 3 }; }, { 2 } },
        { "a group under another clip is recorded anew", {},
          [](Board& b) { b.groups[0].clip = Bounds { { 0, 0 }, { 30, 170 } }; }, { 0 } },
        { "a key drawn twice: the first is taken over, the second recorded anew",
          [](Board& b) { b.groups[5] = { b.groups[4].key, Kind::Svg, b.groups[4].at }; }, [](Board&) {}, { 5 } },
        { "a group inside another is recorded again with it", {},
          [](Board& b) {
              // Only the outer key changes; `inner_key` stays 900. The inner group still runs,
              // because a group is not taken over while another is being recorded.
              b.groups[nested].key = 209;
              b.groups[nested].shade = 2;
          },
          { nested, inner } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        Board board = every_kind();
        // Most cases leave `before` empty, and calling an empty std::function throws.
        if (c.before)
            c.before(board);
        Shown shown(t, board);
        // A second frame: what the first recorded is taken over now, so the change meets groups taken over before.
        shown.draw();
        c.change(shown.board);
        // Taken after the second frame, so the differences below count the third frame alone. In
        // the case of the key drawn twice, the second group runs in each frame and still counts as
        // 1 here.
        const std::vector<int> before = shown.runs;
        shown.draw();
        for (size_t i = 0; i < shown.runs.size(); ++i) {
            const bool expected = std::find(c.run_again.begin(), c.run_again.end(), i) != c.run_again.end();
            EXPECT_EQ(shown.runs[i] - before[i], expected ? 1 : 0) << "group " << i;
        }
        EXPECT_EQ(shown.differing_from_whole(), 0) << "after the change";
        // A band moved over the groups repaints there the calls taken over.
        for (float y : { 5.f, 40.f, 90.f, 130.f }) {
            // The rows of boxes start at 10, 60 and 110 and are 24 px high. The 30 px bands cover
            // the first row, then the top of the second, the top of the third and the last 4 px of
            // the third. Each move also uncovers what the band hid before.
            shown.board.cover_y = y;
            shown.draw();
            EXPECT_EQ(shown.differing_from_whole(), 0) << "band at " << y;
        }
        // Painted whole after a resize: every call of the frame, taken over or not, is replayed.
        shown.board.size = { 330, 170 };
        // The board's size changes along with the window, since differing_from_whole() opens its
        // comparison window at `board.size`.
        t.simulate_resize(*shown.window, shown.board.size);
        EXPECT_EQ(shown.differing_from_whole(), 0) << "after a resize";
    }
}

// Taking over a group skips its record_drawn_text, so while texts are recorded the groups have to
// run in each frame.
TEST(PaintGroup, RecordingDrawnTextsRunsEveryGroup)
{
    test::TestApp t;
    Board board = every_kind();
    board.record_texts = true;
    Shown shown(t, board);
    const std::vector<int> first = shown.runs;
    shown.draw();
    EXPECT_EQ(shown.runs[3], first[3] + 1) << "a group taken over would leave its texts out";
    // Two frames have been drawn, yet there is one text: the list holds the last frame's texts and
    // does not add up over frames.
    ASSERT_EQ(drawn_texts(*shown.window).size(), 1u);
    EXPECT_EQ(drawn_texts(*shown.window)[0].text, "row 0");

    set_records_drawn_texts(*shown.window, false);
    shown.draw(); // groups recorded again: the last frame had none
    const std::vector<int> recorded = shown.runs;
    shown.draw();
    EXPECT_EQ(shown.runs, recorded) << "not recording texts, the groups are taken over";
    EXPECT_EQ(shown.differing_from_whole(), 0);
}

// At the scene: a group taken over gives the next frame the items and replays a group recorded there anew gives,
// whatever came before it in either frame.
using detail::PaintScene;
using detail::ScenePart;

// A scene flattened so that two scenes can be compared by content: parts are listed by key and
// bounds, not by their indices, which depend on what was recorded earlier.
struct Recorded {
    std::vector<std::pair<uint64_t, QRect>> items; // as the damage sees them: whole calls and parts
    std::vector<int> replayed;
};

Recorded recorded(PaintScene& scene)
{
    Recorded r;
    for (auto& op : scene.ops()) {
        // An op that draws and has no parts counts as one item; one with parts is listed part by
        // part below instead.
        if (op.draws && op.first_part == op.end_part)
            r.items.push_back({ op.key, op.bounds });
        for (uint32_t i = op.first_part; i < op.end_part; ++i)
            r.items.push_back({ scene.parts()[i].key, scene.parts()[i].bounds });
    }
    detail::PaintContext cx;
    for (auto& op : scene.ops()) {
        // Each replay made by logs() writes its number here. The reset makes a replay that writes
        // nothing show up as 0, not as the number before it.
        cx.scale = 0;
        op.replay(cx);
        r.replayed.push_back(int(cx.scale));
    }
    return r;
}

// A replay that paints nothing and leaves `n` in the context's scale, where recorded() reads it
// back to learn the order of the calls.
PaintScene::Replay logs(int n)
{
    return [n](detail::PaintContext& cx) { cx.scale = float(n); };
}

// Calls before the group: `parts` glyph-like parts, and a clip around nothing.
void prelude(PaintScene& s, int parts)
{
    std::vector<ScenePart> list;
    for (int i = 0; i < parts; ++i)
        list.push_back({ uint64_t(50 + i), QRectF(10.0 * i, 0, 8, 8) });
    // With 0 parts the call is left out altogether, so the number of ops before the group varies
    // as well as the number of parts.
    if (parts > 0)
        s.draw_parts(QRectF(0, 0, 10.0 * parts, 8), list, logs(1));
    // Closed again at once, so the group after it starts under no clip.
    s.push(7, QRectF(0, 0, 50, 50), std::nullopt, logs(2));
    s.pop(logs(3));
}

// Declared ahead because plain() calls it.
void group(PaintScene& s);

void plain(PaintScene& s)
{
    s.begin_group(42);
    group(s);
    s.end_group();
}

// The calls of a group without its begin and end. Parts come both before and after the clipped
// draw, so a takeover has to carry over parts that belong to two separate ops.
void group(PaintScene& s)
{
    const ScenePart parts[] = { { 61, QRectF(0, 20, 8, 8) }, { 62, QRectF(10, 20, 8, 8) }, { 63, QRectF(20, 20, 8, 8) } };
    s.draw_parts(QRectF(0, 20, 30, 8), parts, logs(10));
    s.push(8, QRectF(0, 30, 40, 10), std::nullopt, logs(11));
    // Reaches 20 px right of the clip pushed above and 10 px below it, so the clip matters to what
    // this call can touch.
    s.draw(70, QRectF(0, 30, 60, 20), logs(12));
    s.pop(logs(13));
    const ScenePart more[] = { { 64, QRectF(40, 20, 8, 8) } };
    s.draw_parts(QRectF(40, 20, 8, 8), more, logs(14));
}

TEST(PaintGroup, ATakenOverGroupGivesTheItemsOfOneRecordedAnew)
{
    struct Case {
        const char* name;
        // When these differ, the group's parts stand at other indices in the new frame than in the
        // last one, and the ops taken over must refer to the new places.
        int parts_before_last, parts_before_now;
    };
    const Case cases[] = {
        { "the same calls before it", 2, 2 },
        { "more parts before it now", 0, 5 },
        { "fewer parts before it now", 6, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintScene last, taken, anew;
        last.begin(1, QSize(200, 100));
        prelude(last, c.parts_before_last);
        last.begin_group(42);
        group(last);
        last.end_group();

        // Given the last scene as the source to take groups from, while `anew` below gets none and
        // records the same group itself.
        taken.begin(1, QSize(200, 100), &last);
        prelude(taken, c.parts_before_now);
        // Asks and acts in one: on true the group's calls are already in the scene. Without them
        // the comparison below would mean nothing, hence the ASSERT.
        ASSERT_TRUE(taken.take_group(42));
        EXPECT_FALSE(taken.take_group(42)) << "a group is taken over once";
        taken.end();

        anew.begin(1, QSize(200, 100));
        prelude(anew, c.parts_before_now);
        anew.begin_group(42);
        group(anew);
        anew.end_group();

        const Recorded a = recorded(taken), b = recorded(anew);
        EXPECT_EQ(a.items, b.items);
        EXPECT_EQ(a.replayed, b.replayed);
    }
}

// Each case records a last frame, then tries the takeover in the next one. Apart from the first
// case, one condition is broken at a time: the key, the clip, the transform, or how the group was
// nested or closed.
TEST(PaintGroup, OnlyAGroupRecordedWholeUnderTheSameStateIsTakenOver)
{
    struct Case {
        const char* name;
        std::function<void(PaintScene&)> last; // records the last frame, its group keyed 42
        std::function<bool(PaintScene&)> now;  // takes over group 42 in the next
        bool taken;
    };
    const std::vector<Case> cases {
        { "the same state", plain, [](PaintScene& s) { return s.take_group(42); }, true },
        { "another key", plain, [](PaintScene& s) { return s.take_group(43); }, false },
        { "under a clip now",
          plain,
          [](PaintScene& s) {
              // The clip is still open when the group is asked for, whereas the last frame
              // recorded it under none.
              s.push(9, QRectF(0, 0, 100, 50), std::nullopt, logs(0));
              return s.take_group(42);
          },
          false },
        { "under a transform now",
          plain,
          [](PaintScene& s) {
              s.push(9, std::nullopt, QTransform::fromTranslate(3, 0), logs(0));
              return s.take_group(42);
          },
          false },
        { "inside a group now",
          plain,
          [](PaintScene& s) {
              // Group 41 is still being recorded at this point, so 42 is refused although its key
              // and state match.
              s.begin_group(41);
              return s.take_group(42);
          },
          false },
        { "a group recorded inside another is not one of its own",
          [](PaintScene& s) {
              s.begin_group(41);
              plain(s);
              s.end_group();
          },
          [](PaintScene& s) { return s.take_group(42); }, false },
        { "a group that left a clip open",
          [](PaintScene& s) {
              s.begin_group(42);
              // Pushed inside the group and popped after its end, so the group's calls are
              // unbalanced: replayed by themselves they would leave the clip on for whatever
              // follows.
              s.push(9, QRectF(0, 0, 100, 50), std::nullopt, logs(0));
              s.draw(70, QRectF(0, 30, 60, 20), logs(12));
              s.end_group();
              s.pop(logs(0));
          },
          [](PaintScene& s) { return s.take_group(42); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintScene last, now;
        last.begin(1, QSize(200, 100));
        c.last(last);
        now.begin(1, QSize(200, 100), &last);
        EXPECT_EQ(c.now(now), c.taken);
    }
}

} // namespace paint_group_test
