#pragma once

#include "quorv-search/matcher.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::search {

/// A replacement text with its escapes resolved, except the group references, which still
/// stand in the text as a backslash and a digit at the recorded byte offsets.
struct ReplacementTemplate {
    struct GroupReference {
        std::size_t offset = 0;
        std::uint8_t group = 0;

        friend bool operator==(const GroupReference&, const GroupReference&) = default;
    };
    std::string text;
    std::vector<GroupReference> references;
};

/// "\\" a backslash, "\n" the line ending, "\t" a tab, "\0" to "\9" a group reference; any
/// other backslash stays as written. Never fails.
ReplacementTemplate parse_replacement_template(std::string_view replacement,
                                               std::string_view line_ending);

/// The template filled in from the match [start, end) of `text`, or none when the matcher no
/// longer finds exactly that match there. A group the match did not take part in gives
/// nothing; a group number the pattern does not have keeps its reference text.
std::optional<std::string> matcher_expand_replacement(const SearchMatcher& matcher,
                                                      std::string_view text, std::size_t start,
                                                      std::size_t end,
                                                      const ReplacementTemplate& tpl);

} // namespace quorv::search
