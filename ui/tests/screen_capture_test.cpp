/*
 * Checks pixel counting on a tiny hand-made image, and that grabbing or saving a screen image
 * reports failure when it cannot be done.
 */
#include "ui/screen_capture.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vh::ui {
namespace {

TEST(ScreenCapture, CountsAndRefusals)
{
    ScreenPixels p { 2, 2, { 0xff000000, 0xffffffff, 0xff808080, 0xff101010 } };
    // Of the grey levels 0, 255, 128 and 16, two are below 110, and three differ from 255 by more
    // than 10.
    EXPECT_EQ(p.count_darker_than(110), 2);
    EXPECT_EQ(p.count_unlike(255, 10), 3);
    EXPECT_EQ(p.at(1, 1), 0xff101010u);

    test::TestApp t; // headless windows are not on any screen
    auto h = t.open_scene([](Window&) { return AnyElement(); }, { 50, 50 });
    (void)h;
    EXPECT_FALSE(grab_shown_window({ { 0, 0 }, { 10, 10 } }));
    // The parent folder does not exist, so the file cannot be created.
    auto missing = std::filesystem::temp_directory_path() / "no-such-folder-vh" / "shot.png";
    EXPECT_FALSE(save_screen_png(missing.string()));
}

} // namespace
} // namespace vh::ui
