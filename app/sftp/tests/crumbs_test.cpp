#include "app/sftp/crumbs.h"

#include <gtest/gtest.h>

using namespace vh::app;

TEST(SftpCrumbs, Fitting)
{
    // A rem of 16 px: separators 12 px, the overflow item 20 px, the last crumb costed at 80 px at most.
    const CrumbMetrics metrics { 12, 20, 80 };
    const std::vector<float> widths { 40, 60, 60, 60, 100 };
    struct Case {
        const char* name;
        std::optional<float> available;
        CrumbFit fit;
    };
    const Case cases[] = {
        { "not measured yet", std::nullopt, { true, false, 0 } },
        { "everything fits", 368, { true, false, 0 } },
        { "one short", 367, { false, true, 2 } },       // hides crumb 1 only: 40+20+120+80+48 = 308
        { "hides two", 300, { false, true, 3 } },        // 40+20+60+80+36 = 236
        { "keeps only the last", 200, { false, true, 4 } }, // 40+20+80+24 = 164
        { "drops the first", 150, { false, false, 4 } },    // 20+80+12 = 112
        { "nothing fits", 50, { false, false, 4 } },
        { "negative width", -10, { false, false, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = fit_crumbs(widths, metrics, c.available);
        EXPECT_EQ(fit.all, c.fit.all);
        if (!c.fit.all) {
            EXPECT_EQ(fit.keep_first, c.fit.keep_first);
            EXPECT_EQ(fit.first_after, c.fit.first_after);
        }
    }
    EXPECT_TRUE(fit_crumbs({ 500 }, metrics, 10.0f).all); // one crumb is always shown whole
    // With a wide first crumb, dropping it and as few of the next as fit.
    auto fit = fit_crumbs({ 300, 30, 30, 50 }, metrics, 160);
    EXPECT_FALSE(fit.keep_first);
    EXPECT_EQ(fit.first_after, 2u); // j = 1 costs 20+60+50+36 = 166 > 160; j = 2 costs 20+30+50+24 = 124
}
