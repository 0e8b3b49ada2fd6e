#pragma once

#include "quorv-editor/panes/document_set.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The split-pane commands as they change a window's documents; the window reruns its layout
// and repaints after each.
namespace quorv::editor {

enum class PaneDirection : std::uint8_t {
    Next,
    Previous,
};

/// Moves the tabs of every other pane behind the current pane's tabs (each document once, in
/// pane order), forgets the other panes' saved views and leaves a single pane, not expanded.
/// A document that other panes showed comes back in the view it had in the current pane, or a
/// default one. Returns the ids of the panes that were joined; empty when there were none.
std::vector<std::uint32_t> panes_join_all(DocumentSet& set);

/// The pane that "next" or "previous" focuses: the neighbour of the current pane among the
/// layout's leaves, left to right, wrapping around; none with a single pane or when the
/// current pane is not in the layout.
std::optional<std::uint32_t> panes_neighbour(const DocumentSet& set, PaneDirection direction);

/// Flips whether the current pane fills the editor area; false (nothing changed) while there
/// is no other pane.
bool panes_toggle_expanded(DocumentSet& set);

/// Closes the documents with these ids in every pane, without asking; a pane left without tabs
/// disappears. Returns the closed documents.
std::vector<Document> tabs_close_ids(DocumentSet& set, std::span<const std::uint64_t> ids);

} // namespace quorv::editor
