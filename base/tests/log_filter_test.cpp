/*
 * Runs filter texts through `parse` and then asks `enabled` about one level and target per row.
 * The rows pin that a directive for a target beats the bare level, that a longer target beats its
 * own prefix, and that a bare level covers targets no directive names. A second test pins texts
 * that must fail to parse.
 */
#include "base/log_filter.h"

#include <gtest/gtest.h>

using namespace vh;
using log::Level;

TEST(LogFilter, Directives)
{
    struct Case {
        const char* filter;
        Level level;
        const char* target;
        bool enabled;
    };
    // Targets match by whole `::` segments: `vornhale_core::ssh` is not under `vornhale`, so the
    // bare `warn` decides and Info stays off. An empty filter parses, yet disables even Error.
    const Case cases[] = {
        { "vornhale=info,terminal_ui=info,warn", Level::Info, "vornhale", true },
        { "vornhale=info,terminal_ui=info,warn", Level::Info, "vornhale::sync", true },
        { "vornhale=info,terminal_ui=info,warn", Level::Debug, "vornhale::sync", false },
        { "vornhale=info,terminal_ui=info,warn", Level::Info, "vornhale_core::ssh", false },
        { "vornhale=info,terminal_ui=info,warn", Level::Warn, "libssh", true },
        { "vornhale=info,terminal_ui=info,warn", Level::Info, "terminal_ui::view", true },
        { "vornhale=debug,vornhale::sync=error", Level::Warn, "vornhale::sync", false },
        { "vornhale=debug,vornhale::sync=error", Level::Debug, "vornhale::http", true },
        { "vornhale=off,info", Level::Error, "vornhale", false },
        { "vornhale=Off,info", Level::Error, "vornhale", false },
        { "Off", Level::Error, "anything", false },
        { "vornhale::main=info", Level::Info, "vornhale::services::sentry", false },
        { "vornhale::main=info", Level::Info, "vornhale::main", true },
        { "WARN", Level::Warn, "libssh", true },
        { " vornhale = debug , error ", Level::Debug, "vornhale::x", true },
        { "trace", Level::Trace, "anything", true },
        { "", Level::Error, "anything", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.target);
        auto f = log::Filter::parse(c.filter);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->enabled(c.level, c.target), c.enabled);
    }
}

TEST(LogFilter, RejectsBadLevel)
{
    // An unknown level name or an empty target before `=` fails the whole parse.
    EXPECT_FALSE(log::Filter::parse("vornhale=loud").has_value());
    EXPECT_FALSE(log::Filter::parse("=info").has_value());
}
