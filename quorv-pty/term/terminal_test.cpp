#include "quorv-pty/term/terminal.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

TEST(Terminal, ZeroSizeIsOneByOne)
{
    const auto t = term_new(0, 0, 10);
    EXPECT_EQ(t.cols, 1U);
    EXPECT_EQ(t.rows, 1U);
}

} // namespace
} // namespace quorv::pty
