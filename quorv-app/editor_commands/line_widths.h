#pragma once

#include <cstdint>
#include <string_view>

// The horizontal scroll extent of the editor: the widest visible line, each line measured at
// most once per document version.
namespace quorv::app {

struct WindowState;

/// Only this many chars of a line are laid out; a longer line shows a notice after them.
inline constexpr std::uint64_t k_line_layout_chars = 10'000;
/// The cache is emptied when it holds more entries than this.
inline constexpr std::size_t k_line_width_cache_limit = 8'192;

/// Display columns of at most the first `count` chars of `text`: tabs stop at multiples of
/// `tab_width`, printable ASCII takes 1, other chars their width in their sequence.
std::uint64_t line_display_columns(std::string_view text, std::uint64_t count,
                                   std::uint64_t tab_width);

/// The pixels the active document's visible lines reach beyond the view; 0 without a
/// document and with soft wrap on. Line widths are kept for the document's version: an edit
/// drops only the widths of the lines from the first changed one on.
float editor_horizontal_extent(WindowState& window);

} // namespace quorv::app
