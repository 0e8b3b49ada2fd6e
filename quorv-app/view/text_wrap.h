#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace quorv::app {

/// The advance width of a piece of text in the caller's font.
using MeasureText = std::function<float(std::string_view)>;

/// Breaks one paragraph (no line breaks) of interface text into lines no wider than
/// `max_width`, by a greedy fill over tokens: a run of printable ASCII without the space is one
/// token, every other code point is a token of its own, so CJK text breaks anywhere and words
/// with accented letters can break beside them. Widths are sums of measured tokens. A broken
/// line loses its trailing white space and the white space token that broke it; a token wider
/// than the line is split by characters while at least one character fits. The last line keeps
/// its trailing spaces; an empty paragraph gives one empty line. The lines are slices of
/// `paragraph`; the result is never empty.
std::vector<std::string_view> wrap_lines(std::string_view paragraph, float max_width,
                                         const MeasureText& measure);

} // namespace quorv::app
