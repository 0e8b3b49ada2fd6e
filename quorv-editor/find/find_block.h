#pragma once

#include "quorv-editor/find/find_scan.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Block scans: the matcher searches whole blocks of text and lines are split out only around
// its matches. Over a large text, blocks of the original file without a match are not even
// counted for line feeds; a later match's line is found from the nearest line checkpoint.
namespace quorv::editor {

/// The first read of original-file bytes; reads double up to the largest block, which is the
/// most the matcher searches between two looks at the clock.
inline constexpr std::uint64_t k_find_first_block = 65'536;
inline constexpr std::uint64_t k_find_largest_block = k_find_check_bytes;
/// Skipped bytes up to this many have their chars counted directly.
inline constexpr std::uint64_t k_find_small_gap = 4'096;
/// Largest read when counting forward from a line checkpoint.
inline constexpr std::uint64_t k_find_resolution_read = 16'384;

/// Where an original-file line starts when its line number is not known yet.
struct OriginalLineStart {
    std::size_t piece = 0;
    /// Offset in the original text (from its base offset).
    std::uint64_t byte = 0;
};

/// (line, char index) of a line start: the known values, or both computed from the recorded
/// original start through the nearest line checkpoint before it.
std::pair<std::uint64_t, std::uint64_t>
find_resolve_line(const core::LargeText& text, std::optional<std::uint64_t> line,
                  std::optional<std::uint64_t> char_index,
                  std::optional<OriginalLineStart> recorded);

/// Both need a matcher that does not match the empty text; they write `slice.out`.
void find_block_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress);
void find_block_scan_rope(FindSlice& slice, const core::Rope& rope, FindProgress progress);

} // namespace quorv::editor
