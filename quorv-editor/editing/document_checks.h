#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/lsp/inlay_hints.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small document-side operations around bookmarks, language services and save-as: the rows
// of the bookmark list, whether a tab takes part in language-server work, the text as it was
// at the history's marked point, and the read-only tab that a failed save-as gives back.
namespace quorv::editor {

/// One row of a location list.
struct LocationEntry {
    std::optional<std::string> path;
    std::string title;
    std::uint64_t line = 0;
    std::string preview;

    friend bool operator==(const LocationEntry&, const LocationEntry&) = default;
};

/// Chars of a bookmark preview before it is cut with "…".
inline constexpr std::uint64_t k_bookmark_preview_chars = 160;

/// One entry per bookmarked line, in the given order: the document's path and title, the line
/// and its text without leading white space, cut to 160 chars (a line past the text's end
/// gives an empty preview).
std::vector<LocationEntry> bookmark_entries(const Document& doc,
                                            const std::vector<std::uint64_t>& lines);

/// Whether the tab takes part in language-server work: an absolute (local or remote) path, a
/// writable, loaded rope text shown as text and not in a live preview.
bool tab_is_plain_local_file(const Document& doc);

/// Stores a resolved hint in place of the hint `index` places after the first one at `anchor`,
/// when the record's hints are not waiting for a refresh and that hint's label text is still
/// the resolved one's; what the resolved hint leaves empty or absent (parts and tooltips) is
/// kept from the stored one. False when the hint was not stored.
bool hint_apply_resolved(DocLspState* state, std::uint64_t anchor, std::size_t index,
                         StoredHint resolved);

/// The text as it was at the history's marked point: the current rope with every entry newer
/// than the mark undone on a copy (the current rope without a mark); none for a large text.
std::optional<core::Rope> doc_text_at_history_mark(const core::Document& doc);

/// Before a save-as: a read-only tab's marker (its special title) moves to the stash, the
/// document becomes writable and whether its text was empty is noted. Documents with a special
/// view are left alone.
void doc_prepare_save_as(Document& doc);
/// After a failed save-as of a document that still has no path: the stashed marker comes back
/// and the document is read-only again.
void doc_restore_read_only_tab(Document& doc);

} // namespace quorv::editor
