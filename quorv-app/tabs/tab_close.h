#pragma once

#include "quorv-editor/document/document.h"

#include <cstdint>
#include <span>
#include <vector>

// Where tabs really close. Every road that ends with tabs gone (the close button, the commands,
// the answer to the unsaved-changes question) comes here once it has decided which ids go.
// Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Closes the tabs with these ids in the current pane, in order; ids of no open tab are
/// skipped. With `remember`, each file's caret and scroll go to the places of the state file
/// and each file tab enters the closed-tab history (an edited preview tab also the recent
/// files); without it (the documents move to another window) nothing is remembered. A running
/// load is cancelled and its late result dropped. A split pane left without tabs closes and its
/// neighbour becomes current. Returns the documents that left the window (a document still
/// shown by another pane stays).
std::vector<editor::Document> tabs_close(WindowState& window, std::span<const std::uint64_t> ids,
                                         bool remember);

/// The quiet close of a tab that gives way to another (a replaced preview or start-up tab):
/// its place is saved, nothing enters the history and no pane closes. The caller repaints.
void tab_discard(WindowState& window, std::uint64_t id);

/// With the current pane left without tabs and another pane present: the pane goes, the next
/// pane to its right (or below; else the one before it) becomes current, and nothing keyed by
/// the closed pane is kept.
void pane_close_if_empty(WindowState& window);

/// Drops the per-pane records of panes no longer in the layout.
void panes_prune_stale_state(WindowState& window);

} // namespace quorv::app
