#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-core/units.h"
#include "quorv-lsp/client/values.h"

#include <cstdint>
#include <optional>
#include <utility>

// The editor addresses text by character index; a server by line and a column whose unit is
// the position encoding it chose. Conversions clamp what a lenient reading allows and keep
// line breaks out of every line's columns.

namespace quorv::lsp {

enum class PositionEncoding : std::uint8_t {
    /// Columns count Unicode scalar values.
    Utf32 = 0,
    /// Columns count UTF-16 code units (2 for a character outside the BMP).
    Utf16 = 1,
};

/// A line past the text gives the end of the text; a column past its line's content gives the
/// line's content end, before its break.
CharIndex lsp_position_to_offset(PositionEncoding encoding, const core::Rope& rope,
                                 std::uint64_t line, std::uint64_t character);

/// None when the end precedes the start (as sent, or after clamping).
std::optional<std::pair<CharIndex, CharIndex>>
lsp_range_to_char_range(const core::Rope& rope, const LspRange& range, PositionEncoding encoding);

/// None past the end of the text and between the CR and LF of a CRLF pair.
std::optional<LspPosition> offset_to_lsp_position(const core::Rope& rope, CharIndex offset,
                                                  PositionEncoding encoding);

/// A range in another encoding; none when refused as `lsp_range_to_char_range` refuses.
std::optional<LspRange> lsp_range_reencode(const LspRange& range, PositionEncoding from,
                                           const core::Rope& rope, PositionEncoding to);

} // namespace quorv::lsp
