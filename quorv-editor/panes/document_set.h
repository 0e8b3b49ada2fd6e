#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/panes/pane_layout.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorv::editor {

/// The window's open folder as the document set sees it.
struct Workspace {
    std::string root;
    /// Ordered (from, to) pairs that rewrite paths on their way into documents.
    std::vector<std::pair<std::string, std::string>> path_mappings;
};

/// A window's documents: the open tabs of the current pane first, then parked documents kept
/// for other panes, with the per-path memory of bookmarks and folds.
struct DocumentSet {
    std::optional<std::size_t> active;
    std::optional<Workspace> workspace;
    std::vector<Document> docs;
    std::size_t open_count = 0;

    std::vector<PaneTabs> pane_tabs;
    PaneNode pane_layout;
    /// (pane, document id) -> the document it was opened from in that pane.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> origin_map;
    std::uint32_t current_pane = 0;
    std::uint32_t next_pane_id = 1;
    bool split_active = false;

    std::uint64_t default_tab_width = 4;
    std::map<std::string, std::vector<std::uint64_t>> pending_bookmarks;
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> pending_folds;
    std::uint64_t next_id = 0;
    bool read_only_all = false;
    bool align_columns_default = true;
    std::array<std::uint8_t, 2> diff_defaults{};
    /// The view mode a freshly loaded document of each preview kind starts in.
    std::array<std::uint8_t, 5> default_view_modes{};
    /// The block scopes remembered folds must still match to come back; without it they are
    /// dropped.
    BlockScopes block_scopes;
};

/// The normalised path mapped through the workspace's path mappings.
std::string docs_resolve_path(const DocumentSet& set, const std::string& path);
/// The index of the open document for the path, adding or unparking it.
std::size_t docs_find_or_add(DocumentSet& set, const std::string& path);
/// As `docs_find_or_add`, and makes it active; retries a file that could not be read.
std::size_t docs_open_path(DocumentSet& set, const std::string& path);
/// Replaces a placeholder document by a fresh pending one for its path.
bool docs_retry_failed(std::vector<Document>& docs, std::size_t index, bool force);
/// Inserts after the last open tab; the active tab stays active.
std::size_t docs_insert_open(DocumentSet& set, Document doc);
void docs_move_open(DocumentSet& set, std::size_t from, std::size_t to);
void docs_note_alias_path(DocumentSet& set, const std::string& path);
/// Closes an open tab; none when it stays parked for another pane or the index is no tab.
std::optional<Document> docs_close_open(DocumentSet& set, std::size_t index);
std::optional<Document> docs_take(DocumentSet& set, std::uint64_t id);
/// Removes a document, remembering its bookmarks and folds under its path.
Document docs_remove_at(DocumentSet& set, std::size_t index);
std::span<Document> docs_open_slice(DocumentSet& set);
std::uint64_t active_doc_tab_width(const DocumentSet& set);
std::vector<std::pair<std::string, std::string>>
workspace_path_mappings_clone(const DocumentSet& set);
void docs_set_align_columns_all(DocumentSet& set, bool align);
/// The index of the document with the id, open or parked.
std::optional<std::size_t> docs_find_id(const DocumentSet& set, std::uint64_t id);
} // namespace quorv::editor
