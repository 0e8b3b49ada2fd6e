#include "quorv-app/app/frame_update.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(Fling, AThousandPixelsPerSecondStopAfterAboutOneAndAHalfSeconds)
{
    EXPECT_FALSE(fling_has_stopped(1000, 1496));
    EXPECT_TRUE(fling_has_stopped(1000, 1497));
    EXPECT_DOUBLE_EQ(fling_distance(1000, 0), 0);
    // The whole glide of 1000 px/s: 1 / -ln 0.998 seconds' worth.
    EXPECT_NEAR(fling_distance(1000, 1e9), 499.5, 0.1);
    EXPECT_NEAR(fling_distance(-1000, 1e9), -499.5, 0.1);
}

} // namespace
} // namespace quorv::app
