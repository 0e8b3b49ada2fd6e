/*
 * Writes a double as plain decimal text. std::to_chars finds the shortest digits in scientific
 * form; the code then strips sign, point and exponent and sets the point anew, filling with zeros.
 */
#include "quorv-core/text/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quorv::core {

void append_shortest_decimal(double value, std::string& out)
{
    if (value == 0) {
        out += '0';
        return;
    }
    // The longest shortest form has 24 chars, as in -2.2250738585072014e-308.
    std::array<char, 32> buffer;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific);
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // These forms have no exponent to parse, so they must leave here.
    if (!std::isfinite(value)) {
        out += text;
        return;
    }
    if (text.starts_with('-')) {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    // std::to_chars writes "e+21", but std::from_chars accepts no plus sign.
    if (exponent_text.starts_with('+'))
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // digits = d0 d1 d2 ... with the point after d0, scaled by 10^exponent.
    const auto digit_count = static_cast<int>(digits.size());
    // The number of digits before the point: 1.23456e+02 gives 3 and "123.456", 2.5e-03 gives -2
    // and "0.0025", 1e+21 gives 22 and adds 21 zeros.
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= digit_count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - digit_count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
}

} // namespace quorv::core
