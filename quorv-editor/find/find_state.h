#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/find/find_scan.h"

#include <cstdint>
#include <span>

// Keeping a find state current: the matcher follows the query and options, the target follows
// the document or diff text the find bar searches, and after an edit the matches above the
// first changed line stay while the search resumes from there.
namespace quorv::editor {

/// Rebuilds the matcher when the query or an option differs from what it was built from, and
/// starts the search over; nothing otherwise. A query that does not compile leaves no matcher
/// and its error in `matcher_error`.
void find_update_matcher(FindState& state);

/// `plain` is true for an ordinary find-bar query and false for a Vim search's pattern; a
/// change forgets the built query so that the next update rebuilds.
void find_set_vim_pattern(FindState& state, bool plain);

/// Brings the matches up to date with the document and runs one slice of the search. After an
/// edit known to the document's change log the matches above the first changed line stay.
/// Event-loop thread.
void find_refresh_for_doc(FindState& state, const core::Document& doc,
                          const core::MonotonicClock& clock = core::system_monotonic_clock());

/// One slice of the search over a text of the diff view (`key` says which one), identified
/// by its id and version.
void find_search_rope_step(FindState& state, std::uint64_t text_id, std::uint64_t text_version,
                           std::uint64_t key, const core::Rope& text,
                           const core::MonotonicClock& clock = core::system_monotonic_clock());

/// The number of checkpoints at or before the char position (strictly before when
/// `backwards`); the checkpoint before that index is where counting restarts.
std::size_t find_checkpoint_index(std::span<const FindCheckpoint> checkpoints, bool backwards,
                                  std::uint64_t position);

} // namespace quorv::editor
