/*
 * Tests version parsing, precedence and the decision whether a candidate release replaces the
 * running one. Each test walks a table and traces the current entry, so a failure names its texts.
 * Valid versions go through a helper that aborts on bad text, while the grammar test calls the
 * parser directly because rejection is a result it checks.
 */
#include "auto_update/updater/semver.h"

#include <gtest/gtest.h>

namespace vh::update {
namespace {

// Only for text known to be valid: a typo in a table ends the test program instead of failing one
// row.
SemVer v(std::string_view text) { return SemVer::parse(text).value_or_abort("test versions parse"); }

TEST(SemVer, PrecedenceFollowsSemverOrgExamples)
{
    // semver.org, item 11: each is lower than the next.
    std::vector<std::string_view> chain = { "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                            "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0",
                                            "2.1.0", "2.1.1" };
    // Only neighbours are compared, so a new entry must go in at its ranked place. "beta.2" before
    // "beta.11" catches numeric parts compared as text.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        SCOPED_TRACE(std::string(chain[i]) + " < " + std::string(chain[i + 1]));
        EXPECT_TRUE(precedence(v(chain[i]), v(chain[i + 1])) < 0);
        // The swapped order catches a comparison that answers "less" for every pair.
        EXPECT_TRUE(precedence(v(chain[i + 1]), v(chain[i])) > 0);
    }
    EXPECT_TRUE(precedence(v("1.0.0+20130313144700"), v("1.0.0+exp.sha.5114f85")) == 0);
}

TEST(SemVer, GrammarAndCanonicalText)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    // 18446744073709551615 is the largest 64-bit value; one more must be refused, not wrap to 0.
    // Leading zeros fail in "-01" but pass in "+001".
    std::vector<Case> cases = {
        { "0.1.4", true }, { "1.0.0-0.3.7", true }, { "1.0.0-x.7.z.92", true }, { "1.0.0-x-y-z.--", true },
        { "1.0.0-alpha+001", true }, { "1.0.0+21AF26D3----117B344092BD", true }, { "18446744073709551615.0.0", true },
        { "v0.1.4", false }, { "1.0", false }, { "01.0.0", false }, { "1.0.0-01", false }, { "1.0.0-", false },
        { "1.0.0+", false }, { "1.0.0-a..b", false }, { "1.0.0 ", false }, { "18446744073709551616.0.0", false },
        { "1.0.0-a_b", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = SemVer::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->to_string(), c.text);
        }
    }
}

TEST(SemVer, IsNewerRelease)
{
    struct Case {
        std::string_view current, current_build, candidate, candidate_build;
        bool newer;
    };
    // Build ids decide only between equal versions, and only when both are present: 700-1 beats
    // 669-1, but not with 0.1.2.
    std::vector<Case> cases = {
        { "0.1.3", "669-1", "0.1.3", "700-1", true },
        { "0.1.3", "669-1", "0.1.3", "", false },
        { "0.1.3", "", "0.1.3", "700-1", false },
        { "0.1.3", "669-1", "0.1.3", "669-1", false },
        { "0.1.3", "669-1", "0.1.4", "669-1", true },
        { "0.1.3", "669-1", "0.1.4", "", true },
        { "0.1.3", "669-1", "0.1.3-beta", "700-1", false },
        { "0.1.3", "669-1", "0.1.2", "700-1", false },
        { "0.1.3", "669-1", "0.2.0", "", true },
        { "0.1.3", "669-1", "1.0.0", "", true },
        { "0.1.3-rc.1", "", "0.1.3", "", true },
        { "0.1.3+build.1", "", "0.1.3+build.2", "", true },
        { "0.1.3+build.2", "", "0.1.3+build.10", "", true },
        { "0.1.3+build.2", "", "0.1.3+build", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " over " + std::string(c.current));
        EXPECT_EQ(is_newer_release(v(c.current), c.current_build, v(c.candidate), c.candidate_build), c.newer);
    }
}

} // namespace
} // namespace vh::update
