// The application phase: only a real change notifies, and a missing phase counts as 0.
#include "app/context/app_phase.h"
#include "app/shell/root.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

TEST(AppPhase, OnlyARealChangeNotifies)
{
    // An empty `installed` means no AppPhase global at all, which is not the same as one holding
    // 0.
    struct Case {
        const char* name;
        std::optional<uint8_t> installed;
        uint8_t set;
        int notices;
        uint8_t after;
    };
    // The first row shows the rule for a missing phase: it reads as 0, so setting 0 gives no
    // notice, while setting 1 gives one.
    const Case cases[] = {
        { "absent to 0 is no change", std::nullopt, 0, 0, 0 },
        { "absent to 1", std::nullopt, 1, 1, 1 },
        { "same value", 2, 2, 0, 2 },
        { "1 to 2", 1, 2, 1, 2 },
        { "2 to 0 (lock)", 2, 0, 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        if (c.installed)
            t->set_global(AppPhase { *c.installed });
        // Counting starts after the starting phase is installed, so that step adds no notice.
        // `sub` must stay in scope for the observer to stay active.
        int notices = 0;
        auto sub = t->observe_global<AppPhase>([&](ui::App&) { ++notices; });
        t->update([&](ui::App& app) { set_app_phase(app, c.set); });
        t.run_until_parked();
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(app_phase(t.app()), c.after);
    }
}

TEST(AppPhase, RemSizeOfEachPreset)
{
    // The presets are passed as raw numbers: 0 is small, 1 default and 2 large.
    EXPECT_EQ(rem_for_font_size_preset(0), 14);
    EXPECT_EQ(rem_for_font_size_preset(1), 16);
    EXPECT_EQ(rem_for_font_size_preset(2), 18);
}

} // namespace
