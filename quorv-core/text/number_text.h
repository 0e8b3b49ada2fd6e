#pragma once

#include <string>

namespace quorv::core {

/// Appends the shortest decimal digits that read back to the same double, laid out without an
/// exponent ("0.0000001", "1000000000000000000000", "-2.5"); zero of either sign is "0".
/// Non-finite values come out as "inf", "-inf" or "nan": callers with their own forms for
/// those write them first.
void append_shortest_decimal(double value, std::string& out);

} // namespace quorv::core
