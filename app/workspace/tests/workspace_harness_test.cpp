// The workspace in the real program against the reference server: the update chip following a signed release
// from the check to "Restart to update" (with the updater's toasts), and a missing release ending in
// "Update check failed" with "Retry".
#include "app/palette/palette_item.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/tests/harness_steps.h"
#include "app/workspace/update_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace vh::app::harness_steps;

namespace {

// WCAG's contrast ratio of two sRGB colours.
double contrast(ui::test::Pixel a, ui::test::Pixel b)
{
    auto luminance = [](ui::test::Pixel p) {
        auto lin = [](uint8_t v) {
            double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
    };
    double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The strongest contrast between the label's pixels and the chip's own background (its left edge, clear of the
// icon), as drawn in the window.
double chip_label_contrast(AppHarness& h, std::string_view label)
{
    auto chip = h.find_id(std::string(update_chip_id));
    auto text = h.find_text(label);
    if (!chip || !text)
        return 0;
    ui::test::Image frame = h.test_app().capture_frame(h.window());
    ui::test::Pixel background = frame.at(int(chip->origin.x + 4), int(chip->center().y));
    double best = 1;
    for (int y = int(text->top()); y < int(text->bottom()); ++y)
        for (int x = int(text->left()); x < int(text->right()); ++x)
            best = std::max(best, contrast(frame.at(x, y), background));
    return best;
}

void check_for_updates_from_the_palette(AppHarness& h)
{
    // The palette's "Check for Updates..." command.
    auto& targets = h.app().global<PaletteTargets>();
    ASSERT_TRUE(targets.check_for_updates);
    targets.check_for_updates(h.app());
}

} // namespace

TEST(WorkspaceJourney, UpdateChipFollowsASignedReleaseToRestart)
{
    AppHarness h;
    TestPublisher publisher;
    ASSERT_FALSE(publisher.publish(h).empty());
    use_test_updater(h, publisher);
    EXPECT_FALSE(h.find_id(std::string(update_chip_id)).has_value()); // idle: no chip

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Update available") && h.find_id(std::string(update_chip_id)); }, 30s,
                             "the chip offering the release"));
    EXPECT_TRUE(h.wait_until([&] { return drawn(h, "Version 0.1.4 is ready"); }, 10s,
                             "the update toast"));
    h.screenshot("workspace-update-available");

    h.click_id(std::string(update_chip_id));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Restart to update"); }, 60s, "the installed update"));
    EXPECT_TRUE(h.wait_until([&] { return drawn(h, "Updated to version: 0.1.4") && drawn(h, "Restart"); }, 10s,
                             "the installed toast"));
    EXPECT_TRUE(drawn(h, "View Notes"));
    EXPECT_NE(file_text(publisher.install / "vornhale").find("new"), std::string::npos);
    h.screenshot("workspace-restart-to-update");
}

TEST(WorkspaceJourney, AMissingReleaseEndsInUpdateCheckFailedWithRetry)
{
    AppHarness h;
    TestPublisher publisher;
    std::filesystem::remove_all(publisher.releases(h));
    use_test_updater(h, publisher);

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Update failed"); }, 30s, "the failed chip"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Update check failed") && drawn(h, "Retry"); }, 30s,
                             "the failure toast"));
    // The pointer rests on the toast on its way to "Retry", which holds the toast's 5 s countdown: a busy machine
    // can spend that long on the screenshot.
    auto toast = h.find_text("Update check failed");
    ASSERT_TRUE(toast.has_value());
    h.hover_at(toast->center());
    EXPECT_TRUE(drawn(h, "Could not reach the update server"));
    h.screenshot("workspace-update-failed");
    // "Retry" checks again: still nothing there, so the same failure comes back.
    ASSERT_TRUE(drawn(h, "Retry"));
    h.click_text("Retry");
    EXPECT_TRUE(h.wait_until([&] { return drawn(h, "Update check failed"); }, 30s, "the retried check"));
}

TEST(WorkspaceJourney, ATamperedManifestEndsInUpdateFailedAndInstallsNothing)
{
    AppHarness h;
    TestPublisher publisher;
    std::string manifest = publisher.publish(h);
    ASSERT_FALSE(manifest.empty());
    // The manifest changes after signing: its signature no longer matches.
    size_t at = manifest.find("0.1.4");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, 5, "0.1.5");
    std::ofstream(publisher.releases(h) / "update-manifest.json", std::ios::trunc) << manifest;
    use_test_updater(h, publisher);

    check_for_updates_from_the_palette(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Update failed"); }, 30s, "the failed chip"));
    EXPECT_FALSE(drawn(h, "Update available"));
    h.screenshot("workspace-update-tampered");
    // The failed chip reads as a button that acts, in both themes: its label is no muted grey on the pill's grey.
    for (auto [appearance, name] : { std::pair(ui::Appearance::Dark, "dark"), std::pair(ui::Appearance::Light, "light") }) {
        SCOPED_TRACE(name);
        h.set_appearance(appearance);
        h.pump_for(std::chrono::milliseconds(300));
        EXPECT_GE(chip_label_contrast(h, "Update failed"), 7.0);
        h.screenshot(std::string("workspace-update-failed-chip-") + name);
    }
    EXPECT_NE(file_text(publisher.install / "vornhale").find("old"), std::string::npos);
}
