#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Display columns on the monospaced grid: tabs, wide East Asian chars and emoji sequences.
namespace quorv::core {

using OptChar = std::optional<char32_t>;

/// U+2190..U+2BFF and U+1F000..U+1FAFF.
bool emoji_in_pictographic_blocks(char32_t c);
/// Chars with default emoji presentation.
bool emoji_presentation(char32_t c);
/// Skin-tone modifiers, VS16, CANCEL TAG and the emoji-presentation set.
bool emoji_zwj_joinable(char32_t c);
/// True when `c` continues the emoji sequence that `p` (and `pp`) started.
bool emoji_continues_sequence(OptChar pp, OptChar p, char32_t c);
/// Columns `c` adds after `p` and `pp` (0, 1 or its base width).
unsigned char_width_in_sequence(OptChar pp, OptChar p, char32_t c);

/// Column after the first `n` chars of the view.
std::uint64_t slice_display_column(const RopeSlice& view, std::uint64_t n, std::uint64_t tab);
/// The char index whose boundary is nearest to column `x`.
std::uint64_t slice_char_at_column(const RopeSlice& view, std::uint64_t x, std::uint64_t tab);
/// (char index in the line, width) of inline hints, sorted by index.
using HintWidths = std::span<const std::pair<std::uint64_t, std::uint64_t>>;
std::uint64_t slice_display_column_with_hints(const RopeSlice& view, std::uint64_t n,
                                              std::uint64_t tab, HintWidths hints);
std::uint64_t chars_display_width(std::span<const char32_t> chars, std::uint64_t tab);
/// The column before each char, then the end column.
std::vector<std::uint64_t> chars_column_offsets(std::span<const char32_t> chars, std::uint64_t tab);
/// Columns of the text's first char plus the chars that continue its sequence.
std::uint64_t cluster_display_width(std::string_view text, std::uint64_t column, std::uint64_t tab);

/// The chars of a line between two display columns.
struct LineColumnSpan {
    LineIndex line;
    CharIndex start;
    CharIndex end;
    /// The line's columns end before the start column.
    bool short_line = false;
};
void line_column_span(const DocText& text, LineIndex line, std::uint64_t start_column,
                      std::uint64_t end_column, bool to_line_end, std::uint64_t tab,
                      std::vector<LineColumnSpan>& out);

} // namespace quorv::core
