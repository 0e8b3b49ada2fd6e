#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Bidirectional levels and visual order for views that place text on their own grid (the
// editor's cells) instead of through a laid-out line.
namespace vorn::render {

/// The resolved embedding levels of one line's chars under a left-to-right paragraph, one per
/// char; empty when nothing in the line can run right to left (no R or AL char, no
/// right-to-left embedding, override or isolate), so callers skip the reordering.
std::vector<std::uint8_t> bidi_levels_ltr(std::span<const char32_t> chars);

/// The visual order of items with the given levels: entry k is the index of the item shown
/// k-th from the left (every run of a level or more reversed, from the highest level down).
std::vector<std::uint32_t> bidi_visual_order(std::span<const std::uint8_t> levels);

} // namespace vorn::render
