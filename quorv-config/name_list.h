#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quorv::config {

/// Splits a comma-separated list of names such as a font-family setting: each piece is
/// trimmed, one pair of surrounding double (or else single) quotes is removed and the rest
/// trimmed again, and empty pieces are dropped. A comma always splits, even inside quotes.
/// The items are slices of `text`.
std::vector<std::string_view> split_name_list(std::optional<std::string_view> text);

} // namespace quorv::config
