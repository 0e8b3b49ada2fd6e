#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorv::core {

/// Appends the shortest decimal digits that read back to the same double, laid out without an
/// exponent ("0.0000001", "1000000000000000000000", "-2.5"); zero of either sign is "0".
/// Non-finite values come out as "inf", "-inf" or "nan": callers with their own forms for
/// those write them first.
void append_shortest_decimal(double value, std::string& out);

/// The value of a hexadecimal digit (either case); none for any other char.
constexpr std::optional<std::uint32_t> hex_digit_value(char32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

} // namespace quorv::core
