/*
 * Checks the time format and the flash curve with fixed inputs; the window predicates are not
 * exercised here.
 */
#include "quorv-app/commands/status_texts.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(StatusTexts, MediaTimesRoundToWholeSeconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // The first two cases sit on either side of a carry: 59.5 rounds up into a new minute, while
    // 3599.4 rounds down and stays below the hour form.
    const std::vector<Case> cases{
        {59.5, "01:00"},
        {3599.4, "59:59"},
        {3600, "1:00:00"},
        {3723, "1:02:03"},
        {187, "03:07"},
        {-1, "00:00"},
        {0, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_media_time(c.seconds), c.text);
    }
}

TEST(StatusTexts, FlashFadesAtBothEndsWithinHalfItsDuration)
{
    // 0.2 s: half the time fading in, half fading out.
    EXPECT_FLOAT_EQ(flash_envelope(0, 0.2), 0);
    // Progress 0.25 over a fade share of 0.5 is halfway in, and smoothstep(0.5) is 0.5.
    EXPECT_FLOAT_EQ(flash_envelope(0.05, 0.2), 0.5F);
    EXPECT_FLOAT_EQ(flash_envelope(0.1, 0.2), 1);
    EXPECT_FLOAT_EQ(flash_envelope(0.15, 0.2), 0.5F);
    EXPECT_FLOAT_EQ(flash_envelope(0.2, 0.2), 0);
    // 2 s: 0.16 s at each end, full in between.
    EXPECT_FLOAT_EQ(flash_envelope(0.08, 2), 0.5F);
    EXPECT_FLOAT_EQ(flash_envelope(1, 2), 1);
    EXPECT_FLOAT_EQ(flash_envelope(2 - 0.08, 2), 0.5F);
    // An elapsed time past the end is clamped to full progress, so the flash stays dark.
    EXPECT_FLOAT_EQ(flash_envelope(3, 2), 0);
}

} // namespace
} // namespace quorv::app
