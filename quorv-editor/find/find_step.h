#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/find/find_scan.h"

#include <cstdint>

// One time slice of the in-document find: the scan for the matcher and the text is chosen
// here (multi-line, line by line, or by blocks) and resumed where the last slice left off.
namespace quorv::editor {

/// The first slice after a restart, and every later one.
inline constexpr std::uint64_t k_find_first_slice_ns = 3'000'000;
inline constexpr std::uint64_t k_find_slice_ns = 8'000'000;

/// Advances the scan by one slice of at most 3 ms after a restart and 8 ms otherwise (plus
/// one line or one batch of matches). Event-loop thread.
void find_step(FindState& state, const core::DocText& text,
               const core::MonotonicClock& clock = core::system_monotonic_clock());

} // namespace quorv::editor
