/*
 * Checks which schemes a followed redirect may use for a given URL; the upper-case HTTPS row shows
 * that the scheme is matched without regard to case.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(RedirectSchemes, HttpsNeverFallsBackToClearText)
{
    struct Case {
        const char* url;
        std::string_view allowed;
    };
    const Case cases[] = {
        { "https://github.com/owner/repo/releases/download/v1/x.tar.gz", "https" },
        { "HTTPS://example.com/x", "https" },
        { "http://127.0.0.1:8080/releases/download/x", "http,https" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(allowed_redirect_protocols(c.url), c.allowed);
    }
}
