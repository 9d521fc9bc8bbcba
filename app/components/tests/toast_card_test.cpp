/*
 * Checks the toast helpers on two levels: the plain functions that clamp, round and convert a
 * request, and the card as laid out in a test window. The layout tests go through open(), which
 * installs a theme, converts the request, draws once and leaves the window ready for measuring.
 * When the progress value changes, the test refreshes and draws again before it measures.
 */
#include "app/components/tests/component_fixture.h"
#include "app/components/toast_card.h"
#include "ui/div.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vh::app {
namespace {

// 0.125 is exact in binary, so its percentage is exactly 12.5 and exercises the half case: the
// label must say 13, where rounding half to even would give 12.
TEST(ToastCard, ProgressIsClampedRoundedAwayFromZeroAndNanDrawsNothing)
{
    struct Case {
        float value;
        float fraction;
        int percent;
    } cases[] = {
        { -0.2f, 0, 0 }, { 1.7f, 1, 100 }, { 0.125f, 0.125f, 13 }, { 0.5f, 0.5f, 50 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0 }, { std::numeric_limits<float>::infinity(), 1, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(toast_progress_fraction(c.value), c.fraction);
        EXPECT_EQ(toast_progress_percent(c.value), c.percent);
    }
}

TEST(ToastCard, RequestsBecomeStackEntries)
{
    EXPECT_EQ(toast_kind_icon(ToastKind::Warning), "alert-circle");
    EXPECT_EQ(toast_kind_icon(ToastKind::Error), "alert-circle");
    EXPECT_EQ(toast_kind_icon(ToastKind::Success), "check");
    EXPECT_EQ(toast_kind_icon(ToastKind::Info), "info-circle");

    primitives::ToastOptions plain = toast_content_element(AppToast { .title = "Saved" });
    EXPECT_EQ(plain.duration, default_toast_duration);
    // Both requests have the same content, so only the generated keys can tell the two entries
    // apart.
    primitives::ToastOptions second = toast_content_element(AppToast { .title = "Saved" });
    EXPECT_FALSE(plain.key == second.key); // no key: the second toast does not replace the first
    primitives::ToastOptions keyed = toast_content_element(AppToast { .key = primitives::ToastKey("update") });
    EXPECT_TRUE(keyed.key == primitives::ToastKey("update"));
    primitives::ToastOptions persistent = toast_content_element(AppToast { .persistent = true });
    EXPECT_FALSE(persistent.duration.has_value());
    primitives::ToastOptions timed = toast_content_element(AppToast { .duration = std::chrono::seconds(9) });
    EXPECT_EQ(timed.duration, std::chrono::seconds(9));
}

struct ToastCardView : ::testing::Test {
    ui::test::TestApp t;
    primitives::ToastOptions options;
    ui::Window* w = nullptr;

    // Call this before measuring: w is null until it has run. The scene callback captures this and
    // reads options when it draws, so options must stay in place while the window is in use.
    void open(AppToast toast)
    {
        testing::install_theme(t.app(), WindowAppearance::Dark);
        options = toast_content_element(std::move(toast));
        auto h = t.open_scene(
            [this](ui::Window& win) -> ui::AnyElement {
                // The layer handle is left empty, so the close button would find no layer to
                // dismiss from. The id 7 becomes part of the card's element id, looked up below as
                // toast-card#7.
                primitives::ToastRenderContext cx { options.key, {}, 7, ui::FocusHandle::create(), false, false, false };
                return ui::div().w(ui::px(356)).child(options.content(cx, win, t.app()));
            },
            { 400, 200 });
        w = h.window(t.app());
        t.draw(*w);
    }
};

TEST_F(ToastCardView, ProgressBarFillsItsShareOfTheTrackAndNanShowsEmpty)
{
    // The progress callback refers to this variable, so assigning to it changes what the next draw
    // reads without building a new toast.
    float value = 0.25f;
    open(AppToast { .title = "Uploading", .progress = [&] { return value; }, .kind = ToastKind::Info });
    auto track = t.bounds_of(*w, "toast-progress");
    auto fill = t.bounds_of(*w, "toast-progress-fill");
    ASSERT_TRUE(track && fill);
    float quarter = fill->size.width;
    EXPECT_GT(quarter, 0);
    value = std::numeric_limits<float>::quiet_NaN();
    w->refresh();
    t.draw(*w);
    EXPECT_EQ(t.bounds_of(*w, "toast-progress-fill")->size.width, 0);
    value = 1.0f;
    w->refresh();
    t.draw(*w);
    // A value of 1 asks for 100 percent of the track, so the two widths must match exactly.
    EXPECT_EQ(t.bounds_of(*w, "toast-progress-fill")->size.width, t.bounds_of(*w, "toast-progress-track")->size.width);
}

TEST_F(ToastCardView, TitleOnlyIsCompact)
{
    open(AppToast { .title = "Copied" });
    auto card = t.bounds_of(*w, "toast-card#7");
    ASSERT_TRUE(card);
    // 0.75 rem padding on each side around a single 14 px line (line height 1.0) or the 16 px close button.
    EXPECT_LT(card->size.height, 60);
    EXPECT_FALSE(t.bounds_of(*w, "toast-progress"));
}

} // namespace
} // namespace vh::app
