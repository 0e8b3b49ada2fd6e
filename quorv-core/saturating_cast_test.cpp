/*
 * Checks saturating conversions with NaN, infinities, fractions and values just inside or outside
 * a type's range.
 */
#include "quorv-core/saturating_cast.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace quorv {
namespace {

TEST(SaturatingCast, CutsTheFractionAndClampsAtTheTypesEnds)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturating_cast<std::uint64_t>(nan), 0U);
    EXPECT_EQ(saturating_cast<std::int32_t>(nan), 0);
    EXPECT_EQ(saturating_cast<std::uint64_t>(2.9), 2U);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
    // Zero is the smallest unsigned value, so negative numbers stop there instead of wrapping
    // around.
    EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0), 0U);
    EXPECT_EQ(saturating_cast<std::uint64_t>(-inf), 0U);
    EXPECT_EQ(saturating_cast<std::uint64_t>(inf), std::numeric_limits<std::uint64_t>::max());
    // This double is 2^64, one past the largest 64-bit value and also what that largest value
    // rounds up to as a double.
    EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_cast<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255U);
    // Cutting comes out as 254 where rounding would give 255.
    EXPECT_EQ(saturating_cast<std::uint8_t>(254.99), 254U);
    // The largest double below 2^63 still converts exactly.
    EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854774784.0), 9223372036854774784LL);
}

} // namespace
} // namespace quorv
