#pragma once

#include "quorv-core/text/rope.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// A position as (line, column in chars).
struct TextPosition {
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

/// No token covers the position.
inline constexpr std::uint8_t token_kind_none = 255;

/// The token kind at each position (in the order given; `token_kind_none` where no token
/// covers it or the line lies past the end), read from a highlighter made for this call in
/// the language with this id, independent of any document's own. Text inside strings reads as
/// a string. Lines are highlighted in position order, each line's tokens fetched once; far
/// lines are highlighted in a small window rather than from the top.
std::vector<std::uint8_t> token_kinds_at(const core::Rope& text, std::string_view language_id,
                                         std::span<const TextPosition> positions);

} // namespace quorv::editor
