#pragma once

#include <cstddef>

namespace quorv::config {

// How many entries each list of the state file keeps (the oldest drop off), shared by the
// readers and the writers of those lists.
inline constexpr std::size_t recent_limit = 50;
inline constexpr std::size_t sessions_limit = 10;
inline constexpr std::size_t places_limit = 100;
inline constexpr std::size_t approvals_limit = 50;
inline constexpr std::size_t commit_messages_limit = 50;
inline constexpr std::size_t languages_limit = 5;

/// 2^64 as a double: the first number past the range of an unsigned 64-bit state value.
inline constexpr double two_to_64 = 18446744073709551616.0;

} // namespace quorv::config
