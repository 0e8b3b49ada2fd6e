#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace quorv {

/// Converts a real number to an integer type the way every saturating conversion of the program
/// does: the fraction is cut off, values beyond the type's range give its smallest or largest
/// value, and NaN gives 0. A plain cast of such values is undefined behaviour.
template <std::integral T>
constexpr T saturating_cast(double value)
{
    if (std::isnan(value))
        return 0;
    // The limits as doubles; converting the largest 64-bit values rounds them up, so compare
    // with >= to stay below the first value that does not fit.
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    if (value >= high)
        return std::numeric_limits<T>::max();
    if (value <= low)
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

} // namespace quorv
