#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/document_set.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Tabs that do not edit a file: read-only virtual texts, diffs, git logs, shared output texts
// and terminals. A tab with the same title is reused instead of opening a second one.
namespace quorv::editor {

/// A read-only tab showing `text`.
Document doc_new_virtual(std::uint64_t id, std::string title, std::string_view text);
/// A diff tab; its text is the view's combined text.
Document doc_new_diff_view(std::uint64_t id, std::string title,
                           std::unique_ptr<DiffViewState> view);
Document doc_new_log_view(std::uint64_t id, std::string title, std::unique_ptr<LogViewState> view);
Document doc_new_output_view(std::uint64_t id, std::string title, OutputContent content);

/// Shows `text` in the tab titled `title` (reusing it, unparked) or a new one; it becomes
/// active and its index is returned.
std::size_t docs_open_virtual(DocumentSet& set, std::string title, std::string_view text);
/// A new terminal tab, active.
std::size_t docs_open_terminal_tab(DocumentSet& set, std::string title);
/// Shows a diff: in the diff tab with `id` when `by_id` (unless `skip` names that id), else in
/// the tab with that title (passing over `skip_id` when `skip`), else in a new tab. The view
/// takes the set's diff defaults and starts at its first item. The tab becomes active.
std::size_t docs_open_diff_view(DocumentSet& set, bool by_id, std::uint64_t id, std::string title,
                                std::unique_ptr<DiffViewState> view, bool skip,
                                std::uint64_t skip_id);
/// Refreshes the diff tab with `id`, carrying the old view's state over and keeping the
/// scroll; (false, document count) and the view dropped when no such diff tab exists.
std::pair<bool, std::size_t> docs_update_diff_view(std::vector<Document>& docs, std::uint64_t id,
                                                   std::string title,
                                                   std::unique_ptr<DiffViewState> view);
/// Moves the old view's display state into the new one and rebuilds its rows.
void diff_view_carry_state(DiffViewState& new_view, const DiffViewState& old_view);
/// Empties a git log view for a new query; loads started for the old one become stale.
void log_view_reset(LogViewState& state, std::string query, std::string filter);

} // namespace quorv::editor
