/*
 * Compares tables of doubles with their exact decimal text, and tables of chars with their hex
 * digit values. The largest double is also read back to show that no precision is lost.
 */
#include "quorv-core/text/number_text.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TEST(NumberText, ShortestDigitsWithoutExponent)
{
    // The smallest double, 5e-324, puts the point at -323, hence 323 zeros before its digit.
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
        {-2.5e-3, "-0.0025"},
        {1e21, "1000000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        // The mark in front shows that the function appends and keeps what the string held.
        std::string out = ">";
        append_shortest_decimal(c.value, out);
        EXPECT_EQ(out, ">" + c.text) << c.text;
    }
    std::string out;
    append_shortest_decimal(std::numeric_limits<double>::max(), out);
    // The exponent is 308, so 17 digits are filled up with zeros to 309.
    EXPECT_EQ(out.size(), 309u);
    EXPECT_TRUE(out.starts_with("17976931348623157"));
    EXPECT_EQ(std::stod(out), std::numeric_limits<double>::max());
}

TEST(NumberText, HexDigitValues)
{
    // Includes the direct neighbours of the digit and letter ranges, such as '/' and ':'. The last
    // value ends in the byte 0x30, so it would pass for '0' if the char were narrowed to 8 bits.
    const struct {
        char32_t c;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {U'0', 0},
        {U'9', 9},
        {U'a', 10},
        {U'f', 15},
        {U'A', 10},
        {U'F', 15},
        {U'g', std::nullopt},
        {U'G', std::nullopt},
        {U'/', std::nullopt},
        {U':', std::nullopt},
        {U'@', std::nullopt},
        {U'`', std::nullopt},
        {U'\uFF10', std::nullopt},
        {char32_t(0xFFFFFF30), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex_digit_value(c.c), c.value) << std::uint32_t(c.c);
}

} // namespace
} // namespace quorv::core
