/*
 * Checks version ordering with a table of pairs, each compared in both directions, and checks
 * splitting on its own. The table mixes well-formed versions with odd input such as letters,
 * spaces and very long numbers.
 */
#include "quorv-config/version.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

TEST(Version, OrdersCoresAndPreReleases)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        int expected;
    };
    // Thirty and twenty-nine nines do not fit a 64-bit integer, so the pair passes only if digits
    // are compared as text.
    const std::string long_a = "1." + std::string(30, '9');
    const std::string long_b = "1." + std::string(29, '9');
    const Case cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.2", "1.02", 0},
        {"1.10", "1.9", 1},
        {"1.2.x", "1.2.0", 0},
        {"V2.0", "1.0", -1},
        {"1.0.0", "1.0.0-beta", 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-beta.11", "1.0.0-beta.2", 1},
        {"1.0.0+build.5", "1.0.0", 0},
        {"1.0.0-rc+x", "1.0.0-rc", 0},
        {"1. 3 .0", "1.3", 0},
        {"1.0- 3", "1.0-4", 1},
        {"1.0-", "1.0", -1},
        {"1.0-", "1.0-0", 1},
        {long_a, long_b, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        const std::strong_ordering order = version_compare(c.a, c.b);
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.expected);
        // Swapping the arguments must flip the sign, which catches rules applied to one side only.
        const std::strong_ordering reverse = version_compare(c.b, c.a);
        EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.expected);
    }
}

TEST(Version, SplitsAtFirstDashAfterDroppingBuild)
{
    // Dropping "+b-2" first leaves "2.1-rc.1-x"; the split is at the first dash, so the later one
    // stays in the pre-release.
    const VersionParts parts = version_split("2.1-rc.1-x+b-2");
    EXPECT_EQ(parts.core, "2.1");
    EXPECT_EQ(parts.pre_release, "rc.1-x");
    EXPECT_EQ(version_split("2.1").pre_release, std::nullopt);
    EXPECT_EQ(version_split("2.1-").pre_release, "");
}

} // namespace
} // namespace quorv::config
