#pragma once

#include "quorv-syntax/definition/rules.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorv::syntax {

/// One entry of the scanner's mode stack.
struct ModeFrame {
    enum class Kind : std::uint8_t {
        Plain,
        Embed
    };
    Kind kind = Kind::Plain;
    /// The language of an embedded region.
    std::string language{};
    bool delim_line = false;
    /// The embedded region's last emitted range was a string, escape or comment.
    bool literal = false;
    RuleKind region_kind = RuleKind::Text;
    /// Empty for none.
    std::string delimiter{};
    std::uint16_t mode = 0;
    /// Open rules not yet closed, saturating.
    std::uint16_t open_count = 0;

    friend auto operator<=>(const ModeFrame&, const ModeFrame&) = default;
};

using ModeStack = std::vector<ModeFrame>;

/// Mode stacks seen at line starts, interned so that a line's state is a 4-byte id (its
/// position + 1; 0 is the stack holding only the bottom frame).
struct ScannerCache {
    static constexpr std::size_t stack_limit = 4096;
    std::vector<ModeStack> stacks;
    std::map<ModeStack, std::uint32_t> index;
};

} // namespace quorv::syntax
