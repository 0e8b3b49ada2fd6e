/*
 * Proves at compile time that different units do not mix, and at run time that arithmetic and
 * ordering work within one unit.
 */
#include "quorv-core/units.h"

#include <gtest/gtest.h>

namespace quorv {
namespace {

// An invalid expression makes the concept false and is no compile error, so the assertions below
// can test for it.
template <typename A, typename B>
concept Addable = requires(A a, B b) { a + b; };

template <typename A, typename B>
concept Comparable = requires(A a, B b) { a < b; };

// Mixing units must not compile; that is the point of having them.
static_assert(Addable<CharIndex, CharIndex>);
static_assert(!Addable<CharIndex, ByteOffset>);
static_assert(!Addable<ByteOffset, Utf16Offset>);
static_assert(!Addable<DisplayColumn, std::size_t>);
static_assert(!Comparable<LineIndex, CharIndex>);
static_assert(!std::is_convertible_v<std::size_t, CharIndex>);

TEST(Units, ArithmeticStaysInItsUnit)
{
    CharIndex a(3);
    a += CharIndex(4);
    EXPECT_EQ(a, CharIndex(7));
    EXPECT_EQ((a - CharIndex(2)).value(), 5u);
    EXPECT_LT(LineIndex(1), LineIndex(2));
}

} // namespace
} // namespace quorv
