#include "app/actions/list_filters.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(ListFilters, NewKnownHostsKeepRepeatsOfUnknownHosts)
{
    LocalKnownHost a { "web", 22, "ssh-ed25519", "SHA256:a" };
    LocalKnownHost b { "db", 22, "ssh-ed25519", "SHA256:b" };
    LocalKnownHost b_other_port { "db", 2222, "ssh-ed25519", "SHA256:b" };
    auto kept = new_known_hosts({ a, a, b, b_other_port }, { known_host_key("db", 22, "ssh-ed25519", "SHA256:b") });
    EXPECT_EQ(kept, (std::vector<LocalKnownHost> { a, a, b_other_port }));
    // The parts are separated, so "ab" + "c" is not "a" + "bc".
    EXPECT_NE(known_host_key("ab", 22, "c", "d"), known_host_key("a", 22, "bc", "d"));
}
