// The account picture in the real set-up: fetched once into the data folder's avatar cache, and drawn from there at
// the next start even when the server cannot be reached.
#include "app/accounts/avatar_cache.h"
#include "app/accounts/session_manager.h"
#include "app/context/app_phase.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "devserver/testing/dev_server_process.h"
#include "ui/test/image.h"
#include "ui/test/test_app.h"
#include "vornhale_core/crypto/digest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

// A 16 × 16 PNG of one colour, as the server would hold an uploaded picture.
std::string solid_png(ui::test::Pixel colour)
{
    ui::test::Image image { 16, 16, std::vector<ui::test::Pixel>(256, colour) };
    auto path = std::filesystem::temp_directory_path() / ("vh-avatar-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(image.save_png(path.string()));
    std::string bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

// The colour at the middle of the drawn avatar picture; none while no picture is drawn.
std::optional<ui::test::Pixel> avatar_centre(AppHarness& h)
{
    auto bounds = h.find_id("avatar-cache");
    if (!bounds)
        return std::nullopt;
    auto frame = h.test_app().capture_frame(h.window());
    auto centre = bounds->center();
    return frame.at(int(centre.x), int(centre.y));
}

} // namespace

TEST(AvatarJourney, ThePictureIsCachedOnDiskAndDrawnOfflineAtTheNextStart)
{
    const ui::test::Pixel orange { 240, 120, 20, 255 };
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "ava"));
    std::string png = solid_png(orange);
    ASSERT_TRUE(h.server()->set_avatar("ava", "ava.png", std::vector<uint8_t>(png.begin(), png.end())).has_value());

    // The next start's first sync brings the profile with the picture's name; the picture is fetched once into the
    // data folder.
    auto cached = h.data_dir() / "avatars" / (core::sha256_hex(core::as_bytes(std::string_view("ava.png"))) + ".png");
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the password field focused"));
    h.type(journey_password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "the workspace"));
    ASSERT_TRUE(h.wait_until([&] { return std::filesystem::exists(cached); }, 30s, "the picture in the avatar cache"));
    EXPECT_EQ(read_file(cached), png);

    // Offline at the next start, the unlock screen draws the cached picture.
    h.server()->stop();
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen offline"));
    EXPECT_TRUE(h.wait_until(
        [&] {
            auto pixel = avatar_centre(h);
            return pixel && ui::test::near(*pixel, orange, 8);
        },
        20s, "the cached picture drawn"));
    h.screenshot("avatar-offline-unlock-dark");
}
