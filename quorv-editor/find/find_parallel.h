#pragma once

#include "quorv-editor/find/find_scan.h"

#include <cstdint>

// The find over an unedited large text on worker threads: the text from the resume line on is
// cut into segments of whole lines that workers search ahead of the event loop, each into its
// own list of matches in segment-relative positions. The event-loop slices only merge finished
// segments in text order (counting, storing the first matches, taking checkpoints), so the
// results are the ones the scan on the event loop alone would give.
namespace quorv::editor {

/// Bytes per segment: large enough that a read and a job hand-over are a small share of it.
inline constexpr std::uint64_t k_find_segment_bytes = 1024 * 1024;
/// Matches found by the workers and not merged yet at most (about 40 bytes each): past it the
/// workers stop taking segments until the event loop catches up.
inline constexpr std::size_t k_find_pending_matches = 256 * 1024;
/// A segment with more matches than this is left to the event-loop scan (one match every 32
/// bytes: the per-match records would outweigh the text).
inline constexpr std::size_t k_find_segment_match_cap = 32'768;

/// Whether the scan from `progress` can go to the workers: an executor with more than one
/// thread, an unedited large text with enough bytes left, a progress at a line start, a matcher
/// that searches raw bytes, and no refill. Event-loop thread.
bool find_parallel_eligible(const FindState& state, const core::LargeText& text,
                            const FindProgress& progress);

/// One slice of the parallel find: starts the workers when the state has none for this text and
/// progress, then merges the finished segments in order until the slice is spent or the next
/// segment is not finished (then `state.awaiting_workers` is set and the slice returns at once).
/// A segment too dense for the workers hands the rest of the text back to the block scan.
void find_parallel_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress);

} // namespace quorv::editor
