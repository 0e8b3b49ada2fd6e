#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace quorv::config {

/// A version text taken apart: the core before the first "-" and the pre-release after it;
/// a build suffix from the first "+" on is dropped. A trailing "-" gives an empty pre-release.
struct VersionParts {
    std::string_view core;
    std::optional<std::string_view> pre_release;
};

VersionParts version_split(std::string_view text);

/// Orders dotted versions with an optional pre-release, accepting any text: core components
/// that are not digits count as 0, missing ones as 0, numbers of any length compare exactly,
/// and a pre-release sorts below the same core without one.
std::strong_ordering version_compare(std::string_view a, std::string_view b);

} // namespace quorv::config
