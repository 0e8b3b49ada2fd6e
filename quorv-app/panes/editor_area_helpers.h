#pragma once

#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Small computations shared by the views of the editor area (diff and merge gutters, blame
// colouring). Event-loop thread; no window state.
namespace quorv::app {

/// Width of a line-number gutter for numbers up to `largest`: at least two digits of the
/// editor font's character width plus 16 px, rounded to a whole pixel.
float gutter_number_width(float char_width, std::uint64_t largest);

/// The longest run of a line the views copy out: a line longer than this is cut.
inline constexpr std::size_t line_chars_limit = 10'000;

/// Fills `out` with the characters of `line` without its ending, at most `line_chars_limit`;
/// empty for a line past the end of the text.
void line_chars_prefix(const core::DocText& text, std::uint64_t line, std::vector<char32_t>& out);

/// The commit time of one blamed line, or a line not committed yet.
struct BlameTime {
    std::int64_t time = 0;
    bool uncommitted = false;
};

/// The oldest and newest commit time among the committed lines; (0, 0) when there is none.
std::pair<std::int64_t, std::int64_t> blame_time_range(std::span<const BlameTime> entries);

} // namespace quorv::app
